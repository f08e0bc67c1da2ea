// PPK refunds as the payroll reads them: source marks, the paying list, the order, the exclusion sets, and
// the refund component that lands on one payroll item.
#include "PayrollStoreDb.h"
#include "core/Text.h"
#include "payroll/repository/uPpkRefunds.h"

namespace {

// Fixture that writes refund rows straight into the tables for one person and one PPK document,
// both created in SetUp; every Add helper returns the new row's id through last_insert_rowid, so
// it must run right after its own insert on the same connection.
class PpkRefunds : public PayrollStoreDb {
protected:
    // The person and the document must exist before any refund, because AddRefund puts both ids
    // into every row it inserts.
    void SetUp() override {
        PayrollStoreDb::SetUp();
        Person = AddPerson();
        Exec("INSERT INTO ppk_dokument (id_firma, id_umowa_wykonawca, rodzaj, data) VALUES (1, " +
             std::to_string(Person) + ", 1, '2025-02-01 00:00:00')");
        Document = Scalar("SELECT last_insert_rowid()");
    }
    int64_t AddContract(const std::string& number, const std::string& start) {
        Exec(
            "INSERT INTO umowa_o_prace (id_firma, id_umowa_wykonawca, numer, rodzaj, data_zawarcia, "
            "data_rozpoczecia, stanowisko, sposob_wynagrodzenia) VALUES (1, " +
            std::to_string(Person) + ", '" + number + "', 1, '" + start + " 00:00:00', '" + start +
            " 00:00:00', 'Magazynier', 1)");
        return Scalar("SELECT last_insert_rowid()");
    }
    // State defaults to 1, an open list; the tests pass 2 where they need an approved one, which
    // the paying-list test then reads back as PaidApproved.
    int64_t AddList(const std::string& number, int year, int month, const std::string& paid, int state = 1) {
        Exec("INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty, stan) VALUES (1, '" +
             number + "', " + std::to_string(year) + ", " + std::to_string(month) + ", '" + paid +
             " 00:00:00', " + std::to_string(state) + ")");
        return Scalar("SELECT last_insert_rowid()");
    }
    int64_t AddItem(int64_t list, int64_t contract) {
        Exec("INSERT INTO lista_plac_pozycja (id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca) VALUES (" +
             std::to_string(list) + ", " + std::to_string(contract) + ", " + std::to_string(Person) + ")");
        return Scalar("SELECT last_insert_rowid()");
    }
    // A refund of the person; `columns` and `values` add to the required ones.
    int64_t AddRefund(const std::string& columns = "", const std::string& values = "") {
        Exec("INSERT INTO ppk_zwrot (id_firma, id_umowa_wykonawca, id_ppk_dokument" + columns +
             ") VALUES (1, " + std::to_string(Person) + ", " + std::to_string(Document) + values + ")");
        return Scalar("SELECT last_insert_rowid()");
    }
    // The item's refund component carrying the refund.
    void PayOn(int64_t item, int64_t refund) {
        Exec(
            "INSERT INTO lista_plac_skladnik (id_lista_plac_pozycja, rodzaj, nazwa, kwota, id_zrodla) VALUES "
            "(" +
            std::to_string(item) + ", 19, 'Zwrot wpłaty PPK', 1, " + std::to_string(refund) + ")");
    }
    // EXPECT_TRUE marks a missing id as a failure but does not stop the test, which then goes on
    // with a default item.
    TPayrollItem Item(int64_t id) {
        TPayrollItem item;
        EXPECT_TRUE(Payroll->FindItem(static_cast<int32_t>(id), item));
        return item;
    }
    TEmploymentContract Contract(int64_t id) {
        TEmploymentContract contract;
        EXPECT_TRUE(Payroll->FindContract(static_cast<int32_t>(id), contract));
        return contract;
    }
    // Returns the source ids of the refund components for the item under the contract, in the
    // order they come back; `main` is passed through to select the main-item case, and every
    // component must be of kind pckPpkRefund.
    std::vector<int32_t> Sources(int64_t item, int64_t contract, bool main) {
        std::vector<int32_t> result;
        for (const TPayComponent& c : PpkRefundComponents(*Payroll, Item(item), Contract(contract), main)) {
            EXPECT_EQ(c.Kind, pckPpkRefund);
            result.push_back(c.SourceId);
        }
        return result;
    }
    int64_t Person = 0;
    int64_t Document = 0;
};

// Keeps the order of the refunds, so comparing these vectors checks the sort order as well as the
// members.
std::vector<int32_t> Ids(const TPpkRefunds& refunds) {
    std::vector<int32_t> result;
    for (const TPpkRefund& r : refunds) result.push_back(r.Id);
    return result;
}

int32_t Id(int64_t v) {
    return static_cast<int32_t>(v);
}

}  // namespace

