// The bonus units' steps of schema module "Place": 13, the tables of bonus types and granted bonuses and the
// columns of lista_plac_skladnik that tie a pay component to a bonus period and to the row it came from; 14,
// jubilee thresholds, seniority and awards; 19, the award-base setting; 21, sales-based bonuses and the
// absence rules of bonus types.
#include "payroll/benefits/uPayrollBonusSchema.h"

#include "foundation/uDbMigrations.h"
#include "payroll/benefits/uBenefitSchemaColumns.h"
#include "payroll/benefits/uPayrollBonusRepository.h"

namespace {

using TBonusColumns = TBenefitColumns;

// Appends AMore to a copy of AColumns; the tables use it to put the audit columns after their own.
std::vector<TSqlColumn> Join(std::vector<TSqlColumn> AColumns, const std::vector<TSqlColumn>& AMore) {
    AColumns.insert(AColumns.end(), AMore.begin(), AMore.end());
    return AColumns;
}

// Runs the statements in order. Nothing here catches, so if one raises, the statements after it
// are not run.
void RunStatements(TUniConnection* AConnection, const std::vector<std::string>& AStatements) {
    for (const std::string& sql : AStatements) ExecParamSQL(AConnection, sql);
}

}  // namespace

// Builds the statements of step 13 in the connection's SQL dialect through TBonusColumns. Order
// matters: premia references premia_rodzaj by foreign key, so the type table comes first, and the
// index needs premia to exist. The four lista_plac_skladnik columns come last.
std::vector<std::string> BonusTablesV13Sql(const TUniConnection* AConnection) {
    const TBonusColumns c(AConnection);
    const std::string bonusTypes = CreateTableSql(
        "premia_rodzaj",
        Join({c.Key(), c.Int("id_firma"), c.Text("nazwa", 100, "NOT NULL"), c.Small("rodzaj", "DEFAULT 1 NOT NULL"),
              c.Small("okres", "DEFAULT 1 NOT NULL"), c.Small("sposob", "DEFAULT 1 NOT NULL"), c.Money("wartosc"),
              c.Small("zmniejszana", "DEFAULT 1 NOT NULL"), c.Small("zus", "DEFAULT 1 NOT NULL"),
              c.Small("pit", "DEFAULT 1 NOT NULL"), c.Small("aktywny", "DEFAULT 1 NOT NULL"), c.Text("uwagi", 500)},
             c.Audit()),
        {"fk_premia_rodzaj_firma FOREIGN KEY (id_firma) REFERENCES firma (id)",
         "ck_premia_rodzaj_okres CHECK (okres BETWEEN 0 AND 3)"});
    // Each grant references its company, bonus type and person by foreign key. id_lista_plac has
    // no foreign key and defaults to 0. The pay month is checked to lie in 1..12.
    const std::string grants = CreateTableSql(
        "premia",
        Join({c.Key(), c.Int("id_firma"), c.Int("id_premia_rodzaj"), c.Int("id_umowa_wykonawca"),
              c.Date("za_okres_od", "NOT NULL"), c.Date("za_okres_do", "NOT NULL"), c.Small("rok_wyplaty"),
              c.Small("miesiac_wyplaty"), c.Int("id_lista_plac", "DEFAULT 0 NOT NULL"), c.Money("kwota"),
              c.Text("uwagi", 500)},
             c.Audit()),
        {"fk_premia_firma FOREIGN KEY (id_firma) REFERENCES firma (id)",
         "fk_premia_rodzaj FOREIGN KEY (id_premia_rodzaj) REFERENCES premia_rodzaj (id)",
         "fk_premia_wykonawca FOREIGN KEY (id_umowa_wykonawca) REFERENCES umowa_wykonawca (id)",
         "ck_premia_miesiac CHECK (miesiac_wyplaty BETWEEN 1 AND 12)"});
    // okres_premii and id_zrodla are NOT NULL with default 0, which lets them be added to a table
    // that already holds pay components. za_okres_od and za_okres_do get no default. All four take
    // their types from the connection's dialect.
    return {bonusTypes,
            grants,
            "CREATE INDEX ix_premia_osoba ON premia (id_umowa_wykonawca, rok_wyplaty, miesiac_wyplaty)",
            "ALTER TABLE lista_plac_skladnik ADD okres_premii " + SqlSmallIntType(AConnection) + " DEFAULT 0 NOT NULL",
            "ALTER TABLE lista_plac_skladnik ADD za_okres_od " + SqlDateTimeType(AConnection),
            "ALTER TABLE lista_plac_skladnik ADD za_okres_do " + SqlDateTimeType(AConnection),
            "ALTER TABLE lista_plac_skladnik ADD id_zrodla " + SqlIntegerType(AConnection) + " DEFAULT 0 NOT NULL"};
}

