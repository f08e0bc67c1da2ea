// Payroll lists and items as stored: the number proposal, the tolerant reader of sums, the list readers with
// their totals, a new list's proposal, and the item readers with components, deductions and every column.
#include "PayrollStoreDb.h"
#include "core/Exception.h"

namespace {

// Exercises the payroll repository's readers over a seeded SQLite store: the next list number, the
// tolerant money reader, the list and item queries with their totals, ordering and bounds, and a
// new list's proposal. TListsProbe lifts three protected static members into public view so tests
// can call them directly. The fixture inserts rows with plain SQL helpers that return
// last_insert_rowid, so each test builds exactly the lists, people, contracts, items and
// components it then reads back. Names and Ids flatten item vectors into values that a single
// EXPECT_EQ can compare.
class TListsProbe : public TPayrollRepository {
public:
    using TPayrollRepository::ItemColumns;
    using TPayrollRepository::NameOrderLess;
    using TPayrollRepository::ReadTolerantMoney;
    using TPayrollRepository::TPayrollRepository;
};

class PayrollLists : public PayrollStoreDb {
protected:
    // A list of the company; its id.
    int64_t AddList(int company, const std::string& number, int year, int month, const std::string& paid,
                    int state = 1) {
        // The payment day is given as date text with a midnight time appended; the state defaults
        // to 1, and 2 is read back as prsApproved later in this file.
        Exec("INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty, stan) VALUES (" +
             std::to_string(company) + ", '" + number + "', " + std::to_string(year) + ", " +
             std::to_string(month) + ", '" + paid + " 00:00:00', " + std::to_string(state) + ")");
        // In SQLite, last_insert_rowid is the id of the row this connection inserted last, so each
        // helper returns its own new id.
        return Scalar("SELECT last_insert_rowid()");
    }
    int64_t AddNamedPerson(int company, const std::string& last, const std::string& first) {
        // The national number is built from a counter, so each call gets a distinct one: the first
        // gives 80010100001.
        Exec("INSERT INTO umowa_wykonawca (id_firma, imie, nazwisko, pesel, kod_kraju) VALUES (" +
             std::to_string(company) + ", '" + first + "', '" + last + "', '" +
             std::to_string(80010100000 + ++FPesel) + "', 'PL')");
        return Scalar("SELECT last_insert_rowid()");
    }
    int64_t AddContract(int company, int64_t person, const std::string& number) {
        Exec(
            "INSERT INTO umowa_o_prace (id_firma, id_umowa_wykonawca, numer, rodzaj, data_zawarcia, "
            "data_rozpoczecia, stanowisko, sposob_wynagrodzenia) VALUES (" +
            std::to_string(company) + ", " + std::to_string(person) + ", '" + number +
            "', 1, '2023-01-01 00:00:00', '2023-01-01 00:00:00', 'Księgowa', 1)");
        return Scalar("SELECT last_insert_rowid()");
    }
    // An item of the contract's person on the list, with gross, net, tax and the pension contributions.
    int64_t AddItem(int64_t list, int64_t contract, const std::string& gross = "0",
                    const std::string& net = "0", const std::string& tax = "0",
                    const std::string& pension = "0") {
        // INSERT ... SELECT copies the person from the contract, so an item's person always
        // matches its contract's person.
        Exec(
            "INSERT INTO lista_plac_pozycja (id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca, brutto, "
            "do_wyplaty, podatek, emerytalna_ubezpieczony) SELECT " +
            std::to_string(list) + ", id, id_umowa_wykonawca, " + gross + ", " + net + ", " + tax + ", " +
            pension + " FROM umowa_o_prace WHERE id = " + std::to_string(contract));
        return Scalar("SELECT last_insert_rowid()");
    }
    // This counter is shared by every AddNamedPerson call in one test.
    int FPesel = 0;
    int64_t AddComponent(int64_t item, int order, const std::string& name, const std::string& amount) {
        // Every component here gets kind code 2, which the items test reads back as pckBonus.
        Exec(
            "INSERT INTO lista_plac_skladnik (id_lista_plac_pozycja, rodzaj, nazwa, kwota, kolejnosc) VALUES "
            "(" +
            std::to_string(item) + ", 2, '" + name + "', " + amount + ", " + std::to_string(order) + ")");
        return Scalar("SELECT last_insert_rowid()");
    }
};

// The brackets show where one name ends, so two neighbours cannot run together.
std::string Names(const std::vector<TPayrollItem>& items) {
    std::string result;
    for (const TPayrollItem& item : items) result += "[" + item.PersonName + "]";
    return result;
}
std::vector<int32_t> Ids(const std::vector<TPayrollItem>& items) {
    std::vector<int32_t> result;
    for (const TPayrollItem& item : items) result.push_back(item.Id);
    return result;
}

}  // namespace

