/*
 * Tests the migration registry: registering versioned schema steps per module, choosing each
 * step's statements by provider, applying pending steps to a temporary SQLite database while
 * recording each one in wersja_bazy, and building the version and log table DDL for each dialect.
 * Tests register steps on a TDbMigrator, run them through the fixture's Migrate helper or
 * GetPending, then inspect the database through the Text and Scalar helpers. Each parameterized
 * test gets a fresh database file and runs once per journal mode.
 */
#include <gtest/gtest.h>

#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "foundation/uDbMigrator.h"
#include "platform/db/TempDb.h"
#include "platform/db/UniQuery.h"

namespace {

// Run in SQLite's rollback journal and in WAL: schema steps, the foreign-key switching around them and
// the statement cache must behave alike in both.
class MigrationRegistry : public ::testing::TestWithParam<const char*> {
protected:
    // The journal mode option is set before Connect, and the final assertion reads the mode back,
    // so no test runs in the wrong mode: the empty parameter expects "delete" and "jmWAL" expects
    // "wal".
    void SetUp() override {
        SetUpSqlite(Db, Folder.File("db.sqlite"));
        if (*GetParam()) Db.SpecificOptions().SetValue("SQLite.JournalMode", GetParam());
        Db.Connect();
        ASSERT_EQ(AsciiLowerCase(Text("PRAGMA journal_mode")), *GetParam() ? "wal" : "delete");
    }
    std::string Text(const std::string& sql) {
        TUniQuery q(&Db);
        q.SetSQL(sql);
        q.Open();
        return q.Fields(0).AsString();
    }
    int64_t Scalar(const std::string& sql) {
        TUniQuery q(&Db);
        q.SetSQL(sql);
        q.Open();
        return q.Fields(0).AsLargeInt();
    }
    // With a module name, only that module is migrated; without one, Migrate runs every module
    // that is not deferred. The EXPECT enforces the contract that success and an empty error go
    // together, so tests can compare the returned text, with "" meaning success.
    std::string Migrate(TDbMigrator& m, const char* module = nullptr) {
        std::string error;
        const bool ok = module ? m.MigrateModule(&Db, module, error) : m.Migrate(&Db, error);
        EXPECT_EQ(ok, error.empty()) << error;
        return error;
    }
    TTempFolder Folder;
    TUniConnection Db;
};

// Returns the message of an EDbMigration thrown by the call, or "" when nothing is thrown. Other
// exception types propagate and fail the test.
std::string RaisedBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const EDbMigration& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// Module names are trimmed and compared case-insensitively, so " firmy " v1 collides with "Firmy"
// v1 and HasModule("FIRMY") finds it. Blank names, names containing the '|' key separator and
// versions below 1 are refused. Every refused call throws without registering anything, so the
// count is still 1 at the end.
TEST(MigrationSteps, RegistrationErrors) {
    TDbMigrator m;
    m.AddCommon("Firmy", 1, "a", {"CREATE TABLE a (x INTEGER)"});
    EXPECT_EQ(RaisedBy([&] { m.AddCommon(" firmy ", 1, "b", {"SELECT 1"}); }),
              "Moduł firmy: krok w wersji 1 jest już zarejestrowany.");
    EXPECT_EQ(RaisedBy([&] { m.AddCommon("  ", 1, "b", {"SELECT 1"}); }),
              "Podaj nazwę modułu kroku migracji.");
    EXPECT_EQ(RaisedBy([&] { m.AddCommon("A|B", 1, "b", {"SELECT 1"}); }),
              "Nazwa modułu \"A|B\" nie może zawierać znaku \"|\".");
    EXPECT_EQ(RaisedBy([&] { m.AddCommon("X", 0, "b", {"SELECT 1"}); }),
              "Moduł X: numer wersji kroku musi być większy od zera (podano 0).");
    EXPECT_EQ(RaisedBy([&] { m.AddCommon("X", -3, "b", {"SELECT 1"}); }),
              "Moduł X: numer wersji kroku musi być większy od zera (podano -3).");
    // Add takes the SQL Server statements first and the common ones second; both hold only
    // whitespace here, so the step has nothing to run and is refused.
    EXPECT_EQ(RaisedBy([&] { m.Add("X", 2, "b", {"  "}, {" "}); }),
              "Moduł X v2: krok nie zawiera instrukcji.");
    EXPECT_EQ(m.Count(), 1);
    EXPECT_TRUE(m.HasModule("FIRMY"));
}

// StatementsFor gives "SQL Server Compact" the SQL Server list and gives any other provider the
// Common list. When Common is empty, SQLite gets nothing, which is how a SQL Server-only step
// later fails on SQLite. MigrationKey trims and uppercases the module and joins it to the version
// with '|', e.g. (" firmy ", 3) gives "FIRMY|3".
TEST(MigrationSteps, StatementsPerProvider) {
    TDbMigration step;
    step.Module = "Log";
    step.Version = 1;
    step.Description = "Tabela logu programu";
    EXPECT_EQ(step.Text(), "Log v1 - Tabela logu programu");
    step.SqlServer = {"mssql"};
    step.Common = {"common"};
    EXPECT_EQ(step.StatementsFor("SQL Server Compact"), TSqlStatements{"mssql"});
    EXPECT_EQ(step.StatementsFor("sqlite"), TSqlStatements{"common"});
    EXPECT_EQ(step.StatementsFor("Oracle"), TSqlStatements{"common"});
    step.Common.clear();
    EXPECT_TRUE(step.StatementsFor("SQLite").empty());
    EXPECT_EQ(MigrationKey(" firmy ", 3), "FIRMY|3");
}

// Steps are registered as Log, Firmy v2, Inny, Firmy v1, yet run as Log, Firmy v1, Firmy v2, Inny:
// modules keep the order of their first registration, and versions ascend within each module. This
// matters here because f2 references f1. The deferred module is left out of GetPending and
// Migrate, and runs only when named.
TEST_P(MigrationRegistry, AppliesPendingStepsOnceInModuleOrder) {
    TDbMigrator m;
    RegisterLogMigrations(m);
    m.Add("Firmy", 2, "druga", {"ms"}, {"CREATE TABLE f2 (x INTEGER REFERENCES f1(x))"});
    m.AddCommon("Inny", 1, "inny", {"CREATE TABLE i1 (x INTEGER)"});
    m.Add("Firmy", 1, "pierwsza", {"ms"}, {"CREATE TABLE f1 (x INTEGER PRIMARY KEY)"});
    m.AddCommon("Odroczony", 1, "później", {"CREATE TABLE o1 (x INTEGER)"});
    m.DeferModule("odroczony");
    // These variables are set so that the wykonal column can be checked as "FIRMA\jan".
    setenv("USERDOMAIN", "FIRMA", 1);
    setenv("USERNAME", "jan", 1);
    std::vector<std::string> pending;
    m.GetPending(&Db, pending);
    EXPECT_EQ(pending, (std::vector<std::string>{"Log v1 - Tabela logu programu", "Firmy v1 - pierwsza",
                                                 "Firmy v2 - druga", "Inny v1 - inny"}));
    EXPECT_EQ(Migrate(m), "");
    EXPECT_TRUE(TableExists(&Db, "dziennik"));
    EXPECT_FALSE(TableExists(&Db, "o1"));
    TUniQuery rows(&Db);
    rows.SetSQL("SELECT modul, wersja, opis, data_wykonania, wykonal FROM wersja_bazy ORDER BY id");
    rows.Open();
    std::vector<std::string> recorded;
    for (; !rows.Eof(); rows.Next()) {
        recorded.push_back(rows.Fields(0).AsString() + "|" + rows.Fields(1).AsString() + "|" +
                           rows.Fields(2).AsString());
        EXPECT_GT(rows.Fields(3).AsDateTime(), 40000);
        EXPECT_EQ(rows.Fields(4).AsString(), "FIRMA\\jan");
    }
    EXPECT_EQ(recorded, (std::vector<std::string>{"Log|1|Tabela logu programu", "Firmy|1|pierwsza",
                                                  "Firmy|2|druga", "Inny|1|inny"}));
    // A second run finds nothing pending and records no new rows, so the count stays at 4.
    EXPECT_EQ(Migrate(m), "");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wersja_bazy"), 4);
    EXPECT_EQ(Migrate(m, "Odroczony"), "");
    EXPECT_TRUE(TableExists(&Db, "o1"));
    // CurrentVersion is the highest recorded version, and 0 for a module with no rows.
    EXPECT_EQ(m.CurrentVersion(&Db, "Firmy"), 2);
    EXPECT_EQ(m.CurrentVersion(&Db, "Brak"), 0);
    // Foreign keys are back on after the steps.
    EXPECT_EQ(Scalar("PRAGMA foreign_keys"), 1);
}

// A recorded row counts for its module key wherever it came from: ' firmy ' v2 inserted by hand
// marks Firmy v2 as done. Firmy v1 and v3 then run even though they leave a gap. An unregistered
// module name is an error rather than a no-op.
TEST_P(MigrationRegistry, RecordedStepsOfOtherProgramsCountAndVersionsNeedNotBeContiguous) {
    TDbMigrator m;
    m.AddCommon("Firmy", 1, "a", {"CREATE TABLE a1 (x INTEGER)"});
    m.AddCommon("Firmy", 2, "b", {"CREATE TABLE this_must_not_run (x INTEGER)"});
    m.AddCommon("Firmy", 3, "c", {"CREATE TABLE a3 (x INTEGER)"});
    EXPECT_EQ(Migrate(m, "Brak"),
              "Aktualizacja struktury bazy danych: moduł Brak nie ma zarejestrowanych kroków.");
    std::vector<std::string> none;
    // The manual insert below needs the table that this call creates.
    m.GetPending(&Db, none);  // creates wersja_bazy
    Db.ExecSQL(
        "INSERT INTO wersja_bazy (modul, wersja, data_wykonania) VALUES (' firmy ', 2, '2024-01-01 "
        "00:00:00')");
    EXPECT_EQ(Migrate(m, " firmy "), "");
    EXPECT_TRUE(TableExists(&Db, "a1"));
    EXPECT_TRUE(TableExists(&Db, "a3"));
    EXPECT_FALSE(TableExists(&Db, "this_must_not_run"));
}

// Each step runs in its own transaction. v1 commits, v2's CREATE TABLE is undone together with its
// failing INSERT, and v3 never starts. Only one version row remains, no transaction stays open,
// and foreign keys are back on.
TEST_P(MigrationRegistry, AFailingStepRollsBackAloneAndStopsTheRun) {
    TDbMigrator m;
    m.AddCommon("M", 1, "dobry", {"CREATE TABLE ok1 (x INTEGER)"});
    m.AddCommon("M", 2, "zły", {"CREATE TABLE half (x INTEGER)", "INSERT INTO nowhere VALUES (1)"});
    m.AddCommon("M", 3, "później", {"CREATE TABLE later (x INTEGER)"});
    const std::string error = Migrate(m, "M");
    // The message begins with the step text, followed by the database's own error, so only the
    // prefix is compared (rfind at position 0).
    EXPECT_EQ(error.rfind("Aktualizacja struktury bazy danych przerwana na kroku M v2 - zły: ", 0), 0u)
        << error;
    EXPECT_TRUE(TableExists(&Db, "ok1"));
    EXPECT_FALSE(TableExists(&Db, "half"));
    EXPECT_FALSE(TableExists(&Db, "later"));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wersja_bazy"), 1);
    EXPECT_FALSE(Db.InTransaction());
    EXPECT_EQ(Scalar("PRAGMA foreign_keys"), 1);
}

// Covers the refusals: an open transaction, a blank module, a closed or null connection, and a
// step with no statements for SQLite. The last one is reported as a failure at that step, not at
// registration.
TEST_P(MigrationRegistry, RefusesWithoutAConnectionInsideATransactionOrWithoutAModule) {
    TDbMigrator m;
    m.AddCommon("M", 1, "a", {"CREATE TABLE a (x INTEGER)"});
    m.Add("S", 1, "tylko SQL Server", {"CREATE TABLE s (x INT)"}, {});
    Db.StartTransaction();
    EXPECT_EQ(Migrate(m, "M"),
              "Aktualizacja struktury bazy danych nie może być wykonana w otwartej transakcji.");
    Db.Rollback();
    EXPECT_EQ(Migrate(m, "  "), "Aktualizacja struktury bazy danych: podaj nazwę modułu.");
    EXPECT_EQ(
        Migrate(m, "S"),
        "Aktualizacja struktury bazy danych przerwana na kroku S v1 - tylko SQL Server: Brak instrukcji dla "
        "typu bazy \"SQLite\".");
    TUniConnection closed;
    std::string error;
    EXPECT_FALSE(m.MigrateModule(&closed, "M", error));
    EXPECT_EQ(error, "Aktualizacja struktury bazy danych: brak połączenia z bazą.");
    EXPECT_FALSE(m.Migrate(nullptr, error));
}

// Once a module has been found up to date, the registry answers from memory. Adding a step makes
// that memory stale, so the next run reads wersja_bazy again and applies only v2, leaving 2 rows.
TEST_P(MigrationRegistry, AModuleFoundUpToDateIsNotReadAgainUntilSomethingChanges) {
    TDbMigrator m;
    m.AddCommon("M", 1, "a", {"CREATE TABLE a (x INTEGER)"});
    EXPECT_EQ(Migrate(m, "M"), "");
    // With the version table gone the registry would fail if it read it: the memo answers.
    Db.ExecSQL("ALTER TABLE wersja_bazy RENAME TO wersja_bazy_old");
    EXPECT_EQ(Migrate(m, "M"), "");
    // A new step makes the memo stale, and the run reads the database again.
    m.AddCommon("M", 2, "b", {"CREATE TABLE b (x INTEGER)"});
    Db.ExecSQL("ALTER TABLE wersja_bazy_old RENAME TO wersja_bazy");
    EXPECT_EQ(Migrate(m, "M"), "");
    EXPECT_TRUE(TableExists(&Db, "b"));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wersja_bazy"), 2);
}

// When dziennik already exists, the Log step records version 1 without recreating the table, so
// the foreign column moje survives. The version table is still created with a TIMESTAMP
// data_wykonania on SQLite.
TEST_P(MigrationRegistry, LogStepOnAnExistingTableOnlyRecords) {
    Db.ExecSQL("CREATE TABLE dziennik (id INTEGER PRIMARY KEY, moje INTEGER)");
    TDbMigrator m;
    RegisterLogMigrations(m);
    EXPECT_EQ(Migrate(m, "Log"), "");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wersja_bazy WHERE modul = 'Log'"), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM pragma_table_info('dziennik') WHERE name = 'moje'"), 1);
    EXPECT_EQ(
        Scalar("SELECT COUNT(*) FROM pragma_table_info('wersja_bazy') WHERE name = 'data_wykonania' AND "
               "type = 'TIMESTAMP'"),
        1);
}

