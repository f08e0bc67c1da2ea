// Saving and deleting year openings on a seeded SQLite database with the built-in indicators: the checks
// and their texts writing nothing, one opening per person and year, every field stored and read back, a
// stored opening that has gone, the recalculation from the opening's year and the approved-results guard,
// which also covers the person an opening is moved away from.
#include "PayrollWriteDb.h"

namespace {

// Rows snapshots the openings table in id order plus the payroll rows; the write and refusal tests
// compare two snapshots.
class OpeningWrites : public PayrollWriteDb {
protected:
    std::string Rows() {
        return RowsText({"SELECT * FROM pracownik_dane_poczatkowe ORDER BY id"}) + PayrollRows();
    }
    // The transition date is 1 April of the year, which passes the refusal of a 1 January
    // transition.
    static TPayrollOpening Opening(int person, int year) {
        TPayrollOpening o;
        o.CompanyId = 1;
        o.PersonId = person;
        o.Year = year;
        o.TransitionDate = D(year, 4, 1);
        o.Revenue = Amount("24000");
        o.Costs = Amount("750");
        o.TaxBase = Amount("19000");
        o.Advance = Amount("1200");
        return o;
    }
    // Returns the copy into which SaveOpening wrote the new id.
    TPayrollOpening Saved(TPayrollOpening o, const std::string& user = "anna") {
        Reads->SaveOpening(o, user);
        return o;
    }
};

}  // namespace

