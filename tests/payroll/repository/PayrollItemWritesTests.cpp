// Adding, saving, deleting and calculating payroll items on a seeded SQLite database with the built-in
// indicators: which contracts a list takes, the refusals that write nothing, manual hours, the user's
// components kept in order, each person recalculated once, the item warnings in their order, and the whole
// road of an hourly contract from its list through approval, a refused and an accepted leave.
#include <map>

#include "PayrollRatesDb.h"
#include "core/Exception.h"

namespace {

// Rates of the indicators, except that the day named raises as a missing indicator would.
class TRatesMissingOn : public IPayrollRatesProvider {
public:
    // Wraps another rates provider and passes every date through to it except one.
    TRatesMissingOn(IPayrollRatesProviderPtr AInner, TDate ADay) : FInner(std::move(AInner)), FDay(ADay) {}
    TPayrollRates RatesOn(TDateTime ADate) override {
        // DateOf drops the time, so any moment on the named day raises. The message is fixed and
        // does not depend on FDay.
        if (DateOf(ADate) == FDay) throw EPayrollError("Brak wskaźnika na 01.03.2025.");
        return FInner->RatesOn(ADate);
    }

private:
    IPayrollRatesProviderPtr FInner;
    TDate FDay;
};

class PayrollItemWrites : public PayrollRatesDb {
protected:
    void SetUp() override {
        PayrollRatesDb::SetUp();
        // Counts the preparations of each contract's items: every recalculation prepares each item twice.
        TPayrollRepository::RegisterComponentProvider(
            "test", [this](TPayrollRepository&, const TPayrollItem& AItem, const TEmploymentContract&, bool) {
                ++Prepared[AItem.ContractId];
                return std::vector<TPayComponent>();
            });
    }
    void TearDown() override {
        TPayrollRepository::UnregisterComponentProvider("test");
        // The warning provider is registered in one test only. Removing it every time keeps its
        // lambda from carrying into later tests.
        TPayrollRepository::UnregisterItemWarningProvider("test");
        PayrollRatesDb::TearDown();
    }

    int List(int year, int month, bool approved = false, int company = 1) {
        // The list number is LP/month/year, and the payment day is the month's last day. The
        // status is 2 when approved and 1 otherwise, and wersja starts at 0.
        Exec(Format(
            "INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty, stan, wersja) VALUES "
            "(%d, 'LP/%d/%d', %d, %d, %s, %d, 0)",
            company, month, year, year, month, Sql(EndOfTheMonth(D(year, month, 1))), approved ? 2 : 1));
        return LastId();
    }
    // Approves in SQL, outside the repository and its checks, so items can be placed on a list
    // before it is locked.
    void Approve(int list) { Exec(Format("UPDATE lista_plac SET stan = 2 WHERE id = %d", list)); }
    // Every row an item write may touch, as text; component ids are left out as rewritten rows get new ones.
    std::string Snapshot() {
        // Comparing the text from before and after a call proves that the call wrote nothing. The
        // lists and absences are included because some writes touch them too.
        return RowsText(
            {"SELECT * FROM lista_plac_pozycja ORDER BY id",
             "SELECT id_lista_plac_pozycja, rodzaj, nazwa, kwota, staly, zus, pit, chorobowe, z_umowy, "
             "kolejnosc, okres_premii, za_okres_od, za_okres_do, id_zrodla, bez_wyplaty, "
             "zfss_zwolnienie FROM lista_plac_skladnik ORDER BY id_lista_plac_pozycja, kolejnosc, id",
             "SELECT id_lista_plac_pozycja, id_potracenie, kwota FROM lista_plac_potracenie ORDER BY id",
             "SELECT * FROM lista_plac ORDER BY id", "SELECT * FROM nieobecnosc ORDER BY id"});
    }
    // Returns the payroll refusal's message, or an empty string when nothing is raised. Any other
    // exception, such as EDatabaseError, passes through, which is why those cases use
    // EXPECT_THROW.
    std::string Refusal(const std::function<void()>& AProc) {
        try {
            AProc();
        } catch (const EPayrollError& e) {
            return e.what();
        }
        return "";
    }
    TPayrollItem Stored(int item) {
        TPayrollItem i;
        // EXPECT is used because gtest's ASSERT macros need a void function. A failed lookup still
        // returns the default item.
        EXPECT_TRUE(Reads->FindItem(item, i));
        return i;
    }
    // The item's stored components as "kind name amount auto order".
    std::vector<std::string> Components(int item) {
        std::vector<std::string> rows;
        TUniQuery q(&Db);
        q.SetSQL(
            Format("SELECT rodzaj, nazwa, kwota, z_umowy, kolejnosc FROM lista_plac_skladnik WHERE "
                   "id_lista_plac_pozycja = %d ORDER BY kolejnosc, id",
                   item));
        for (q.Open(); !q.Eof(); q.Next())
            rows.push_back(
                Format("%d %s %s %d %d", q.FieldByName("rodzaj").AsInteger(),
                       q.FieldByName("nazwa").AsString(), MoneyText(q.FieldByName("kwota").AsCurrency()),
                       q.FieldByName("z_umowy").AsInteger(), q.FieldByName("kolejnosc").AsInteger()));
        return rows;
    }
    int64_t ManualFlag(int item) {
        // Reads the stored manual-hours flag directly, so the test sees what the store decided
        // rather than what the caller's struct says.
        return Scalar(Format("SELECT godziny_reczne FROM lista_plac_pozycja WHERE id = %d", item));
    }