void CreateBonusTablesV13(TUniConnection* AConnection) {
    RunStatements(AConnection, BonusTablesV13Sql(AConnection));
}

// The percent column is shared by thresholds and awards: DECIMAL(9,2), default 0. The unique
// constraints allow one threshold per company and number of years, one seniority start per person,
// and one award per person and number of years.
std::vector<std::string> JubileeTablesV14Sql(const TUniConnection* AConnection) {
    const TBonusColumns c(AConnection);
    const TSqlColumn percent{"procent", "DECIMAL(9,2)", "DEFAULT 0 NOT NULL"};
    const std::string thresholds = CreateTableSql(
        "nagroda_jubileuszowa_prog",
        {c.Key(), c.Int("id_firma"), c.Small("lata"), percent, c.Text("zmienil", 100), c.Date("data_modyfikacji")},
        {"fk_nagroda_prog_firma FOREIGN KEY (id_firma) REFERENCES firma (id)",
         "uq_nagroda_prog UNIQUE (id_firma, lata)"});
    const std::string seniorityStart = CreateTableSql(
        "pracownik_staz",
        {c.Key(), c.Int("id_firma"), c.Int("id_umowa_wykonawca"), c.Date("staz_od"), c.Text("zmienil", 100),
         c.Date("data_modyfikacji")},
        {"fk_pracownik_staz_wykonawca FOREIGN KEY (id_umowa_wykonawca) REFERENCES umowa_wykonawca (id)",
         "uq_pracownik_staz UNIQUE (id_umowa_wykonawca)"});
    const std::string earlierEmployment = CreateTableSql(
        "staz_okres",
        {c.Key(), c.Int("id_firma"), c.Int("id_umowa_wykonawca"), c.Date("data_od", "NOT NULL"),
         c.Date("data_do", "NOT NULL"), c.Text("pracodawca", 200), c.Text("uwagi", 500), c.Text("zmienil", 100),
         c.Date("data_modyfikacji")},
        {"fk_staz_okres_wykonawca FOREIGN KEY (id_umowa_wykonawca) REFERENCES umowa_wykonawca (id)"});
    const std::string awards = CreateTableSql(
        "nagroda_jubileuszowa",
        Join({c.Key(), c.Int("id_firma"), c.Int("id_umowa_wykonawca"), c.Small("lata"),
              c.Date("data_nabycia", "NOT NULL"), percent, c.Money("podstawa"), c.Money("kwota"), c.Small("rok_wyplaty"),
              c.Small("miesiac_wyplaty"), c.Int("id_lista_plac", "DEFAULT 0 NOT NULL"), c.Text("uwagi", 500)},
             c.Audit()),
        {"fk_nagroda_firma FOREIGN KEY (id_firma) REFERENCES firma (id)",
         "fk_nagroda_wykonawca FOREIGN KEY (id_umowa_wykonawca) REFERENCES umowa_wykonawca (id)",
         "uq_nagroda_osoba_lata UNIQUE (id_umowa_wykonawca, lata)",
         "ck_nagroda_miesiac CHECK (miesiac_wyplaty BETWEEN 1 AND 12)"});
    // The index on staz_okres is listed after its table so the table exists when the index is
    // created.
    return {thresholds, seniorityStart, earlierEmployment,
            "CREATE INDEX ix_staz_okres_osoba ON staz_okres (id_umowa_wykonawca, data_od)", awards};
}

// Step 19 is one settings table. Its unique id_firma keeps one row per company, and z_dodatkami
// defaults to 0.
std::vector<std::string> JubileeSettingsV19Sql(const TUniConnection* AConnection) {
    const TBonusColumns c(AConnection);
    return {CreateTableSql("nagroda_jubileuszowa_ustawienia",
                           {c.Key(), c.Int("id_firma"), c.Small("z_dodatkami", "DEFAULT 0 NOT NULL"),
                            c.Text("zmienil", 100), c.Date("data_modyfikacji")},
                           {"fk_nagroda_ustawienia_firma FOREIGN KEY (id_firma) REFERENCES firma (id)",
                            "uq_nagroda_ustawienia UNIQUE (id_firma)"})};
}