TEST_F(OpeningWrites, EveryRefusalComesBeforeAnythingIsWritten) {
    const int kowalski = AddNamedPerson("Kowalski", "Jan");
    const int stranger = Person(2, "Obcy");
    // One opening of company 1 and one of company 2 already exist, so the duplicate case and the
    // foreign-id case below each have a row to collide with.
    const TPayrollOpening stored = Saved(Opening(kowalski, 2024));
    TPayrollOpening strangers = Opening(stranger, 2024);
    strangers.CompanyId = 2;
    strangers = Saved(strangers);
    const std::string before = Rows();

    TPayrollOpening other = Opening(stranger, 2024);
    TPayrollOpening invalid = Opening(kowalski, 2025);
    invalid.TransitionDate = D(2025, 1, 1);
    TPayrollOpening noted = Opening(kowalski, 2025);
    // The notes are 501 characters even once the surrounding spaces are trimmed.
    noted.Notes = " " + std::string(501, 'x') + " ";
    // Same person and year as the stored opening but no id, so it is a second opening for that
    // year rather than an edit.
    TPayrollOpening second = Opening(kowalski, 2024);
    TPayrollOpening gone = Opening(kowalski, 2025);
    // An id no row has.
    gone.Id = stored.Id + 100;
    TPayrollOpening foreign = Opening(kowalski, 2025);
    foreign.Id = strangers.Id;  // would move the other company's opening into this one
    const struct {
        TPayrollOpening* opening;
        const char* message;
    } cases[] = {
        {&other, "Wybierz pracownika firmy."},
        {&invalid,
         "Przejście 1 stycznia - program liczy rok od początku, danych z poprzedniego programu nie wpisuje "
         "się."},
        {&noted, "Uwagi - najwyżej 500 znaków."},
        {&second,
         "Dane z poprzedniego programu pracownika Kowalski Jan na 2024 r. są już zapisane - popraw je."},
        {&gone, "Nie znaleziono danych z poprzedniego programu - mogły zostać usunięte."},
        {&foreign, "Nie znaleziono danych z poprzedniego programu - mogły zostać usunięte."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Refusal([&] { Reads->SaveOpening(*c.opening, "anna"); }), c.message) << c.message;
    other.CompanyId = 2;
    other.PersonId = kowalski;
    EXPECT_EQ(Refusal([&] { Reads->SaveOpening(other, "anna"); }), "Wybierz pracownika firmy.");
    // None of the seven refusals changed a row.
    EXPECT_EQ(Rows(), before);
}

TEST_F(OpeningWrites, AnOpeningIsStoredWholeAndTheSameIdSavesAgain) {
    Time = EncodeDateTime(2025, 5, 6, 7, 8, 9, 0);
    const int person = AddNamedPerson("Kowalski", "Jan");
    TPayrollOpening o = Opening(person, 2024);
    // Half a day past 1 July; it is stored and read back as midnight.
    o.TransitionDate = D(2024, 7, 1) + 0.5;
    o.CopyrightRevenue = Amount("4000");
    o.CopyrightCosts = Amount("500");
    o.SocialDeducted = Amount("3290.4");
    o.Health = Amount("1863.9");
    o.ExemptRevenue = Amount("1000");
    o.Relief = brYouth;
    o.SocialExempt = Amount("137.1");
    // Three decimals; the row shows it rounded to 25000,01.
    o.PensionBase = Amount("25000.005");
    o.OvertimeHours = Amount("12.5");
    o.SickPayDays = 14;
    o.IncapacityFrom = D(2024, 6, 20);
    o.BenefitDays = 11;
    o.BenefitFromZus = true;
    o.Notes = "  z programu Płatnik ";
    Reads->SaveOpening(o, " anna ");
    EXPECT_NE(o.Id, 0);
    TPayrollOpening found;
    ASSERT_TRUE(Reads->FindOpening(person, 2024, found));
    // The expected row lists every column in table order: decimals shown with a comma, the relief
    // and the flag as 1, the notes and user trimmed, and the fixed Time as the modification time.
    EXPECT_EQ(
        RowsText({"SELECT * FROM pracownik_dane_poczatkowe"}),
        Format("%d|1|%d|2024|2024-07-01 00:00:00|24000|750|4000|500|19000|1200|3290,4|1863,9|1000|1|137,1|"
               "25000,01|12,5|14|2024-06-20 00:00:00|11|1|z programu Płatnik|anna|2025-05-06 07:08:09|\n",
               o.Id, person));
    for (const TPayrollOpening* x : {&o, &found}) {
        EXPECT_EQ(x->TransitionDate, D(2024, 7, 1));
        EXPECT_EQ(x->PensionBase, Amount("25000.01"));
        EXPECT_EQ(x->Notes, "z programu Płatnik");
        EXPECT_EQ(x->ModifiedBy, "anna");
        EXPECT_EQ(x->ModifiedAt, Time);
    }

    o.Advance = Amount("1300");
    o.Notes = "";
    // Saving with the stored id updates that row under the new user instead of adding one.
    Reads->SaveOpening(o, "ewa");
    ASSERT_TRUE(Reads->FindOpening(person, 2024, found));
    EXPECT_EQ(found.Id, o.Id);
    EXPECT_EQ(found.Advance, Amount("1300"));
    EXPECT_EQ(found.Notes, "");
    EXPECT_EQ(found.ModifiedBy, "ewa");
    // Empty notes are stored as NULL, not as an empty text.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM pracownik_dane_poczatkowe WHERE uwagi IS NULL"), 1);
}

TEST_F(OpeningWrites, AnUpdateThatChangesNoRowIsRefusedAndRolledBack) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1)});
    const int item = MonthItem(contract, 2025, 5);
    TPayrollOpening o = Saved(Opening(person, 2025));
    // The month item is set to -1 before the snapshot, so a recalculation that is not rolled back
    // would show up in the comparison.
    Exec(Format("UPDATE lista_plac_pozycja SET do_wyplaty = -1 WHERE id = %d", item));
    // Another program removes the row between the read and the update: the update finds nothing to change.
    Exec(
        "CREATE TRIGGER opening_gone BEFORE UPDATE ON pracownik_dane_poczatkowe BEGIN SELECT RAISE(IGNORE); "
        "END");
    const std::string before = Rows();
    o.Advance = Amount("999");
    EXPECT_EQ(Refusal([&] { Reads->SaveOpening(o, "anna"); }),
              "Nie znaleziono danych z poprzedniego programu - mogły zostać usunięte.");
    // Both the opening and the payroll item are unchanged, so the refusal undid all of the save,
    // including any recalculation.
    EXPECT_EQ(Rows(), before);
}