    // Holds the number of preparations for each contract id, filled by the component provider
    // registered in SetUp.
    std::map<int, int> Prepared;
};

}  // namespace

TEST_F(PayrollItemWrites, AddEmployeesTakesTheMonthsContractsNotOnTheListAndRecalculatesEachPersonOnce) {
    // A contract that ends on the month's first day still counts, and its item covers just that
    // one day.
    const int endsOnFirst = EmploymentContract(Person(1, "Adamski"), {D(2025, 1, 1), D(2025, 3, 1)});
    EmploymentContract(Person(1, "Bury"), {D(2025, 4, 1), 0});  // starts after the month
    EmploymentContract(Person(2, "Cichy"), {D(2025, 1, 1), 0, false, "6000", "0", 1, 1, 2});  // other company
    const int twice = Person(1, "Dudek");
    // The person with two contracts gets two items, so three contracts are added in all. The other
    // company's contract and the contract starting in April are left out.
    const int monthly = EmploymentContract(twice, {D(2025, 1, 1), 0, false, "3000", "0", 1, 2});
    const int hourly = EmploymentContract(twice, {D(2025, 3, 10), 0, true, "0", "30", 1, 2});
    const int list = List(2025, 3);

    EXPECT_EQ(Reads->AddEmployees(list, "jan"), 3);
    const std::vector<TPayrollItem> items = Reads->GetItems(list);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].ContractId, endsOnFirst);
    EXPECT_EQ(items[0].PeriodFrom, D(2025, 3, 1));
    EXPECT_EQ(items[0].PeriodTo, D(2025, 3, 1));
    EXPECT_GT(items[0].Net, Money());
    // The person's name is built as surname, then first name.
    EXPECT_EQ(items[2].PersonName, "Dudek Jan");
    // The basic pay row as inserted (the month's one day is a Saturday), then what the recalculation adds.
    EXPECT_EQ(
        Components(items[0].Id),
        (std::vector<std::string>{"1 Wynagrodzenie zasadnicze 0,00 zł 1 1",
                                  "8 Ekwiwalent za niewykorzystany urlop (40 godz.) 1 446,00 zł 0 1000"}));
    // Dudek's two items were prepared in one recalculation of two passes.
    EXPECT_EQ(Prepared, (std::map<int, int>{{endsOnFirst, 2}, {monthly, 2}, {hourly, 2}}));

    // Everything is on the list already: nothing is written or recalculated.
    const int approved = List(2025, 4, true);
    // Cleared so that only the second call's preparations are counted. There should be none.
    Prepared.clear();
    const std::string before = Snapshot();
    // Every contract of the month is already on the list, so the count is 0.
    EXPECT_EQ(Reads->AddEmployees(list, "jan"), 0);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(Prepared.empty());

    EXPECT_EQ(Refusal([&] { Reads->AddEmployees(999, "jan"); }),
              "Nie znaleziono listy płac - zapisz najpierw listę.");
    EXPECT_EQ(Refusal([&] { Reads->AddEmployees(approved, "jan"); }),
              "Lista płac LP/4/2025 jest zatwierdzona - najpierw cofnij zatwierdzenie.");
    // Neither refusal changes a row: the unknown list id and the approved April list.
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(PayrollItemWrites, AddEmployeesWithNothingToAddOpensNoTransaction) {
    EmploymentContract(Person(), {D(2025, 1, 1), 0});
    const int list = List(2025, 3);
    // The first call adds the one contract, so the second call has nothing to add.
    ASSERT_EQ(Reads->AddEmployees(list, "jan"), 1);

    // A desktop program holds the file for writing: a transaction could not start while it does.
    TUniConnection other;
    // A second connection to the same database file holds a transaction. The 50 ms busy timeout
    // makes a blocked write fail quickly rather than wait. A result of 0 with no open transaction
    // shows that the empty case returns before starting one.
    SetUpSqlite(other, Db.Database());
    other.Connect();
    other.StartTransaction();
    Exec("PRAGMA busy_timeout = 50");
    EXPECT_EQ(Reads->AddEmployees(list, "jan"), 0);
    EXPECT_FALSE(Db.InTransaction());
    // Releasing the other connection's transaction leaves the file free for the fixture's
    // teardown.
    other.Rollback();
}