// Four refunds: one with a live item source, one whose item id 9999 and one whose bill id 8888 no
// longer exist, and one with neither a number nor a source date.
TEST_F(PpkRefunds, RefundsReadNewestFirstWithTheirSourcesMarked) {
    const int64_t item =
        AddItem(AddList("LP/1/2025", 2025, 1, "2025-01-31"), AddContract("UP/1/2025", "2025-01-01"));
    const int64_t live = AddRefund(
        ", id_lista_plac_pozycja, numer, data_wyplaty_zrodla, pracownik_podstawowa, "
        "pracownik_dodatkowa, rok_wyplaty, miesiac_wyplaty, bez_zwrotu, uwagi",
        ", " + std::to_string(item) +
            ", 'LP/1/2025', '2025-01-31 00:00:00', 40.5, 10.25, 2025, 3, 0, 'Zwrot'");
    // The number carries a blank on each side; the expected text has no leading blank and two
    // blanks before the mark.
    const int64_t goneItem = AddRefund(", id_lista_plac_pozycja, numer, data_wyplaty_zrodla",
                                       ", 9999, ' LP/7/2024 ', '2024-07-31 00:00:00'");
    const int64_t goneBill = AddRefund(", id_umowa_rachunek, numer, data_wyplaty_zrodla",
                                       ", 8888, 'R/3/2024', '2024-07-31 00:00:00'");
    const int64_t noNumber = AddRefund(", id_lista_plac_pozycja", ", 7777");

    // live has 2025-01-31, so it comes first; goneBill and goneItem share 2024-07-31, so the later
    // insert, goneBill, comes before goneItem; noNumber has no date and comes last.
    const TPpkRefunds refunds = LoadPersonRefunds(&Db, Id(Person));
    // The same source day: the larger id first; no source day last.
    EXPECT_EQ(Ids(refunds), (std::vector<int32_t>{Id(live), Id(goneBill), Id(goneItem), Id(noNumber)}));
    EXPECT_EQ(refunds[0].SourceNumber, "LP/1/2025");
    EXPECT_EQ(refunds[1].SourceNumber, "R/3/2024 (rachunek usunięty)");
    EXPECT_EQ(refunds[2].SourceNumber, "LP/7/2024  (pozycja usunięta)");
    EXPECT_EQ(refunds[3].SourceNumber, "(pozycja usunięta)");
    const TPpkRefund& r = refunds[0];
    EXPECT_EQ(r.CompanyId, 1);
    EXPECT_EQ(r.PersonId, Person);
    EXPECT_EQ(r.DocumentId, Document);
    EXPECT_EQ(r.ItemId, item);
    EXPECT_EQ(r.SourcePaymentDate, EncodeDate(2025, 1, 31));
    // The employee total adds the basic and extra parts: 40.5 + 10.25 = 50.75.
    EXPECT_EQ(r.EmployeeTotal(), Money::Parse("50.75"));
    EXPECT_TRUE(r.HasPayMonth());
    EXPECT_EQ(r.PayMonth, 3);
    EXPECT_EQ(r.PersonName, "Nowak Jan");
    EXPECT_EQ(r.Notes, "Zwrot");
    EXPECT_FALSE(refunds[1].HasPayMonth());
    // The index is the refund's position in the loaded vector, and -1 for an id that is not there.
    EXPECT_EQ(IndexOfPpkRefund(refunds, Id(goneItem)), 2);
    EXPECT_EQ(IndexOfPpkRefund(refunds, 12345), -1);

    // The company load gives the same refunds in the same order; another company, person 0 and a
    // null database each give an empty result.
    EXPECT_EQ(Ids(LoadCompanyRefunds(&Db, 1)), Ids(refunds));
    EXPECT_TRUE(LoadCompanyRefunds(&Db, 2).empty());
    EXPECT_TRUE(LoadPersonRefunds(&Db, 0).empty());
    EXPECT_TRUE(LoadPersonRefunds(nullptr, Id(Person)).empty());
}

