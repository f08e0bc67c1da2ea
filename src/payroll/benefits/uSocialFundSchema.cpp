// Steps 22 and 35 of schema module "Place": the seven tables of the social benefits fund.
#include "payroll/benefits/uSocialFundSchema.h"

#include "foundation/uDbMigrations.h"
#include "payroll/benefits/uBenefitSchemaColumns.h"

namespace {

// The key first, then the columns, then (for the four edited tables) who created and changed the row, when,
// and its version.
std::vector<TSqlColumn> Table(const TBenefitColumns& c, std::vector<TSqlColumn> AColumns,
                              bool AAudited = true) {
    // AColumns arrives by value, so putting the key in front and the audit columns at the end
    // changes only this copy. zfss_zapis and zfss_prog pass false and get the key alone.
    AColumns.insert(AColumns.begin(), c.Key());
    if (AAudited) {
        const std::vector<TSqlColumn> audit = c.Audit();
        AColumns.insert(AColumns.end(), audit.begin(), audit.end());
    }
    return AColumns;
}

// These bodies are shared by several tables. Constraint prefixes a name, giving for example
// "fk_zfss_rok_firma FOREIGN KEY (id_firma) REFERENCES firma (id)".
const char* const CompanyKey = "FOREIGN KEY (id_firma) REFERENCES firma (id)";
const char* const PersonKey = "FOREIGN KEY (id_umowa_wykonawca) REFERENCES umowa_wykonawca (id)";

std::string Constraint(const char* AName, const char* ABody) {
    return std::string(AName) + " " + ABody;
}

}  // namespace

// Column types come from TBenefitColumns for the connection's kind. The list order is the run
// order: zfss_rodzaj precedes zfss_prog and zfss_swiadczenie, which reference it, and each index
// follows its table.
std::vector<std::string> SocialFundTablesV22Sql(const TUniConnection* AConnection) {
    const TBenefitColumns c(AConnection);
    // There is one row per company and year (uq_zfss_rok). etaty has two decimals and is given its
    // own type instead of c.Money.
    const std::string years =
        CreateTableSql("zfss_rok",
                       Table(c, {c.Int("id_firma"),
                                 c.Small("rok"),
                                 c.Small("tworzy_fundusz", "DEFAULT 1 NOT NULL"),
                                 c.Money("podstawa"),
                                 c.Money("odpis_na_etat"),
                                 {"etaty", "DECIMAL(9,2)", "DEFAULT 0 NOT NULL"},
                                 c.Money("zwiekszenia"),
                                 c.Money("saldo_poczatkowe"),
                                 c.Text("uwagi", 500)}),
                       {Constraint("fk_zfss_rok_firma", CompanyKey), "uq_zfss_rok UNIQUE (id_firma, rok)"});
    // Entries record only who created them and when, with no version, matching what SaveEntry
    // writes. rodzaj accepts codes 1 to 3.
    const std::string entries = CreateTableSql(
        "zfss_zapis",
        Table(c,
              {c.Int("id_firma"), c.Small("rok"), c.Small("rodzaj"), c.Date("data_zapisu", "NOT NULL"),
               c.Money("kwota"), c.Text("opis", 200), c.Text("utworzyl", 100), c.Date("data_utworzenia")},
              false),
        {Constraint("fk_zfss_zapis_firma", CompanyKey),
         "ck_zfss_zapis_rodzaj CHECK (rodzaj BETWEEN 1 AND 3)"});
    const std::string types = CreateTableSql(
        "zfss_rodzaj",
        Table(c, {c.Int("id_firma"), c.Text("nazwa", 100, "NOT NULL"), c.Small("forma", "DEFAULT 1 NOT NULL"),
                  c.Small("bez_oswiadczenia", "DEFAULT 1 NOT NULL"), c.Small("aktywny", "DEFAULT 1 NOT NULL"),
                  c.Text("uwagi", 500)}),
        {Constraint("fk_zfss_rodzaj_firma", CompanyKey), "ck_zfss_rodzaj_forma CHECK (forma BETWEEN 1 AND 4)",
         "ck_zfss_rodzaj_bez_osw CHECK (bez_oswiadczenia BETWEEN 1 AND 2)"});
    // There is no company column: a threshold belongs to its type through the foreign key, so
    // deleting a type must remove its thresholds first.
    const std::string thresholds = CreateTableSql(
        "zfss_prog", Table(c, {c.Int("id_zfss_rodzaj"), c.Money("dochod_do"), c.Money("kwota")}, false),
        {"fk_zfss_prog_rodzaj FOREIGN KEY (id_zfss_rodzaj) REFERENCES zfss_rodzaj (id)"});
    // At most one statement is allowed per person and year.
    const std::string statements = CreateTableSql(
        "zfss_oswiadczenie",
        Table(c, {c.Int("id_firma"), c.Int("id_umowa_wykonawca"), c.Small("rok"),
                  c.Date("data_zlozenia", "NOT NULL"), c.Money("dochod_na_osobe"),
                  c.Small("liczba_osob", "DEFAULT 1 NOT NULL"), c.Text("uwagi", 500)}),
        {Constraint("fk_zfss_osw_firma", CompanyKey), Constraint("fk_zfss_osw_wykonawca", PersonKey),
         "uq_zfss_osw_osoba_rok UNIQUE (id_umowa_wykonawca, rok)"});
    // id_lista_plac is not null and defaults to 0, with no foreign key. The form and month checks
    // bound those codes to 1..4 and 1..12.
    const std::string grants = CreateTableSql(
        "zfss_swiadczenie",
        Table(c, {c.Int("id_firma"), c.Int("id_zfss_rodzaj"), c.Int("id_umowa_wykonawca"),
                  c.Small("forma", "DEFAULT 1 NOT NULL"), c.Money("kwota"),
                  c.Date("data_przyznania", "NOT NULL"), c.Small("rok_wyplaty"), c.Small("miesiac_wyplaty"),
                  c.Int("id_lista_plac", "DEFAULT 0 NOT NULL"), c.Text("uwagi", 500)}),
        {Constraint("fk_zfss_sw_firma", CompanyKey),
         "fk_zfss_sw_rodzaj FOREIGN KEY (id_zfss_rodzaj) REFERENCES zfss_rodzaj (id)",
         Constraint("fk_zfss_sw_wykonawca", PersonKey), "ck_zfss_sw_forma CHECK (forma BETWEEN 1 AND 4)",
         "ck_zfss_sw_miesiac CHECK (miesiac_wyplaty BETWEEN 1 AND 12)"});
    // The two indexes cover entries by company and year and grants by person and payment year and
    // month. They need no per-connection column types, so they are plain text.
    return {years,
            entries,
            "CREATE INDEX ix_zfss_zapis_rok ON zfss_zapis (id_firma, rok)",
            types,
            thresholds,
            statements,
            grants,
            "CREATE INDEX ix_zfss_sw_osoba ON zfss_swiadczenie (id_umowa_wykonawca, rok_wyplaty, "
            "miesiac_wyplaty)"};
}

