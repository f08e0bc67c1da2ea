// Steps 22 and 35 of module "Place": their texts in both dialects, what they leave in an empty SQLite file,
// the keys and checks the tables enforce, and a failing step that leaves none of its tables.
#include <gmock/gmock.h>

#include "payroll/benefits/uSocialFundSchema.h"
#include "payroll/repository/PayrollStoreDb.h"
#include "SocialFundStoreDb.h"

namespace {

// The description step 22 must record in wersja_bazy.opis; it is compared character for character,
// so any change to the registered text must also be made here.
const char* const FundStep =
    "Mervish: zakładowy fundusz świadczeń socjalnych (fundusz, regulamin, oświadczenia, "
    "świadczenia)";
// The description step 35 must record in wersja_bazy.opis, compared verbatim like the one above.
const char* const PreviousStep = "Mervish: zwolnienie świadczeń z ZFŚS wykorzystane u poprzedniego programu";
// The six tables of step 22 followed by the one of step 35; the existence loops check every name
// after a full migration.
const char* const FundTables[] = {
    "zfss_rok",          "zfss_zapis",       "zfss_rodzaj",           "zfss_prog",
    "zfss_oswiadczenie", "zfss_swiadczenie", "zfss_poprzedni_program"};

}  // namespace

// Both SQL Server texts are compared exactly, while the SQLite texts are only spot-checked for the
// type mapping and for the indexes, which do not change between dialects.
TEST(SocialFundSchemaText, SqlServerTextsOfBothSteps) {
    TUniConnection mssql;
    mssql.SetProviderName("SQL Server");
    // The SQL Server key shared by every table; for SQLite the same column becomes INTEGER NOT
    // NULL PRIMARY KEY AUTOINCREMENT.
    const std::string key = "id INT IDENTITY(1,1) NOT NULL PRIMARY KEY";
    // The audit columns of the tables a user edits, including the optimistic-lock version;
    // zfss_zapis carries only the creator pair and zfss_prog carries none.
    const std::string audit =
        "utworzyl NVARCHAR(100), data_utworzenia DATETIME2, zmienil NVARCHAR(100), data_modyfikacji "
        "DATETIME2, "
        "wersja INTEGER DEFAULT 0 NOT NULL";
    // Starts with a space because it is glued straight onto a column name, e.g. "kwota" + money
    // gives "kwota DECIMAL(18,2) DEFAULT 0 NOT NULL".
    const std::string money = " DECIMAL(18,2) DEFAULT 0 NOT NULL";
    // Eight statements whose order matters to the comparison: each index follows its table, and
    // zfss_prog and zfss_swiadczenie come after zfss_rodzaj, which their foreign keys reference.
    const std::vector<std::string> expected = {
        "CREATE TABLE zfss_rok (" + key +
            ", id_firma INTEGER NOT NULL, rok SMALLINT NOT NULL, tworzy_fundusz SMALLINT DEFAULT 1 NOT NULL, "
            "podstawa" +
            money + ", odpis_na_etat" + money + ", etaty DECIMAL(9,2) DEFAULT 0 NOT NULL, zwiekszenia" +
            money + ", saldo_poczatkowe" + money + ", uwagi NVARCHAR(500), " + audit +
            ", CONSTRAINT fk_zfss_rok_firma FOREIGN KEY (id_firma) REFERENCES firma (id), CONSTRAINT "
            "uq_zfss_rok "
            "UNIQUE (id_firma, rok))",
        "CREATE TABLE zfss_zapis (" + key +
            ", id_firma INTEGER NOT NULL, rok SMALLINT NOT NULL, rodzaj SMALLINT NOT NULL, data_zapisu "
            "DATETIME2 NOT "
            "NULL, kwota" +
            money +
            ", opis NVARCHAR(200), utworzyl NVARCHAR(100), data_utworzenia DATETIME2, CONSTRAINT "
            "fk_zfss_zapis_firma "
            "FOREIGN KEY (id_firma) REFERENCES firma (id), CONSTRAINT ck_zfss_zapis_rodzaj CHECK (rodzaj "
            "BETWEEN 1 "
            "AND 3))",
        "CREATE INDEX ix_zfss_zapis_rok ON zfss_zapis (id_firma, rok)",
        "CREATE TABLE zfss_rodzaj (" + key +
            ", id_firma INTEGER NOT NULL, nazwa NVARCHAR(100) NOT NULL, forma SMALLINT DEFAULT 1 NOT NULL, "
            "bez_oswiadczenia SMALLINT DEFAULT 1 NOT NULL, aktywny SMALLINT DEFAULT 1 NOT NULL, uwagi "
            "NVARCHAR(500), " +
            audit +
            ", CONSTRAINT fk_zfss_rodzaj_firma FOREIGN KEY (id_firma) REFERENCES firma (id), CONSTRAINT "
            "ck_zfss_rodzaj_forma CHECK (forma BETWEEN 1 AND 4), CONSTRAINT ck_zfss_rodzaj_bez_osw CHECK "
            "(bez_oswiadczenia BETWEEN 1 AND 2))",
        "CREATE TABLE zfss_prog (" + key + ", id_zfss_rodzaj INTEGER NOT NULL, dochod_do" + money +
            ", kwota" + money +
            ", CONSTRAINT fk_zfss_prog_rodzaj FOREIGN KEY (id_zfss_rodzaj) REFERENCES zfss_rodzaj (id))",
        "CREATE TABLE zfss_oswiadczenie (" + key +
            ", id_firma INTEGER NOT NULL, id_umowa_wykonawca INTEGER NOT NULL, rok SMALLINT NOT NULL, "
            "data_zlozenia "
            "DATETIME2 NOT NULL, dochod_na_osobe" +
            money + ", liczba_osob SMALLINT DEFAULT 1 NOT NULL, uwagi NVARCHAR(500), " + audit +
            ", CONSTRAINT fk_zfss_osw_firma FOREIGN KEY (id_firma) REFERENCES firma (id), CONSTRAINT "
            "fk_zfss_osw_wykonawca FOREIGN KEY (id_umowa_wykonawca) REFERENCES umowa_wykonawca (id), "
            "CONSTRAINT "
            "uq_zfss_osw_osoba_rok UNIQUE (id_umowa_wykonawca, rok))",
        "CREATE TABLE zfss_swiadczenie (" + key +
            ", id_firma INTEGER NOT NULL, id_zfss_rodzaj INTEGER NOT NULL, id_umowa_wykonawca INTEGER NOT "
            "NULL, forma "
            "SMALLINT DEFAULT 1 NOT NULL, kwota" +
            money +
            ", data_przyznania DATETIME2 NOT NULL, rok_wyplaty SMALLINT NOT NULL, miesiac_wyplaty SMALLINT "
            "NOT NULL, "
            "id_lista_plac INTEGER DEFAULT 0 NOT NULL, uwagi NVARCHAR(500), " +
            audit +
            ", CONSTRAINT fk_zfss_sw_firma FOREIGN KEY (id_firma) REFERENCES firma (id), CONSTRAINT "
            "fk_zfss_sw_rodzaj "
            "FOREIGN KEY (id_zfss_rodzaj) REFERENCES zfss_rodzaj (id), CONSTRAINT fk_zfss_sw_wykonawca "
            "FOREIGN KEY "
            "(id_umowa_wykonawca) REFERENCES umowa_wykonawca (id), CONSTRAINT ck_zfss_sw_forma CHECK (forma "
            "BETWEEN "
            "1 AND 4), CONSTRAINT ck_zfss_sw_miesiac CHECK (miesiac_wyplaty BETWEEN 1 AND 12))",
        "CREATE INDEX ix_zfss_sw_osoba ON zfss_swiadczenie (id_umowa_wykonawca, rok_wyplaty, "
        "miesiac_wyplaty)"};
    // Vector equality checks the statement count, their order and every text at once.
    EXPECT_EQ(SocialFundTablesV22Sql(&mssql), expected);
    // Step 35 yields a single statement, not a list; besides the one-row-per-person-and-year key
    // it forbids a negative kwota.
    EXPECT_EQ(
        PreviousExemptionTableV35Sql(&mssql),
        "CREATE TABLE zfss_poprzedni_program (" + key +
            ", id_firma INTEGER NOT NULL, id_umowa_wykonawca INTEGER NOT NULL, rok SMALLINT NOT NULL, kwota" +
            money + ", uwagi NVARCHAR(500), " + audit +
            ", CONSTRAINT fk_zfss_pp_firma FOREIGN KEY (id_firma) REFERENCES firma (id), CONSTRAINT "
            "fk_zfss_pp_wykonawca FOREIGN KEY (id_umowa_wykonawca) REFERENCES umowa_wykonawca (id), "
            "CONSTRAINT "
            "uq_zfss_pp_osoba_rok UNIQUE (id_umowa_wykonawca, rok), CONSTRAINT ck_zfss_pp_kwota CHECK (kwota "
            ">= "
            "0))");

    // The same builders given a SQLite connection must switch dialect by provider name alone.
    TUniConnection sqlite;
    sqlite.SetProviderName("SQLite");
    const std::vector<std::string> lite = SocialFundTablesV22Sql(&sqlite);
    // Equal counts mean the dialect changes only the text of the statements; ASSERT stops the test
    // before the indexing below could go out of range.
    ASSERT_EQ(lite.size(), expected.size());
    // rfind(prefix, 0) == 0 is a starts-with test; the prefix covers the key, DATETIME2 mapped to
    // TIMESTAMP and NVARCHAR to VARCHAR, while DECIMAL passes through unchanged.
    EXPECT_EQ(
        lite[1].rfind(
            "CREATE TABLE zfss_zapis (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, id_firma INTEGER "
            "NOT NULL, rok SMALLINT NOT NULL, rodzaj SMALLINT NOT NULL, data_zapisu TIMESTAMP NOT NULL, "
            "kwota DECIMAL(18,2) DEFAULT 0 NOT NULL, opis VARCHAR(200), ",
            0),
        0u)
        << lite[1];
    // The index statements contain no dialect-specific types, so elements 2 and 7 are identical
    // for both providers.
    EXPECT_EQ(lite[2], expected[2]);
    EXPECT_EQ(lite[7], expected[7]);
}

