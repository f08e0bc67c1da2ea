// The holiday benefit: its tables and its pay components.
#include "payroll/benefits/uHolidayBenefit.h"

#include "core/Format.h"
#include "foundation/uDbMigrations.h"
#include "foundation/uStoreQuery.h"
#include "payroll/benefits/uBenefitSchemaColumns.h"
#include "payroll/benefits/uBenefitStoreFrame.h"
#include "payroll/repository/uPayrollRepository.h"

// Every flag is assigned here instead of being left to Make. The name, the flags and the source id
// fully describe the component for the payroll item.
TPayComponent HolidayBenefitComponent(const THolidayBenefit& ABenefit) {
    TPayComponent c = TPayComponent::Make(pckHolidayBenefit, RoundMoneyToGrosz(ABenefit.Amount));
    // For example, Year 2024 gives "Świadczenie urlopowe za 2024 r.".
    c.Name = Format("Świadczenie urlopowe za %d r.", ABenefit.Year);
    c.Fixed = false;
    c.Zus = false;
    c.Pit = true;
    c.SicknessBase = false;
    c.Auto = false;
    c.NoPayout = false;
    c.SocialExempt = false;
    c.BonusPeriod = bnpNone;
    c.SourceId = ABenefit.Id;
    return c;
}

std::vector<TPayComponent> HolidayBenefitComponentsForItem(TPayrollRepository& ARepository,
                                                           const TPayrollItem& AItem,
                                                           const TEmploymentContract& AContract, bool AMain) {
    std::vector<TPayComponent> result;
    // A person's holiday benefit lands only on the contract that carries the person's grants in the month.
    if (!ARepository.IsGrantContract(AItem, AContract)) return result;

    // GrantRowCondition is wrapped in parentheses so that its alternatives stay under the person
    // filter. GrantRowParams also supplies :id_osoby for that filter. ORDER BY b.id makes the
    // components come out in row order.
    const auto rows = StoreQuery::Open(ARepository.Connection(),
                                       "SELECT b.id, b.rok, b.kwota FROM swiadczenie_urlopowe b WHERE "
                                       "b.id_umowa_wykonawca = :id_osoby AND (" +
                                           GrantRowCondition("b", AMain) + ") ORDER BY b.id",
                                       GrantRowParams(AContract.PersonId, AItem, AMain));
    for (; !rows->Eof(); rows->Next()) {
        THolidayBenefit benefit;
        benefit.Id = StoreQuery::IntField(*rows, "id");
        benefit.Year = StoreQuery::IntField(*rows, "rok");
        benefit.Amount = StoreQuery::MoneyField(*rows, "kwota");
        // Zero and negative rows are read but skipped, so they add no component.
        if (benefit.Amount > Money()) result.push_back(HolidayBenefitComponent(benefit));
    }
    return result;
}

std::vector<std::string> HolidayBenefitTablesV25Sql(const TUniConnection* AConnection) {
    // TBenefitColumns turns each column into its type for this connection's database. companyKey
    // is shared by the foreign keys of both tables.
    const TBenefitColumns c(AConnection);
    const char* const companyKey = "FOREIGN KEY (id_firma) REFERENCES firma (id)";
    // UNIQUE (id_firma, rok) allows at most one settings row per company and year. wyplaca starts
    // at 0.
    const std::string settings = CreateTableSql(
        "swiadczenie_urlopowe_ustawienia",
        {c.Key(), c.Int("id_firma"), c.Small("rok"), c.Small("wyplaca", "DEFAULT 0 NOT NULL"),
         TBenefitColumns::Money("kwota_etat"), c.Text("zmienil", 100), c.Date("data_modyfikacji")},
        {std::string("fk_swiadczenie_urlopowe_ust_firma ") + companyKey,
         "uq_swiadczenie_urlopowe_ust UNIQUE (id_firma, rok)"});
    // id_lista_plac defaults to 0 and is NOT NULL, so a row bound to no list holds 0 rather than
    // NULL.
    std::vector<TSqlColumn> columns = {c.Key(),
                                       c.Int("id_firma"),
                                       c.Int("id_umowa_wykonawca"),
                                       c.Small("rok"),
                                       c.Date("urlop_od", "NOT NULL"),
                                       TBenefitColumns::Money("kwota"),
                                       c.Small("rok_wyplaty"),
                                       c.Small("miesiac_wyplaty"),
                                       c.Int("id_lista_plac", "DEFAULT 0 NOT NULL"),
                                       c.Text("uwagi", 500)};
    const std::vector<TSqlColumn> audit = c.Audit();
    // The audit columns go after uwagi. They are the columns that ReadAuditAndVersion reads back.
    columns.insert(columns.end(), audit.begin(), audit.end());
    // The unique key allows one benefit per person and year. The CHECK keeps the pay month between
    // 1 and 12.
    const std::string benefits = CreateTableSql(
        "swiadczenie_urlopowe", columns,
        {std::string("fk_swiadczenie_urlopowe_firma ") + companyKey,
         "fk_swiadczenie_urlopowe_osoba FOREIGN KEY (id_umowa_wykonawca) REFERENCES umowa_wykonawca (id)",
         "uq_swiadczenie_urlopowe_osoba_rok UNIQUE (id_umowa_wykonawca, rok)",
         "ck_swiadczenie_urlopowe_miesiac CHECK (miesiac_wyplaty BETWEEN 1 AND 12)"});
    // Settings come first, benefits second, and CreateHolidayBenefitTablesV25 runs them in that
    // order.
    return {settings, benefits};
}

void CreateHolidayBenefitTablesV25(TUniConnection* AConnection) {
    // Both tables reference firma, and swiadczenie_urlopowe also references umowa_wykonawca, so
    // those tables must exist before this step runs.
    for (const std::string& sql : HolidayBenefitTablesV25Sql(AConnection)) ExecParamSQL(AConnection, sql);
}

void RegisterHolidayBenefitMigrations(TDbMigrator& AMigrator) {
    // Registers step 25 of module "Place" with CreateHolidayBenefitTablesV25 as the procedure the
    // migrator runs.
    AMigrator.AddProc("Place", 25, "Mervish: świadczenie urlopowe pracodawcy bez ZFŚS",
                      CreateHolidayBenefitTablesV25);
}
