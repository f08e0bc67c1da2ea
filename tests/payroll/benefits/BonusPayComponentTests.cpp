// Granted bonuses and jubilee awards as pay components of recalculated payroll items, on a seeded SQLite
// database with the built-in indicators: which item of which contract a row lands on, bound to its list or
// unbound to the main item of its pay month, the component's fields, rows that give nothing, and a sales
// bonus following the register as its sales are saved or imported.
#include "payroll/benefits/uPayrollBonusRepository.h"
#include "GrantPayComponentDb.h"

namespace {

class BonusPayComponents : public GrantPayComponentDb {
protected:
    void SetUp() override {
        GrantPayComponentDb::SetUp();
        // The built-in rates start in 2025; these cases are paid in 2024.
        Exec("UPDATE wskaznik_wartosc SET data_od = '2020-01-01 00:00:00' WHERE data_od = (SELECT min(w.data_od) FROM "
             "wskaznik_wartosc w WHERE w.kod = wskaznik_wartosc.kod)");
        TPayrollRepository::RegisterGrantBuilders({BonusComponentsForItem, nullptr, nullptr});
        Bonus = std::make_unique<TPayrollBonusRepository>(Reads.get());
        Nowak = Person();
        Contract = EmploymentContract(Nowak, {D(2020, 1, 1)});
    }
    void TearDown() override {
        TPayrollRepository::RegisterGrantBuilders({});
        Bonus.reset();
        GrantPayComponentDb::TearDown();
    }

    TBonusType AmountType(const std::string& name, Money value = Money()) {
        TBonusType t;
        t.CompanyId = 1;
        t.Name = name;
        t.Kind = bkDiscretionary;
        t.Period = bnpNone;
        t.Method = bmAmount;
        t.Value = value;
        t.Zus = true;
        t.Pit = false;
        t.Active = true;
        Bonus->SaveBonusType(t, "anna");
        return t;
    }
    // A grant row for May 2024 of the person, on the list given (0: none).
    int GrantRow(int type, int person, int list, const char* amount = "250") {
        Exec(Format("INSERT INTO premia (id_firma, id_premia_rodzaj, id_umowa_wykonawca, za_okres_od, za_okres_do, "
                    "rok_wyplaty, miesiac_wyplaty, id_lista_plac, kwota) VALUES (1, %d, %d, %s, %s, 2024, 5, %d, %s)",
                    type, person, Sql(D(2024, 5, 1)), Sql(D(2024, 5, 31)), list, std::string(amount)));
        return int(Scalar("SELECT last_insert_rowid()"));
    }
    int AwardRow(int person, int years, TDate right, const char* amount, int list = 0) {
        Exec(Format("INSERT INTO nagroda_jubileuszowa (id_firma, id_umowa_wykonawca, lata, data_nabycia, procent, "
                    "podstawa, kwota, rok_wyplaty, miesiac_wyplaty, id_lista_plac) VALUES (1, %d, %d, %s, 50, 6000, "
                    "%s, 2024, 5, %d)",
                    person, years, Sql(right), std::string(amount), list));
        return int(Scalar("SELECT last_insert_rowid()"));
    }
    // The item's components of the bonus and jubilee kinds as "rodzaj|nazwa|kwota|id_zrodla|za_okres_od".
    std::string Granted(int item) {
        return Text(Format("SELECT coalesce(group_concat(r, '; '), '') FROM (SELECT rodzaj || '|' || nazwa || '|' || "
                           "kwota || '|' || id_zrodla || '|' || coalesce(substr(za_okres_od, 1, 10), '') || '|' || "
                           "zus || pit AS r FROM lista_plac_skladnik WHERE id_lista_plac_pozycja = %d AND rodzaj IN "
                           "(15, 16) ORDER BY rodzaj, id_zrodla)",
                           item));
    }