TEST(SocialFundSchemaText, BothStepsAreRegisteredUnderPlaceOnce) {
    TDbMigrator migrator;
    // One call registers both steps under the module.
    RegisterSocialFundMigrations(migrator);
    EXPECT_TRUE(migrator.HasModule("Place"));
    EXPECT_EQ(migrator.Count(), 2);
    // Registering the same steps a second time on a migrator that already holds them throws
    // instead of adding duplicates.
    EXPECT_THROW(RegisterSocialFundMigrations(migrator), EDbMigration);
}

namespace {

// Runs against the migrated payroll test database and inspects it through sqlite_master and the
// version table wersja_bazy.
class SocialFundSchema : public PayrollStoreDb {
protected:
    void SetUp() override {
        // Registration has to happen before the base setup, because the migration run there is
        // what creates the fund tables the tests expect to find.
        RegisterSocialFundMigrationsOnce();
        PayrollStoreDb::SetUp();
    }
    // type is 'table' or 'index'; both arguments are pasted into the SQL, so only fixed literals
    // are passed.
    bool Exists(const std::string& type, const std::string& name) {
        return Scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = '" + type + "' AND name = '" + name +
                      "'") == 1;
    }
    // Ordering by id makes "22,35" mean that step 22 was recorded before step 35; with no matching
    // row group_concat yields NULL, which Text reports as "<null>".
    std::string PlaceVersions() {
        return Text(
            "SELECT group_concat(wersja, ',') FROM (SELECT wersja FROM wersja_bazy WHERE modul = 'Place' "
            "AND wersja IN (22, 35) ORDER BY id)");
    }
    // Migrates "Place" with a registry that has not seen this connection; the error, "" when it passed.
    std::string MigratePlace() {
        TDbMigrator fresh;
        RegisterPayrollModules(fresh);
        RegisterSocialFundMigrations(fresh);
        std::string error;
        // MigrateModule signals failure by returning false and filling error; the helper turns
        // success into "".
        return fresh.MigrateModule(&Db, "Place", error) ? "" : error;
    }
    // Only the version record is removed and the tables stay, so callers drop the tables first or
    // expect the rerun step to collide with them.
    void Forget(int version) {
        Exec("DELETE FROM wersja_bazy WHERE modul = 'Place' AND wersja = " + std::to_string(version));
    }
};

}  // namespace