// Step 35 adds one table, with one row per person and year and a non-negative amount.
std::string PreviousExemptionTableV35Sql(const TUniConnection* AConnection) {
    const TBenefitColumns c(AConnection);
    return CreateTableSql(
        "zfss_poprzedni_program",
        Table(c, {c.Int("id_firma"), c.Int("id_umowa_wykonawca"), c.Small("rok"), c.Money("kwota"),
                  c.Text("uwagi", 500)}),
        {Constraint("fk_zfss_pp_firma", CompanyKey), Constraint("fk_zfss_pp_wykonawca", PersonKey),
         "uq_zfss_pp_osoba_rok UNIQUE (id_umowa_wykonawca, rok)", "ck_zfss_pp_kwota CHECK (kwota >= 0)"});
}

void CreateSocialFundTablesV22(TUniConnection* AConnection) {
    // The statements run one by one, in the list's order, on the same connection.
    for (const std::string& sql : SocialFundTablesV22Sql(AConnection)) ExecParamSQL(AConnection, sql);
}

void CreatePreviousExemptionTableV35(TUniConnection* AConnection) {
    ExecParamSQL(AConnection, PreviousExemptionTableV35Sql(AConnection));
}

// Both procedures go into module "Place" under step numbers 22 and 35, together with the
// descriptions kept for them.
void RegisterSocialFundMigrations(TDbMigrator& AMigrator) {
    AMigrator.AddProc(
        "Place", 22,
        "Mervish: zakładowy fundusz świadczeń socjalnych (fundusz, regulamin, oświadczenia, świadczenia)",
        CreateSocialFundTablesV22);
    AMigrator.AddProc("Place", 35,
                      "Mervish: zwolnienie świadczeń z ZFŚS wykorzystane u poprzedniego programu",
                      CreatePreviousExemptionTableV35);
}