TEST_F(OpeningWrites, ChangesRecalculateFromTheOpeningsYearAndAMoveFromTheEarlierYear) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1)});
    const int december = MonthItem(contract, 2025, 12);
    const int january = MonthItem(contract, 2026, 1);
    const auto unmark = [&] {
        Exec(Format("UPDATE lista_plac_pozycja SET do_wyplaty = -1 WHERE id IN (%d, %d)", december, january));
    };
    TPayrollOpening o = Saved(Opening(person, 2026));
    // A 2026 opening leaves December 2025 untouched and recalculates January 2026.
    EXPECT_EQ(Net(december), -1);
    EXPECT_GT(Net(january), 0);

    unmark();
    TPayrollOpening moved = o;
    moved.Year = 2025;
    moved.TransitionDate = D(2025, 4, 1);
    // Moving the opening into 2025 recalculates from 2025, so both months are recalculated.
    Reads->SaveOpening(moved, "anna");
    EXPECT_GT(Net(december), 0);
    EXPECT_GT(Net(january), 0);

    unmark();
    moved.Year = 2026;
    moved.TransitionDate = D(2026, 4, 1);
    // Moving back to 2026 still recalculates December, because recalculation starts from the
    // earlier of the old year (2025) and the new year.
    Reads->SaveOpening(moved, "anna");
    EXPECT_GT(Net(december), 0) << "the year the opening left";

    unmark();
    // Deleting recalculates only from the deleted opening's year, 2026.
    Reads->DeleteOpening(moved.Id);
    EXPECT_TRUE(Reads->GetOpenings(1, person).empty());
    EXPECT_EQ(Net(december), -1);
    EXPECT_GT(Net(january), 0);
    const std::string before = Rows();
    // A repeated delete of a gone id does not throw and changes nothing.
    Reads->DeleteOpening(moved.Id);  // gone: nothing
    EXPECT_EQ(Rows(), before);
}

TEST_F(OpeningWrites, AChangeThatWouldMoveAnApprovedListIsRolledBackForTheFormerPersonToo) {
    const int person = Person();
    int april = 0;
    // April's list of 2025 is approved, and its guard text names it.
    PensionLimitYear(person, april);
    const std::string guard = GuardText("LP/4/2025");
    TPayrollOpening o = Opening(person, 2025);
    o.PensionBase = Amount("50000");
    std::string before = Rows();
    // A new opening with this pension base would change April's approved results, so the save is
    // refused and the snapshot is unchanged.
    EXPECT_EQ(Refusal([&] { Reads->SaveOpening(o, "anna"); }), guard);
    EXPECT_EQ(Rows(), before);

    // Stored the way another program would: April was approved with it.
    Exec(
        Format("INSERT INTO pracownik_dane_poczatkowe (id_firma, id_umowa_wykonawca, rok, dzien_przejscia, "
               "podstawa_emerytalna) VALUES (1, %d, 2025, %s, 50000)",
               person, Sql(D(2025, 4, 1))));
    TPayrollOpening stored;
    ASSERT_TRUE(Reads->FindOpening(person, 2025, stored));
    before = Rows();
    TPayrollOpening toOther = stored;
    toOther.PersonId = Person(1, "Inny");
    // Moving the opening to another person would change the former person's approved April, so the
    // move is refused even though the new person has nothing approved.
    EXPECT_EQ(Refusal([&] { Reads->SaveOpening(toOther, "anna"); }), guard);
    TPayrollOpening toYear = stored;
    toYear.Year = 2024;
    toYear.TransitionDate = D(2024, 4, 1);
    // Moving it to 2024 and deleting it would both remove it from 2025, so each is refused with
    // the same guard.
    EXPECT_EQ(Refusal([&] { Reads->SaveOpening(toYear, "anna"); }), guard);
    EXPECT_EQ(Refusal([&] { Reads->DeleteOpening(stored.Id); }), guard);
    EXPECT_EQ(Rows(), before);
}
