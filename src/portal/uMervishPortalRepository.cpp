/*
 * Sets up the portal store and keeps its sign-in lock-out counters and the cleanup of old rows.
 * RegisterMervishPortalMigrations adds two schema steps under a deferred module. CreateSchema then
 * runs the users module and these steps by name through the process-wide migrator. The constructor
 * accepts only SQL Server or SQLite connections and remembers which one, so dialect-specific SQL
 * can be chosen later. Counter changes and purges take their time from the injected clock and are
 * committed through a transaction guard only after every statement has run.
 */
#include "portal/uMervishPortalRepository.h"

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uStoreQuery.h"
#include "foundation/uTransactionGuard.h"
#include "portal/uMervishPortalRepositorySql.h"

using namespace MervishPortalSql;
using StoreQuery::Date;
using StoreQuery::Exec;
using StoreQuery::Int;
using StoreQuery::TextOrNull;

namespace {

const char* const ModuleName = "MervishPortal";
const char* const UsersModuleName = "Uzytkownicy";
// 168 hours is seven days; PurgeOld uses now minus this as the age limit.
constexpr int PurgeAfterHours = 168;

// Runs the statements of one schema version in order. SchemaStatements chooses them by connection,
// so the same step number serves both providers.
void RunSchemaStep(TUniConnection* AConnection, int AVersion) {
    for (const std::string& sql : SchemaStatements(AConnection, AVersion)) ExecParamSQL(AConnection, sql);
}

void MigrateIfRegistered(TUniConnection* AConnection, const char* AModule) {
    TDbMigrator& migrator = TDbMigrator::Global();
    if (!migrator.HasModule(AModule)) return;
    std::string error;
    if (!migrator.MigrateModule(AConnection, AModule, error)) throw EMervishPortalError(error);
}

}  // namespace

void RegisterMervishPortalMigrations(TDbMigrator& AMigrator) {
    AMigrator.AddProc(ModuleName, 1, "Velmora: sesje i blokada logowania po błędnych hasłach",
                      [](TUniConnection* c) { RunSchemaStep(c, 1); });
    AMigrator.AddProc(ModuleName, 2, "Velmora: bilety logowania dwuetapowego",
                      [](TUniConnection* c) { RunSchemaStep(c, 2); });
    AMigrator.DeferModule(ModuleName);
}

TMervishPortalRepository::TMervishPortalRepository(TUniConnection* AConnection, TClock AClock)
    : FConnection(AConnection), FIsSqlServer(false), FClock(std::move(AClock)) {
    if (!AConnection) throw EArgumentNilException("Repozytorium Velmora wymaga połączenia z bazą danych.");
    if (!IsSupportedProvider(AConnection->ProviderName()))
        throw EMervishPortalError(Format("Velmora działa na bazach SQL Server i SQLite (wybrano: %s).",
                                         AConnection->ProviderName()));
    // Decided once here and passed to the SQL builders (SelectAttemptsForUpdateSql,
    // InsertSessionSql, InsertTicketSql) that differ between the two providers.
    FIsSqlServer = IsSqlServerConnection(AConnection);
}

bool TMervishPortalRepository::IsSupportedProvider(std::string_view AProviderName) {
    return SameText(AProviderName, "SQL Server") || SameText(AProviderName, "SQLite");
}

bool TMervishPortalRepository::SchemaExists() {
    return TableExists(FConnection, "mervish_portal_sesja") &&
           TableExists(FConnection, "mervish_portal_logowanie") &&
           TableExists(FConnection, "mervish_portal_bilet");
}

void TMervishPortalRepository::CreateSchema() {
    MigrateIfRegistered(FConnection, UsersModuleName);
    MigrateIfRegistered(FConnection, ModuleName);
}

TMervishPortalLoginAttempts TMervishPortalRepository::LoginAttempts(std::string_view ALogin) {
    TMervishPortalLoginAttempts result;
    result.Login = LoginKey(ALogin);
    // An empty key runs no query and returns zero counts with an empty login.
    if (result.Login.empty()) return result;
    const auto query = StoreQuery::Open(FConnection,
                                        "SELECT nieudane_proby, zablokowane_do, ostatnia_proba FROM "
                                        "mervish_portal_logowanie WHERE login = :login",
                                        {TextOrNull("login", result.Login)});
    if (!query->IsEmpty()) {
        result.FailedAttempts = query->Fields(0).AsInteger();
        result.LockedUntil = query->Fields(1).AsDateTime();
        result.LastAttemptAt = query->Fields(2).AsDateTime();
    }
    return result;
}

