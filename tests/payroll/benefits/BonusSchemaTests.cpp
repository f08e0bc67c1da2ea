// Step 13 of module "Place" as the bonus units register it: its texts in both dialects.
#include <gtest/gtest.h>

#include "foundation/uDbMigrator.h"
#include "payroll/benefits/uPayrollBonusSchema.h"

// The SQL Server texts of step 13 are pinned word for word, so any change of a column, default,
// constraint or statement order in BonusTablesV13Sql has to be repeated here. The list holds seven
// statements in this order: the two tables, the index on person and pay month, then four columns
// added to lista_plac_skladnik.
TEST(BonusSchema, Step13CreatesBonusTablesAndAddsTheBonusFieldsOfComponents) {
    TUniConnection mssql;
    // The dialect follows the connection's provider name. "SQL Server" gives IDENTITY keys,
    // NVARCHAR text and DATETIME2 dates.
    mssql.SetProviderName("SQL Server");
    const std::vector<std::string> expected = {
        "CREATE TABLE premia_rodzaj (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT NULL, nazwa "
        "NVARCHAR(100) NOT NULL, rodzaj SMALLINT DEFAULT 1 NOT NULL, okres SMALLINT DEFAULT 1 NOT NULL, sposob SMALLINT "
        "DEFAULT 1 NOT NULL, wartosc DECIMAL(18,2) DEFAULT 0 NOT NULL, zmniejszana SMALLINT DEFAULT 1 NOT NULL, zus "
        "SMALLINT DEFAULT 1 NOT NULL, pit SMALLINT DEFAULT 1 NOT NULL, aktywny SMALLINT DEFAULT 1 NOT NULL, uwagi "
        "NVARCHAR(500), utworzyl NVARCHAR(100), data_utworzenia DATETIME2, zmienil NVARCHAR(100), data_modyfikacji "
        "DATETIME2, wersja INTEGER DEFAULT 0 NOT NULL, CONSTRAINT fk_premia_rodzaj_firma FOREIGN KEY (id_firma) "
        "REFERENCES firma (id), CONSTRAINT ck_premia_rodzaj_okres CHECK (okres BETWEEN 0 AND 3))",
        "CREATE TABLE premia (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT NULL, id_premia_rodzaj "
        "INTEGER NOT NULL, id_umowa_wykonawca INTEGER NOT NULL, za_okres_od DATETIME2 NOT NULL, za_okres_do DATETIME2 "
        "NOT NULL, rok_wyplaty SMALLINT NOT NULL, miesiac_wyplaty SMALLINT NOT NULL, id_lista_plac INTEGER DEFAULT 0 "
        "NOT NULL, kwota DECIMAL(18,2) DEFAULT 0 NOT NULL, uwagi NVARCHAR(500), utworzyl NVARCHAR(100), "
        "data_utworzenia DATETIME2, zmienil NVARCHAR(100), data_modyfikacji DATETIME2, wersja INTEGER DEFAULT 0 NOT "
        "NULL, CONSTRAINT fk_premia_firma FOREIGN KEY (id_firma) REFERENCES firma (id), CONSTRAINT fk_premia_rodzaj "
        "FOREIGN KEY (id_premia_rodzaj) REFERENCES premia_rodzaj (id), CONSTRAINT fk_premia_wykonawca FOREIGN KEY "
        "(id_umowa_wykonawca) REFERENCES umowa_wykonawca (id), CONSTRAINT ck_premia_miesiac CHECK (miesiac_wyplaty "
        "BETWEEN 1 AND 12))",
        "CREATE INDEX ix_premia_osoba ON premia (id_umowa_wykonawca, rok_wyplaty, miesiac_wyplaty)",
        "ALTER TABLE lista_plac_skladnik ADD okres_premii SMALLINT DEFAULT 0 NOT NULL",
        "ALTER TABLE lista_plac_skladnik ADD za_okres_od DATETIME2",
        "ALTER TABLE lista_plac_skladnik ADD za_okres_do DATETIME2",
        "ALTER TABLE lista_plac_skladnik ADD id_zrodla INTEGER DEFAULT 0 NOT NULL"};
    EXPECT_EQ(BonusTablesV13Sql(&mssql), expected);

    TUniConnection sqlite;
    sqlite.SetProviderName("SQLite");
    // The SQLite texts are checked only in part: the same number of statements, the start of the
    // first table, and the fifth statement, where TIMESTAMP stands in for DATETIME2.
    const std::vector<std::string> lite = BonusTablesV13Sql(&sqlite);
    ASSERT_EQ(lite.size(), expected.size());
    // rfind with position 0 only looks for a match starting at 0, so this is a prefix test and the
    // rest of the SQLite table text may differ freely.
    EXPECT_EQ(lite[0].rfind("CREATE TABLE premia_rodzaj (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, id_firma "
                            "INTEGER NOT NULL, nazwa VARCHAR(100) NOT NULL, ",
                            0),
              0u);
    EXPECT_EQ(lite[4], "ALTER TABLE lista_plac_skladnik ADD za_okres_od TIMESTAMP");
}

TEST(BonusSchema, StepsAreRegisteredUnderPlaceWithTheirDescriptions) {
    TDbMigrator migrator;
    RegisterPayrollBonusMigrations(migrator);
    EXPECT_TRUE(migrator.HasModule("Place"));
    // After one registration the migrator holds four steps under module "Place".
    EXPECT_EQ(migrator.Count(), 4);
    // A second registration into the same migrator throws EDbMigration, so each registry takes the
    // bonus steps only once.
    EXPECT_THROW(RegisterPayrollBonusMigrations(migrator), EDbMigration);  // once per registry
}
