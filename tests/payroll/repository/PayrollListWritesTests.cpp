// Saving, deleting, approving and reopening payroll lists on a seeded SQLite database with the built-in
// indicators: the checks and their texts, what each change recalculates, the approved-results guard rolling
// a change back, a lost race with another program, and the posting sink.
#include "PayrollWriteDb.h"
#include "core/Exception.h"

namespace {

// Drives the payroll repository's list writes (save, delete, approve and reopen) against a seeded
// database and checks each refusal by its exact message text. A table snapshot taken before a
// refused call proves that nothing was written. TPostingLog records every posting call as a line
// of text, so a test can assert what reached the sink and how many times. The fixture attaches a
// fresh log on setup and removes the "test" ledger lock check on teardown, so a check one test
// registers cannot reach the next. Several tests register that check to act at the point between
// the repository's read and its update.
class TPostingLog : public IPayrollPosting {
public:
    void PayrollApproved(const TPayroll& APayroll, const std::vector<TPayrollItem>& AItems) override {
        // Each approval is logged as "approved <number> v<version> items <count>", so one string
        // checks the number, the version and the item count together.
        Calls.push_back(Format("approved %s v%d items %d", APayroll.Number, APayroll.Version, int(AItems.size())));
    }
    void PayrollUnapproved(const TPayroll& APayroll) override { Calls.push_back("unapproved " + APayroll.Number); }
    std::vector<std::string> Calls;
};

class PayrollListWrites : public PayrollWriteDb {
protected:
    void SetUp() override {
        PayrollWriteDb::SetUp();
        Posting = std::make_shared<TPostingLog>();
        Reads->SetPosting(Posting);
    }
    void TearDown() override {
        // This runs even when a test fails before its own unregister call, so a lock check cannot
        // outlive its test.
        TPayrollRepository::UnregisterPayrollLedgerLockCheck("test");
        PayrollWriteDb::TearDown();
    }

    // EXPECT rather than ASSERT: a missing list is reported, and the default TPayroll it leaves is
    // returned so the test can go on.
    TPayroll Stored(int id) {
        TPayroll p;
        EXPECT_TRUE(Reads->FindPayroll(id, p));
        return p;
    }
    // Lists, items and a fixed set of component columns, each ordered, so equal text before and
    // after means a refused call changed no row in these tables.
    std::string Snapshot() {
        return RowsText({"SELECT * FROM lista_plac ORDER BY id", "SELECT * FROM lista_plac_pozycja ORDER BY id",
                         "SELECT id_lista_plac_pozycja, rodzaj, nazwa, kwota, kolejnosc FROM lista_plac_skladnik "
                         "ORDER BY id_lista_plac_pozycja, kolejnosc, id"});
    }

    std::shared_ptr<TPostingLog> Posting;
};

}  // namespace

TEST_F(PayrollListWrites, ANewListIsCheckedNumberedPerCompanyAndReadBack) {
    const int taken = List(2024, 11, D(2024, 11, 30));
    // This gives company 1 an existing number, so the duplicate check below has something to hit.
    Exec(Format("UPDATE lista_plac SET numer = 'LP/11/2024' WHERE id = %d", taken));
    const std::string before = Snapshot();

    TPayroll list = TPayroll::Make(1, 2024, 12);
    // The padded number is trimmed before the clash check: the refusal quotes "LP/11/2024" without
    // the blanks.
    list.Number = " LP/11/2024 ";
    EXPECT_EQ(Refusal([&] { Reads->SavePayroll(list, "anna"); }),
              "Lista płac o numerze LP/11/2024 już jest - zmień numer.");
    // Only blanks are left after trimming, so the number counts as missing.
    list.Number = "  ";
    EXPECT_EQ(Refusal([&] { Reads->SavePayroll(list, "anna"); }), "Podaj numer listy płac.");
    list.Number = "LP/12/2024";
    // 30 November falls before December, the month of this list.
    list.PaymentDate = D(2024, 11, 30);
    EXPECT_EQ(Refusal([&] { Reads->SavePayroll(list, "anna"); }),
              "Dzień wypłaty jest wcześniejszy niż miesiąc listy płac.");
    EXPECT_EQ(Snapshot(), before);

    // Company 2 may reuse company 1's number: numbers clash only within one company.
    TPayroll other = TPayroll::Make(2, 2024, 11);
    other.Number = "LP/11/2024";
    // Half a day past midnight; the saved list keeps only the day.
    other.PaymentDate = D(2024, 12, 10) + 0.5;
    other.Description = "  Listopad ";
    // The user name is trimmed as well and lands in both CreatedBy and ModifiedBy.
    Reads->SavePayroll(other, " anna ");
    EXPECT_NE(other.Id, 0);
    EXPECT_EQ(other.CompanyId, 2);
    EXPECT_EQ(other.PaymentDate, D(2024, 12, 10));
    EXPECT_EQ(other.Description, "Listopad");
    EXPECT_EQ(other.Status, prsDraft);
    EXPECT_EQ(other.Version, 0);
    EXPECT_EQ(other.CreatedBy, "anna");
    EXPECT_EQ(other.ModifiedBy, "anna");
    EXPECT_EQ(other.CreatedAt, Time);
}