    std::unique_ptr<TPayrollBonusRepository> Bonus;
    int Nowak = 0;
    int Contract = 0;
};

TEST_F(BonusPayComponents, GrantBoundToAnOpenListLandsOnItsItemComputedAfresh) {
    const TBonusType type = AmountType("Premia uznaniowa");
    const int may = List("LP/5/2024", 2024, 5, D(2024, 5, 31));
    const int bonusList = List("LP/6/2024", 2024, 6, D(2024, 6, 10));
    const int mainItem = ItemOn(may, Contract, 2024, 5);
    const int bonusItem = ItemOn(bonusList, Contract, 2024, 6);
    const int grant = GrantRow(type.Id, Nowak, bonusList);
    Reads->RecalculatePerson(Nowak, 0, true);

    // Bound: on its list whatever its pay month, and not on the main item of that month.
    EXPECT_EQ(Granted(bonusItem), Format("15|Premia uznaniowa za maj 2024|250|%d|2024-05-01|10", grant));
    EXPECT_EQ(Granted(mainItem), "");

    // The amount is computed at each calculation: a changed grant and a grant worth nothing.
    Exec(Format("UPDATE premia SET kwota = 0 WHERE id = %d", grant));  // 0 takes the type's value, here 0
    Reads->RecalculatePerson(Nowak, 0, true);
    EXPECT_EQ(Granted(bonusItem), "");
}

TEST_F(BonusPayComponents, UnboundRowsLandOnlyOnTheMainItemOfTheGrantContract) {
    const TBonusType type = AmountType("Premia uznaniowa", Money(500));
    TBonusType forfeit = AmountType("Premia frekwencyjna", Money(200));
    forfeit.AbsenceKinds = {akUnpaidLeave};
    forfeit.AbsenceMode = bamForfeit;
    forfeit.ForfeitDays = 1;
    Bonus->SaveBonusType(forfeit, "anna");
    Absence(Nowak, TAbsenceKind::akUnpaidLeave, D(2024, 5, 6), D(2024, 5, 6));
    // A second, later contract of the person in force in May too: it is not the grant contract.
    const int second = EmploymentContract(Nowak, {D(2023, 1, 1)});

    const int may = List("LP/5/2024", 2024, 5, D(2024, 5, 31));
    const int extra = List("LP/7/2024", 2024, 5, D(2024, 6, 5));
    const int main = ItemOn(may, Contract, 2024, 5);
    const int secondItem = ItemOn(may, second, 2024, 5);
    const int later = ItemOn(extra, Contract, 2024, 5);
    const int gone = GrantRow(type.Id, Nowak, 999);  // its list no longer exists
    const int none = GrantRow(type.Id, Nowak, 0, "0");
    GrantRow(forfeit.Id, Nowak, 0, "0");
    const int award = AwardRow(Nowak, 20, D(2024, 4, 15), "3000");
    Reads->RecalculatePerson(Nowak, 0, true);

    EXPECT_EQ(Granted(main), Format("15|Premia uznaniowa za maj 2024|250|%d|2024-05-01|10; 15|Premia uznaniowa za maj "
                                    "2024|500|%d|2024-05-01|10; 16|Nagroda jubileuszowa za 20 lat pracy|3000|%d|"
                                    "2024-04-15|11",
                                    gone, none, award));
    EXPECT_EQ(Granted(later), "");
    EXPECT_EQ(Granted(secondItem), "");
}

TEST_F(BonusPayComponents, BuilderTakesNothingWithoutPersonOrYearAndBindsNothingToAnUnstoredItem) {
    const TBonusType type = AmountType("Premia uznaniowa");
    const int may = List("LP/5/2024", 2024, 5, D(2024, 5, 31));
    GrantRow(type.Id, Nowak, may);
    TEmploymentContract contract;
    ASSERT_TRUE(Reads->FindContract(Contract, contract));
    TPayrollItem item;
    item.PayrollId = may;
    item.Year = 2024;
    item.Month = 5;
    item.PaymentDate = D(2024, 5, 31);
    EXPECT_EQ(BonusComponentsForItem(*Reads, item, contract, false, {}).size(), 1u);
    item.PayrollId = 0;
    EXPECT_TRUE(BonusComponentsForItem(*Reads, item, contract, false, {}).empty());
    item.PayrollId = may;
    item.Year = 0;
    EXPECT_TRUE(BonusComponentsForItem(*Reads, item, contract, true, {}).empty());
    item.Year = 2024;
    contract.PersonId = 0;
    EXPECT_TRUE(BonusComponentsForItem(*Reads, item, contract, true, {}).empty());
}

TEST_F(BonusPayComponents, SalesSavedOrImportedChangeTheBonusOfAGrantOnAnOpenList) {
    TBonusType type = AmountType("Premia od sprzedaży");
    type.Method = bmSales;
    type.Period = bnpMonthly;
    type.Thresholds = {{Money(), Money(10)}};
    Bonus->SaveBonusType(type, "anna");
    const int april = List("LP/4/2024", 2024, 4, D(2024, 4, 30));
    const int item = ItemOn(april, Contract, 2024, 4);
    Exec(Format("INSERT INTO premia (id_firma, id_premia_rodzaj, id_umowa_wykonawca, za_okres_od, za_okres_do, "
                "rok_wyplaty, miesiac_wyplaty, id_lista_plac, kwota, sprzedaz) VALUES (1, %d, %d, %s, %s, 2024, 4, %d, "
                "0, 0)",
                type.Id, Nowak, Sql(D(2024, 3, 1)), Sql(D(2024, 3, 31)), april));
    const std::string amount =
        Format("SELECT coalesce(sum(kwota), 0) FROM lista_plac_skladnik WHERE id_lista_plac_pozycja = %d AND "
               "rodzaj = 15",
               item);

    TBonusSales march = TBonusSales::Make(1, Nowak);
    march.DateFrom = D(2024, 3, 1);
    march.DateTo = D(2024, 3, 31);
    march.Amount = Money(1000);
    Bonus->SaveSales(march, "anna");
    EXPECT_EQ(Text(amount), "100");
    const TBonusSalesImport imported = Bonus->ImportSales(1, "Nowak Jan;2024-03;500", "anna");
    ASSERT_FALSE(imported.HasErrors()) << imported.Errors[0];
    EXPECT_EQ(Text(amount), "150");
    Bonus->DeleteSales(march.Id);
    EXPECT_EQ(Text(amount), "50");
}

TEST(GrantRowCondition, BoundAloneOrWithTheUnboundRowsOfThePayMonth) {
    EXPECT_EQ(GrantRowCondition("b", false), "(b.id_lista_plac = :id_lista_plac AND b.id_lista_plac <> 0)");
    EXPECT_EQ(GrantRowCondition("a", true),
              "(a.id_lista_plac = :id_lista_plac AND a.id_lista_plac <> 0) OR ((a.id_lista_plac = 0 OR "
              "a.id_lista_plac IS NULL OR NOT EXISTS (SELECT 1 FROM lista_plac l WHERE l.id = a.id_lista_plac)) AND "
              "a.rok_wyplaty = :rok AND a.miesiac_wyplaty = :miesiac)");
}

}  // namespace
