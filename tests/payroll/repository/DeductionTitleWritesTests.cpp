// Saving and deleting wage deduction titles on a seeded SQLite database with the built-in indicators: the
// stored row and its version, the refusals (another company's person or title, a stale version naming the
// last user, a new person after a deduction, a delete after deductions on approved lists) writing nothing,
// the amounts the recalculation takes under a saved title, and the approved-results guard.
#include "PayrollGuardDb.h"

namespace {

class DeductionWrites : public PayrollGuardDb {
protected:
    // Other enforcement of 500.00 a month from 1 January 2025, from wages.
    static TDeductionTitle Title(int person, int company = 1) {
        TDeductionTitle t;
        t.CompanyId = company;
        t.PersonId = person;
        t.Kind = dkEnforcement;
        t.Scope = dsWages;
        t.Creditor = " Komornik   X ";
        t.Reference = "KM 12/25";
        t.Debt = Amount("5000");
        t.MonthlyAmount = Amount("500");
        t.DateFrom = D(2025, 1, 1);
        return t;
    }
    // A person with a 6000.00 contract from 1 January 2025 and an item on the list.
    int Employee(int list, int& item, const std::string& last = "Nowak") {
        const int person = Person(1, last);
        item = ItemOn(list, EmploymentContract(person, {D(2025, 1, 1)}));
        return person;
    }
    std::string Snapshot() {
        return RowsText({"SELECT * FROM potracenie ORDER BY id", "SELECT * FROM lista_plac_potracenie ORDER BY id",
                         "SELECT * FROM lista_plac_pozycja ORDER BY id"});
    }
};

}  // namespace

TEST_F(DeductionWrites, ATitleStoresVersionZeroThenOneAndRefusalsWriteNothing) {
    const int person = Person();
    const int stranger = Person(2, "Zieliński");
    TDeductionTitle t = Title(person);
    Reads->SaveDeduction(t, " ewa ");
    EXPECT_NE(t.Id, 0);
    EXPECT_EQ(t.Version, 0);
    EXPECT_EQ(t.Creditor, "Komornik X");
    EXPECT_EQ(t.CreatedBy, "ewa");
    EXPECT_EQ(t.CreatedAt, Time);
    EXPECT_EQ(t.PersonName, "Nowak Jan");
    EXPECT_EQ(Scalar(Format("SELECT wersja FROM potracenie WHERE id = %d", t.Id)), 0);
    t.Notes = "pismo z 10.03";
    Time += 1;
    Reads->SaveDeduction(t, "anna");
    EXPECT_EQ(t.Version, 1);
    EXPECT_EQ(t.CreatedBy, "ewa");
    EXPECT_EQ(t.ModifiedBy, "anna");
    EXPECT_EQ(t.ModifiedAt, Time);
    EXPECT_EQ(Scalar(Format("SELECT wersja FROM potracenie WHERE id = %d", t.Id)), 1);
    const std::string before = Snapshot();

    TDeductionTitle stale = t;
    stale.Version = 0;
    try {
        Reads->SaveDeduction(stale, "jan");
        ADD_FAILURE() << "a stale version was saved";
    } catch (const EPayrollConflictError& e) {
        EXPECT_STREQ(e.what(),
                     "Tytuł potrącenia zmienił w międzyczasie inny użytkownik (anna) - zamknij okno i otwórz je "
                     "ponownie.");
    }
    TDeductionTitle foreign = Title(stranger);
    EXPECT_EQ(Refusal([&] { Reads->SaveDeduction(foreign, "jan"); }), "Pracownik potrącenia nie należy do firmy.");
    TDeductionTitle elsewhere = t;
    elsewhere.CompanyId = 2;
    elsewhere.PersonId = stranger;
    EXPECT_EQ(Refusal([&] { Reads->SaveDeduction(elsewhere, "jan"); }),
              "Nie znaleziono tytułu potrącenia - mógł zostać usunięty.");
    TDeductionTitle gone = t;
    gone.Id = 9999;
    EXPECT_EQ(Refusal([&] { Reads->SaveDeduction(gone, "jan"); }),
              "Nie znaleziono tytułu potrącenia - mógł zostać usunięty.");
    TDeductionTitle undated = t;
    undated.DateFrom = 0;
    EXPECT_NE(Refusal([&] { Reads->SaveDeduction(undated, "jan"); }), "");
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(stale.Version, 0);  // the caller's record stays as passed

    Reads->DeleteDeduction(9999);  // unknown: nothing
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(DeductionWrites, ASavedTitleIsTakenFromOpenItemsAndKeepsItsPerson) {
    const int list = List(2025, 3);
    int item = 0;
    const int person = Employee(list, item);
    const int other = Person(1, "Kowalski");
    TDeductionTitle t = Title(person);
    Reads->SaveDeduction(t, "anna");
    EXPECT_EQ(Scalar(Format("SELECT COUNT(*) FROM lista_plac_potracenie WHERE id_lista_plac_pozycja = %d AND "
                            "id_potracenie = %d AND kwota = 500",
                            item, t.Id)),
              1);
    EXPECT_EQ(ItemGrosz(item, "potracenia"), 50000);
    EXPECT_EQ(t.Deducted, Amount("500"));  // read back after the recalculation
    const std::string before = Snapshot();

    TDeductionTitle moved = t;
    moved.PersonId = other;
    EXPECT_EQ(Refusal([&] { Reads->SaveDeduction(moved, "jan"); }),
              "Z tytułu potrącano już wynagrodzenie - pracownika nie można zmienić (dodaj nowy tytuł).");
    EXPECT_EQ(Snapshot(), before);

    // Taken on open items only: the delete removes the lines and the item pays in full again.
    const int64_t net = ItemGrosz(item, "do_wyplaty");
    Reads->DeleteDeduction(t.Id);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM potracenie"), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM lista_plac_potracenie"), 0);
    EXPECT_EQ(ItemGrosz(item, "do_wyplaty"), net + 50000);
}