TEST_F(PayrollLists, NextNumberCountsOnFromTheLargestOfTheYear) {
    // Only "LP/<n>/<year>" numbers with a numeric n count. The X prefix, the lowercase "lp" and
    // the "x" are skipped. Among 3 and 10 the larger number wins, so 2024 gets 11.
    for (const char* number :
         {"LP/3/2024", "LP/10/2024", "LP/2/2025", "X/99/2024", "lp/50/2024", "LP/x/2024"})
        AddList(1, number, 2024, 1, "2024-01-31");
    // Company 2's 70 does not count for company 1.
    AddList(2, "LP/70/2024", 2024, 1, "2024-01-31");
    EXPECT_EQ(Payroll->NextPayrollNumber(1, 2024), "LP/11/2024");
    // For 2025 only LP/2/2025 exists, so the next number is 3. A year or company with no lists
    // starts at 1.
    EXPECT_EQ(Payroll->NextPayrollNumber(1, 2025), "LP/3/2025");
    EXPECT_EQ(Payroll->NextPayrollNumber(1, 2026), "LP/1/2026");
    EXPECT_EQ(Payroll->NextPayrollNumber(3, 2024), "LP/1/2024");
}

TEST_F(PayrollLists, TolerantReaderTakesSumsInEveryShapeToTheGrosz) {
    TUniQuery q(&Db);
    // One row of literals in every shape the reader must accept: text, padded text, NULL, a real,
    // an integer, a tiny negative, a comma decimal and letters.
    q.SetSQL(
        "SELECT '8000.5' AS tekst, ' 12.345 ' AS blanki, NULL AS pusta, 1234.5678 AS liczba, 7 AS calkowita, "
        "'-0.004' AS ujemna, '1,5' AS przecinek, 'abc' AS tekst_zly");
    q.Open();
    EXPECT_EQ(TListsProbe::ReadTolerantMoney(q, "tekst"), Money::Parse("8000.50"));
    // The blanks are trimmed and 12.345 is rounded to the grosz, giving 12.35.
    EXPECT_EQ(TListsProbe::ReadTolerantMoney(q, "blanki"), Money::Parse("12.35"));
    // A NULL reads as zero money, not as an error.
    EXPECT_EQ(TListsProbe::ReadTolerantMoney(q, "pusta"), Money());
    EXPECT_EQ(TListsProbe::ReadTolerantMoney(q, "liczba"), Money::Parse("1234.57"));
    EXPECT_EQ(TListsProbe::ReadTolerantMoney(q, "calkowita"), Money(7));
    // -0.004 rounds to zero.
    EXPECT_EQ(TListsProbe::ReadTolerantMoney(q, "ujemna"), Money());
    // The invariant format: a comma is no decimal separator there.
    EXPECT_EQ(ErrorOf<EConvertError>([&] { TListsProbe::ReadTolerantMoney(q, "przecinek"); }),
              "'1,5' is not a valid floating point value");
    // Letters raise EConvertError with the value quoted in the message.
    EXPECT_EQ(ErrorOf<EConvertError>([&] { TListsProbe::ReadTolerantMoney(q, "tekst_zly"); }),
              "'abc' is not a valid floating point value");
}