TMervishPortalLoginAttempts TMervishPortalRepository::RegisterFailure(std::string_view ALogin) {
    TMervishPortalLoginAttempts result;
    result.Login = LoginKey(ALogin);
    if (result.Login.empty()) return result;
    const TDateTime now = Now();
    // The read and the write share one transaction, so the count written is based on the row just
    // read.
    TTransactionGuard transaction(FConnection);
    int32_t count = 0;
    TDateTime lockEnd = 0;
    bool hasRow = false;
    {
        const auto query = StoreQuery::Open(FConnection, SelectAttemptsForUpdateSql(FIsSqlServer),
                                            {TextOrNull("login", result.Login)});
        hasRow = !query->IsEmpty();
        if (hasRow) {
            count = query->Fields(0).AsInteger();
            lockEnd = query->Fields(1).AsDateTime();
        }
    }
    // A lock that has run out (lockEnd at or before now) starts a fresh count. For example, a row
    // with 5 failures whose lock ended a minute ago goes on as count 1 with no lock.
    if (lockEnd != 0 && CompareDateTime(lockEnd, now) <= 0) {
        count = 0;
        lockEnd = 0;
    }
    // A failure is counted only when no lock is in force. During a lock the count and lockEnd stay
    // as they are, though the last-attempt time still moves to now. The failure that brings count
    // to MervishPortalLockAfterFailures sets lockEnd to now plus MervishPortalLockSeconds.
    if (lockEnd == 0) {
        ++count;
        if (count >= MervishPortalLockAfterFailures) lockEnd = IncSecond(now, MervishPortalLockSeconds);
    }
    // hasRow chooses between updating the login's existing row and inserting its first one.
    const char* const sql =
        hasRow ? "UPDATE mervish_portal_logowanie SET nieudane_proby = :nieudane_proby, "
                 "zablokowane_do = :zablokowane_do, ostatnia_proba = :ostatnia_proba "
                 "WHERE login = :login"
               : "INSERT INTO mervish_portal_logowanie (login, nieudane_proby, zablokowane_do, "
                 "ostatnia_proba) VALUES (:login, :nieudane_proby, :zablokowane_do, "
                 ":ostatnia_proba)";
    Exec(FConnection, sql,
         {TextOrNull("login", result.Login), Int("nieudane_proby", count), Date("zablokowane_do", lockEnd),
          Date("ostatnia_proba", now)});
    transaction.Commit();
    // The result mirrors exactly what was written, not a re-read of the row.
    result.FailedAttempts = count;
    result.LockedUntil = lockEnd;
    result.LastAttemptAt = now;
    return result;
}

void TMervishPortalRepository::ResetFailures(std::string_view ALogin) {
    const std::string key = LoginKey(ALogin);
    if (key.empty()) return;
    Exec(FConnection, "DELETE FROM mervish_portal_logowanie WHERE login = :login",
         {TextOrNull("login", key)});
}

void TMervishPortalRepository::PurgeOld() {
    const TDateTime now = Now();
    // For example, with now at noon, the limit is noon seven days earlier; only rows older than
    // that can go.
    const TDateTime limit = IncHour(now, -PurgeAfterHours);
    // Sessions are deleted only when they are ended or expired and also idle past the limit.
    // Lock-out rows are deleted only when no lock remains (NULL or already past). Tickets are
    // deleted once their expiry is past the limit.
    const std::initializer_list<const char*> statements = {
        "DELETE FROM mervish_portal_sesja WHERE (zakonczona = 1 OR wygasa < :teraz) AND ostatnia_aktywnosc < "
        ":granica",
        "DELETE FROM mervish_portal_logowanie WHERE ostatnia_proba < :granica AND (zablokowane_do IS NULL OR "
        "zablokowane_do < :teraz)",
        "DELETE FROM mervish_portal_bilet WHERE wazny_do < :granica",
    };
    // All three deletes are committed together, or none is.
    TTransactionGuard transaction(FConnection);
    for (const char* sql : statements) Exec(FConnection, sql, {Date("teraz", now), Date("granica", limit)});
    transaction.Commit();
}