TEST_F(PayrollItemWrites, AddItemTakesAnyContractOfTheCompanyOnce) {
    const int person = Person();
    // Unlike AddEmployees, AddItem accepts a contract that starts after the list's month. The item
    // then covers no day, so its period starts at 0 and the basic pay is 0.
    const int contract = EmploymentContract(person, {D(2025, 5, 1), 0});  // UP/1/2025, after the month
    const int foreign =
        EmploymentContract(Person(2, "Obcy"), {D(2025, 1, 1), 0, false, "6000", "0", 1, 1, 2});
    const int list = List(2025, 3);
    const int approved = List(2025, 2, true);

    const TPayrollItem item = Reads->AddItem(list, contract, "jan");
    EXPECT_NE(item.Id, 0);
    EXPECT_EQ(item.PayrollId, list);
    EXPECT_EQ(item.ContractId, contract);
    EXPECT_EQ(item.PersonId, person);
    EXPECT_EQ(item.PeriodFrom, 0);
    EXPECT_EQ(item.PayrollNumber, "LP/3/2025");
    EXPECT_EQ(Components(item.Id), std::vector<std::string>{"1 Wynagrodzenie zasadnicze 0,00 zł 1 1"});
    // One added item was prepared twice, which is a single recalculation.
    EXPECT_EQ(Prepared[contract], 2);

    const std::string before = Snapshot();
    const struct {
        int List, Contract;
        const char* Text;
    } refusals[] = {
        {list, contract, "Umowa UP/1/2025 jest już na liście płac LP/3/2025."},
        {list, foreign, "Umowa o pracę nie należy do firmy listy płac."},
        {list, 999, "Umowa o pracę nie należy do firmy listy płac."},
        {approved, contract, "Lista płac LP/2/2025 jest zatwierdzona - najpierw cofnij zatwierdzenie."},
        {999, contract, "Nie znaleziono listy płac - zapisz najpierw listę."},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(Refusal([&] { Reads->AddItem(r.List, r.Contract, "jan"); }), r.Text)
            << r.List << " " << r.Contract;
    EXPECT_EQ(Snapshot(), before);

    // A component row that cannot be written takes the item's row with it.
    const int other = EmploymentContract(Person(1, "Zieliński"), {D(2025, 1, 1), 0});
    // Makes the component insert fail. The database error passes through unchanged, and the item
    // row written before it is undone with it.
    FailOn("INSERT", "lista_plac_skladnik");
    EXPECT_THROW(Reads->AddItem(list, other, "jan"), EDatabaseError);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(PayrollItemWrites, SaveItemRefusalsWriteNothing) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1), 0});
    const int second = EmploymentContract(person, {D(2025, 1, 1), 0, false, "1000", "0", 1, 4});
    const int foreign =
        EmploymentContract(Person(2, "Obcy"), {D(2025, 1, 1), 0, false, "6000", "0", 1, 1, 2});
    const int list = List(2025, 3);
    const TPayrollItem item = Reads->AddItem(list, contract, "jan");
    // The item is added while the February list is open and then approved in SQL. This leaves a
    // stored item on an approved list.
    const TPayrollItem onApproved = Reads->AddItem(List(2025, 2), contract, "jan");
    Approve(onApproved.PayrollId);
    const std::string before = Snapshot();

    // Copies the valid item and changes one thing, so each refusal below has a single cause.
    const auto with = [&](const std::function<void(TPayrollItem&)>& AChange) {
        TPayrollItem changed = item;
        AChange(changed);
        return changed;
    };
    const struct {
        TPayrollItem Item;
        const char* Text;
    } refusals[] = {
        {with([](TPayrollItem& i) { i.PayrollId = 999; }), "Nie znaleziono listy płac pozycji."},
        {onApproved, "Lista płac LP/2/2025 jest zatwierdzona - najpierw cofnij zatwierdzenie."},
        {with([](TPayrollItem& i) { i.WorkHours = Amount("-1"); }), "Liczba godzin nie może być ujemna."},
        {with([&](TPayrollItem& i) { i.ContractId = foreign; }),
         "Umowa o pracę pozycji nie należy do firmy listy płac."},
        {with([](TPayrollItem& i) { i.Id = 999; }),
         "Nie znaleziono pozycji listy płac - mogła zostać usunięta."},
        {with([&](TPayrollItem& i) { i.Id = onApproved.Id; }),
         "Nie znaleziono pozycji listy płac - mogła zostać usunięta."},
        {with([&](TPayrollItem& i) { i.ContractId = second; }),
         "Umowy pozycji listy płac nie można zmienić - usuń pozycję i dodaj pracownika."},
        {with([](TPayrollItem& i) { i.Id = 0; }), "Umowa UP/1/2025 jest już na liście płac LP/3/2025."},
    };
    for (const auto& r : refusals) {
        // SaveItem takes the item by reference and may change it, so each case works on its own
        // copy.
        TPayrollItem copy = r.Item;
        EXPECT_EQ(Refusal([&] { Reads->SaveItem(copy, "jan"); }), r.Text);
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(PayrollItemWrites, SavedHoursAreManualOnlyWhenAnHourlyItemDiffersFromTheSchedule) {
    const int hourlyPerson = Person(1, "Godzinowy");
    const int hourly = EmploymentContract(hourlyPerson, {D(2025, 1, 1), 0, true, "0", "30"});
    const int monthly = EmploymentContract(Person(1, "Miesięczny"), {D(2025, 1, 1), 0});
    // Ten eight-hour days in the schedule of March.
    for (int day = 3; day <= 14; ++day)
        if (DayOfTheWeek(D(2025, 3, day)) <= 5) ScheduleDay(hourlyPerson, D(2025, 3, day), sdkWork, 480, 480);
    const int list = List(2025, 3);

    TPayrollItem item = Reads->AddItem(list, hourly, "jan");
    // The new hourly item takes the ten scheduled days: 10 × 8 = 80 hours.
    ASSERT_EQ(item.WorkHours, Amount("80"));
    const struct {
        const char* Hours;
        int64_t Manual;
        const char* Basic;
    } cases[] = {{"80", 0, "2 400,00 zł"},
                 {"100", 1, "3 000,00 zł"},
                 {"80", 0, "2 400,00 zł"},
                 {"0", 0, "2 400,00 zł"}};
    for (const auto& c : cases) {
        item.WorkHours = Amount(c.Hours);
        Reads->SaveItem(item, "jan");
        EXPECT_EQ(ManualFlag(item.Id), c.Manual) << c.Hours;
        // The item passed in comes back recalculated, so its own components show the new basic
        // pay.
        EXPECT_EQ(MoneyText(item.Components.at(0).Amount), c.Basic) << c.Hours;
    }

    TPayrollItem salaried = Reads->AddItem(list, monthly, "jan");
    salaried.WorkHours = Amount("100");
    salaried.ManualHours = true;  // the flag is the store's to decide, not the caller's
    Reads->SaveItem(salaried, "jan");
    // A monthly contract never stores manual hours, whatever the hours or the flag sent.
    EXPECT_EQ(ManualFlag(salaried.Id), 0);
}

TEST_F(PayrollItemWrites, ASavedItemKeepsTheUsersComponentsInOrderAndComesBackRecalculated) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1), 0, false, "6000"});
    const int list = List(2025, 3);

    // A new item: inserted with its components, then recalculated.
    TPayrollItem item = TPayrollItem::Make(TPayroll(), TEmploymentContract());
    item.PayrollId = list;
    item.ContractId = contract;
    item.Notes = "  marzec ";
    item.Overtime50 = Amount("4");
    // 500.004 is stored as 500.00, and the padded name comes back trimmed.
    TPayComponent bonus = TPayComponent::Make(pckBonus, Amount("500.004"));
    bonus.Name = " Premia uznaniowa ";
    item.Components.push_back(bonus);
    Reads->SaveItem(item, "jan");
    ASSERT_NE(item.Id, 0);
    EXPECT_EQ(item.PersonId, person);
    EXPECT_EQ(item.Notes, "marzec");
    EXPECT_EQ(item.Overtime50, Amount("4"));
    EXPECT_GT(item.Net, Money());
    // 214,29 equals 4 × 1.5 × 6000 / 168, where 168 is the March hours the last test reads. The
    // row sits at order 1000, after the user's rows.
    const std::string overtime = "9 Nadgodziny z dodatkiem 50% (4 godz.) 214,29 zł 0 1000";
    EXPECT_EQ(Components(item.Id), (std::vector<std::string>{"1 Wynagrodzenie zasadnicze 6 000,00 zł 1 1",
                                                             "2 Premia uznaniowa 500,00 zł 0 2", overtime}));
    const Money firstNet = item.Net;

    // Stored: the user's rows are replaced in the array's order, the results follow them.
    TPayComponent allowance = TPayComponent::Make(pckAllowance, Amount("200"));
    // Putting the allowance first renumbers the user's rows 1, 2 and 3 in array order. The
    // calculated row keeps order 1000, and the item returns with all four components.
    item.Components.insert(item.Components.begin(), allowance);
    Reads->SaveItem(item, "jan");
    EXPECT_EQ(Components(item.Id), (std::vector<std::string>{"3 Dodatek 200,00 zł 0 1",
                                                             "1 Wynagrodzenie zasadnicze 6 000,00 zł 1 2",
                                                             "2 Premia uznaniowa 500,00 zł 0 3", overtime}));
    EXPECT_GT(item.Net, firstNet);
    EXPECT_EQ(item.Components.size(), 4u);
}