TEST(PayrollNameOrder, PolishLettersIgnoringCaseThenIds) {
    // Ł sorts after every L word, so "Łukasik" is not before "Lis".
    EXPECT_TRUE(TListsProbe::NameOrderLess("Łukasik Anna", 1, "Lis Jan", 2) == false);
    EXPECT_TRUE(TListsProbe::NameOrderLess("Lis Jan", 9, "Łukasik Anna", 1));
    // Names equal apart from case tie-break on the id: the smaller id comes first, and the reverse
    // pair is false.
    EXPECT_TRUE(TListsProbe::NameOrderLess("nowak Jan", 1, "Nowak Jan", 2));
    EXPECT_FALSE(TListsProbe::NameOrderLess("Nowak Jan", 2, "nowak Jan", 1));
    // Ż sorts after Z.
    EXPECT_TRUE(TListsProbe::NameOrderLess("Zając Ewa", 5, "Żak Ola", 1));
}

TEST_F(PayrollLists, ListsCarryTheirTotalsNewestFirstWithinTheBounds) {
    const int64_t person = AddPerson();
    const int64_t first = AddContract(1, person, "UP/1/2023");
    const int64_t second = AddContract(1, AddNamedPerson(1, "Adamska", "Ewa"), "UP/2/2023");
    const int64_t march = AddList(1, "LP/3/2025", 2025, 3, "2025-03-31");
    const int64_t january = AddList(1, "LP/1/2025", 2025, 1, "2025-02-10");
    const int64_t januaryBonus = AddList(1, "LP/2/2025", 2025, 1, "2025-01-31");
    // Company 2's list never appears among company 1's lists.
    AddList(2, "LP/9/2025", 2025, 4, "2025-04-30");
    AddItem(march, first, "5000.00", "3600.10", "250.00", "488.00");
    AddItem(march, second, "3000.00", "2200.55", "110.00", "292.80");
    // Health and fep on both March items count toward ZusTotal: 488.00 + 292.80 + 2 × 100 + 2 ×
    // 1.5 = 983.80.
    Exec("UPDATE lista_plac_pozycja SET zdrowotna = 100, fep = 1.5 WHERE id_lista_plac = " +
         std::to_string(march));

    std::vector<TPayroll> lists = Payroll->GetPayrolls(1, 0, 0);
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0].Id, march);
    EXPECT_EQ(lists[1].Id, january);  // paid later than the other January list
    EXPECT_EQ(lists[2].Id, januaryBonus);
    EXPECT_EQ(lists[0].ItemCount, 2);
    EXPECT_EQ(lists[0].Gross, Money(8000));
    // The totals are sums over the items: net 3600.10 + 2200.55 = 5800.65 and tax 250 + 110 = 360.
    EXPECT_EQ(lists[0].Net, Money::Parse("5800.65"));
    EXPECT_EQ(lists[0].Tax, Money(360));
    EXPECT_EQ(lists[0].ZusTotal, Money::Parse("983.80"));
    // A list with no items still appears, with a count of 0 and zero money.
    EXPECT_EQ(lists[1].ItemCount, 0);
    EXPECT_EQ(lists[1].Gross, Money());

    const auto ids = [](const std::vector<TPayroll>& found) {
        std::vector<int64_t> result;
        for (const TPayroll& l : found) result.push_back(l.Id);
        return result;
    };
    // Bounds include their own day. From 10 February keeps the list paid that day. An upper bound
    // 0.9 into that day still takes it in, and 1 February to 30 March drops March's list, paid on
    // the 31st.
    EXPECT_EQ(ids(Payroll->GetPayrolls(1, EncodeDate(2025, 2, 10), 0)),
              (std::vector<int64_t>{march, january}));
    EXPECT_EQ(ids(Payroll->GetPayrolls(1, 0, EncodeDate(2025, 2, 10) + 0.9)),
              (std::vector<int64_t>{january, januaryBonus}));
    EXPECT_EQ(ids(Payroll->GetPayrolls(1, EncodeDate(2025, 2, 1), EncodeDate(2025, 3, 30))),
              (std::vector<int64_t>{january}));

    TPayroll found;
    ASSERT_TRUE(Payroll->FindPayroll(static_cast<int32_t>(march), found));
    EXPECT_EQ(found.Number, "LP/3/2025");
    EXPECT_EQ(found.PaymentDate, EncodeDate(2025, 3, 31));
    EXPECT_EQ(found.Status, prsDraft);
    EXPECT_EQ(found.Gross, Money(8000));
    EXPECT_EQ(found.ItemCount, 2);
    // A failed find resets the record: the March values read above are cleared.
    EXPECT_FALSE(Payroll->FindPayroll(999, found));
    EXPECT_EQ(found.Id, 0);
    EXPECT_EQ(found.Number, "");
    EXPECT_EQ(found.Gross, Money());
}