TEST_F(DeductionWrites, ATitleTakenOnAnApprovedListCannotBeDeletedOrChangeItsResults) {
    const int list = List(2025, 3);
    int item = 0;
    const int person = Employee(list, item);
    TDeductionTitle t = Title(person);
    Reads->SaveDeduction(t, "anna");
    Approve(list, person);
    TDeductionTitle stored;
    ASSERT_TRUE(Reads->FindDeduction(t.Id, stored));
    const std::string before = Snapshot();

    EXPECT_EQ(Refusal([&] { Reads->DeleteDeduction(t.Id); }),
              "Z tytułu „Egzekucja innych należności - Komornik X (KM 12/25)” potrącono 500,00 zł na "
              "zatwierdzonych listach płac lub rachunkach - zamiast usuwać wpisz dzień „do”.");
    stored.MonthlyAmount = Amount("300");
    EXPECT_EQ(Refusal([&] { Reads->SaveDeduction(stored, "jan"); }),
              "Zmiana zmienia wyliczenie zatwierdzonej listy płac LP/3/2025 (składki lub zaliczka pracownika, "
              "wpłaty PPK albo potrącenia) - najpierw cofnij zatwierdzenie listy LP/3/2025.");
    EXPECT_EQ(Snapshot(), before);

    // Closing the title after March leaves the approved list as it is.
    stored.MonthlyAmount = Amount("500");
    stored.DateTo = D(2025, 3, 31);
    Reads->SaveDeduction(stored, "jan");
    EXPECT_EQ(stored.DateTo, D(2025, 3, 31));
    EXPECT_EQ(stored.DeductedApproved, Amount("500"));
}

TEST_F(DeductionWrites, MovingATitleNothingWasTakenUnderRecalculatesBothPeople) {
    const int list = List(2025, 3);
    int firstItem = 0, secondItem = 0;
    const int first = Employee(list, firstItem);
    const int second = Employee(list, secondItem, "Kowalski");
    TDeductionTitle t = Title(first);
    t.DateFrom = D(2026, 1, 1);
    Reads->SaveDeduction(t, "anna");
    EXPECT_GT(ItemGrosz(firstItem, "do_wyplaty"), 0);
    EXPECT_EQ(ItemGrosz(secondItem, "do_wyplaty"), -100);
    Exec(Format("UPDATE lista_plac_pozycja SET do_wyplaty = -1 WHERE id = %d", firstItem));

    t.PersonId = second;
    Reads->SaveDeduction(t, "anna");
    EXPECT_EQ(t.PersonId, second);
    EXPECT_GT(ItemGrosz(firstItem, "do_wyplaty"), 0);
    EXPECT_GT(ItemGrosz(secondItem, "do_wyplaty"), 0);
}