TEST_F(PayrollItemWrites, DeleteItemRemovesItsRowsAndRecalculatesThePersonOrDoesNothing) {
    const int person = Person();
    // A salary this high makes February's income change March's tax.
    const int contract = EmploymentContract(person, {D(2025, 1, 1), 0, false, "80000"});
    const int march = List(2025, 3);
    const TPayrollItem first = Reads->AddItem(List(2025, 2), contract, "jan");
    const TPayrollItem later = Reads->AddItem(march, contract, "jan");
    // The title starts in 2030, so it takes no part in the calculation. Its line exists only to
    // show that deleting the item removes the item's deduction lines.
    Exec(
        Format("INSERT INTO potracenie (id_firma, id_umowa_wykonawca, rodzaj, data_od) VALUES (1, %d, 1, %s)",
               person, Sql(D(2030, 1, 1))));
    Exec(Format(
        "INSERT INTO lista_plac_potracenie (id_lista_plac_pozycja, id_potracenie, kwota) VALUES (%d, %d, 1)",
        first.Id, LastId()));
    Prepared.clear();

    Reads->DeleteItem(first.Id);
    for (const char* table : {"lista_plac_skladnik", "lista_plac_potracenie"})
        EXPECT_EQ(Scalar(Format("SELECT COUNT(*) FROM %s WHERE id_lista_plac_pozycja = %d",
                                std::string(table), first.Id)),
                  0)
            << table;
    TPayrollItem gone;
    EXPECT_FALSE(Reads->FindItem(first.Id, gone));
    // Deleting the February item recalculated the person, which prepared the remaining March item
    // twice.
    EXPECT_EQ(Prepared[contract], 2);
    // Without February's income March no longer reaches the second tax threshold.
    EXPECT_LT(Stored(later.Id).Tax, later.Tax);

    const std::string before = Snapshot();
    // Deleting an item that is already gone neither raises nor writes anything.
    Reads->DeleteItem(first.Id);  // gone: nothing
    Approve(march);
    EXPECT_EQ(Refusal([&] { Reads->DeleteItem(later.Id); }),
              "Lista płac LP/3/2025 jest zatwierdzona - najpierw cofnij zatwierdzenie.");
    Exec("PRAGMA foreign_keys = OFF");
    // Removing the list with foreign keys off leaves its item without a list.
    Exec(Format("DELETE FROM lista_plac WHERE id = %d", march));  // a list another program left half-deleted
    Exec("PRAGMA foreign_keys = ON");
    const std::string orphaned = Snapshot();
    // Deleting the orphaned item raises nothing, since a throw would fail the test, and changes no
    // row.
    Reads->DeleteItem(later.Id);
    EXPECT_EQ(Snapshot(), orphaned);
    // The snapshots differ only through the March approval and the removed list, not through this
    // delete.
    EXPECT_NE(orphaned, before);
}