TEST_F(PayrollListWrites, AnUpdateIsRefusedWhenApprovedStaleGoneOrClashingInTheStoredCompany) {
    const int approved = List(2025, 1, D(2025, 1, 31), true);
    const int open = List(2025, 2, D(2025, 2, 28));
    List(2025, 3, D(2025, 3, 31));
    const std::string before = Snapshot();

    TPayroll a = Stored(approved);
    // An approved list is refused before any of the other checks runs.
    EXPECT_EQ(Refusal([&] { Reads->SavePayroll(a, "jan"); }),
              "Lista płac LP/1/2025 jest zatwierdzona - najpierw cofnij zatwierdzenie.");
    TPayroll gone = Stored(open);
    gone.Id = 999;
    EXPECT_EQ(Refusal([&] { Reads->SavePayroll(gone, "jan"); }), "Nie znaleziono listy płac - mogła zostać usunięta.");
    // The record's company is not the list's: the number is checked where the list is stored.
    TPayroll moved = Stored(open);
    moved.CompanyId = 2;
    moved.Number = "LP/3/2025";
    EXPECT_EQ(Refusal([&] { Reads->SavePayroll(moved, "jan"); }),
              "Lista płac o numerze LP/3/2025 już jest - zmień numer.");
    EXPECT_EQ(Snapshot(), before);

    // A free number saves: the company goes back to the stored 1, the version rises from 0 to 1,
    // and the new user is recorded.
    moved.Number = "LP/2a/2025";
    Reads->SavePayroll(moved, "anna");
    EXPECT_EQ(moved.CompanyId, 1);
    EXPECT_EQ(moved.Number, "LP/2a/2025");
    EXPECT_EQ(moved.Version, 1);
    EXPECT_EQ(moved.ModifiedBy, "anna");

    // This copy still carries version 0 while the stored list is at 1, so the save is a conflict
    // whose message names the last modifier.
    TPayroll stale = moved;
    stale.Version = 0;
    stale.Description = "stara";
    try {
        Reads->SavePayroll(stale, "jan");
        ADD_FAILURE() << "a stale version was saved";
    } catch (const EPayrollConflictError& e) {
        EXPECT_STREQ(e.what(),
                     "Listę płac LP/2a/2025 zmienił w międzyczasie inny użytkownik (anna) - zamknij okno i otwórz "
                     "ją ponownie.");
    }
    // The stale description never reached the stored row.
    EXPECT_EQ(Stored(open).Description, moved.Description);
}

TEST_F(PayrollListWrites, ANewPaymentDayRecalculatesThePeopleANewDescriptionNobody) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1), 0, false, "6000"});
    const int list = List(2025, 1, D(2025, 1, 31));
    const int item = ItemOn(list, contract, 2025, 1);

    TPayroll p = Stored(list);
    p.Description = "Styczeń";
    Reads->SavePayroll(p, "jan");
    // A description-only save leaves the net at -1 (not calculated), while the new payment day
    // below makes it positive.
    EXPECT_EQ(Net(item), -1);
    p.PaymentDate = D(2025, 2, 10);
    Reads->SavePayroll(p, "jan");
    EXPECT_GT(Net(item), 0);
    EXPECT_EQ(Stored(list).PaymentDate, D(2025, 2, 10));
}