// All three lists are for March with the same pay day, and only LP/4 is approved; each refund is
// paid on two lists in a different order, to show that the approved one is chosen whichever
// component was inserted first.
TEST_F(PpkRefunds, AnApprovedPayingListWinsWhateverTheRowOrder) {
    const int64_t contract = AddContract("UP/1/2025", "2025-01-01");
    const int64_t open = AddItem(AddList("LP/3/2025", 2025, 3, "2025-03-31"), contract);
    const int64_t approved = AddItem(AddList("LP/4/2025", 2025, 3, "2025-03-31", 2), contract);
    const int64_t openLater = AddItem(AddList("LP/5/2025", 2025, 3, "2025-03-31"), contract);
    const int64_t openFirst = AddRefund();
    PayOn(open, openFirst);
    PayOn(approved, openFirst);
    const int64_t approvedFirst = AddRefund();
    PayOn(approved, approvedFirst);
    PayOn(openLater, approvedFirst);
    const int64_t openOnly = AddRefund();
    PayOn(open, openOnly);
    PayOn(openLater, openOnly);
    const int64_t unpaid = AddRefund();

    const TPpkRefunds refunds = LoadPersonRefunds(&Db, Id(Person));
    const auto find = [&](int64_t id) { return refunds[IndexOfPpkRefund(refunds, Id(id))]; };
    EXPECT_EQ(find(openFirst).PaidPayrollNumber, "LP/4/2025");
    EXPECT_TRUE(find(openFirst).PaidApproved);
    EXPECT_EQ(find(approvedFirst).PaidPayrollNumber, "LP/4/2025");
    EXPECT_TRUE(find(approvedFirst).PaidApproved);
    // With two open lists, the one whose component was written first is kept: LP/3 here, not LP/5.
    EXPECT_EQ(find(openOnly).PaidPayrollNumber, "LP/3/2025");  // the first open list stays
    EXPECT_FALSE(find(openOnly).PaidApproved);
    EXPECT_EQ(find(unpaid).PaidPayrollNumber, "");
    EXPECT_FALSE(find(unpaid).PaidApproved);
}

// Built in memory with no database; refunds[3] stays default and names neither an item nor a bill.
TEST_F(PpkRefunds, KeptRefundsAreReturnedContributionsButNotPaidOut) {
    TPpkRefunds refunds(4);
    refunds[0].ItemId = 11;
    refunds[0].BillId = 21;  // the item wins
    refunds[1].BillId = 22;
    refunds[2].ItemId = 13;
    refunds[2].Kept = true;
    // Appends a copy of refunds[1], so there are five refunds and bill 22 appears twice.
    AddPpkRefund(refunds, refunds[1]);  // nothing named: refunds[3] adds nothing
    EXPECT_EQ(PpkRefundCount(refunds), 5);
    // The paid set leaves out the kept refunds[2], so item 13 is missing; the full set below
    // includes it. Bill ids keep their duplicates, and refunds[0] adds only its item, never its
    // bill.
    const TPpkExclusions paid = RefundExclusions(refunds);
    EXPECT_EQ(paid.ItemIds, (std::vector<int32_t>{11}));
    EXPECT_EQ(paid.BillIds, (std::vector<int32_t>{22, 22}));
    const TPpkExclusions all = AllRefundExclusions(refunds);
    EXPECT_EQ(all.ItemIds, (std::vector<int32_t>{11, 13}));
    EXPECT_EQ(all.BillIds, (std::vector<int32_t>{22, 22}));
}

// Three lists carry pay month March; LP/4 is paid in April but is still a March list. Six refunds
// are written, and three of them are excluded: the kept one, the one with only the employer's
// part, and the one with no pay month.
TEST_F(PpkRefunds, ARefundWithoutAListLandsOnlyOnTheMainItemOfTheGrantContractInItsMonth) {
    const int64_t grant = AddContract("UP/1/2025", "2025-01-01");
    const int64_t second = AddContract("UP/2/2025", "2025-02-01");
    const int64_t marchList = AddList("LP/3/2025", 2025, 3, "2025-03-31");
    const int64_t extraList = AddList("LP/4/2025", 2025, 3, "2025-04-05");
    const int64_t aprilList = AddList("LP/5/2025", 2025, 4, "2025-04-30");
    const int64_t main = AddItem(marchList, grant);
    const int64_t extra = AddItem(extraList, grant);
    const int64_t otherContract = AddItem(marchList, second);
    const int64_t april = AddItem(aprilList, grant);
    const std::string pay = ", pracownik_podstawowa, rok_wyplaty, miesiac_wyplaty";
    const int64_t march = AddRefund(pay, ", 30, 2025, 3");
    const int64_t named = AddRefund(pay + ", id_lista_plac", ", 30, 2025, 3, " + std::to_string(extraList));
    const int64_t namedGone = AddRefund(pay + ", id_lista_plac", ", 30, 2025, 3, 9999");
    AddRefund(pay + ", bez_zwrotu", ", 30, 2025, 3, 1");  // kept
    AddRefund(", pracodawca_podstawowa, rok_wyplaty, miesiac_wyplaty",
              ", 30, 2025, 3");                   // only the employer's
    AddRefund(", pracownik_podstawowa", ", 30");  // no pay month
    // A list since deleted counts as none; refunds come newest first (here by id).
    EXPECT_EQ(Sources(main, grant, true), (std::vector<int32_t>{Id(namedGone), Id(march)}));
    // Only the refund naming extraList reaches the item on that list, and only when it is not read
    // as the main item.
    EXPECT_EQ(Sources(extra, grant, false), (std::vector<int32_t>{Id(named)}));
    EXPECT_TRUE(Sources(main, grant, false).empty());
    EXPECT_TRUE(Sources(otherContract, second, true).empty());  // not the grant contract
    EXPECT_TRUE(Sources(april, grant, true).empty());
}

