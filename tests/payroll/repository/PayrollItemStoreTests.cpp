// Storing a recalculated item: every result column from its field, the rows of the automatic basic pay,
// the contract's components and the calculated components rewritten with their orders, the user's rows
// kept, the deduction lines replaced; and the persons and bills a recalculation walks through.
#include "PayrollReadDb.h"

namespace {

// Using-declarations lift these protected members of TPayrollRepository to public, and they also
// inherit its constructors, so the tests can call them directly.
class TStoreProbe : public TPayrollRepository {
public:
    using TPayrollRepository::CompanyPayrollPersons;
    using TPayrollRepository::ItemColumns;
    using TPayrollRepository::PersonBills;
    using TPayrollRepository::StoreCalculatedItem;
    using TPayrollRepository::TPayrollRepository;
};

class PayrollItemStore : public PayrollReadDb {
protected:
    void SetUp() override {
        PayrollReadDb::SetUp();
        // Builds the repository on the fixture's Db with both other arguments null. It then seeds
        // one person, an employment contract in company 1, an open March 2025 list (stan 1) and
        // one item joining them. Their ids are kept for the tests.
        Store = std::make_unique<TStoreProbe>(&Db, nullptr, nullptr);
        Person = AddNamedPerson("Nowak", "Jan");
        Exec(Format(
            "INSERT INTO umowa_o_prace (id_firma, id_umowa_wykonawca, numer, rodzaj, data_zawarcia, "
            "data_rozpoczecia, stanowisko, sposob_wynagrodzenia) VALUES (1, %d, 'UP/1/2025', 1, %s, %s, "
            "'Księgowa', 1)",
            Person, Sql(D(2025, 1, 1)), Sql(D(2025, 1, 1))));
        Contract = LastId();
        Exec(
            Format("INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty, stan) VALUES (1, "
                   "'LP/3/2025', 2025, 3, %s, 1)",
                   Sql(D(2025, 3, 31))));
        List = LastId();
        Exec(Format(
            "INSERT INTO lista_plac_pozycja (id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca) VALUES "
            "(%d, %d, %d)",
            List, Contract, Person));
        Item = LastId();
    }
    void TearDown() override {
        // The repository is released before the base fixture tears Db down, since it was built
        // with Db's address.
        Store.reset();
        PayrollReadDb::TearDown();
    }
    int32_t AddRow(int kind, const std::string& name, const std::string& amount, int fromContract, int source,
                   int order) {
        // Writes a component row straight into the item, outside the repository. The parameters
        // map in order to rodzaj, nazwa, kwota, z_umowy, id_zrodla and kolejnosc, and the amount
        // goes into the SQL as written.
        Exec(
            Format("INSERT INTO lista_plac_skladnik (id_lista_plac_pozycja, rodzaj, nazwa, kwota, z_umowy, "
                   "id_zrodla, kolejnosc) VALUES (%d, %d, '%s', %s, %d, %d, %d)",
                   Item, kind, name, amount, fromContract, source, order));
        return LastId();
    }
    // The item's component rows: "kind name amount auto source order" each.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        TUniQuery q(&Db);
        // Ordering by kolejnosc and then id keeps rows that share an order in their insertion
        // order. MoneyText renders amounts in the form "900,00 zł" that the expected rows use.
        q.SetSQL(Format(
            "SELECT rodzaj, nazwa, kwota, z_umowy, id_zrodla, kolejnosc FROM lista_plac_skladnik WHERE "
            "id_lista_plac_pozycja = %d ORDER BY kolejnosc, id",
            Item));
        for (q.Open(); !q.Eof(); q.Next())
            rows.push_back(Format(
                "%d %s %s %d %d %d", q.FieldByName("rodzaj").AsInteger(), q.FieldByName("nazwa").AsString(),
                MoneyText(q.FieldByName("kwota").AsCurrency()), q.FieldByName("z_umowy").AsInteger(),
                q.FieldByName("id_zrodla").AsInteger(), q.FieldByName("kolejnosc").AsInteger()));
        return rows;
    }

    std::unique_ptr<TStoreProbe> Store;
    int32_t Person = 0, Contract = 0, List = 0, Item = 0;
};

TPayComponent Component(TPayComponentKind kind, const std::string& name, double amount, int32_t source = 0,
                        bool isAuto = false) {
    // The amount passes through Money::FromDouble, so a value such as 120.005 is rounded when
    // stored. The Auto flag is what the z_umowy column shows in Rows.
    TPayComponent c = TPayComponent::Make(kind, Money::FromDouble(amount));
    c.Name = name;
    c.SourceId = source;
    c.Auto = isAuto;
    return c;
}

}  // namespace

