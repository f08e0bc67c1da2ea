// Adding and deleting manual leave adjustments on a seeded SQLite database with the built-in indicators:
// the checks and their texts writing nothing, the stored row read back, the leave year it moves, and the
// recalculation from the adjustment's year.
#include "PayrollWriteDb.h"

namespace {

class LeaveAdjustmentWrites : public PayrollWriteDb {
protected:
    std::string Rows() { return RowsText({"SELECT * FROM urlop_korekta ORDER BY id"}) + PayrollRows(); }
    static TLeaveAdjustment Adjustment(int person, int year, const char* hours,
                                       const std::string& description = "urlop zaległy") {
        TLeaveAdjustment a;
        a.CompanyId = 1;
        a.PersonId = person;
        a.Year = year;
        a.Hours = Amount(hours);
        a.Description = description;
        return a;
    }
};

}  // namespace

// The fixture stores one adjustment before the snapshot, so "nothing written" is checked against a
// table that already has a row, not an empty one.
TEST_F(LeaveAdjustmentWrites, EveryRefusalComesBeforeAnythingIsWritten) {
    const int person = Person();
    const int stranger = Person(2, "Obcy");
    EmploymentContract(person, {D(2025, 1, 1)});
    LeaveAdjustment(person, 2025, "8");
    const std::string before = Rows();
    // Four cases share this text: zero, 0.004 (refused although it is not zero), and 1000.5 and
    // -1000.01 just past the bounds; the next test saves -1000 and 1000, so both ends are allowed.
    const char* hoursText = "Korekta urlopu: godziny różne od zera, najwyżej 1000 (ujemne - zmniejszenie).";
    const struct {
        TLeaveAdjustment adjustment;
        const char* message;
    } cases[] = {
        {Adjustment(stranger, 2025, "8"), "Wybierz pracownika firmy."},
        {Adjustment(999, 2025, "8"), "Wybierz pracownika firmy."},
        {Adjustment(person, 1999, "8"), "Podaj rok korekty urlopu."},
        {Adjustment(person, 2101, "8"), "Podaj rok korekty urlopu."},
        {Adjustment(person, 2025, "0"), hoursText},
        {Adjustment(person, 2025, "0.004"), hoursText},
        {Adjustment(person, 2025, "1000.5"), hoursText},
        {Adjustment(person, 2025, "-1000.01"), hoursText},
        {Adjustment(person, 2025, "8", "   "),
         "Podaj opis korekty (np. urlop zaległy z poprzedniego programu)."},
        {Adjustment(person, 2025, "8", std::string(201, 'x')), "Opis korekty - najwyżej 200 znaków."},
    };
    for (const auto& c : cases) {
        // The call takes a non-const argument and writes the new id and read-back fields into it,
        // so each const case is copied first.
        TLeaveAdjustment a = c.adjustment;
        EXPECT_EQ(Refusal([&] { Reads->AddLeaveAdjustment(a, "anna"); }), c.message) << c.message;
    }
    // A person of company 1 under company 2 is refused with the same text as a stranger: the
    // person must belong to the adjustment's own company.
    TLeaveAdjustment otherCompany = Adjustment(person, 2025, "8");
    otherCompany.CompanyId = 2;
    EXPECT_EQ(Refusal([&] { Reads->AddLeaveAdjustment(otherCompany, "anna"); }), "Wybierz pracownika firmy.");
    EXPECT_EQ(Rows(), before);
}

TEST_F(LeaveAdjustmentWrites, AnAdjustmentComesBackAsStoredAndMovesTheLeaveYear) {
    Time = EncodeDateTime(2025, 3, 4, 10, 30, 0, 0);
    const int person = Person();
    EmploymentContract(person, {D(2025, 1, 1)});
    // -1000 is the lower bound and is accepted; the padded description and the padded user on the
    // next call show that both are trimmed before storing.
    TLeaveAdjustment a = Adjustment(person, 2025, "-1000", "  zaległy z programu kadrowego ");
    // A preset id does not survive: it is replaced by the new row's id.
    a.Id = 77;
    Reads->AddLeaveAdjustment(a, " anna ");
    EXPECT_NE(a.Id, 77);
    EXPECT_EQ(a.Hours, Amount("-1000"));
    EXPECT_EQ(a.Description, "zaległy z programu kadrowego");
    EXPECT_EQ(a.CreatedBy, "anna");
    EXPECT_EQ(a.CreatedAt, Time);
    EXPECT_EQ(a.PersonName, "Nowak Jan");
    TLeaveAdjustment upper = Adjustment(person, 2025, "1000");
    Reads->AddLeaveAdjustment(upper, "anna");
    TLeaveAdjustment half = Adjustment(person, 2025, "4.5");
    Reads->AddLeaveAdjustment(half, "anna");
    // The year's adjustment is the sum of the three rows: -1000 + 1000 + 4.5 = 4.5.
    EXPECT_EQ(Reads->LeaveYear(person, 2025).AdjustHours, Amount("4.5"));
    EXPECT_EQ(Reads->GetLeaveAdjustments(1, person, 2025).size(), 3u);

    Reads->DeleteLeaveAdjustment(upper.Id);
    // Without the 1000 row the sum is -1000 + 4.5 = -995.5.
    EXPECT_EQ(Reads->LeaveYear(person, 2025).AdjustHours, Amount("-995.5"));
    const std::string before = Rows();
    Reads->DeleteLeaveAdjustment(upper.Id);  // gone: nothing
    EXPECT_EQ(Rows(), before);
}

// MonthItem rows are read through Net: December 2025 keeps -1 while January 2026 gets a positive
// net, so only items from the adjustment's year onward are recalculated.
TEST_F(LeaveAdjustmentWrites, AddingAndDeletingRecalculateTheOpenItemsFromTheAdjustmentsYear) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1)});
    const int december = MonthItem(contract, 2025, 12);
    const int january = MonthItem(contract, 2026, 1);
    TLeaveAdjustment a = Adjustment(person, 2026, "16");
    Reads->AddLeaveAdjustment(a, "anna");
    EXPECT_EQ(Net(december), -1);
    EXPECT_GT(Net(january), 0);

    // January is set back to -1 so that a positive net after the delete can only come from the
    // delete's own recalculation.
    Exec(Format("UPDATE lista_plac_pozycja SET do_wyplaty = -1 WHERE id = %d", january));
    Reads->DeleteLeaveAdjustment(a.Id);
    EXPECT_EQ(Net(december), -1);
    EXPECT_GT(Net(january), 0);
    // Year 0 lists every year, so an empty list means the delete removed the person's only
    // adjustment.
    EXPECT_TRUE(Reads->GetLeaveAdjustments(1, person, 0).empty());
}