// The child row points at parent 99, which does not exist, and is inserted while enforcement is
// off. The rebuild step copies, drops and renames dziecko with that orphan present and still
// succeeds. Afterwards foreign keys are on and enforced, so a new orphan (parent 98) throws.
TEST_P(MigrationRegistry, AStepRebuildsATableWithOrphanedRowsThenForeignKeysHoldAgain) {
    Db.ExecSQL("CREATE TABLE rodzic (id INTEGER PRIMARY KEY)");
    Db.ExecSQL("CREATE TABLE dziecko (id INTEGER PRIMARY KEY, rodzic_id INTEGER REFERENCES rodzic (id))");
    Db.ExecSQL("PRAGMA foreign_keys = OFF");  // as a desktop program that does not enforce them
    Db.ExecSQL("INSERT INTO dziecko VALUES (1, 99)");
    Db.ExecSQL("PRAGMA foreign_keys = ON");
    TDbMigrator m;
    m.AddCommon(
        "M", 1, "przebudowa",
        {"CREATE TABLE dziecko_nowe (id INTEGER PRIMARY KEY, rodzic_id INTEGER REFERENCES rodzic (id), "
         "opis VARCHAR(20))",
         "INSERT INTO dziecko_nowe (id, rodzic_id) SELECT id, rodzic_id FROM dziecko", "DROP TABLE dziecko",
         "ALTER TABLE dziecko_nowe RENAME TO dziecko"});
    EXPECT_EQ(Migrate(m, "M"), "");
    EXPECT_EQ(Scalar("SELECT rodzic_id FROM dziecko WHERE id = 1"), 99);
    EXPECT_EQ(Scalar("PRAGMA foreign_keys"), 1);
    EXPECT_THROW(Db.ExecSQL("INSERT INTO dziecko (id, rodzic_id) VALUES (2, 98)"), EDatabaseError);
}