TEST_F(PayrollListWrites, DeletingAListRecalculatesItsPeopleAndIsRolledBackWhenAnApprovedListWouldMove) {
    // 80 000.00 a month crosses the yearly pension limit in April: without March, April's base moves.
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1), 0, false, "80000"});
    // After the loop, march holds the id of the third list. The next loop relies on the three ids
    // being consecutive: list - march + 3 gives months 1, 2 and 3.
    int march = 0;
    for (int month = 1; month <= 3; ++month)
        march = List(2025, month, EndOfTheMonth(D(2025, month, 1)));
    for (int list = march - 2; list <= march; ++list) ItemOn(list, contract, 2025, list - march + 3);
    // The approved April list is stored right after March, so its id is march + 1, which the
    // second refusal below uses.
    ItemOn(List(2025, 4, D(2025, 4, 30), true), contract, 2025, 4, "80000");
    // Calculating the person first gives the approved April item the figures that a deletion would
    // move.
    Reads->RecalculatePerson(person, 0, true);
    const std::string before = Snapshot();
    // Removing March would change April's approved figures, so the whole deletion is rolled back
    // and the snapshot below stays the same.
    EXPECT_EQ(Refusal([&] { Reads->DeletePayroll(march); }),
              "Zmiana zmienia wyliczenie zatwierdzonej listy płac LP/4/2025 (składki lub zaliczka pracownika, "
              "wpłaty PPK albo potrącenia) - najpierw cofnij zatwierdzenie listy LP/4/2025.");
    EXPECT_EQ(Snapshot(), before);

    // April itself is approved and refused outright, before any recalculation.
    EXPECT_EQ(Refusal([&] { Reads->DeletePayroll(march + 1); }),
              "Lista płac LP/4/2025 jest zatwierdzona - najpierw cofnij zatwierdzenie.");
    Reads->DeletePayroll(12345);  // unknown: nothing
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(PayrollListWrites, DeletingAnOpenListRemovesItsRowsAndRecalculatesTheOthers) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1), 0, false, "6000"});
    const int january = List(2025, 1, D(2025, 1, 31));
    const int item = ItemOn(january, contract, 2025, 1);
    const int february = List(2025, 2, D(2025, 2, 28));
    const int later = ItemOn(february, contract, 2025, 2);
    // A deduction title with a far start date and its link row on the January item: deleting the
    // list must also clear this row.
    Exec(Format("INSERT INTO potracenie (id_firma, id_umowa_wykonawca, rodzaj, data_od) VALUES (1, %d, 1, %s)",
                person, Sql(D(2030, 1, 1))));
    Exec(Format("INSERT INTO lista_plac_potracenie (id_lista_plac_pozycja, id_potracenie, kwota) VALUES (%d, %d, "
                "1)",
                item, LastId()));
    Reads->DeletePayroll(january);
    EXPECT_EQ(Scalar(Format("SELECT COUNT(*) FROM lista_plac WHERE id = %d", january)), 0);
    // Items are keyed by id and the other tables by id_lista_plac_pozycja; for example
    // "lista_plac_skladnik" gives the column "id_lista_plac_pozycja".
    for (const char* table : {"lista_plac_pozycja", "lista_plac_skladnik", "lista_plac_potracenie"})
        EXPECT_EQ(Scalar(Format("SELECT COUNT(*) FROM %s WHERE id%s = %d", std::string(table),
                                std::string(table) == "lista_plac_pozycja" ? "" : "_lista_plac_pozycja", item)),
                  0)
            << table;
    // The February item is recalculated once January is gone.
    EXPECT_GT(Net(later), 0);
}

