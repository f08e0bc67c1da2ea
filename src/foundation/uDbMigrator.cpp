/*
 * Registers numbered schema steps per module and applies the ones a connection has not recorded
 * yet. AddStep validates each step and appends it, and it remembers the order in which modules
 * were first registered; SortedMigrations orders steps by that module order and then by version.
 * MigrateCore checks the connection, creates wersja_bazy when missing, reads the applied keys and
 * passes each unrecorded step to RunStep. RunStep brackets a schema change, switches SQLite
 * foreign keys off and applies the statements together with the version row in one transaction.
 * After a successful run, memo keys built from the registry's identity and step count let later
 * calls skip the database.
 */
#include "foundation/uDbMigrator.h"

#include <algorithm>
#include <set>

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "foundation/uLogger.h"
#include "platform/db/DbError.h"
#include "platform/system/WindowsEnvironment.h"

namespace {

// Returns the first non-empty list, else the last one given, which is then empty. For Compact with
// lists {empty, [a], [b]} the result is [a]; every caller passes at least two lists.
const TSqlStatements& FirstNonEmpty(std::initializer_list<const TSqlStatements*> lists) {
    for (const TSqlStatements* list : lists)
        if (!list->empty()) return *list;
    return **(lists.end() - 1);
}

// Drops statements that are blank after trimming and keeps the rest untrimmed, so a list of only
// blanks becomes empty and AddStep can reject a step that has nothing else.
TSqlStatements ToSqlStatements(const std::vector<std::string>& AList) {
    TSqlStatements result;
    for (const std::string& s : AList)
        if (!Trim(s).empty()) result.push_back(s);
    return result;
}

// Every module list and key stores this form, so " log " and "LOG" match.
std::string KeyName(std::string_view AModule) {
    return AsciiUpperCase(Trim(AModule));
}

bool ContainsKeyName(const std::vector<std::string>& AList, std::string_view AModule) {
    const std::string key = KeyName(AModule);
    return std::find(AList.begin(), AList.end(), key) != AList.end();
}

// Who ran the step, as Windows names an account: domain, a backslash, user.
std::string StepRunBy() {
    // The two environment values joined by a backslash. The result is written to
    // wersja_bazy.wykonal, a 100-character column.
    return WindowsEnvironmentValue(TWindowsVariable::UserDomain) + "\\" +
           WindowsEnvironmentValue(TWindowsVariable::UserName);
}

// Foreign keys are off while an SQLite step runs: a table rebuild copies rows that the desktop programs,
// which do not enforce them, may have left orphaned. The pragma only works outside a transaction.
void SetSqliteForeignKeys(TUniConnection* AConnection, bool AOn) {
    // A no-op for other providers. RunStep calls it before StartTransaction and again after Commit
    // or Rollback, which keeps it outside the transaction.
    if (IsSQLiteConnection(AConnection))
        AConnection->ExecSQL(AOn ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF");
}

void CreateLogTableV1(TUniConnection* AConnection) {
    // When dziennik already exists, the step only records its version row.
    if (TableExists(AConnection, "dziennik")) return;
    for (const std::string& sql : LogTableSql(AConnection)) ExecParamSQL(AConnection, sql);
}

// The step's statements or procedure and its row in wersja_bazy, in one transaction that is rolled back
// on any failure.
void ApplyInTransaction(TUniConnection* AConnection, const TDbMigration& AStep,
                        const TSqlStatements& AStatements) {
    // The version row is written in the same transaction as the step, so a step is recorded only
    // when its own work commits too.
    AConnection->StartTransaction();
    try {
        if (AStep.Proc)
            AStep.Proc(AConnection);
        else
            for (const std::string& sql : AStatements) ExecParamSQL(AConnection, sql);
        // The version is passed as int32_t so the parameter is a 32-bit integer, and the timestamp
        // is the local time of this process.
        ExecParamSQL(AConnection,
                     "INSERT INTO wersja_bazy (modul, wersja, opis, data_wykonania, wykonal) VALUES (:modul, "
                     ":wersja, :opis, :data_wykonania, :wykonal)",
                     {"modul", "wersja", "opis", "data_wykonania", "wykonal"},
                     {TVariant(AStep.Module), TVariant(int32_t(AStep.Version)), TVariant(AStep.Description),
                      TVariant::FromDateTime(Now()), TVariant(StepRunBy())});
        AConnection->Commit();
    } catch (...) {
        // A rollback is attempted only while a transaction is still open; the original exception
        // is always rethrown.
        if (AConnection->InTransaction()) AConnection->Rollback();
        throw;
    }
}

// Fills only the identity fields; the caller sets the statement lists or Proc before AddStep.
TDbMigration NewStep(std::string_view AModule, int AVersion, std::string_view ADescription) {
    TDbMigration step;
    step.Module = AModule;
    step.Version = AVersion;
    step.Description = ADescription;
    return step;
}

}  // namespace

std::string TDbMigration::Text() const {
    // For example, module "Log", version 1 and description "Tabela logu programu" give "Log v1 -
    // Tabela logu programu".
    return Format("%s v%d - %s", Module, Version, Description);
}

const TSqlStatements& TDbMigration::StatementsFor(std::string_view AProviderName) const {
    // A Compact connection falls back to the SQL Server list and then to Common, so a step with
    // only a SqlServer list still runs on Compact.
    if (SameText(AProviderName, "SQL Server Compact"))
        return FirstNonEmpty({&SqlServerCompact, &SqlServer, &Common});
    if (SameText(AProviderName, "SQL Server")) return FirstNonEmpty({&SqlServer, &Common});
    if (SameText(AProviderName, "SQLite")) return FirstNonEmpty({&SQLite, &Common});
    // An unknown provider gets only Common, which may be empty; RunStep then raises EDbMigration
    // unless the step has a Proc.
    return Common;
}

std::string VersionTableSql(TUniConnection* AConnection) {
    // The UNIQUE (modul, wersja) constraint keeps the same step from being recorded twice. This
    // holds even if two processes race on one database.
    return "CREATE TABLE wersja_bazy (id " + SqlIdentityPrimaryKey(AConnection, false) + ", " + "modul " +
           SqlStringType(AConnection, 50) + " NOT NULL, " + "wersja " + SqlIntegerType(AConnection) +
           " NOT NULL, " + "opis " + SqlStringType(AConnection, 200) + ", " + "data_wykonania " +
           SqlDateTimeType(AConnection) + " NOT NULL, " + "wykonal " + SqlStringType(AConnection, 100) +
           ", " + "CONSTRAINT uq_wersja_bazy_modul_wersja UNIQUE (modul, wersja))";
}

TSqlStatements LogTableSql(TUniConnection* AConnection) {
    // The log table gets a 64-bit identity. Its index statement must follow the CREATE TABLE in
    // the list, because CreateLogTableV1 runs the statements in order.
    return {"CREATE TABLE dziennik (id " + SqlIdentityPrimaryKey(AConnection, true) + ", " + "czas " +
                SqlDateTimeType(AConnection) + " NOT NULL, " + "poziom " + SqlStringType(AConnection, 20) +
                " NOT NULL, " + "program " + SqlStringType(AConnection, 100) + ", " + "komputer " +
                SqlStringType(AConnection, 100) + ", " + "uzytkownik_windows " +
                SqlStringType(AConnection, 100) + ", " + "tresc " + SqlTextType(AConnection) + ")",
            "CREATE INDEX ix_dziennik_czas ON dziennik (czas)"};
}

std::string MigrationKey(std::string_view AModule, int AVersion) {
    // MigrationKey(" log ", 1) gives "LOG|1". Registered steps and rows read from wersja_bazy
    // share this form, so matching ignores case and surrounding spaces.
    return KeyName(AModule) + "|" + std::to_string(AVersion);
}

TDbMigrator::~TDbMigrator() {
    // The process-wide registry keeps its memo entries, because it lives until the process ends.
    if (!FIsGlobal) ForgetMigratorKeys(Identity());
}

TDbMigrator& TDbMigrator::Global() {
    // The lambda runs once under static initialization, so FIsGlobal is set before any caller gets
    // the instance.
    static TDbMigrator* global = [] {
        static TDbMigrator instance;
        instance.FIsGlobal = true;
        return &instance;
    }();
    return *global;
}

std::string TDbMigrator::Identity() const {
    // The object's address as text. Because the destructor forgets its keys, a later registry at
    // the same address finds no stale memo entries.
    return Format("%p", static_cast<const void*>(this));
}

void TDbMigrator::AddStep(TDbMigration AStep) {
    // Validation runs before anything is stored. A '|' is refused because memo and migration keys
    // use it as the separator.
    const std::string module = Trim(AStep.Module);
    if (module.empty()) throw EDbMigration("Podaj nazwę modułu kroku migracji.");
    if (module.find('|') != std::string::npos)
        throw EDbMigration(Format("Nazwa modułu \"%s\" nie może zawierać znaku \"%s\".", module, "|"));
    if (AStep.Version <= 0)
        throw EDbMigration(Format("Moduł %s: numer wersji kroku musi być większy od zera (podano %d).",
                                  module, AStep.Version));
    // The duplicate check ignores case: "log" v1 after "Log" v1 is rejected.
    if (IndexOfStep(MigrationKey(module, AStep.Version)) >= 0)
        throw EDbMigration(
            Format("Moduł %s: krok w wersji %d jest już zarejestrowany.", module, AStep.Version));
    // A step needs a Proc or at least one non-empty statement list.
    if (!AStep.Proc && AStep.SqlServer.empty() && AStep.SQLite.empty() && AStep.SqlServerCompact.empty() &&
        AStep.Common.empty())
        throw EDbMigration(Format("Moduł %s v%d: krok nie zawiera instrukcji.", module, AStep.Version));
    AStep.Module = module;
    FMigrations.push_back(std::move(AStep));
    // Only a module's first step adds it to FModuleOrder, which fixes the order in which modules
    // run.
    if (!ContainsKeyName(FModuleOrder, module)) FModuleOrder.push_back(KeyName(module));
}

int TDbMigrator::IndexOfStep(const std::string& AKey) const {
    // A linear scan that compares normalized keys, so it finds a step whatever the case of its
    // module name.
    for (size_t i = 0; i < FMigrations.size(); ++i)
        if (MigrationKey(FMigrations[i].Module, FMigrations[i].Version) == AKey) return int(i);
    return -1;
}

void TDbMigrator::Add(std::string_view AModule, int AVersion, std::string_view ADescription,
                      const std::vector<std::string>& ASqlServer, const std::vector<std::string>& ASQLite) {
    // Forwards with an empty Compact list, so Compact connections use the SqlServer list through
    // StatementsFor.
    Add(AModule, AVersion, ADescription, ASqlServer, ASQLite, {});
}

void TDbMigrator::Add(std::string_view AModule, int AVersion, std::string_view ADescription,
                      const std::vector<std::string>& ASqlServer, const std::vector<std::string>& ASQLite,
                      const std::vector<std::string>& ASqlServerCompact) {
    TDbMigration step = NewStep(AModule, AVersion, ADescription);
    step.SqlServer = ToSqlStatements(ASqlServer);
    step.SQLite = ToSqlStatements(ASQLite);
    step.SqlServerCompact = ToSqlStatements(ASqlServerCompact);
    AddStep(std::move(step));
}

void TDbMigrator::AddCommon(std::string_view AModule, int AVersion, std::string_view ADescription,
                            const std::vector<std::string>& AStatements) {
    TDbMigration step = NewStep(AModule, AVersion, ADescription);
    step.Common = ToSqlStatements(AStatements);
    AddStep(std::move(step));
}

void TDbMigrator::AddProc(std::string_view AModule, int AVersion, std::string_view ADescription,
                          TDbMigrationProc AProc) {
    TDbMigration step = NewStep(AModule, AVersion, ADescription);
    step.Proc = std::move(AProc);
    AddStep(std::move(step));
}

void TDbMigrator::DeferModule(std::string_view AModule) {
    // Blank names and names already deferred are ignored.
    if (Trim(AModule).empty() || ContainsKeyName(FDeferred, AModule)) return;
    FDeferred.push_back(KeyName(AModule));
}

bool TDbMigrator::IsDeferred(std::string_view AModule) const {
    return ContainsKeyName(FDeferred, AModule);
}

bool TDbMigrator::HasModule(std::string_view AModule) const {
    return ContainsKeyName(FModuleOrder, AModule);
}

void TDbMigrator::EnsureVersionTable(TUniConnection* AConnection) {
    // TableExists keeps a cache, so repeated calls normally cost no query once the table has been
    // found.
    if (!TableExists(AConnection, "wersja_bazy")) ExecParamSQL(AConnection, VersionTableSql(AConnection));
}

std::vector<std::string> TDbMigrator::AppliedKeys(TUniConnection* AConnection) {
    // The set yields sorted, unique keys. MigrateCore and GetPending rely on that order for
    // binary_search, and rows whose module names differ only in case become one key.
    std::set<std::string> keys;
    TUniQuery query(AConnection);
    query.SetSQL("SELECT modul, wersja FROM wersja_bazy");
    query.Open();
    for (; !query.Eof(); query.Next())
        keys.insert(MigrationKey(query.Fields(0).AsString(), query.Fields(1).AsInteger()));
    return {keys.begin(), keys.end()};
}

std::vector<TDbMigration> TDbMigrator::SortedMigrations() const {
    std::vector<TDbMigration> steps = FMigrations;
    // The position is the module's index in FModuleOrder. If modules were registered as Orders v2,
    // Log v1, Orders v1, the run order is Orders v1, Orders v2, Log v1.
    auto position = [&](const TDbMigration& s) {
        return std::find(FModuleOrder.begin(), FModuleOrder.end(), KeyName(s.Module)) - FModuleOrder.begin();
    };
    std::stable_sort(steps.begin(), steps.end(), [&](const TDbMigration& a, const TDbMigration& b) {
        const auto pa = position(a), pb = position(b);
        return pa != pb ? pa < pb : a.Version < b.Version;
    });
    return steps;
}

std::string TDbMigrator::UpToDateKey(const std::string& AModule) const {
    // Count() is part of the key, so registering another step changes it and the old memo entry no
    // longer marks the module as up to date.
    return Format("%s|%d|%s", Identity(), Count(), KeyName(AModule));
}

void TDbMigrator::RunStep(TUniConnection* AConnection, const TDbMigration& AStep) {
    // The provider check comes before BeginSchemaChange, so a step without statements for this
    // database fails without opening a schema bracket.
    const std::string provider = ConnectionProviderName(AConnection);
    const TSqlStatements& statements = AStep.StatementsFor(provider);
    if (!AStep.Proc && statements.empty())
        throw EDbMigration(Format("Brak instrukcji dla typu bazy \"%s\".", provider));
    BeginSchemaChange(AConnection);
    try {
        SetSqliteForeignKeys(AConnection, false);
        try {
            ApplyInTransaction(AConnection, AStep, statements);
        } catch (...) {
            try {
                // Restoring foreign keys is tried on failure too, but its own error is swallowed
                // so that the step's exception is the one rethrown.
                SetSqliteForeignKeys(AConnection, true);
            } catch (...) {
                // the step's own failure is the one to report
            }
            throw;
        }
        SetSqliteForeignKeys(AConnection, true);
    } catch (...) {
        // EndSchemaChange runs on both paths, so TableExists goes back to using its cache. The log
        // line is written only when the step succeeds.
        EndSchemaChange(AConnection);
        throw;
    }
    EndSchemaChange(AConnection);
    LogInfo("Zaktualizowano strukturę bazy danych: " + AStep.Text());
}

bool TDbMigrator::MigrateCore(TUniConnection* AConnection, const std::string& AModule, std::string& AError) {
    AError.clear();
    // Checks run in order: connection, open transaction (each step starts its own), then whether
    // the module is registered.
    if (!AConnection || !AConnection->Connected()) {
        AError = "Aktualizacja struktury bazy danych: brak połączenia z bazą.";
        return false;
    }
    if (AConnection->InTransaction()) {
        AError = "Aktualizacja struktury bazy danych nie może być wykonana w otwartej transakcji.";
        return false;
    }
    if (!AModule.empty() && !HasModule(AModule)) {
        AError =
            Format("Aktualizacja struktury bazy danych: moduł %s nie ma zarejestrowanych kroków.", AModule);
        return false;
    }
    // The memo is consulted only for a single module; a full run always reads wersja_bazy.
    if (!AModule.empty() && IsUpToDate(AConnection, UpToDateKey(AModule))) return true;
    try {
        // Only a failure to create the table becomes a message. Errors from AppliedKeys propagate,
        // as the header states.
        EnsureVersionTable(AConnection);
    } catch (const std::exception& e) {
        AError = std::string("Nie można utworzyć tabeli wersji bazy danych: ") + e.what();
        LogError(AError);
        return false;
    }
    const std::vector<std::string> applied = AppliedKeys(AConnection);
    for (const TDbMigration& step : SortedMigrations()) {
        // AModule arrives trimmed from MigrateModule, and SameText ignores case.
        if (!AModule.empty() && !SameText(step.Module, AModule)) continue;
        // Deferred modules are skipped only in a full run; MigrateModule still runs them.
        if (AModule.empty() && IsDeferred(step.Module)) continue;
        // A step whose key is already in wersja_bazy is skipped.
        if (std::binary_search(applied.begin(), applied.end(), MigrationKey(step.Module, step.Version)))
            continue;
        try {
            RunStep(AConnection, step);
        } catch (const std::exception& e) {
            AError =
                Format("Aktualizacja struktury bazy danych przerwana na kroku %s: %s", step.Text(), e.what());
            LogError(AError);
            // The run stops at the first failing step; steps committed before it stay recorded.
            return false;
        }
    }
    // Keys are written only after every step succeeded. Deferred modules are left unmarked, so a
    // later MigrateModule still checks them.
    std::vector<std::string> keys;
    if (!AModule.empty())
        keys.push_back(UpToDateKey(AModule));
    else
        for (const std::string& module : FModuleOrder)
            if (!IsDeferred(module)) keys.push_back(UpToDateKey(module));
    MarkUpToDate(AConnection, keys);
    return true;
}

bool TDbMigrator::Migrate(TUniConnection* AConnection, std::string& AError) {
    return MigrateCore(AConnection, "", AError);
}

bool TDbMigrator::MigrateModule(TUniConnection* AConnection, std::string_view AModule, std::string& AError) {
    // A blank name gets its own message instead of being taken for a full run by MigrateCore.
    const std::string module = Trim(AModule);
    if (module.empty()) {
        AError = "Aktualizacja struktury bazy danych: podaj nazwę modułu.";
        return false;
    }
    return MigrateCore(AConnection, module, AError);
}

int TDbMigrator::CurrentVersion(TUniConnection* AConnection, std::string_view AModule) {
    // Creating the table first means a fresh database answers 0 rather than an error.
    EnsureVersionTable(AConnection);
    TUniQuery query(AConnection);
    query.SetSQL("SELECT MAX(wersja) FROM wersja_bazy WHERE modul = :modul");
    query.ParamByName("modul").SetString(Trim(AModule));
    query.Open();
    // MAX over no rows returns NULL, and that counts as 0 as well.
    return query.Eof() || query.Fields(0).IsNull() ? 0 : query.Fields(0).AsInteger();
}

void TDbMigrator::GetPending(TUniConnection* AConnection, std::vector<std::string>& AList) {
    AList.clear();
    // GetPending uses the same filter as a full Migrate but ignores the memo. It can also create
    // wersja_bazy.
    EnsureVersionTable(AConnection);
    const std::vector<std::string> applied = AppliedKeys(AConnection);
    for (const TDbMigration& step : SortedMigrations())
        if (!IsDeferred(step.Module) &&
            !std::binary_search(applied.begin(), applied.end(), MigrationKey(step.Module, step.Version)))
            AList.push_back(step.Text());
}

void RegisterLogMigrations(TDbMigrator& AMigrator) {
    // Registered as a procedure so that CreateLogTableV1 can skip an existing dziennik table.
    AMigrator.AddProc("Log", 1, "Tabela logu programu", &CreateLogTableV1);
}