TEST_F(PayrollLists, NewListProposesNumberPaymentDayAndTheNewestRate) {
    // With no lists and no payer row, the number starts at 1 and the payment falls on the month's
    // last day.
    TPayroll fresh = Payroll->NewPayroll(1, 2025, 3);
    EXPECT_EQ(fresh.Description, "Wynagrodzenia za marzec 2025");
    EXPECT_EQ(fresh.Number, "LP/1/2025");
    EXPECT_EQ(fresh.PaymentDate, EncodeDate(2025, 3, 31));  // no payer settings: the month's last day
    EXPECT_EQ(fresh.AccidentRate, Money());
    EXPECT_EQ(fresh.Status, prsDraft);
    EXPECT_EQ(fresh.Id, 0);

    // The payer pays on day 10 of the next month, so March is paid on 10 April.
    Exec("INSERT INTO umowa_platnik (id_firma, dzien_wyplaty, wyplata_nastepny_miesiac) VALUES (1, 10, 1)");
    AddList(1, "LP/1/2025", 2025, 1, "2025-02-10");
    AddList(1, "LP/2/2025", 2025, 2, "2025-03-10");
    // The rate is taken from company 1's newest list, LP/2 at 0.93, not LP/1. Company 2's later
    // 3.33 is ignored.
    Exec("UPDATE lista_plac SET stopa_wypadkowa = 1.67 WHERE numer = 'LP/1/2025'");
    Exec("UPDATE lista_plac SET stopa_wypadkowa = 0.93 WHERE numer = 'LP/2/2025'");
    AddList(2, "LP/5/2025", 2025, 5, "2025-06-10");
    Exec("UPDATE lista_plac SET stopa_wypadkowa = 3.33 WHERE numer = 'LP/5/2025'");
    fresh = Payroll->NewPayroll(1, 2025, 3);
    EXPECT_EQ(fresh.Number, "LP/3/2025");
    EXPECT_EQ(fresh.PaymentDate, EncodeDate(2025, 4, 10));
    EXPECT_EQ(fresh.AccidentRate, Money::Parse("0.93"));
    // NewPayroll only builds a record: the three rows are the ones added above.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM lista_plac"), 3);  // nothing stored
}