// Step 21 adds six columns to premia_rodzaj and one to premia, then the sales thresholds (unique
// per type and od_kwoty) and the sales register. In the register, zrodlo is limited to 1..2 and
// defaults to 1.
std::vector<std::string> SalesBonusTablesV21Sql(const TUniConnection* AConnection) {
    const TBonusColumns c(AConnection);
    const std::string thresholds = CreateTableSql(
        "premia_rodzaj_prog", {c.Key(), c.Int("id_premia_rodzaj"), c.Money("od_kwoty"), c.Money("wartosc")},
        {"fk_premia_prog_rodzaj FOREIGN KEY (id_premia_rodzaj) REFERENCES premia_rodzaj (id)",
         "uq_premia_prog UNIQUE (id_premia_rodzaj, od_kwoty)"});
    const std::string sales = CreateTableSql(
        "premia_sprzedaz",
        Join({c.Key(), c.Int("id_firma"), c.Int("id_umowa_wykonawca"), c.Date("data_od", "NOT NULL"),
              c.Date("data_do", "NOT NULL"), c.Money("kwota"), c.Small("zrodlo", "DEFAULT 1 NOT NULL"),
              c.Text("uwagi", 500)},
             c.Audit()),
        {"fk_premia_sprzedaz_firma FOREIGN KEY (id_firma) REFERENCES firma (id)",
         "fk_premia_sprzedaz_wykonawca FOREIGN KEY (id_umowa_wykonawca) REFERENCES umowa_wykonawca (id)",
         "ck_premia_sprzedaz_zrodlo CHECK (zrodlo BETWEEN 1 AND 2)"});
    // Builds "ALTER TABLE … ADD" from a column's name, type and tail, so a column added later
    // carries the same dialect type and constraints it would get in CreateTableSql.
    const auto addColumn = [](const char* ATable, const TSqlColumn& AColumn) {
        return "ALTER TABLE " + std::string(ATable) + " ADD " + AColumn.Name + " " + AColumn.Type + " " + AColumn.Tail;
    };
    // The NOT NULL columns carry defaults so they can be added to tables that already hold rows.
    // The index on premia_sprzedaz by person and start date serves SalesInPeriod's lookup by
    // id_umowa_wykonawca.
    return {addColumn("premia_rodzaj", c.Small("prog_wartosc", "DEFAULT 1 NOT NULL")),
            addColumn("premia_rodzaj", c.Small("prog_tryb", "DEFAULT 1 NOT NULL")),
            addColumn("premia_rodzaj", c.Money("limit_kwoty")),
            addColumn("premia_rodzaj", c.Int("nieobecnosci", "DEFAULT 0 NOT NULL")),
            addColumn("premia_rodzaj", c.Small("nieobecnosci_sposob", "DEFAULT 1 NOT NULL")),
            addColumn("premia_rodzaj", c.Small("utrata_od_dni", "DEFAULT 1 NOT NULL")),
            addColumn("premia", c.Money("sprzedaz")),
            thresholds,
            sales,
            "CREATE INDEX ix_premia_sprzedaz_osoba ON premia_sprzedaz (id_umowa_wykonawca, data_od)"};
}

void CreateJubileeTablesV14(TUniConnection* AConnection) {
    RunStatements(AConnection, JubileeTablesV14Sql(AConnection));
}

void CreateJubileeSettingsV19(TUniConnection* AConnection) {
    RunStatements(AConnection, JubileeSettingsV19Sql(AConnection));
}

// ConvertSicknessFlags runs after every step 21 statement has run, on the same connection.
void CreateSalesBonusTablesV21(TUniConnection* AConnection) {
    RunStatements(AConnection, SalesBonusTablesV21Sql(AConnection));
    TPayrollBonusRepository::ConvertSicknessFlags(AConnection);
}

// Registers module "Place" steps 13, 14, 19 and 21, each with its description and the procedure
// that runs it on the connection.
void RegisterPayrollBonusMigrations(TDbMigrator& AMigrator) {
    AMigrator.AddProc("Place", 13, "Mervish: premie (rodzaje i przyznane, okres premii w składniku listy płac)",
                      CreateBonusTablesV13);
    AMigrator.AddProc("Place", 14, "Mervish: nagrody jubileuszowe (progi, staż, wypłaty)", CreateJubileeTablesV14);
    AMigrator.AddProc("Place", 19, "Mervish: podstawa nagrody jubileuszowej z dodatkami", CreateJubileeSettingsV19);
    AMigrator.AddProc("Place", 21,
                      "Mervish: premie od sprzedaży (progi, rejestr sprzedaży) i nieobecności w premiach",
                      CreateSalesBonusTablesV21);
}