TEST_F(PayrollItemWrites, AnItemWriteThatWouldMoveAnApprovedListIsRolledBack) {
    // 80 000.00 a month crosses the yearly pension limit in April: any change before it moves April's base.
    const int contract = EmploymentContract(Person(), {D(2025, 1, 1), 0, false, "80000"});
    // The January, February and April items exist before March. Adding to March would then change
    // April's base.
    Reads->AddItem(List(2025, 1), contract, "jan");
    Reads->AddItem(List(2025, 2), contract, "jan");
    const int march = List(2025, 3);
    const int april = List(2025, 4);
    Reads->AddItem(april, contract, "jan");
    Approve(april);
    const char* const refusal =
        "Zmiana zmienia wyliczenie zatwierdzonej listy płac LP/4/2025 (składki lub zaliczka pracownika, "
        "wpłaty PPK "
        "albo potrącenia) - najpierw cofnij zatwierdzenie listy LP/4/2025.";
    std::string before = Snapshot();
    EXPECT_EQ(Refusal([&] { Reads->AddItem(march, contract, "jan"); }), refusal);
    EXPECT_EQ(Refusal([&] { Reads->AddEmployees(march, "jan"); }), refusal);
    EXPECT_EQ(Snapshot(), before);

    // Reopens April in SQL so the March item can be added, then approves April again to test
    // saving and deleting that item.
    Exec(Format("UPDATE lista_plac SET stan = 1 WHERE id = %d", april));
    TPayrollItem item = Reads->AddItem(march, contract, "jan");
    Approve(april);
    before = Snapshot();
    // A 1000 bonus in March moves April's base. Saving is refused, and so is deleting, which would
    // also change March's income.
    item.Components.push_back(TPayComponent::Make(pckBonus, Amount("1000")));
    EXPECT_EQ(Refusal([&] { Reads->SaveItem(item, "jan"); }), refusal);
    EXPECT_EQ(Refusal([&] { Reads->DeleteItem(item.Id); }), refusal);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(PayrollItemWrites, CalculatePreparesTheItemAgainstItsListAndWritesNothing) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1), 0, true, "0", "30"});
    const int list = List(2025, 3);
    TPayrollItem item = Reads->AddItem(list, contract, "jan");
    // The absence and the new payment day are written after the item, so only Calculate can pick
    // them up.
    Absence(person, akLeave, D(2025, 3, 10), D(2025, 3, 10));
    Exec(Format("UPDATE lista_plac SET data_wyplaty = %s WHERE id = %d", Sql(D(2025, 4, 10)), list));
    const std::string before = Snapshot();

    // The wrong payment day and the zeroed net show that Calculate takes the day from the list and
    // recalculates the whole item. The leave on 10 March adds a leave pay component, and no row
    // changes.
    item.PaymentDate = D(2025, 3, 31);
    item.Net = Money();
    Reads->Calculate(item);
    EXPECT_EQ(item.PaymentDate, D(2025, 4, 10));
    EXPECT_GT(item.Net, Money());
    bool leavePay = false;
    for (const TPayComponent& c : item.Components) leavePay = leavePay || c.Kind == pckLeavePay;
    EXPECT_TRUE(leavePay);
    EXPECT_EQ(Snapshot(), before);

    // Without its list the item keeps its own month and day.
    TPayrollItem loose = item;
    // With no list and no id, the item's own year, month and payment day are kept.
    loose.PayrollId = 0;
    loose.Id = 0;
    loose.Year = 2025;
    loose.Month = 2;
    loose.PaymentDate = D(2025, 2, 28);
    Reads->Calculate(loose);
    EXPECT_EQ(loose.Month, 2);
    EXPECT_EQ(loose.PaymentDate, D(2025, 2, 28));
    loose.ContractId = 999;
    // An unknown contract is refused by Calculate even though nothing would be stored.
    EXPECT_EQ(Refusal([&] { Reads->Calculate(loose); }), "Nie znaleziono umowy o pracę pozycji listy płac.");
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(PayrollItemWrites, OvertimeAboveOneHundredFiftyHoursInTheYearWarns) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2024, 1, 1), 0});
    TPayrollItem item = Reads->AddItem(List(2025, 3), contract, "jan");
    const TPayrollItem february = Reads->AddItem(List(2025, 2), contract, "jan");
    // February's 30 + 30 hours count towards 2025.
    Exec(Format("UPDATE lista_plac_pozycja SET nadgodziny_50 = 30, nadgodziny_100 = 30 WHERE id = %d",
                february.Id));
    // Last year's hours, stored without a calculation (the built-in indicators start in 2025).
    Exec(
        Format("INSERT INTO lista_plac_pozycja (id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca, "
               "nadgodziny_50, nadgodziny_100) VALUES (%d, %d, %d, 30, 30)",
               List(2024, 12), contract, person));
    // The item's own stored hours are replaced by those it carries.
    Exec(Format("UPDATE lista_plac_pozycja SET nadgodziny_50 = 100 WHERE id = %d", item.Id));
    // The 2025 opening data adds 40 hours, so each case sums 40 + 60 + the item's two values. The
    // 2024 opening hours and the December item belong to another year and are ignored.
    Exec(
        Format("INSERT INTO pracownik_dane_poczatkowe (id_firma, id_umowa_wykonawca, rok, dzien_przejscia, "
               "nadgodziny) VALUES (1, %d, 2025, '2025-01-01 00:00:00', 40), (1, %d, 2024, '2024-01-01 "
               "00:00:00', 100)",
               person, person));
    const struct {
        const char* Overtime50;
        const char* Overtime100;
        const char* Sum;
    } cases[] = {
        {"50", "0", nullptr}, {"30", "20", nullptr}, {"50", "0.5", "150,5"}, {"0", "60.25", "160,25"}};
    for (const auto& c : cases) {
        item.Overtime50 = Amount(c.Overtime50);
        item.Overtime100 = Amount(c.Overtime100);
        const std::vector<std::string> expected =
            c.Sum ? std::vector<std::string>{Format(
                        "Godziny nadliczbowe pracownika w 2025 r.: %s - ponad limit 150 "
                        "godz. (art. 151 § 3 KP; inny limit tylko z układu, regulaminu "
                        "pracy albo umowy).",
                        std::string(c.Sum))}
                  : std::vector<std::string>{};
        EXPECT_EQ(Reads->ItemWarnings(item), expected) << c.Overtime50 << " " << c.Overtime100;
    }
}