TEST_F(PayrollLists, ItemsComeByPolishNameWithComponentsInOrderAndDeductionTexts) {
    const int64_t list = AddList(1, "LP/1/2025", 2025, 1, "2025-01-31");
    const int64_t other = AddList(1, "LP/2/2025", 2025, 1, "2025-01-31");
    const int64_t zak = AddContract(1, AddNamedPerson(1, "Żak", "Ola"), "UP/1/2025");
    const int64_t lis = AddContract(1, AddNamedPerson(1, "Łukasik", "Anna"), "UP/2/2025");
    const int64_t nowakSecond = AddContract(1, AddNamedPerson(1, "nowak", "jan"), "UP/3/2025");
    const int64_t nowakFirst = AddContract(1, AddNamedPerson(1, "Nowak", "Jan"), "UP/4/2025");
    const int64_t zakItem = AddItem(list, zak);
    const int64_t lisItem = AddItem(list, lis);
    const int64_t nowak2Item = AddItem(list, nowakSecond);
    const int64_t nowak1Item = AddItem(list, nowakFirst);
    const int64_t elsewhere = AddItem(other, zak);
    // Components are ordered by kolejnosc, then by id: early and tie share 1, so the earlier id
    // comes first, and late with 2 comes last.
    const int64_t late = AddComponent(zakItem, 2, "Premia", "100");
    const int64_t early = AddComponent(zakItem, 1, "Dodatek", "50");
    const int64_t tie = AddComponent(zakItem, 1, "Nagroda", "25");
    // A component of another item, which must not appear among Żak's components on this list.
    AddComponent(elsewhere, 1, "Cudza", "1");
    // The deduction title is bound to Łukasik's person through the contract, and the link row
    // carries 321.45 onto Łukasik's item.
    Exec(
        "INSERT INTO potracenie (id_firma, id_umowa_wykonawca, rodzaj, wierzyciel, sygnatura, data_od) "
        "SELECT 1, id_umowa_wykonawca, 2, 'Komornik X', 'KM 12/26', '2025-01-01 00:00:00' FROM umowa_o_prace "
        "WHERE id = " +
        std::to_string(lis));
    const int64_t title = Scalar("SELECT last_insert_rowid()");
    Exec("INSERT INTO lista_plac_potracenie (id_lista_plac_pozycja, id_potracenie, kwota) VALUES (" +
         std::to_string(lisItem) + ", " + std::to_string(title) + ", 321.45)");

    const std::vector<TPayrollItem> items = Payroll->GetItems(static_cast<int32_t>(list));
    EXPECT_EQ(Names(items), "[Łukasik Anna][nowak jan][Nowak Jan][Żak Ola]");
    // "nowak jan" and "Nowak Jan" compare equal: the smaller id first.
    EXPECT_EQ(Ids(items),
              (std::vector<int32_t>{static_cast<int32_t>(lisItem), static_cast<int32_t>(nowak2Item),
                                    static_cast<int32_t>(nowak1Item), static_cast<int32_t>(zakItem)}));
    const TPayrollItem& withComponents = items[3];
    ASSERT_EQ(withComponents.Components.size(), 3u);
    EXPECT_EQ(withComponents.Components[0].Id, early);
    EXPECT_EQ(withComponents.Components[1].Id, tie);
    EXPECT_EQ(withComponents.Components[2].Id, late);
    EXPECT_EQ(withComponents.Components[2].Name, "Premia");
    EXPECT_EQ(withComponents.Components[2].Kind, pckBonus);
    EXPECT_EQ(withComponents.Components[2].Amount, Money(100));
    EXPECT_EQ(withComponents.Components[2].ItemId, zakItem);
    EXPECT_TRUE(withComponents.Deductions.empty());
    ASSERT_EQ(items[0].Deductions.size(), 1u);
    const TItemDeduction& deduction = items[0].Deductions[0];
    EXPECT_EQ(deduction.ItemId, lisItem);
    EXPECT_EQ(deduction.TitleId, title);
    EXPECT_EQ(deduction.Amount, Money::Parse("321.45"));
    // The expected description is built by TDeductionTitle's own Text from the same kind, creditor
    // and reference.
    TDeductionTitle expected;
    expected.Kind = DeductionKindFromCode(2);
    expected.Creditor = "Komornik X";
    expected.Reference = "KM 12/26";
    EXPECT_EQ(deduction.Kind, expected.Kind);
    EXPECT_EQ(deduction.Description, expected.Text());
    EXPECT_NE(deduction.Description.find("Komornik X"), std::string::npos);

    // A person's items come from every list, here two, and each brings its own components: the
    // second has only "Cudza".
    EXPECT_EQ(Ids(Payroll->GetPersonItems(items[3].PersonId)),
              (std::vector<int32_t>{static_cast<int32_t>(zakItem), static_cast<int32_t>(elsewhere)}));
    EXPECT_EQ(Payroll->GetPersonItems(items[3].PersonId)[1].Components.size(), 1u);
    // An unknown list gives no items, not an error.
    EXPECT_TRUE(Payroll->GetItems(999).empty());
}

