// Saving and deleting PPK settings and member entries on a seeded SQLite database with the built-in
// indicators: the stored rows, one entry a day, the version check naming the last user, another company's
// entry not found, the persons recalculated in the same transaction, and every refusal (the approved-results
// guard's included) writing nothing.
#include "PayrollGuardDb.h"

namespace {

// The refusal expected whenever a change would alter approved list LP/3/2025.
const char* const GuardMarch =
    "Zmiana zmienia wyliczenie zatwierdzonej listy płac LP/3/2025 (składki lub zaliczka pracownika, wpłaty PPK "
    "albo potrącenia) - najpierw cofnij zatwierdzenie listy LP/3/2025.";

class PpkWrites : public PayrollGuardDb {
protected:
    // Minimal settings that pass validation; the employer's extra rate is passed as text and
    // parsed by Amount.
    static TPpkSettings Settings(TDate from, const char* employerExtra = "0", int company = 1) {
        TPpkSettings s;
        s.CompanyId = company;
        s.ValidFrom = from;
        s.Institution = "PFR TFI";
        s.ContractNumber = "UZ-1";
        s.EmployerExtra = Amount(employerExtra);
        return s;
    }
    // An employee basic rate of 2 is inside the range that SavePpkMember accepts.
    static TPpkMember Member(int person, TDate from, int company = 1) {
        TPpkMember m;
        m.CompanyId = company;
        m.PersonId = person;
        m.DateFrom = from;
        m.EmployeeBasic = Amount("2");
        return m;
    }
    // A member of the plan since 1 January 2025 with a 6000.00 contract and an item on the list.
    int MemberWithItem(int list, int& item, const std::string& last = "Nowak") {
        const int person = Person(1, last);
        Exec(Format("INSERT INTO ppk_uczestnik (id_firma, id_umowa_wykonawca, data_od, wplata_podstawowa, wersja) "
                    "VALUES (1, %d, %s, 2, 0)",
                    person, Sql(D(2025, 1, 1))));
        item = ItemOn(list, EmploymentContract(person, {D(2025, 1, 1)}));
        return person;
    }
    // Compared before and after each refused call to show that no settings, member or item row
    // changed.
    std::string Snapshot() {
        return RowsText({"SELECT * FROM ppk_ustawienia ORDER BY id", "SELECT * FROM ppk_uczestnik ORDER BY id",
                         "SELECT * FROM lista_plac_pozycja ORDER BY id"});
    }
};

}  // namespace

// The half day is dropped from ValidFrom; the institution and user name are trimmed; the first
// save gets version 0, and its time equals the fixture's Time. Csv and same-month are stored as
// 2/2.
TEST_F(PpkWrites, SettingsAreStoredOneADayAndUpdatedUnderTheVersionRead) {
    TPpkSettings s = Settings(D(2025, 1, 1) + 0.5);
    s.Institution = "  PFR TFI ";
    s.FileFormat = pffCsv;
    s.IncomeMoment = pimSameMonth;
    Reads->SavePpkSettings(s, " anna ");
    EXPECT_NE(s.Id, 0);
    EXPECT_EQ(s.ValidFrom, D(2025, 1, 1));
    EXPECT_EQ(s.Institution, "PFR TFI");
    EXPECT_EQ(s.Version, 0);
    EXPECT_EQ(s.CreatedBy, "anna");
    EXPECT_EQ(s.ModifiedAt, Time);
    EXPECT_EQ(Text(Format("SELECT plik_format || '/' || przychod_pracodawcy FROM ppk_ustawienia WHERE id = %d",
                          s.Id)),
              "2/2");
    const std::string before = Snapshot();

    // Refusals in turn: an entry already on that day, a blank institution on a new day, and the
    // existing id under company 2, which is reported as not found.
    TPpkSettings again = Settings(D(2025, 1, 1));
    EXPECT_EQ(Refusal([&] { Reads->SavePpkSettings(again, "jan"); }),
              "Ustawienia PPK od tego dnia już są - popraw je zamiast dodawać nowe.");
    again.ValidFrom = D(2025, 2, 1);
    again.Institution = " ";
    EXPECT_EQ(Refusal([&] { Reads->SavePpkSettings(again, "jan"); }),
              "Podaj instytucję finansową (umowa o zarządzanie PPK).");
    TPpkSettings elsewhere = s;
    elsewhere.CompanyId = 2;
    EXPECT_EQ(Refusal([&] { Reads->SavePpkSettings(elsewhere, "jan"); }),
              "Nie znaleziono ustawień PPK - mogły zostać usunięte.");
    EXPECT_EQ(Snapshot(), before);

    // Correcting the entry of the day is no duplicate; the company of an entry stays.
    TPpkSettings corrected = s;
    corrected.Notes = "aneks";
    Reads->SavePpkSettings(corrected, "ewa");
    EXPECT_EQ(corrected.Version, 1);
    EXPECT_EQ(corrected.Notes, "aneks");
    EXPECT_EQ(corrected.CreatedBy, "anna");
    EXPECT_EQ(corrected.ModifiedBy, "ewa");
    try {
        Reads->SavePpkSettings(s, "jan");
        ADD_FAILURE() << "a stale version was saved";
    } catch (const EPayrollConflictError& e) {
        EXPECT_STREQ(e.what(),
                     "Ustawienia PPK zmienił w międzyczasie inny użytkownik (ewa) - zamknij okno i otwórz je ponownie.");
    }
    EXPECT_EQ(Reads->GetPpkSettings(1).front().Notes, "aneks");

    // Deleting an id that does not exist does nothing and raises nothing.
    Reads->DeletePpkSettings(9999);  // unknown: nothing
    Reads->DeletePpkSettings(s.Id);
    EXPECT_TRUE(Reads->GetPpkSettings(1).empty());
}