TEST_F(PayrollListWrites, ApprovingRecalculatesFreezesAndPostsOnce) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1), 0, false, "6000"});
    const int empty = List(2025, 2, D(2025, 2, 28));
    // The refusal quotes the stored number, so renumbering shows which value the message uses.
    Exec(Format("UPDATE lista_plac SET numer = 'LP/1/2025' WHERE id = %d", empty));
    EXPECT_EQ(Refusal([&] { Reads->ApprovePayroll(empty, "jan"); }),
              "Lista płac LP/1/2025 nie ma pozycji - dodaj pracowników.");
    EXPECT_EQ(Refusal([&] { Reads->ApprovePayroll(999, "jan"); }), "Nie znaleziono listy płac.");
    EXPECT_EQ(Stored(empty).Status, prsDraft);

    const int list = List(2025, 3, D(2025, 3, 31));
    const int item = ItemOn(list, contract, 2025, 3);
    // The padded user name is trimmed to "jan"; approving also calculates the item and raises the
    // version to 1.
    Reads->ApprovePayroll(list, " jan ");
    EXPECT_GT(Net(item), 0);
    TPayroll approved = Stored(list);
    EXPECT_EQ(approved.Status, prsApproved);
    EXPECT_EQ(approved.Version, 1);
    EXPECT_EQ(approved.ModifiedBy, "jan");
    EXPECT_EQ(Posting->Calls, std::vector<std::string>{"approved LP/3/2025 v1 items 1"});

    const std::string before = Snapshot();
    // Approving an approved list changes no row and sends no second posting.
    Reads->ApprovePayroll(list, "jan");
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Posting->Calls.size(), 1u);
}

TEST_F(PayrollListWrites, ReopeningIsRefusedInAClosedLedgerMonthAndRecalculatesNothing) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1), 0, false, "6000"});
    const int list = List(2025, 3, D(2025, 3, 31), true);
    const int item = ItemOn(list, contract, 2025, 3);
    // Only a reopening sees a closed month; a default TLedgerMonthLock lets any other action
    // through.
    TPayrollRepository::RegisterPayrollLedgerLockCheck(
        "test", [](TUniConnection*, const TPayroll&, TPayrollLedgerAction AAction) {
            return AAction == plaUnapprove ? TLedgerMonthLock::Make(2025, 3, "Księga") : TLedgerMonthLock();
        });
    const std::string before = Snapshot();
    EXPECT_EQ(Refusal([&] { Reads->UnapprovePayroll(list, "jan"); }),
              "Miesiąc 03/2025 Księga jest zamknięty - otwórz miesiąc w Księga, aby cofnąć zatwierdzenie listy "
              "płac LP/3/2025.");
    EXPECT_EQ(Snapshot(), before);
    // An unknown id is refused by name even while the lock check is registered.
    EXPECT_EQ(Refusal([&] { Reads->UnapprovePayroll(999, "jan"); }), "Nie znaleziono listy płac.");

    TPayrollRepository::UnregisterPayrollLedgerLockCheck("test");
    Reads->UnapprovePayroll(list, "ewa");
    const TPayroll reopened = Stored(list);
    EXPECT_EQ(reopened.Status, prsDraft);
    // Reopening leaves the version at 1, records the user and posts one "unapproved" call.
    EXPECT_EQ(reopened.Version, 1);
    EXPECT_EQ(reopened.ModifiedBy, "ewa");
    EXPECT_EQ(Net(item), -1);
    EXPECT_EQ(Posting->Calls, std::vector<std::string>{"unapproved LP/3/2025"});
    Reads->UnapprovePayroll(list, "ewa");  // open: left alone
    EXPECT_EQ(Stored(list).Version, 1);
}

TEST_F(PayrollListWrites, AReopeningThatLosesARaceIsLeftAloneOrNamesTheMissingList) {
    const int list = List(2025, 3, D(2025, 3, 31), true);
    // Another program acts between the read and the update; the ledger check is the moment in between.
    std::string race;
    TPayrollRepository::RegisterPayrollLedgerLockCheck("test", [&](TUniConnection*, const TPayroll&,
                                                                   TPayrollLedgerAction) {
        Exec(race);
        return TLedgerMonthLock();
    });
    // Between the read and the update, the race makes the list open at version 7; the reopen then
    // leaves it alone and posts nothing.
    race = Format("UPDATE lista_plac SET stan = 1, wersja = 7 WHERE id = %d", list);
    Reads->UnapprovePayroll(list, "jan");
    EXPECT_EQ(Stored(list).Version, 7);
    EXPECT_TRUE(Posting->Calls.empty());

    // Back to approved, and this time the race deletes the row, so the reopen names the list as
    // missing.
    Exec(Format("UPDATE lista_plac SET stan = 2 WHERE id = %d", list));
    race = Format("DELETE FROM lista_plac WHERE id = %d", list);
    EXPECT_EQ(Refusal([&] { Reads->UnapprovePayroll(list, "jan"); }), "Nie znaleziono listy płac.");
    EXPECT_TRUE(Posting->Calls.empty());
}
