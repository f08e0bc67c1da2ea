// Steps 14, 19 and 21 of module "Place": their SQL Server texts, what they leave in an empty SQLite file, the
// constraints the tables enforce, and the carrying over of the older reduction flag of bonus types.
#include "foundation/uDbMigrator.h"
#include "payroll/benefits/uPayrollBonus.h"
#include "payroll/benefits/uPayrollBonusRepository.h"
#include "payroll/benefits/uPayrollBonusSchema.h"
#include "payroll/repository/PayrollStoreDb.h"

namespace {

// The statements of steps 14, 19 and 21 for SQL Server, compared whole and in order, so any edit
// to the schema builders must be matched here statement by statement.
TEST(JubileeAndSalesSchemaSteps, SqlServerTexts) {
    TUniConnection mssql;
    mssql.SetProviderName("SQL Server");
    const std::vector<std::string> v14 = {
        "CREATE TABLE nagroda_jubileuszowa_prog (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT NULL, "
        "lata SMALLINT NOT NULL, procent DECIMAL(9,2) DEFAULT 0 NOT NULL, zmienil NVARCHAR(100), data_modyfikacji "
        "DATETIME2, CONSTRAINT fk_nagroda_prog_firma FOREIGN KEY (id_firma) REFERENCES firma (id), CONSTRAINT "
        "uq_nagroda_prog UNIQUE (id_firma, lata))",
        "CREATE TABLE pracownik_staz (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT NULL, "
        "id_umowa_wykonawca INTEGER NOT NULL, staz_od DATETIME2, zmienil NVARCHAR(100), data_modyfikacji DATETIME2, "
        "CONSTRAINT fk_pracownik_staz_wykonawca FOREIGN KEY (id_umowa_wykonawca) REFERENCES umowa_wykonawca (id), "
        "CONSTRAINT uq_pracownik_staz UNIQUE (id_umowa_wykonawca))",
        "CREATE TABLE staz_okres (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT NULL, "
        "id_umowa_wykonawca INTEGER NOT NULL, data_od DATETIME2 NOT NULL, data_do DATETIME2 NOT NULL, pracodawca "
        "NVARCHAR(200), uwagi NVARCHAR(500), zmienil NVARCHAR(100), data_modyfikacji DATETIME2, CONSTRAINT "
        "fk_staz_okres_wykonawca FOREIGN KEY (id_umowa_wykonawca) REFERENCES umowa_wykonawca (id))",
        "CREATE INDEX ix_staz_okres_osoba ON staz_okres (id_umowa_wykonawca, data_od)",
        "CREATE TABLE nagroda_jubileuszowa (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT NULL, "
        "id_umowa_wykonawca INTEGER NOT NULL, lata SMALLINT NOT NULL, data_nabycia DATETIME2 NOT NULL, procent "
        "DECIMAL(9,2) DEFAULT 0 NOT NULL, podstawa DECIMAL(18,2) DEFAULT 0 NOT NULL, kwota DECIMAL(18,2) DEFAULT 0 NOT "
        "NULL, rok_wyplaty SMALLINT NOT NULL, miesiac_wyplaty SMALLINT NOT NULL, id_lista_plac INTEGER DEFAULT 0 NOT "
        "NULL, uwagi NVARCHAR(500), utworzyl NVARCHAR(100), data_utworzenia DATETIME2, zmienil NVARCHAR(100), "
        "data_modyfikacji DATETIME2, wersja INTEGER DEFAULT 0 NOT NULL, CONSTRAINT fk_nagroda_firma FOREIGN KEY "
        "(id_firma) REFERENCES firma (id), CONSTRAINT fk_nagroda_wykonawca FOREIGN KEY (id_umowa_wykonawca) REFERENCES "
        "umowa_wykonawca (id), CONSTRAINT uq_nagroda_osoba_lata UNIQUE (id_umowa_wykonawca, lata), CONSTRAINT "
        "ck_nagroda_miesiac CHECK (miesiac_wyplaty BETWEEN 1 AND 12))"};
    // Step 14 gives four CREATE TABLE statements and one index, in the order the tables reference
    // each other's owners.
    EXPECT_EQ(JubileeTablesV14Sql(&mssql), v14);

    EXPECT_EQ(JubileeSettingsV19Sql(&mssql),
              std::vector<std::string>{
                  "CREATE TABLE nagroda_jubileuszowa_ustawienia (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma "
                  "INTEGER NOT NULL, z_dodatkami SMALLINT DEFAULT 0 NOT NULL, zmienil NVARCHAR(100), data_modyfikacji "
                  "DATETIME2, CONSTRAINT fk_nagroda_ustawienia_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                  "CONSTRAINT uq_nagroda_ustawienia UNIQUE (id_firma))"});

    const std::vector<std::string> v21 = {
        "ALTER TABLE premia_rodzaj ADD prog_wartosc SMALLINT DEFAULT 1 NOT NULL",
        "ALTER TABLE premia_rodzaj ADD prog_tryb SMALLINT DEFAULT 1 NOT NULL",
        "ALTER TABLE premia_rodzaj ADD limit_kwoty DECIMAL(18,2) DEFAULT 0 NOT NULL",
        "ALTER TABLE premia_rodzaj ADD nieobecnosci INTEGER DEFAULT 0 NOT NULL",
        "ALTER TABLE premia_rodzaj ADD nieobecnosci_sposob SMALLINT DEFAULT 1 NOT NULL",
        "ALTER TABLE premia_rodzaj ADD utrata_od_dni SMALLINT DEFAULT 1 NOT NULL",
        "ALTER TABLE premia ADD sprzedaz DECIMAL(18,2) DEFAULT 0 NOT NULL",
        "CREATE TABLE premia_rodzaj_prog (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_premia_rodzaj INTEGER NOT "
        "NULL, od_kwoty DECIMAL(18,2) DEFAULT 0 NOT NULL, wartosc DECIMAL(18,2) DEFAULT 0 NOT NULL, CONSTRAINT "
        "fk_premia_prog_rodzaj FOREIGN KEY (id_premia_rodzaj) REFERENCES premia_rodzaj (id), CONSTRAINT uq_premia_prog "
        "UNIQUE (id_premia_rodzaj, od_kwoty))",
        "CREATE TABLE premia_sprzedaz (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT NULL, "
        "id_umowa_wykonawca INTEGER NOT NULL, data_od DATETIME2 NOT NULL, data_do DATETIME2 NOT NULL, kwota "
        "DECIMAL(18,2) DEFAULT 0 NOT NULL, zrodlo SMALLINT DEFAULT 1 NOT NULL, uwagi NVARCHAR(500), utworzyl "
        "NVARCHAR(100), data_utworzenia DATETIME2, zmienil NVARCHAR(100), data_modyfikacji DATETIME2, wersja INTEGER "
        "DEFAULT 0 NOT NULL, CONSTRAINT fk_premia_sprzedaz_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
        "CONSTRAINT fk_premia_sprzedaz_wykonawca FOREIGN KEY (id_umowa_wykonawca) REFERENCES umowa_wykonawca (id), "
        "CONSTRAINT ck_premia_sprzedaz_zrodlo CHECK (zrodlo BETWEEN 1 AND 2))",
        "CREATE INDEX ix_premia_sprzedaz_osoba ON premia_sprzedaz (id_umowa_wykonawca, data_od)"};
    // Nine statements: seven ALTERs, two tables and the sales index. The SQLite check below
    // addresses the first table by position 7.
    EXPECT_EQ(SalesBonusTablesV21Sql(&mssql), v21);

    TUniConnection sqlite;
    sqlite.SetProviderName("SQLite");
    // rfind with position 0 returns 0 only when the string starts with the text, so this is a
    // prefix check on the premia_rodzaj_prog statement under SQLite.
    EXPECT_EQ(SalesBonusTablesV21Sql(&sqlite)[7].rfind(
                  "CREATE TABLE premia_rodzaj_prog (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, id_premia_rodzaj "
                  "INTEGER NOT NULL, ",
                  0),
              0u);
    // The SQLite form of pracownik_staz uses TIMESTAMP and VARCHAR where SQL Server has DATETIME2
    // and NVARCHAR.
    EXPECT_NE(JubileeTablesV14Sql(&sqlite)[1].find(", staz_od TIMESTAMP, zmienil VARCHAR(100), "), std::string::npos);
}

// A fixture over the fully migrated payroll store, used to inspect what the steps leave behind in
// SQLite.
class BonusTablesDb : public PayrollStoreDb {
protected:
    // Lists the sqlite_master entries of one type that match a raw SQL filter, sorted by name and
    // joined with ", "; the filter is spliced in as it is, so it must be valid SQL.
    std::string Names(const std::string& type, const std::string& filter) {
        return Text("SELECT group_concat(name, ', ') FROM (SELECT name FROM sqlite_master WHERE type = '" + type +
                    "' AND (" + filter + ") ORDER BY name)");
    }
};

TEST_F(BonusTablesDb, EmptyDatabaseGetsTheNineTablesIndexesColumnsAndSteps) {
    // The nine tables created by steps 13, 14, 19 and 21 together; the LIKE patterns also match
    // staz_okres and pracownik_staz.
    EXPECT_EQ(Names("table", "name LIKE 'premia%' OR name LIKE 'nagroda%' OR name LIKE '%staz%'"),
              "nagroda_jubileuszowa, nagroda_jubileuszowa_prog, nagroda_jubileuszowa_ustawienia, pracownik_staz, "
              "premia, premia_rodzaj, premia_rodzaj_prog, premia_sprzedaz, staz_okres");
    EXPECT_EQ(Names("index", "name IN ('ix_premia_osoba', 'ix_staz_okres_osoba', 'ix_premia_sprzedaz_osoba')"),
              "ix_premia_osoba, ix_premia_sprzedaz_osoba, ix_staz_okres_osoba");
    EXPECT_EQ(Text("SELECT group_concat(name, ', ') FROM pragma_table_info('lista_plac_skladnik') WHERE name IN "
                   "('okres_premii', 'za_okres_od', 'za_okres_do', 'id_zrodla')"),
              "okres_premii, za_okres_od, za_okres_do, id_zrodla");
    // The six columns added by step 21 come last in premia_rodzaj, from column position 17 on, in
    // the order the ALTERs add them.
    EXPECT_EQ(Text("SELECT group_concat(name, ', ') FROM pragma_table_info('premia_rodzaj') WHERE cid >= 17"),
              "prog_wartosc, prog_tryb, limit_kwoty, nieobecnosci, nieobecnosci_sposob, utrata_od_dni");

    const char* const steps[][2] = {
        {"13", "Mervish: premie (rodzaje i przyznane, okres premii w składniku listy płac)"},
        {"14", "Mervish: nagrody jubileuszowe (progi, staż, wypłaty)"},
        {"19", "Mervish: podstawa nagrody jubileuszowej z dodatkami"},
        {"21", "Mervish: premie od sprzedaży (progi, rejestr sprzedaży) i nieobecności w premiach"},
    };
    // Each step's description must match the registered text exactly, as stored in wersja_bazy
    // under module "Place".
    for (const auto& step : steps)
        EXPECT_EQ(Text("SELECT opis FROM wersja_bazy WHERE modul = 'Place' AND wersja = " + std::string(step[0])),
                  step[1]);
}

TEST_F(BonusTablesDb, ChecksAndUniqueKeysRefuse) {
    AddPerson();
    // Bonus type 1, which the premia_rodzaj_prog cases refer to.
    Exec("INSERT INTO premia_rodzaj (id_firma, nazwa) VALUES (1, 'Od sprzedaży')");
    const std::string award = "INSERT INTO nagroda_jubileuszowa (id_firma, id_umowa_wykonawca, lata, data_nabycia, "
                              "rok_wyplaty, miesiac_wyplaty) VALUES (1, 1, ";
    const std::string sales = "INSERT INTO premia_sprzedaz (id_firma, id_umowa_wykonawca, data_od, data_do, zrodlo) "
                              "VALUES (1, 1, '2024-01-01 00:00:00', '2024-01-31 00:00:00', ";
    // As in the holiday cases, accepted rows stay stored, so each refused duplicate depends on the
    // accepted row listed before it.
    const struct {
        std::string Sql;
        bool Refused;
    } cases[] = {
        {award + "20, '2024-03-01 00:00:00', 2024, 12)", false},
        {award + "20, '2024-03-02 00:00:00', 2025, 1)", true},  // uq_nagroda_osoba_lata
        {award + "25, '2029-03-01 00:00:00', 2029, 13)", true},  // ck_nagroda_miesiac
        {"INSERT INTO nagroda_jubileuszowa_prog (id_firma, lata, procent) VALUES (1, 20, 75)", false},
        {"INSERT INTO nagroda_jubileuszowa_prog (id_firma, lata, procent) VALUES (1, 20, 100)", true},
        {"INSERT INTO nagroda_jubileuszowa_prog (id_firma, lata, procent) VALUES (2, 20, 100)", false},
        {"INSERT INTO pracownik_staz (id_firma, id_umowa_wykonawca) VALUES (1, 1)", false},
        {"INSERT INTO pracownik_staz (id_firma, id_umowa_wykonawca, staz_od) VALUES (1, 1, '2001-01-01')", true},
        {"INSERT INTO nagroda_jubileuszowa_ustawienia (id_firma, z_dodatkami) VALUES (1, 1)", false},
        {"INSERT INTO nagroda_jubileuszowa_ustawienia (id_firma) VALUES (1)", true},
        {"INSERT INTO premia_rodzaj_prog (id_premia_rodzaj, od_kwoty, wartosc) VALUES (1, 1000, 2)", false},
        {"INSERT INTO premia_rodzaj_prog (id_premia_rodzaj, od_kwoty, wartosc) VALUES (1, 1000, 3)", true},
        {"INSERT INTO premia_rodzaj (id_firma, nazwa, okres) VALUES (1, 'Co pół roku', 4)", true},
        {sales + "2)", false},
        {sales + "3)", true},
        {"INSERT INTO staz_okres (id_firma, id_umowa_wykonawca, data_od, data_do) VALUES (1, 99, '2001-01-01', "
         "'2002-01-01')",
         true},  // no such person
    };
    // Each statement's refusal must match its flag; the SQL is printed on failure to show which
    // case broke.
    for (const auto& c : cases) EXPECT_EQ(!Refusal(c.Sql).empty(), c.Refused) << c.Sql;
}

// A registry holding the steps of module "Place" up to 20 and step 13, as a database last migrated before the
// sales-based bonuses existed.
void RegisterPlaceBefore21(TDbMigrator& AMigrator) {
    // The company and contract modules are registered first because the payroll tables have
    // foreign keys to their tables.
    RegisterCompanyMigrations(AMigrator);
    RegisterCivilContractMigrations(AMigrator);
    RegisterPayrollMigrations(AMigrator);
    // Step 13 is added by hand so that premia_rodzaj is created with the older zmniejszana flag,
    // which step 21 later converts.
    AMigrator.AddProc("Place", 13, "Mervish: premie (rodzaje i przyznane, okres premii w składniku listy płac)",
                      CreateBonusTablesV13);
}

TEST(SalesBonusStep, CarriesTheOlderReductionFlagOverToTheBenefitAbsenceKinds) {
    TTempFolder folder;
    SetLogFolder(folder.Path);
    TUniConnection db;
    // A file database in a temporary folder, so that two separate migration runs work on the same
    // stored data.
    SetUpSqlite(db, folder.File("przed.db"));
    db.Connect();
    TDbMigrator migrator;
    RegisterPlaceBefore21(migrator);
    std::string error;
    // Modules migrate in order: companies, then contracts, then payroll. ASSERT stops the test at
    // the first failure and prints the migrator's error.
    for (const char* module : {"Firmy", "Umowy", "Place"}) ASSERT_TRUE(migrator.MigrateModule(&db, module, error)) << error;
    db.ExecSQL("INSERT INTO firma (rodzaj, nazwa_skrocona, nazwa, nip) VALUES (1, 'Alfa', 'Alfa', '5260001246')");
    // One type with the reduction flag and one without, so the conversion can be checked in both
    // directions.
    db.ExecSQL("INSERT INTO premia_rodzaj (id_firma, nazwa, zmniejszana) VALUES (1, 'Zmniejszana', 1)");
    db.ExecSQL("INSERT INTO premia_rodzaj (id_firma, nazwa, zmniejszana) VALUES (1, 'Stała', 0)");

    // Registering step 21 only now makes it the single pending step, so the next run applies it on
    // top of the existing rows.
    migrator.AddProc("Place", 21, "Mervish: premie od sprzedaży (progi, rejestr sprzedaży) i nieobecności w premiach",
                     CreateSalesBonusTablesV21);
    ASSERT_TRUE(migrator.MigrateModule(&db, "Place", error)) << error;

    TUniQuery q(&db);
    q.SetSQL("SELECT nieobecnosci, nieobecnosci_sposob, utrata_od_dni FROM premia_rodzaj ORDER BY id");
    q.Open();
    EXPECT_EQ(q.FieldByName("nieobecnosci").AsInteger(), 65663);  // bits 0-6 and 16
    // The stored code decodes to exactly the benefit absence kinds, and the flagged type is
    // switched to proportional mode.
    EXPECT_EQ(BonusAbsenceKindsFromCode(q.FieldByName("nieobecnosci").AsInteger()), BenefitAbsenceKinds());
    EXPECT_EQ(q.FieldByName("nieobecnosci_sposob").AsInteger(), BonusAbsenceModeCode(bamProportional));
    q.Next();
    // The unflagged type keeps the defaults of the new columns: no absence kinds and mode 1.
    EXPECT_EQ(q.FieldByName("nieobecnosci").AsInteger(), 0);
    EXPECT_EQ(q.FieldByName("nieobecnosci_sposob").AsInteger(), 1);
    q.Close();

    // A type that already has its own absence kinds keeps them.
    db.ExecSQL("UPDATE premia_rodzaj SET nieobecnosci = 1, nieobecnosci_sposob = 2 WHERE id = 1");
    // Running the conversion again leaves a type alone once it has absence kinds of its own; row 1
    // keeps "1/2" rather than being reset from its reduction flag.
    TPayrollBonusRepository::ConvertSicknessFlags(&db);
    q.SetSQL("SELECT nieobecnosci || '/' || nieobecnosci_sposob FROM premia_rodzaj WHERE id = 1");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), "1/2");
    q.Close();
    db.Disconnect();
}

}  // namespace