// Company 1 has a member and a non-member; the stranger's item is on company 2's list. After the
// save, the non-member's net pay has moved off -1 (-100 grosz), while the stranger's has not.
TEST_F(PpkWrites, SettingsRecalculateEveryoneWithItemsOfTheCompanyAndNobodyElse) {
    const int list = List(2025, 3);
    int memberItem = 0;
    MemberWithItem(list, memberItem);
    const int other = Person(1, "Kowalski");
    const int otherItem = ItemOn(list, EmploymentContract(other, {D(2025, 1, 1)}));
    const int stranger = Person(2, "Zieliński");
    const int strangerItem = ItemOn(List(2025, 3, 0, 2), EmploymentContract(stranger, {D(2025, 1, 1), 0, false,
                                                                                      "6000", "0", 1, 1, 2}));

    TPpkSettings s = Settings(D(2025, 1, 1), "2.5");
    Reads->SavePpkSettings(s, "anna");
    EXPECT_GT(ItemGrosz(otherItem, "do_wyplaty"), 0);
    EXPECT_EQ(ItemGrosz(strangerItem, "do_wyplaty"), -100);
    EXPECT_EQ(ItemGrosz(memberItem, "ppk_pracodawca_dodatkowa"), 15000);  // 2.5 % of 6000.00

    // With the settings gone, the extra part drops to 0 and the basic employer part stays 9000
    // grosz, 1.5 % of 6000.00.
    Reads->DeletePpkSettings(s.Id);
    EXPECT_EQ(ItemGrosz(memberItem, "ppk_pracodawca_dodatkowa"), 0);
    EXPECT_EQ(ItemGrosz(memberItem, "ppk_pracodawca"), 9000);
}

// The settings are saved before March is approved, so every later change that would alter March is
// refused: new settings with an extra rate, deleting the member entry, or raising the employee's
// extra rate.
TEST_F(PpkWrites, AChangeThatMovesAnApprovedListIsRefusedAndWritesNothing) {
    const int list = List(2025, 3);
    int item = 0;
    const int person = MemberWithItem(list, item);
    const int entry = int(Scalar("SELECT id FROM ppk_uczestnik"));
    TPpkSettings kept = Settings(D(2025, 1, 1));
    Reads->SavePpkSettings(kept, "anna");
    Approve(list, person);
    const std::string before = Snapshot();

    TPpkSettings richer = Settings(D(2025, 2, 1), "1");
    EXPECT_EQ(Refusal([&] { Reads->SavePpkSettings(richer, "jan"); }), GuardMarch);
    EXPECT_EQ(Refusal([&] { Reads->DeletePpkMember(entry); }), GuardMarch);
    TPpkMember extra = Reads->GetPpkMembers(1, person).front();
    extra.EmployeeExtra = Amount("1");
    EXPECT_EQ(Refusal([&] { Reads->SavePpkMember(extra, "jan"); }), GuardMarch);
    EXPECT_EQ(Snapshot(), before);

    // Settings without an extra rate leave the approved contributions as they are.
    Reads->DeletePpkSettings(kept.Id);
    EXPECT_TRUE(Reads->GetPpkSettings(1).empty());
    // From April on the approved March is untouched.
    TPpkMember april = Member(person, D(2025, 4, 1));
    april.EmployeeExtra = Amount("1");
    Reads->SavePpkMember(april, "jan");
    EXPECT_NE(april.Id, 0);
}