// The open item of the same March gets nothing, because the refund already has an approved paying
// list.
TEST_F(PpkRefunds, ARefundPaidOnAnApprovedListLandsNowhereElse) {
    const int64_t contract = AddContract("UP/1/2025", "2025-01-01");
    const int64_t approvedItem = AddItem(AddList("LP/3/2025", 2025, 3, "2025-03-31", 2), contract);
    const int64_t openItem = AddItem(AddList("LP/9/2025", 2025, 3, "2025-04-02"), contract);
    const int64_t refund = AddRefund(", pracownik_podstawowa, rok_wyplaty, miesiac_wyplaty", ", 30, 2025, 3");
    PayOn(approvedItem, refund);
    EXPECT_EQ(Sources(approvedItem, contract, true), (std::vector<int32_t>{Id(refund)}));
    EXPECT_TRUE(Sources(openItem, contract, true).empty());
}

// Each "Ż" is one UTF-16 unit and two UTF-8 bytes; the prefix "Zwrot wpłaty PPK (" is 18
// characters, so 50 of them plus ")" give 69. The amount is 30.10 + 5.05 = 35.15.
TEST_F(PpkRefunds, TheComponentNameIsCutTo100Characters) {
    const int64_t contract = AddContract("UP/1/2025", "2025-01-01");
    const int64_t item = AddItem(AddList("LP/3/2025", 2025, 3, "2025-03-31"), contract);
    std::string number;
    for (int i = 0; i < 50; ++i) number += "Ż";
    AddRefund(", numer, pracownik_podstawowa, pracownik_dodatkowa, rok_wyplaty, miesiac_wyplaty",
              ", '" + number + "', 30.10, 5.05, 2025, 3");
    const std::vector<TPayComponent> components =
        PpkRefundComponents(*Payroll, Item(item), Contract(contract), true);
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(components[0].Name, "Zwrot wpłaty PPK (" + number + ")");
    EXPECT_EQ(Utf16Length(components[0].Name), 69);
    EXPECT_EQ(components[0].Amount, Money::Parse("35.15"));
    EXPECT_FALSE(components[0].Zus);
    EXPECT_FALSE(components[0].Pit);

    // With 100 letters the name is cut at 100 units: 18 + 50 + 32 letters, with no closing
    // bracket, and 32 letters take 64 bytes.
    Exec("UPDATE ppk_zwrot SET numer = '" + number + number + "'");
    const std::vector<TPayComponent> cut =
        PpkRefundComponents(*Payroll, Item(item), Contract(contract), true);
    ASSERT_EQ(cut.size(), 1u);
    // Characters counted as the desktop program counts them, not as bytes.
    EXPECT_EQ(cut[0].Name, "Zwrot wpłaty PPK (" + number + number.substr(0, 2 * 32));
    EXPECT_EQ(Utf16Length(cut[0].Name), 100);
}

// With no refund table, loading and building components give empty results and raise no error.
TEST_F(PpkRefunds, WithoutTheTableThereAreNoRefunds) {
    Exec("DROP TABLE ppk_zwrot");
    EXPECT_TRUE(LoadPersonRefunds(&Db, Id(Person)).empty());
    EXPECT_TRUE(LoadCompanyRefunds(&Db, 1).empty());
    const int64_t contract = AddContract("UP/1/2025", "2025-01-01");
    const int64_t item = AddItem(AddList("LP/3/2025", 2025, 3, "2025-03-31"), contract);
    EXPECT_TRUE(PpkRefundComponents(*Payroll, Item(item), Contract(contract), true).empty());
}