// Each parameterized test runs twice: "" keeps SQLite's default rollback journal and "jmWAL"
// selects WAL. The name generator labels the two runs.
INSTANTIATE_TEST_SUITE_P(JournalModes, MigrationRegistry, ::testing::Values("", "jmWAL"),
                         [](const auto& info) { return *info.param ? "Wal" : "RollbackJournal"; });

// The DDL is derived from the provider name and options alone, with no connection opened. Compact
// options switch DATETIME2 to DATETIME and NVARCHAR(MAX) to NTEXT, and SQLite uses AUTOINCREMENT
// ids and TIMESTAMP. The log table always comes with its czas index as a second statement.
TEST(MigrationSteps, VersionAndLogTablesInEveryDialect) {
    struct Case {
        const char* Provider;
        const char* Options;
        const char* VersionTable;
        const char* LogTable;
    };
    const Case cases[] = {
        {"SQL Server", "",
         "CREATE TABLE wersja_bazy (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, modul NVARCHAR(50) NOT NULL, "
         "wersja INTEGER NOT NULL, opis NVARCHAR(200), data_wykonania DATETIME2 NOT NULL, wykonal "
         "NVARCHAR(100), CONSTRAINT uq_wersja_bazy_modul_wersja UNIQUE (modul, wersja))",
         "CREATE TABLE dziennik (id BIGINT IDENTITY(1,1) NOT NULL PRIMARY KEY, czas DATETIME2 NOT NULL, "
         "poziom NVARCHAR(20) NOT NULL, program NVARCHAR(100), komputer NVARCHAR(100), uzytkownik_windows "
         "NVARCHAR(100), tresc NVARCHAR(MAX))"},
        {"SQL Server", "SQL Server.Provider=prCompact",
         "CREATE TABLE wersja_bazy (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, modul NVARCHAR(50) NOT NULL, "
         "wersja INTEGER NOT NULL, opis NVARCHAR(200), data_wykonania DATETIME NOT NULL, wykonal "
         "NVARCHAR(100), CONSTRAINT uq_wersja_bazy_modul_wersja UNIQUE (modul, wersja))",
         "CREATE TABLE dziennik (id BIGINT IDENTITY(1,1) NOT NULL PRIMARY KEY, czas DATETIME NOT NULL, "
         "poziom NVARCHAR(20) NOT NULL, program NVARCHAR(100), komputer NVARCHAR(100), uzytkownik_windows "
         "NVARCHAR(100), tresc NTEXT)"},
        {"SQLite", "",
         "CREATE TABLE wersja_bazy (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, modul VARCHAR(50) NOT "
         "NULL, "
         "wersja INTEGER NOT NULL, opis VARCHAR(200), data_wykonania TIMESTAMP NOT NULL, wykonal "
         "VARCHAR(100), CONSTRAINT uq_wersja_bazy_modul_wersja UNIQUE (modul, wersja))",
         "CREATE TABLE dziennik (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, czas TIMESTAMP NOT NULL, "
         "poziom VARCHAR(20) NOT NULL, program VARCHAR(100), komputer VARCHAR(100), uzytkownik_windows "
         "VARCHAR(100), tresc TEXT)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Provider) + " " + c.Options);
        TUniConnection db;
        db.SetProviderName(c.Provider);
        db.SpecificOptions().SetText(c.Options);
        EXPECT_EQ(VersionTableSql(&db), c.VersionTable);
        EXPECT_EQ(LogTableSql(&db),
                  (TSqlStatements{c.LogTable, "CREATE INDEX ix_dziennik_czas ON dziennik (czas)"}));
    }
}