TEST_F(PayrollItemWrites, WarningsComeInTheirOrderWithThePreparationErrorFirstAndTheProvidersLast) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1), 0});
    Exec(
        "INSERT INTO ppk_ustawienia (id_firma, obowiazuje_od, instytucja, rachunek, numer_umowy, "
        "plik_format, "
        "pracodawca_dodatkowa, przychod_pracodawcy, wersja) VALUES (1, '2020-01-01 00:00:00', 'TFI Alfa', "
        "'12345678901234567890123456', 'UZ/1', 1, 0, 1, 0)");
    Exec(Format(
        "INSERT INTO ppk_uczestnik (id_firma, id_umowa_wykonawca, data_od, wplata_podstawowa, "
        "wplata_dodatkowa, pracodawca_indywidualna, pracodawca_dodatkowa, wersja) VALUES (1, %d, %s, 1.5, 0, "
        "0, 0, 0)",
        person, Sql(D(2024, 1, 1))));
    TPayrollRepository::RegisterItemWarningProvider(
        "test", [](TPayrollRepository&, const TPayrollItem& AItem, const TEmploymentContract& AContract) {
            return std::vector<std::string>{Format("dostawca: %s", AContract.Number),
                                            Format("pozycja %d", AItem.Id)};
        });
    TPayrollItem item = Reads->AddItem(List(2025, 3), contract, "jan");
    // Each value is set to raise one warning. There are 151 overtime hours with no other hours
    // stored this year. Maternity 5000 plus a 1000 top-up against a base of 4200.5. A PPK payment
    // of 200, which is 2% of 10000, for a participant set at 1.5%.
    item.Overtime50 = Amount("151");
    item.Maternity = Amount("5000");
    item.ParentalTopUp = Amount("1000");
    item.MaternityPensionBase = Amount("4200.5");
    item.PpkBase = Amount("10000");
    item.PpkEmployee = Amount("200");
    item.PeriodFrom = 0;  // no day of the month covered
    const std::vector<std::string> rest{
        "Godziny nadliczbowe pracownika w 2025 r.: 151 - ponad limit 150 godz. (art. 151 § 3 KP; inny limit "
        "tylko "
        "z układu, regulaminu pracy albo umowy).",
        "Zasiłek macierzyński: podstawa składek emerytalnej i rentowych z budżetu państwa 4 200,50 zł "
        "zamiast "
        "6 000,00 zł - przekroczona roczna podstawa (30-krotność; raport RCA 12 40 00).",
        "PPK: obniżona wpłata podstawowa 1,5% nie przysługuje - wynagrodzenie wypłacone w miesiącu ponad 1,2 "
        "minimalnego; naliczono 2% (art. 27 ust. 5 ustawy o PPK).",
        "dostawca: UP/1/2025", Format("pozycja %d", item.Id)};

    // A warning from the preparation comes first: period 0 means no day of the month is covered.
    // The item's own checks follow in a fixed order, and the registered provider's lines come
    // last.
    std::vector<std::string> expected{
        "Umowa o pracę nie obejmuje żadnego dnia miesiąca listy płac - pozycja bez wynagrodzenia z umowy."};
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(Reads->ItemWarnings(item), expected);

    // The reduced rate applied as due, and the benefit base whole: those two stay silent.
    TPayrollItem due = item;
    // 150 is 1.5% of 10000, and 6000 is the maternity benefit plus the top-up, so only those two
    // warnings drop out.
    due.PpkEmployee = Amount("150");
    due.MaternityPensionBase = Amount("6000");
    EXPECT_EQ(Reads->ItemWarnings(due).size(), expected.size() - 2);

    // A preparation that raises gives its message in place of the preparation warnings.
    UseRates(std::make_shared<TRatesMissingOn>(Reads->Rates(), D(2025, 3, 1)), nullptr);
    expected[0] = "Brak wskaźnika na 01.03.2025.";
    EXPECT_EQ(Reads->ItemWarnings(item), expected);

    // Nothing at all without the contract, the rates or a year.
    TPayrollItem unknown = item;
    unknown.ContractId = 999;
    // With an unknown contract, a year of 0 or no rates provider, not even the registered
    // provider's lines appear.
    EXPECT_TRUE(Reads->ItemWarnings(unknown).empty());
    TPayrollItem noYear = item;
    noYear.Year = 0;
    EXPECT_TRUE(Reads->ItemWarnings(noYear).empty());
    // Rates are set to null last, after the wrapper was used.
    UseRates(nullptr, nullptr);
    EXPECT_TRUE(Reads->ItemWarnings(item).empty());
}

