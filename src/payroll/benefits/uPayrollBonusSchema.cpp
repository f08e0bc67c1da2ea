// Step 13 of schema module "Place": the tables of bonus types and granted bonuses, and the columns of
// lista_plac_skladnik that tie a pay component to a bonus period and to the row it came from.
#include "payroll/benefits/uPayrollBonusSchema.h"

#include "foundation/uDbMigrations.h"

namespace {

// The column types of the bonus tables for one connection; money columns read the same in both dialects.
class TBonusColumns {
public:
    explicit TBonusColumns(const TUniConnection* AConnection) : FConnection(AConnection) {}
    TSqlColumn Key() const { return {"id", SqlIdentityPrimaryKey(FConnection, false), ""}; }
    TSqlColumn Int(const char* AName, const char* ATail = "NOT NULL") const {
        return {AName, SqlIntegerType(FConnection), ATail};
    }
    TSqlColumn Small(const char* AName, const char* ATail = "NOT NULL") const {
        return {AName, SqlSmallIntType(FConnection), ATail};
    }
    TSqlColumn Date(const char* AName, const char* ATail = "") const {
        return {AName, SqlDateTimeType(FConnection), ATail};
    }
    TSqlColumn Text(const char* AName, int ALength, const char* ATail = "") const {
        return {AName, SqlStringType(FConnection, ALength), ATail};
    }
    static TSqlColumn Money(const char* AName) { return {AName, "DECIMAL(18,2)", "DEFAULT 0 NOT NULL"}; }
    // Who created and changed the row, when, and its version.
    std::vector<TSqlColumn> Audit() const {
        return {Text("utworzyl", 100), Date("data_utworzenia"), Text("zmienil", 100), Date("data_modyfikacji"),
                Int("wersja", "DEFAULT 0 NOT NULL")};
    }

private:
    const TUniConnection* FConnection;
};

std::vector<TSqlColumn> Join(std::vector<TSqlColumn> AColumns, const std::vector<TSqlColumn>& AMore) {
    AColumns.insert(AColumns.end(), AMore.begin(), AMore.end());
    return AColumns;
}

}  // namespace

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
    return {bonusTypes,
            grants,
            "CREATE INDEX ix_premia_osoba ON premia (id_umowa_wykonawca, rok_wyplaty, miesiac_wyplaty)",
            "ALTER TABLE lista_plac_skladnik ADD okres_premii " + SqlSmallIntType(AConnection) + " DEFAULT 0 NOT NULL",
            "ALTER TABLE lista_plac_skladnik ADD za_okres_od " + SqlDateTimeType(AConnection),
            "ALTER TABLE lista_plac_skladnik ADD za_okres_do " + SqlDateTimeType(AConnection),
            "ALTER TABLE lista_plac_skladnik ADD id_zrodla " + SqlIntegerType(AConnection) + " DEFAULT 0 NOT NULL"};
}

void CreateBonusTablesV13(TUniConnection* AConnection) {
    for (const std::string& sql : BonusTablesV13Sql(AConnection)) ExecParamSQL(AConnection, sql);
}

void RegisterPayrollBonusMigrations(TDbMigrator& AMigrator) {
    AMigrator.AddProc("Place", 13, "Mervish: premie (rodzaje i przyznane, okres premii w składniku listy płac)",
                      CreateBonusTablesV13);
}