TEST_F(SocialFundSchema, EmptyDatabaseGetsBothStepsTheSevenTablesAndTwoIndexes) {
    EXPECT_EQ(Text("SELECT opis FROM wersja_bazy WHERE modul = 'Place' AND wersja = 22"), FundStep);
    EXPECT_EQ(Text("SELECT opis FROM wersja_bazy WHERE modul = 'Place' AND wersja = 35"), PreviousStep);
    EXPECT_EQ(PlaceVersions(), "22,35");
    for (const char* table : FundTables) EXPECT_TRUE(Exists("table", table)) << table;
    EXPECT_TRUE(Exists("index", "ix_zfss_zapis_rok"));
    EXPECT_TRUE(Exists("index", "ix_zfss_sw_osoba"));
    EXPECT_EQ(Text("SELECT type FROM pragma_table_info('zfss_rok') WHERE name = 'etaty'"), "DECIMAL(9,2)");
}

TEST_F(SocialFundSchema, UniqueKeysChecksAndForeignKeysRefuse) {
    // The cases rely on persons 1 and 2 and on companies 1 and 2 existing; company 3 and type 9 do
    // not exist.
    AddPerson();
    AddPerson("02070803628");
    const std::string year = "INSERT INTO zfss_rok (id_firma, rok) VALUES (";
    const std::string entry = "INSERT INTO zfss_zapis (id_firma, rok, rodzaj, data_zapisu) VALUES (1, 2025, ";
    const std::string type = "INSERT INTO zfss_rodzaj (id_firma, nazwa, forma, bez_oswiadczenia) VALUES (1, ";
    const std::string statement =
        "INSERT INTO zfss_oswiadczenie (id_firma, id_umowa_wykonawca, rok, data_zlozenia) VALUES (1, ";
    const std::string grant =
        "INSERT INTO zfss_swiadczenie (id_firma, id_zfss_rodzaj, id_umowa_wykonawca, forma, data_przyznania, "
        "rok_wyplaty, miesiac_wyplaty) VALUES (1, ";
    const std::string previous =
        "INSERT INTO zfss_poprzedni_program (id_firma, id_umowa_wykonawca, rok, kwota) VALUES (1, ";
    // The cases run in order and each accepted insert stays, so later rows depend on earlier ones.
    // The second 2025 year repeats (company, year). The 'Wczasy' type becomes id 1, which the
    // zfss_prog row and the grants reference. The 2025-02-03 statement repeats person 1's year.
    // Both 'Paczki' types fail their checks, so type 2 never exists. The 10 repeats person 1's
    // 2025 row; -0.01 breaks kwota >= 0, while 0 is the accepted boundary.
    const struct {
        std::string Sql;
        bool Refused;
    } cases[] = {
        {year + "1, 2025)", false},
        {year + "1, 2025)", true},
        {year + "2, 2025)", false},
        {year + "3, 2025)", true},  // no such company
        {entry + "1, '2025-03-01 00:00:00')", false},
        {entry + "3, '2025-03-01 00:00:00')", false},
        {entry + "0, '2025-03-01 00:00:00')", true},
        {entry + "4, '2025-03-01 00:00:00')", true},
        {type + "'Wczasy', 4, 2)", false},
        {type + "'Paczki', 5, 1)", true},
        {type + "'Paczki', 1, 3)", true},
        {"INSERT INTO zfss_prog (id_zfss_rodzaj, dochod_do, kwota) VALUES (1, 1000, 500)", false},
        {"INSERT INTO zfss_prog (id_zfss_rodzaj, dochod_do, kwota) VALUES (9, 1000, 500)", true},
        {statement + "1, 2025, '2025-02-01 00:00:00')", false},
        {statement + "1, 2025, '2025-02-03 00:00:00')", true},
        {statement + "1, 2026, '2026-02-01 00:00:00')", false},
        {statement + "2, 2025, '2025-02-01 00:00:00')", false},
        {grant + "1, 1, 4, '2025-06-01 00:00:00', 2025, 12)", false},
        {grant + "1, 1, 5, '2025-06-01 00:00:00', 2025, 6)", true},
        {grant + "1, 1, 1, '2025-06-01 00:00:00', 2025, 13)", true},
        {grant + "1, 1, 1, '2025-06-01 00:00:00', 2025, 0)", true},
        {grant + "2, 1, 1, '2025-06-01 00:00:00', 2025, 6)", true},  // no such type
        {previous + "1, 2025, 1000)", false},
        {previous + "1, 2025, 10)", true},
        {previous + "2, 2025, -0.01)", true},
        {previous + "2, 2025, 0)", false},
    };
    // An empty refusal text means the insert succeeded, so each row's Refused flag is compared
    // with whether any error came back.
    for (const auto& c : cases) EXPECT_EQ(!Refusal(c.Sql).empty(), c.Refused) << c.Sql;

    // Only one grant was accepted, so Text reads a single row; its id_lista_plac took the default
    // 0, not NULL.
    EXPECT_EQ(Text("SELECT id_lista_plac FROM zfss_swiadczenie"), "0");  // a grant naming no list
    // The first year row named only company and year, so the other three values are their column
    // defaults.
    EXPECT_EQ(
        Text("SELECT tworzy_fundusz || ' ' || etaty || ' ' || saldo_poczatkowe FROM zfss_rok WHERE id = 1"),
        "1 0 0");
}