TEST_F(PayrollLists, FindItemOfAnUnknownIdGivesAnEmptyItem) {
    const int64_t item =
        AddItem(AddList(1, "LP/1/2025", 2025, 1, "2025-01-31"), AddContract(1, AddPerson(), "UP/1/2025"));
    TPayrollItem found;
    ASSERT_TRUE(Payroll->FindItem(static_cast<int32_t>(item), found));
    EXPECT_EQ(found.Id, item);
    EXPECT_EQ(found.PersonName, "Nowak Jan");
    // The item just inserted has the largest id, so id + 1 does not exist. The failed find then
    // clears the earlier result, components included.
    EXPECT_FALSE(Payroll->FindItem(static_cast<int32_t>(item) + 1, found));
    EXPECT_EQ(found.Id, 0);
    EXPECT_EQ(found.PersonName, "");
    EXPECT_EQ(found.PayrollNumber, "");
    EXPECT_TRUE(found.Components.empty());
}

TEST_F(PayrollLists, CompanyItemsOfAYearTakeTheListYearOrThePaymentYear) {
    const int64_t contract = AddContract(1, AddPerson(), "UP/1/2023");
    // December 2023 is paid in January 2024, and December 2024 in January 2025.
    const int64_t december = AddItem(AddList(1, "LP/12/2023", 2023, 12, "2024-01-10"), contract);
    const int64_t november = AddItem(AddList(1, "LP/11/2023", 2023, 11, "2023-12-10"), contract);
    const int64_t march = AddItem(AddList(1, "LP/3/2024", 2024, 3, "2024-03-31"), contract);
    const int64_t late = AddItem(AddList(1, "LP/12/2024", 2024, 12, "2025-01-10"), contract);
    const int64_t otherCompany = AddItem(AddList(2, "LP/3/2024", 2024, 3, "2024-03-31"),
                                         AddContract(2, AddNamedPerson(2, "Beta", "Ewa"), "UP/1/2024"));
    const auto id = [](int64_t v) { return static_cast<int32_t>(v); };
    // 2024 matches a list year or a payment year of 2024, so both Decembers come in along with
    // March.
    EXPECT_EQ(Ids(Payroll->GetCompanyItems(1, 2024)),
              (std::vector<int32_t>{id(december), id(march), id(late)}));
    // 2023 takes December by its list year and November by both years. A year of 0 takes all of
    // company 1's items. The results follow insertion order here.
    EXPECT_EQ(Ids(Payroll->GetCompanyItems(1, 2023)), (std::vector<int32_t>{id(december), id(november)}));
    EXPECT_EQ(Ids(Payroll->GetCompanyItems(1, 0)),
              (std::vector<int32_t>{id(december), id(november), id(march), id(late)}));
    EXPECT_EQ(Ids(Payroll->GetCompanyItems(2, 2024)), (std::vector<int32_t>{id(otherCompany)}));
}