// The member row from MemberWithItem is deleted, so the entry saved below is the person's only
// one.
TEST_F(PpkWrites, MemberEntriesAreCheckedStoredAndMoveTheirPeople) {
    const int list = List(2025, 3);
    int firstItem = 0;
    const int first = MemberWithItem(list, firstItem);
    Exec("DELETE FROM ppk_uczestnik");
    const int second = Person(1, "Kowalski");
    const int secondItem = ItemOn(list, EmploymentContract(second, {D(2025, 1, 1)}));
    const int stranger = Person(2, "Zieliński");

    // A quarter day is dropped from DateFrom, and the notes and user are trimmed. 12000 grosz is 2
    // % of 6000.00.
    TPpkMember m = Member(first, D(2025, 1, 1) + 0.25);
    m.Notes = "  deklaracja ";
    Reads->SavePpkMember(m, " anna ");
    EXPECT_NE(m.Id, 0);
    EXPECT_EQ(m.DateFrom, D(2025, 1, 1));
    EXPECT_EQ(m.Notes, "deklaracja");
    EXPECT_EQ(m.PersonName, "Nowak Jan");
    EXPECT_EQ(m.Version, 0);
    EXPECT_EQ(m.CreatedBy, "anna");
    EXPECT_EQ(ItemGrosz(firstItem, "ppk_pracownik"), 12000);
    EXPECT_EQ(ItemGrosz(secondItem, "do_wyplaty"), -100);  // only the entry's person is recalculated
    const std::string before = Snapshot();

    // Refusals: a second entry on the same day, a person from company 2, the entry's id under
    // company 2 (not found), and a basic rate of 0.4, which is below 0.5.
    TPpkMember twin = Member(first, D(2025, 1, 1));
    EXPECT_EQ(Refusal([&] { Reads->SavePpkMember(twin, "jan"); }),
              "Wpis PPK pracownika od tego dnia już jest - popraw go zamiast dodawać nowy.");
    TPpkMember foreign = Member(stranger, D(2025, 1, 1));
    EXPECT_EQ(Refusal([&] { Reads->SavePpkMember(foreign, "jan"); }), "Pracownik uczestnika PPK nie należy do firmy.");
    TPpkMember elsewhere = m;
    elsewhere.CompanyId = 2;
    elsewhere.PersonId = stranger;
    EXPECT_EQ(Refusal([&] { Reads->SavePpkMember(elsewhere, "jan"); }),
              "Nie znaleziono wpisu uczestnika PPK - mógł zostać usunięty.");
    TPpkMember low = m;
    low.EmployeeBasic = Amount("0.4");
    EXPECT_EQ(Refusal([&] { Reads->SavePpkMember(low, "jan"); }),
              "Wpłata podstawowa pracownika: 2% albo obniżona 0,5-2% (art. 27 ust. 1-2 ustawy o PPK).");
    EXPECT_EQ(Snapshot(), before);

    // Moved to another person: both are recalculated.
    TPpkMember moved = m;
    moved.PersonId = second;
    Reads->SavePpkMember(moved, "ewa");
    EXPECT_EQ(moved.Version, 1);
    EXPECT_EQ(moved.PersonName, "Kowalski Jan");
    EXPECT_EQ(ItemGrosz(firstItem, "ppk_pracownik"), 0);
    EXPECT_EQ(ItemGrosz(secondItem, "ppk_pracownik"), 12000);
    try {
        Reads->SavePpkMember(m, "jan");
        ADD_FAILURE() << "a stale version was saved";
    } catch (const EPayrollConflictError& e) {
        EXPECT_STREQ(e.what(),
                     "Wpis PPK pracownika Kowalski Jan zmienił w międzyczasie inny użytkownik (ewa) - zamknij okno i "
                     "otwórz je ponownie.");
    }

    Reads->DeletePpkMember(9999);  // unknown: nothing
    // Deleting the moved entry recalculates its current person, so the second person's
    // contribution returns to 0.
    Reads->DeletePpkMember(m.Id);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ppk_uczestnik"), 0);
    EXPECT_EQ(ItemGrosz(secondItem, "ppk_pracownik"), 0);
}