TEST_F(PayrollItemStore, EveryResultColumnIsWrittenFromItsField) {
    TPayrollItem item;
    ASSERT_TRUE(Store->FindItem(Item, item));
    int n = 0;
    // Each column's Field is a variant of member pointers. Column n gets a value no other column
    // gets: Money n.01, or 100 + n for an int32_t. A column written from the wrong field, or not
    // written at all, then reads back with a mismatch naming that column.
    for (const auto& column : TStoreProbe::ItemColumns()) {
        ++n;
        std::visit(
            [&](auto member) {
                using TField = std::remove_reference_t<decltype(item.*member)>;
                // Only Money and int32_t members are set. Members of any other type compile to
                // nothing here and are checked one by one below.
                if constexpr (std::is_same_v<TField, Money>)
                    item.*member = Money::Parse(std::to_string(n) + ".01");
                else if constexpr (std::is_same_v<TField, int32_t>)
                    item.*member = 100 + n;
            },
            column.Field);
    }
    item.PeriodFrom = D(2025, 3, 3);
    item.PeriodTo = D(2025, 3, 28);
    item.InsuranceCode = "011000";
    item.Relief = brYouth;
    item.ManualHours = true;
    Store->StoreCalculatedItem(item);

    TPayrollItem read;
    ASSERT_TRUE(Store->FindItem(Item, read));
    // The count restarts so the second walk over the same column list expects the same value for
    // each column.
    n = 0;
    for (const auto& column : TStoreProbe::ItemColumns()) {
        ++n;
        std::visit(
            [&](auto member) {
                using TField = std::remove_reference_t<decltype(read.*member)>;
                if constexpr (std::is_same_v<TField, Money>) {
                    EXPECT_EQ(read.*member, Money::Parse(std::to_string(n) + ".01")) << column.Name;
                } else if constexpr (std::is_same_v<TField, int32_t>) {
                    EXPECT_EQ(read.*member, 100 + n) << column.Name;
                }
            },
            column.Field);
    }
    EXPECT_EQ(read.PeriodFrom, D(2025, 3, 3));
    EXPECT_EQ(read.PeriodTo, D(2025, 3, 28));
    EXPECT_EQ(read.InsuranceCode, "011000");
    EXPECT_EQ(read.Relief, brYouth);
    EXPECT_TRUE(read.ManualHours);

    // A work time that is not above 0 is stored as 1.
    item.WorkTimeNumerator = 0;
    // A zero and a negative value are both covered, so "not above 0" includes both.
    item.WorkTimeDenominator = -2;
    Store->StoreCalculatedItem(item);
    ASSERT_TRUE(Store->FindItem(Item, read));
    EXPECT_EQ(read.WorkTimeNumerator, 1);
    EXPECT_EQ(read.WorkTimeDenominator, 1);
}

TEST_F(PayrollItemStore, UserRowsStayAndTheRecalculatedRowsTakeTheirOrders) {
    // This is the automatic basic pay row. Its id is given to the recalculated component below, so
    // that row is updated rather than added.
    const int32_t basic = AddRow(1, "Wynagrodzenie zasadnicze", "1000", 1, 0, 0);
    AddRow(2, "Premia uznaniowa", "300", 0, 0, 3);          // the user's bonus
    AddRow(3, "Dodatek stażowy (stary)", "50", 1, 7, 501);  // a contract row of an earlier run
    AddRow(7, "Urlop (stary)", "80", 0, 0, 1000);
    Exec(Format(
        "INSERT INTO potracenie (id_firma, id_umowa_wykonawca, rodzaj, wierzyciel, sygnatura, data_od) "
        "VALUES (1, %d, 1, 'Komornik', 'Km 1/25', %s)",
        Person, Sql(D(2025, 1, 1))));
    const int32_t title = LastId();
    Exec(Format(
        "INSERT INTO lista_plac_potracenie (id_lista_plac_pozycja, id_potracenie, kwota) VALUES (%d, %d, 99)",
        Item, title));

    TPayrollItem item;
    ASSERT_TRUE(Store->FindItem(Item, item));
    item.Components.clear();
    // The expected rows show the kinds in use: pckBasic is 1, pckBonus 2, pckAllowance 3,
    // pckLeavePay 7 and pckOvertime 9.
    TPayComponent basicPay = Component(pckBasic, "Wynagrodzenie zasadnicze", 900, 0, true);
    basicPay.Id = basic;
    item.Components.push_back(basicPay);
    // A bonus that is not automatic is not written again. Only the user's own row at order 3 is
    // left.
    item.Components.push_back(Component(pckBonus, "Premia uznaniowa", 300));
    // The automatic allowance with source 7 replaces the earlier run's row at order 501. It is
    // stored at order 500, with its name trimmed and 120.005 rounded to 120.01.
    item.Components.push_back(Component(pckAllowance, " Dodatek stażowy ", 120.005, 7, true));
    // The trailing space of this name is kept, which is why the expected row shows two spaces
    // before the amount. The row takes order 1000 in place of the old leave row, and the overtime
    // row follows at 1001.
    item.Components.push_back(Component(pckLeavePay, "Wynagrodzenie za urlop ", 240));
    item.Components.push_back(Component(pckOvertime, "Nadgodziny", 60));
    TItemDeduction line;
    line.TitleId = title;
    line.Amount = Money::FromDouble(150);
    // The single deduction line of 150 replaces the stored line of 99 for the same title.
    item.Deductions = {line};
    Store->StoreCalculatedItem(item);

    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "1 Wynagrodzenie zasadnicze 900,00 zł 1 0 0",
                          "2 Premia uznaniowa 300,00 zł 0 0 3",
                          "3 Dodatek stażowy 120,01 zł 1 7 500",
                          "7 Wynagrodzenie za urlop  240,00 zł 0 0 1000",
                          "9 Nadgodziny 60,00 zł 0 0 1001",
                      }));
    TPayrollItem read;
    ASSERT_TRUE(Store->FindItem(Item, read));
    ASSERT_EQ(read.Deductions.size(), 1u);
    EXPECT_EQ(read.Deductions[0].Amount, Money::FromDouble(150));
}

TEST_F(PayrollItemStore, PersonsOfACompanyAndBillsOfAPerson) {
    const int32_t other = AddNamedPerson("Kowalska", "Anna", 2);
    // Only the seeded person, who has a contract, is listed for company 1. The second person was
    // added with 2 as the last argument and has no contract, so it is listed for neither company.
    // An unknown person id also gives no bills.
    EXPECT_EQ(Store->CompanyPayrollPersons(1), std::vector<int32_t>{Person});
    EXPECT_TRUE(Store->CompanyPayrollPersons(2).empty());
    EXPECT_TRUE(Store->PersonBills(other).empty());
    EXPECT_TRUE(Store->PersonBills(9999).empty());
}