TEST_F(SocialFundSchema, AFailingStatementLeavesNoneOfStep22sTablesAndStep35ComesLater) {
    // Children are dropped before their parents: zfss_prog and zfss_swiadczenie reference
    // zfss_rodzaj, and the statement tables reference it or the company.
    for (const char* table : {"zfss_poprzedni_program", "zfss_swiadczenie", "zfss_oswiadczenie", "zfss_prog",
                              "zfss_rodzaj", "zfss_zapis", "zfss_rok"})
        Exec(std::string("DROP TABLE ") + table);
    // With neither version recorded, the next MigratePlace runs both steps from the start.
    Forget(22);
    Forget(35);
    // The stray zfss_prog makes step 22 fail partway, after zfss_rok, zfss_zapis, its index and
    // zfss_rodzaj have already been created.
    Exec("CREATE TABLE zfss_prog (id INTEGER)");  // left behind by another program

    // The error names the table that collided.
    EXPECT_THAT(MigratePlace(), testing::HasSubstr("zfss_prog"));
    // Neither version is recorded: step 35 never runs once step 22 has failed.
    EXPECT_EQ(PlaceVersions(), "<null>");
    // The tables step 22 created before the failure are gone again; zfss_prog is left out because
    // the stray one is still there.
    for (const char* table : {"zfss_rok", "zfss_zapis", "zfss_rodzaj", "zfss_oswiadczenie",
                              "zfss_swiadczenie", "zfss_poprzedni_program"})
        EXPECT_FALSE(Exists("table", table)) << table;
    EXPECT_FALSE(Exists("index", "ix_zfss_zapis_rok"));

    Exec("DROP TABLE zfss_prog");
    // With the obstacle removed, the same rerun applies both steps.
    EXPECT_EQ(MigratePlace(), "");
    EXPECT_EQ(PlaceVersions(), "22,35");
    for (const char* table : FundTables) EXPECT_TRUE(Exists("table", table)) << table;

    // A database with the six tables of step 22 receives only the seventh.
    Exec("INSERT INTO zfss_rok (id_firma, rok) VALUES (1, 2025)");
    Exec("DROP TABLE zfss_poprzedni_program");
    // With only step 35 forgotten, the migration runs just that step.
    Forget(35);
    EXPECT_EQ(MigratePlace(), "");
    EXPECT_EQ(PlaceVersions(), "22,35");
    EXPECT_TRUE(Exists("table", "zfss_poprzedni_program"));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM zfss_rok"), 1);
}
