/*
 * Tests for the leave-request schema step and the user-usage check built on its tables. The
 * hand-written SqlServerStatements list is the single reference. It is compared whole against the
 * SQL Server text, and each entry, passed through AsSqlite, is compared against the SQL that
 * SQLite stored for the object of the same name. Further tests run the step through the migrator:
 * once, deferred until asked for, leaving nothing behind when a statement fails, refused on other
 * providers, and stopped when a prerequisite module has no steps. A plain TLeaveDb is read without
 * migrating, so it already holds the leave tables, while TLeaveDb(false) needs an explicit Migrate
 * first. The last tests insert rows by hand to check the request table's constraints and the text
 * LeaveRequestUserUsage builds from every column that refers to a user.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "leave/LeaveTestDb.h"
#include "leave/uLeaveRequest.h"
#include "leave/uLeaveRequestSchema.h"

namespace {

using LeaveTest::ErrorOf;
using LeaveTest::TLeaveDb;

// The step's statements as the SQL Server dialect spells them, written out by hand.
const std::vector<std::string> SqlServerStatements = {
    "CREATE TABLE mervish_pracownik_uzytkownik (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER "
    "NOT "
    "NULL, id_umowa_wykonawca INTEGER NOT NULL, id_uzytkownik INTEGER NOT NULL, utworzyl NVARCHAR(100), "
    "data_utworzenia DATETIME2, zmienil NVARCHAR(100), data_modyfikacji DATETIME2, CONSTRAINT "
    "fk_mervish_pracownik_uzytkownik_firma FOREIGN KEY (id_firma) REFERENCES firma (id), CONSTRAINT "
    "fk_mervish_pracownik_uzytkownik_osoba FOREIGN KEY (id_umowa_wykonawca) REFERENCES umowa_wykonawca (id), "
    "CONSTRAINT fk_mervish_pracownik_uzytkownik_uzytk FOREIGN KEY (id_uzytkownik) REFERENCES uzytkownik "
    "(id), "
    "CONSTRAINT uq_mervish_pracownik_uzytkownik_osoba UNIQUE (id_firma, id_umowa_wykonawca), CONSTRAINT "
    "uq_mervish_pracownik_uzytkownik_uzytk UNIQUE (id_firma, id_uzytkownik))",
    "CREATE INDEX ix_mervish_pracownik_uzytkownik_uzytk ON mervish_pracownik_uzytkownik (id_uzytkownik)",
    "CREATE TABLE mervish_akceptujacy (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT NULL, "
    "id_umowa_wykonawca INTEGER NOT NULL, id_uzytkownik_akceptujacy INTEGER, obowiazuje_od DATETIME2 NOT "
    "NULL, "
    "utworzyl NVARCHAR(100), data_utworzenia DATETIME2, zmienil NVARCHAR(100), data_modyfikacji DATETIME2, "
    "CONSTRAINT fk_mervish_akceptujacy_firma FOREIGN KEY (id_firma) REFERENCES firma (id), CONSTRAINT "
    "fk_mervish_akceptujacy_osoba FOREIGN KEY (id_umowa_wykonawca) REFERENCES umowa_wykonawca (id), "
    "CONSTRAINT "
    "fk_mervish_akceptujacy_uzytk FOREIGN KEY (id_uzytkownik_akceptujacy) REFERENCES uzytkownik (id), "
    "CONSTRAINT uq_mervish_akceptujacy_od UNIQUE (id_firma, id_umowa_wykonawca, obowiazuje_od))",
    "CREATE INDEX ix_mervish_akceptujacy_uzytk ON mervish_akceptujacy (id_uzytkownik_akceptujacy)",
    "CREATE TABLE mervish_zastepca_staly (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT "
    "NULL, "
    "id_uzytkownik INTEGER NOT NULL, id_uzytkownik_zastepca INTEGER NOT NULL, utworzyl NVARCHAR(100), "
    "data_utworzenia DATETIME2, zmienil NVARCHAR(100), data_modyfikacji DATETIME2, CONSTRAINT "
    "fk_mervish_zastepca_staly_firma FOREIGN KEY (id_firma) REFERENCES firma (id), CONSTRAINT "
    "fk_mervish_zastepca_staly_uzytk FOREIGN KEY (id_uzytkownik) REFERENCES uzytkownik (id), CONSTRAINT "
    "fk_mervish_zastepca_staly_zastepca FOREIGN KEY (id_uzytkownik_zastepca) REFERENCES uzytkownik (id), "
    "CONSTRAINT uq_mervish_zastepca_staly_uzytk UNIQUE (id_firma, id_uzytkownik), CONSTRAINT "
    "ck_mervish_zastepca_staly_inny CHECK (id_uzytkownik_zastepca <> id_uzytkownik))",
    "CREATE INDEX ix_mervish_zastepca_staly_zastepca ON mervish_zastepca_staly (id_uzytkownik_zastepca)",
    "CREATE TABLE mervish_zastepstwo (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT NULL, "
    "id_uzytkownik_zastepowany INTEGER NOT NULL, id_uzytkownik_zastepca INTEGER NOT NULL, data_od DATETIME2 "
    "NOT "
    "NULL, data_do DATETIME2 NOT NULL, powod NVARCHAR(200), id_uzytkownik_wpisal INTEGER, utworzyl "
    "NVARCHAR(100), data_utworzenia DATETIME2, zmienil NVARCHAR(100), data_modyfikacji DATETIME2, wersja "
    "INTEGER DEFAULT 0 NOT NULL, CONSTRAINT fk_mervish_zastepstwo_firma FOREIGN KEY (id_firma) REFERENCES "
    "firma "
    "(id), CONSTRAINT fk_mervish_zastepstwo_zastepowany FOREIGN KEY (id_uzytkownik_zastepowany) REFERENCES "
    "uzytkownik (id), CONSTRAINT fk_mervish_zastepstwo_zastepca FOREIGN KEY (id_uzytkownik_zastepca) "
    "REFERENCES "
    "uzytkownik (id), CONSTRAINT fk_mervish_zastepstwo_wpisal FOREIGN KEY (id_uzytkownik_wpisal) REFERENCES "
    "uzytkownik (id), CONSTRAINT ck_mervish_zastepstwo_daty CHECK (data_do >= data_od), CONSTRAINT "
    "ck_mervish_zastepstwo_inny CHECK (id_uzytkownik_zastepca <> id_uzytkownik_zastepowany))",
    "CREATE INDEX ix_mervish_zastepstwo_zastepowany ON mervish_zastepstwo (id_firma, "
    "id_uzytkownik_zastepowany, "
    "data_od)",
    "CREATE INDEX ix_mervish_zastepstwo_zastepca ON mervish_zastepstwo (id_firma, id_uzytkownik_zastepca, "
    "data_od)",
    "CREATE TABLE mervish_wniosek (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT NULL, "
    "numer "
    "NVARCHAR(30) NOT NULL, rok SMALLINT NOT NULL, numer_w_roku INTEGER NOT NULL, id_umowa_wykonawca INTEGER "
    "NOT "
    "NULL, rodzaj_nieobecnosci SMALLINT NOT NULL, data_od DATETIME2 NOT NULL, data_do DATETIME2 NOT NULL, "
    "godziny DECIMAL(18,2) DEFAULT 0 NOT NULL, uwagi NVARCHAR(500), rodzaj_wniosku SMALLINT DEFAULT 1 NOT "
    "NULL, "
    "id_mervish_wniosek_anulowany INTEGER, stan SMALLINT DEFAULT 1 NOT NULL, data_zlozenia DATETIME2 NOT "
    "NULL, "
    "id_uzytkownik_zlozyl INTEGER, id_uzytkownik_decyzja INTEGER, id_uzytkownik_decyzja_zastepowany INTEGER, "
    "decyzja_podstawa SMALLINT DEFAULT 0 NOT NULL, data_decyzji DATETIME2, uzasadnienie NVARCHAR(500), "
    "id_nieobecnosc INTEGER, utworzyl NVARCHAR(100), data_utworzenia DATETIME2, zmienil NVARCHAR(100), "
    "data_modyfikacji DATETIME2, wersja INTEGER DEFAULT 0 NOT NULL, CONSTRAINT fk_mervish_wniosek_firma "
    "FOREIGN "
    "KEY (id_firma) REFERENCES firma (id), CONSTRAINT fk_mervish_wniosek_osoba FOREIGN KEY "
    "(id_umowa_wykonawca) "
    "REFERENCES umowa_wykonawca (id), CONSTRAINT fk_mervish_wniosek_anulowany FOREIGN KEY "
    "(id_mervish_wniosek_anulowany) REFERENCES mervish_wniosek (id), CONSTRAINT fk_mervish_wniosek_zlozyl "
    "FOREIGN KEY (id_uzytkownik_zlozyl) REFERENCES uzytkownik (id), CONSTRAINT fk_mervish_wniosek_decyzja "
    "FOREIGN KEY (id_uzytkownik_decyzja) REFERENCES uzytkownik (id), CONSTRAINT "
    "fk_mervish_wniosek_decyzja_zastepowany FOREIGN KEY (id_uzytkownik_decyzja_zastepowany) REFERENCES "
    "uzytkownik (id), CONSTRAINT uq_mervish_wniosek_numer UNIQUE (id_firma, numer), CONSTRAINT "
    "uq_mervish_wniosek_numer_w_roku UNIQUE (id_firma, rok, numer_w_roku), CONSTRAINT "
    "ck_mervish_wniosek_numer_w_roku CHECK (numer_w_roku > 0), CONSTRAINT "
    "ck_mervish_wniosek_rodzaj_nieobecnosci "
    "CHECK (rodzaj_nieobecnosci > 0), CONSTRAINT ck_mervish_wniosek_daty CHECK (data_do >= data_od), "
    "CONSTRAINT "
    "ck_mervish_wniosek_godziny CHECK (godziny >= 0), CONSTRAINT ck_mervish_wniosek_rodzaj_wniosku CHECK "
    "(rodzaj_wniosku IN (1, 2)), CONSTRAINT ck_mervish_wniosek_anulowany CHECK ((rodzaj_wniosku = 1 AND "
    "id_mervish_wniosek_anulowany IS NULL) OR (rodzaj_wniosku = 2 AND id_mervish_wniosek_anulowany IS NOT "
    "NULL)), CONSTRAINT ck_mervish_wniosek_stan CHECK (stan BETWEEN 1 AND 6), CONSTRAINT "
    "ck_mervish_wniosek_podstawa CHECK (decyzja_podstawa BETWEEN 0 AND 5))",
    "CREATE INDEX ix_mervish_wniosek_osoba ON mervish_wniosek (id_umowa_wykonawca, data_od)",
    "CREATE INDEX ix_mervish_wniosek_stan ON mervish_wniosek (id_firma, stan, data_od)",
    "CREATE INDEX ix_mervish_wniosek_anulowany ON mervish_wniosek (id_mervish_wniosek_anulowany)",
    "CREATE INDEX ix_mervish_wniosek_nieobecnosc ON mervish_wniosek (id_nieobecnosc)",
    "CREATE TABLE mervish_wniosek_historia (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_mervish_wniosek "
    "INTEGER NOT NULL, zdarzenie SMALLINT NOT NULL, id_uzytkownik INTEGER, id_uzytkownik_zastepowany "
    "INTEGER, "
    "data DATETIME2 NOT NULL, autor NVARCHAR(100), opis NVARCHAR(1000), CONSTRAINT "
    "fk_mervish_wniosek_historia_wniosek FOREIGN KEY (id_mervish_wniosek) REFERENCES mervish_wniosek (id), "
    "CONSTRAINT fk_mervish_wniosek_historia_uzytk FOREIGN KEY (id_uzytkownik) REFERENCES uzytkownik (id), "
    "CONSTRAINT fk_mervish_wniosek_historia_zastepowany FOREIGN KEY (id_uzytkownik_zastepowany) REFERENCES "
    "uzytkownik (id), CONSTRAINT ck_mervish_wniosek_historia_zdarzenie CHECK (zdarzenie BETWEEN 1 AND 20))",
    "CREATE INDEX ix_mervish_wniosek_historia_wniosek ON mervish_wniosek_historia (id_mervish_wniosek, data)",
    "CREATE TABLE mervish_wnioski_ustawienia (id_firma INTEGER NOT NULL PRIMARY KEY, id_uzytkownik_domyslny "
    "INTEGER, dni_eskalacji SMALLINT DEFAULT 2 NOT NULL, email SMALLINT DEFAULT 1 NOT NULL, "
    "rodzaje_nieobecnosci "
    "NVARCHAR(200), zmienil NVARCHAR(100), data_modyfikacji DATETIME2, wersja INTEGER DEFAULT 0 NOT NULL, "
    "CONSTRAINT fk_mervish_wnioski_ustawienia_firma FOREIGN KEY (id_firma) REFERENCES firma (id), CONSTRAINT "
    "fk_mervish_wnioski_ustawienia_domyslny FOREIGN KEY (id_uzytkownik_domyslny) REFERENCES uzytkownik (id), "
    "CONSTRAINT ck_mervish_wnioski_ustawienia_eskalacja CHECK (dni_eskalacji BETWEEN 0 AND 60), CONSTRAINT "
    "ck_mervish_wnioski_ustawienia_email CHECK (email IN (0, 1)))",
};

// The SQLite spelling of a SQL Server statement: the identity key, date-time and text types differ.
std::string AsSqlite(const std::string& statement) {
    // Whole-text substitution only matches this exact spelling, so a key written with other
    // spacing would stay unconverted and the sqlite_master comparison would fail; e.g. "id INT
    // IDENTITY(1,1) NOT NULL PRIMARY KEY" becomes "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT".
    std::string text = StringReplaceAll(statement, "INT IDENTITY(1,1) NOT NULL PRIMARY KEY",
                                        "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    // Every date-time column changes type, e.g. "data_od DATETIME2 NOT NULL" becomes "data_od
    // TIMESTAMP NOT NULL"; defaults and constraints around it are untouched.
    text = StringReplaceAll(text, "DATETIME2", "TIMESTAMP");
    // Matching with the opening bracket rewrites only the type, so "NVARCHAR(100)" becomes
    // "VARCHAR(100)" and the length is kept.
    return StringReplaceAll(text, "NVARCHAR(", "VARCHAR(");
}

// The leave tables and their named indexes (the automatic indexes of UNIQUE constraints left out).
const std::string LeaveObjectCount =
    "SELECT COUNT(*) FROM sqlite_master WHERE (type = 'table' AND name LIKE 'mervish%') OR (type = 'index' "
    "AND "
    "name LIKE 'ix_mervish%')";

// Splits on single spaces and takes the third word, which is the object name in both forms because
// each CREATE TABLE name is followed by a space before its bracket; a statement with fewer than
// three words would index past the end.
std::string ObjectName(const std::string& statement) {
    const std::vector<std::string> words = SplitString(statement, ' ');
    return words[2];  // CREATE TABLE <name> / CREATE INDEX <name>
}

// Only the provider name is set and the connection is never opened, so the statement text depends
// on the provider setting alone; vector equality also pins the order of tables and indexes.
TEST(LeaveRequestTables, SqlServerStatementsAsText) {
    TUniConnection server;
    server.SetProviderName("SQL Server");
    EXPECT_EQ(LeaveRequestTablesSql(&server), SqlServerStatements);
}

// Reads each object's stored SQL straight from sqlite_master, so the table order in
// SqlServerStatements must let each foreign key name a table created earlier, as the request
// table's own self-reference shows.
TEST(LeaveRequestTables, AnEmptySqliteFileGetsTheSevenTablesAndTenIndexesOnce) {
    TLeaveDb db;
    int tables = 0, indexes = 0;
    for (const std::string& statement : SqlServerStatements) {
        const std::string name = ObjectName(statement);
        // SQLite keeps the text each CREATE was run with, so equality shows the database received
        // the SQL Server statement with only the three AsSqlite substitutions; the object name
        // streamed after it identifies a failing entry.
        EXPECT_EQ(db.Text("SELECT sql FROM sqlite_master WHERE name = '" + name + "'"), AsSqlite(statement))
            << name;
        (statement.rfind("CREATE TABLE", 0) == 0 ? tables : indexes)++;
    }
    // The counts come from SqlServerStatements itself, so adding a table or index there must also
    // change these numbers and the 17 below.
    EXPECT_EQ(tables, 7);
    EXPECT_EQ(indexes, 10);
    // 17 is 7 tables plus 10 named indexes; the LIKE patterns leave out the automatic indexes
    // SQLite makes for the UNIQUE constraints, which would otherwise raise the count.
    EXPECT_EQ(db.Scalar(LeaveObjectCount), 17);
    EXPECT_TRUE(LeaveRequestTablesExist(&db.Connection));
    // The step leaves a version row with module, version 1 and its description; the description
    // text is part of the expected value, so changing it breaks this test and the failure message
    // below.
    EXPECT_EQ(
        db.Text(
            "SELECT modul || ' ' || wersja || ' ' || opis FROM wersja_bazy WHERE modul = 'MervishWnioski'"),
        "MervishWnioski 1 Wnioski urlopowe: konta pracowników, przełożeni, zastępstwa, wnioski z historią, "
        "ustawienia");
    // The modules it depends on come first, in the order the foreign keys need them.
    EXPECT_EQ(db.Text("SELECT group_concat(modul, ',') FROM (SELECT modul FROM wersja_bazy WHERE wersja = 1 "
                      "ORDER BY id)"),
              "Firmy,Umowy,Place,Uzytkownicy,MervishWnioski");

    // Counting the version rows first lets a second run prove idempotence: a repeated step would
    // add a row, and a repeated CREATE would either fail or add objects to the 17.
    const int64_t steps = db.Scalar("SELECT COUNT(*) FROM wersja_bazy");
    MigrateLeaveRequestSchema(&db.Connection, db.Migrator);
    EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM wersja_bazy"), steps);
    EXPECT_EQ(db.Scalar(LeaveObjectCount), 17);
}

// Deferral means the general Migrate passes over the leave module while still running the modules
// it depends on.
TEST(LeaveRequestTables, TheModuleIsDeferredAndMigratedOnlyWhenAskedFor) {
    TLeaveDb db(false);
    EXPECT_TRUE(db.Migrator.IsDeferred("MervishWnioski"));
    std::string error;
    // Runs every registered module except the deferred one, which is why the user table exists
    // below while the leave tables do not.
    ASSERT_TRUE(db.Migrator.Migrate(&db.Connection, error)) << error;
    EXPECT_FALSE(LeaveRequestTablesExist(&db.Connection));
    EXPECT_TRUE(TableExists(&db.Connection, "uzytkownik"));
    // Only the explicit call creates the leave tables on a database whose other modules are
    // already current.
    MigrateLeaveRequestSchema(&db.Connection, db.Migrator);
    EXPECT_TRUE(LeaveRequestTablesExist(&db.Connection));
}

// SQLite index names share one namespace per schema, so an index already named like the history
// index makes the step's last-but-one statement fail.
TEST(LeaveRequestTables, AStepFailingHalfwayLeavesNoLeaveTable) {
    TLeaveDb db(false);
    std::string error;
    ASSERT_TRUE(db.Migrator.Migrate(&db.Connection, error)) << error;
    // An index of that name elsewhere makes the step fail after six of its tables were created.
    db.Exec("CREATE INDEX ix_mervish_wniosek_historia_wniosek ON firma (nazwa)");
    // The database error reaches the caller as ELeaveRequestError; ErrorOf returns its message.
    const std::string message =
        ErrorOf<ELeaveRequestError>([&] { MigrateLeaveRequestSchema(&db.Connection, db.Migrator); });
    // rfind with position 0 tests only that the message starts with the step's module, version and
    // description; the database's own text after the final colon is not pinned.
    EXPECT_EQ(
        message.rfind("Aktualizacja struktury bazy danych przerwana na kroku MervishWnioski v1 - Wnioski "
                      "urlopowe: konta pracowników, przełożeni, zastępstwa, wnioski z historią, ustawienia: ",
                      0),
        0u)
        << message;
    // No leave table remains although six CREATE TABLE statements had already succeeded, so the
    // statements of one step succeed or vanish together.
    EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'mervish%'"),
              0);
    // No version row for the failed step either, so a later run tries it again from the start.
    EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM wersja_bazy WHERE modul = 'MervishWnioski'"), 0);
    // The existence check agrees with sqlite_master after the failed run.
    EXPECT_FALSE(LeaveRequestTablesExist(&db.Connection));
}

// The migrator has no modules registered, so these refusals come from the provider and connection
// checks made before any step runs.
TEST(LeaveRequestTables, OnlySqlServerAndSqliteBeforeAnyModule) {
    TDbMigrator migrator;
    TUniConnection compact;
    compact.SetProviderName("SQL Server");
    // SQL Server with the Compact provider option is reported under its own name and refused,
    // although the provider name alone is "SQL Server".
    compact.SpecificOptions().SetValue("SQL Server.Provider", "prCompact");
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { MigrateLeaveRequestSchema(&compact, migrator); }),
              "Wnioski urlopowe są obsługiwane w bazach SQL Server i SQLite (wybrano: SQL Server Compact).");
    TUniConnection other;
    // Any other provider name appears in the message as given.
    other.SetProviderName("Oracle");
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { MigrateLeaveRequestSchema(&other, migrator); }),
              "Wnioski urlopowe są obsługiwane w bazach SQL Server i SQLite (wybrano: Oracle).");
    // A null connection raises EArgumentNilException, not the leave error type, so callers
    // catching only ELeaveRequestError would miss it.
    EXPECT_EQ(ErrorOf<EArgumentNilException>([&] { MigrateLeaveRequestSchema(nullptr, migrator); }),
              "Tworzenie tabel wniosków urlopowych wymaga połączenia z bazą danych.");
}

// The leave module is registered without the contract module it depends on, so migration stops at
// that missing module.
TEST(LeaveRequestTables, AModuleThatFailsStopsTheLaterOnes) {
    TLeaveDb db(false);
    TDbMigrator partial;  // knows no person register
    RegisterCompanyMigrations(partial);
    RegisterUserMigrations(partial);
    // Registered last, after the company and user modules, so the failure occurs before the leave
    // tables are attempted.
    RegisterLeaveRequestModule(partial);
    // The message names the module with no registered steps.
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { MigrateLeaveRequestSchema(&db.Connection, partial); }),
              "Aktualizacja struktury bazy danych: moduł Umowy nie ma zarejestrowanych kroków.");
    // Only company rows exist, so the modules before the missing one keep their work, and none
    // after it, the leave module included, writes a version row.
    EXPECT_EQ(db.Text("SELECT group_concat(DISTINCT modul) FROM wersja_bazy"), "Firmy");
}

TEST(LeaveRequestTables, ConstraintsRefuseAMalformedCancellationAndARepeatedNumber) {
    TLeaveDb db;
    const int32_t company = db.AddCompany("Firma");
    const int32_t person = db.AddPerson(company, "Kowalski", "Jan");
    // Builds literal SQL; the cancelled argument is spliced in as SQL text, so callers pass "NULL"
    // or an id, and kind goes to the request-kind column (1 or 2 under the CHECK).
    const auto insert = [&](const std::string& number, int sequence, int kind, const std::string& cancelled) {
        db.Exec(
            "INSERT INTO mervish_wniosek (id_firma, numer, rok, numer_w_roku, id_umowa_wykonawca, "
            "rodzaj_nieobecnosci, data_od, data_do, rodzaj_wniosku, id_mervish_wniosek_anulowany, "
            "data_zlozenia) "
            "VALUES (" +
            std::to_string(company) + ", '" + number + "', 2025, " + std::to_string(sequence) + ", " +
            std::to_string(person) + ", 11, '2025-07-07 00:00:00', '2025-07-08 00:00:00', " +
            std::to_string(kind) + ", " + cancelled + ", '2025-07-01 00:00:00')");
    };
    // The first row in a fresh AUTOINCREMENT table gets id 1, which the accepted cancellation
    // below names.
    insert("WU/3/2025", 3, 1, "NULL");
    // ErrorOf<EDatabaseError> returns the refused statement's message, which contains the name of
    // the violated constraint or the columns of the violated UNIQUE.
    const auto refusal = [](const std::function<void()>& call) { return ErrorOf<EDatabaseError>(call); };
    // Kind 2 with no cancelled id breaks the pairing CHECK: kind 1 needs NULL, kind 2 needs a
    // value.
    EXPECT_NE(refusal([&] { insert("WU/4/2025", 4, 2, "NULL"); }).find("ck_mervish_wniosek_anulowany"),
              std::string::npos);
    // The mirror case: kind 1 naming a cancelled request.
    EXPECT_NE(refusal([&] { insert("WU/4/2025", 4, 1, "1"); }).find("ck_mervish_wniosek_anulowany"),
              std::string::npos);
    // The same number with a fresh sequence 5 violates only UNIQUE (id_firma, numer), not the
    // (id_firma, rok, numer_w_roku) one, and SQLite names it by table-qualified columns.
    EXPECT_NE(refusal([&] {
                  insert("WU/3/2025", 5, 1, "NULL");
              }).find("mervish_wniosek.id_firma, mervish_wniosek.numer"),
              std::string::npos);
    // Sequence 4 is free because both earlier attempts with it were refused.
    insert("WA/4/2025", 4, 2, "1");  // a cancellation naming its request is accepted
    // Two rows: the first request and the cancellation; none of the refused inserts left a row.
    EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM mervish_wniosek"), 2);
}

// Each check below places one user in a different set of columns and compares the fixed-order
// parts of the usage text.
TEST(LeaveRequestTables, UsageNamesWhereTheLeaveTablesReferToAUser) {
    TLeaveDb db;
    const int32_t company = db.AddCompany("Firma");
    const int32_t person = db.AddPerson(company, "Kowalski", "Jan");
    const int32_t employee = db.AddUser("jan", "Jan Kowalski");
    const int32_t boss = db.AddUser("szef", "Szef");
    const int32_t deputy = db.AddUser("zast", "Zastępca");
    const int32_t other = db.AddUser("inny", "Inny");
    // Makes the employee the account of the person, the first part of the text.
    db.Link(company, person, employee);
    // Db.Standing takes the substituted user first, so the employee becomes the boss's standing
    // substitute; the same row makes both users appear under that part.
    db.Standing(company, boss, employee);
    EXPECT_EQ(LeaveRequestUserUsage(&db.Connection, employee),
              "jest używany we wnioskach urlopowych (konto pracownika, stały zastępca)");
    // The user repository asks the registered check before it deletes a user.
    EXPECT_EQ(db.Users.UsageDescription(employee),
              "jest używany we wnioskach urlopowych (konto pracownika, stały zastępca)");

    // Only the substituted supervisor of one decision.
    db.Exec(
        "INSERT INTO mervish_wniosek (id_firma, numer, rok, numer_w_roku, id_umowa_wykonawca, "
        "rodzaj_nieobecnosci, data_od, data_do, data_zlozenia, id_uzytkownik_decyzja, "
        "id_uzytkownik_decyzja_zastepowany) VALUES (" +
        std::to_string(company) + ", 'WU/1/2025', 2025, 1, " + std::to_string(person) +
        ", 11, '2025-07-07', '2025-07-07', '2025-07-01', " + std::to_string(boss) + ", " +
        std::to_string(deputy) + ")");
    // The deputy appears only in the substituted-decider column of one request, which falls under
    // the requests-and-history part.
    EXPECT_EQ(LeaveRequestUserUsage(&db.Connection, deputy),
              "jest używany we wnioskach urlopowych (wnioski i ich historia)");
    // Only a history row names him.
    db.Exec(
        "INSERT INTO mervish_wniosek_historia (id_mervish_wniosek, zdarzenie, id_uzytkownik_zastepowany, "
        "data) "
        "VALUES (1, 1, " +
        std::to_string(other) + ", '2025-07-01')");
    // A user named only by a history row is reported under the same part as the request columns.
    EXPECT_EQ(LeaveRequestUserUsage(&db.Connection, other),
              "jest używany we wnioskach urlopowych (wnioski i ich historia)");
    // The boss is the decider on the request and the substituted user of the standing row, giving
    // two parts in fixed order.
    EXPECT_EQ(LeaveRequestUserUsage(&db.Connection, boss),
              "jest używany we wnioskach urlopowych (stały zastępca, wnioski i ich historia)");

    const int32_t unused = db.AddUser("wolny", "Wolny");
    // A user referred to nowhere gives an empty text, as do id 0 and a null connection below,
    // without an error.
    EXPECT_EQ(LeaveRequestUserUsage(&db.Connection, unused), "");
    EXPECT_EQ(LeaveRequestUserUsage(&db.Connection, 0), "");
    EXPECT_EQ(LeaveRequestUserUsage(nullptr, employee), "");
}

// Without the leave tables the check answers empty instead of failing on the missing tables, so
// deleting users keeps working before the module is migrated.
TEST(LeaveRequestTables, UsageIsEmptyWithoutTheLeaveTables) {
    TLeaveDb db(false);
    std::string error;
    ASSERT_TRUE(db.Migrator.Migrate(&db.Connection, error)) << error;
    const int32_t user = db.AddUser("jan", "Jan");
    EXPECT_EQ(LeaveRequestUserUsage(&db.Connection, user), "");
    EXPECT_EQ(db.Users.UsageDescription(user), "");
}

// The check is a registration in the user repository, keyed by the module name; once it is
// removed, UsageDescription stops consulting the leave tables.
TEST(LeaveRequestTables, TheCheckIsGoneOnceUnregistered) {
    TLeaveDb db;
    const int32_t company = db.AddCompany("Firma");
    const int32_t user = db.AddUser("jan", "Jan");
    db.Link(company, db.AddPerson(company, "Kowalski", "Jan"), user);
    UnregisterLeaveRequestModule();
    EXPECT_EQ(db.Users.UsageDescription(user), "");
    // Registering again under the same module key restores the check, and the linked employee
    // account makes the text non-empty.
    TUserRepository::RegisterUsageCheck(LeaveRequestSchemaModule, &LeaveRequestUserUsage);
    EXPECT_NE(db.Users.UsageDescription(user), "");
}

}  // namespace