TEST_F(PayrollLists, EveryStoredColumnReadsBackIntoItsOwnField) {
    // State 2 and rate 1.23 let the spot checks below cover the list fields copied onto the item.
    const int64_t list = AddList(1, "LP/7/2025", 2025, 7, "2025-08-08", 2);
    Exec("UPDATE lista_plac SET stopa_wypadkowa = 1.23 WHERE id = " + std::to_string(list));
    const int64_t contract = AddContract(1, AddPerson(), "UP/9/2024");
    const int64_t item = AddItem(list, contract);
    // Each column its own value: amounts 1.01, 2.01, ..., counts 101, 102, ..., so a swapped field shows.
    const auto& columns = TListsProbe::ItemColumns();
    // The column count is fixed, so a column added to the table without a value here fails at
    // once.
    ASSERT_EQ(columns.size(), 69u);
    std::string sets = "uwagi = 'Uwaga'";
    int n = 0;
    for (const auto& column : columns) {
        ++n;
        const std::string name = column.Name;
        std::string value;
        // Dates, the text code, the relief code, the flag and the work-time fraction get handmade
        // values; the numeric scheme would not fit them.
        if (name == "okres_od")
            value = "'2025-07-03 00:00:00'";
        else if (name == "okres_do")
            value = "'2025-07-29 00:00:00'";
        else if (name == "kod_tytulu")
            value = "'011000'";
        else if (name == "ulga")
            value = "2";
        else if (name == "godziny_reczne")
            value = "1";
        else if (name == "etat_licznik")
            value = "3";
        else if (name == "etat_mianownik")
            value = "4";
        else if (std::holds_alternative<int32_t TPayrollItem::*>(column.Field))
            value = std::to_string(100 + n);
        else
            value = std::to_string(n) + ".01";
        sets += ", " + name + " = " + value;
    }
    Exec("UPDATE lista_plac_pozycja SET " + sets + " WHERE id = " + std::to_string(item));

    TPayrollItem read;
    ASSERT_TRUE(Payroll->FindItem(static_cast<int32_t>(item), read));
    n = 0;
    for (const auto& column : columns) {
        ++n;
        // Each member pointer is resolved by its type. Money fields must read n.01 and int32
        // fields 100 + n, except the two work-time counts set to 3 and 4. Fields of any other type
        // are left to the spot checks below.
        std::visit(
            [&](auto member) {
                using TField = std::remove_reference_t<decltype(read.*member)>;
                if constexpr (std::is_same_v<TField, Money>)
                    EXPECT_EQ(read.*member, Money::Parse(std::to_string(n) + ".01")) << column.Name;
                else if constexpr (std::is_same_v<TField, int32_t>) {
                    if (std::string(column.Name) != "etat_licznik" &&
                        std::string(column.Name) != "etat_mianownik") {
                        EXPECT_EQ(read.*member, 100 + n) << column.Name;
                    }
                }
            },
            column.Field);
    }
    // Spot checks by field name, so that the table itself is checked against the columns.
    EXPECT_EQ(read.PeriodFrom, EncodeDate(2025, 7, 3));
    EXPECT_EQ(read.PeriodTo, EncodeDate(2025, 7, 29));
    EXPECT_EQ(read.MonthHours, Money::Parse("3.01"));
    // The work-time fraction reads back as the handmade 3/4, not as 100 + n.
    EXPECT_EQ(read.WorkTimeNumerator, 3);
    EXPECT_EQ(read.WorkTimeDenominator, 4);
    EXPECT_EQ(read.Gross, Money::Parse("8.01"));
    EXPECT_EQ(read.InsuranceCode, "011000");
    EXPECT_EQ(read.Relief, BillReliefFromCode(2));
    EXPECT_EQ(read.Net, Money::Parse("34.01"));
    EXPECT_EQ(read.RequiredDays, 135);
    EXPECT_EQ(read.BenefitDays, 139);
    EXPECT_TRUE(read.ManualHours);
    EXPECT_EQ(read.DeductionTotal, Money::Parse("53.01"));
    EXPECT_EQ(read.Benefit, Money::Parse("54.01"));
    EXPECT_EQ(read.Fep, Money::Parse("65.01"));
    EXPECT_EQ(read.ParentalOtherBenefit, Money::Parse("66.01"));
    EXPECT_EQ(read.NoPayout, Money::Parse("69.01"));
    EXPECT_EQ(read.Notes, "Uwaga");
    // The list, contract and person fields are joined in from other tables, not from the item's
    // own columns.
    EXPECT_EQ(read.PayrollId, list);
    EXPECT_EQ(read.ContractId, contract);
    EXPECT_EQ(read.PayrollNumber, "LP/7/2025");
    EXPECT_EQ(read.Year, 2025);
    EXPECT_EQ(read.Month, 7);
    EXPECT_EQ(read.PaymentDate, EncodeDate(2025, 8, 8));
    EXPECT_EQ(read.PayrollStatus, prsApproved);
    EXPECT_EQ(read.AccidentRate, Money::Parse("1.23"));
    EXPECT_EQ(read.CompanyId, 1);
    EXPECT_EQ(read.ContractNumber, "UP/9/2024");
    EXPECT_EQ(read.PersonName, "Nowak Jan");
}