TEST_F(PayrollItemWrites, AnHourlyContractGoesFromItsListThroughApprovalAndALeaveOnlyAfterReopening) {
    TContractPerson nowak = Nowak();
    Reads->Persons().SavePerson(nowak, "anna");
    TEmploymentContract contract = TEmploymentContract::Make(1, nowak.Id, D(2025, 1, 1));
    contract.Number = "UP/1/2025";
    contract.Position = "Magazynier";
    contract.PayKind = epkHourly;
    contract.HourlyRate = Amount("30");
    Reads->SaveContract(contract, "anna");

    // The first list of the company's year is numbered LP/1/2025.
    TPayroll payroll = Reads->NewPayroll(1, 2025, 3);
    EXPECT_EQ(payroll.Number, "LP/1/2025");
    Reads->SavePayroll(payroll, "anna");
    EXPECT_EQ(Reads->AddEmployees(payroll.Id, "anna"), 1);
    TPayrollItem item = Reads->GetItems(payroll.Id).at(0);
    // No schedule is stored here, and the item starts at 168 hours. The gross pay is 168 × 30 =
    // 5040.
    EXPECT_EQ(item.WorkHours, Amount("168"));
    item.Notes = "bez zmian";
    Reads->SaveItem(item, "anna");
    EXPECT_EQ(MoneyText(item.Gross), "5 040,00 zł");
    Reads->ApprovePayroll(payroll.Id, "anna");

    const std::string approved = Snapshot();
    TAbsence leave = TAbsence::Make(1, nowak.Id, akLeave, D(2025, 3, 10), D(2025, 3, 10));
    // A leave on an approved list is refused by naming the list and the person. The leave keeps id
    // 0 and no row changes.
    EXPECT_EQ(
        Refusal([&] { Reads->SaveAbsence(leave, "anna"); }),
        "Zmiana nieobecności zmienia wyliczenie zatwierdzonej listy płac LP/1/2025 (Nowak Jan) - najpierw "
        "cofnij zatwierdzenie listy LP/1/2025.");
    EXPECT_EQ(Snapshot(), approved);
    EXPECT_EQ(leave.Id, 0);

    Reads->UnapprovePayroll(payroll.Id, "anna");
    // Once the list is reopened the leave is saved and the item recalculated. The basic pay
    // becomes 160 × 30 = 4800, and the leave pay is 8 × 30 = 240, so the gross stays 5040.
    Reads->SaveAbsence(leave, "anna");
    EXPECT_NE(leave.Id, 0);
    EXPECT_EQ(Components(item.Id),
              (std::vector<std::string>{
                  "1 Wynagrodzenie zasadnicze 4 800,00 zł 1 1",
                  "7 Wynagrodzenie za urlop - składniki zmienne (8 godz.) 240,00 zł 0 1000"}));
    Reads->ApprovePayroll(payroll.Id, "anna");
    // After the second approval the stored item keeps the user's notes and the 160 hours left
    // after the leave.
    const TPayrollItem final = Stored(item.Id);
    EXPECT_EQ(final.PayrollStatus, prsApproved);
    EXPECT_EQ(final.WorkHours, Amount("160"));
    EXPECT_EQ(final.Notes, "bez zmian");
    EXPECT_EQ(MoneyText(final.Gross), "5 040,00 zł");
    EXPECT_GT(final.Net, Money());
}
