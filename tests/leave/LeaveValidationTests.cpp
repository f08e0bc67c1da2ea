/*
 * Tests the leave validators with tables of cases: each case starts from a valid request,
 * substitution or standing substitute, applies one change, then compares the field and message the
 * validator returns. In the request table each case name begins with the number of the rule it
 * exercises, so the table also fixes the order in which the rules are checked. Where a change
 * breaks two rules, only the earlier rule's field and message are expected. Decision notes are
 * checked for both accept and reject, and substitutions and standing substitutes only by their
 * message, which is empty when valid.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "leave/uLeaveValidation.h"

namespace {

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// Builds the long notes and reasons. Pieces such as "ż" and the emoji take several bytes in UTF-8,
// so the cases show that limits count characters (UTF-16 units, where one emoji is two) rather
// than bytes, and that surrounding blanks are not counted.
std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// The validator gets Today + 0.7, a time of day, so the date rules must compare whole days:
// on-demand leave from 1 July is still accepted at that hour.
const TDate Today = D(2025, 7, 1);

// Annual leave of person 4, 10 to 11 July 2025: valid on 1 July.
TLeaveRequest ValidLeave() {
    // Company 2, a two-day annual leave nine days ahead of Today, which breaks no rule.
    return TLeaveRequest::Make(2, 4, akLeave, D(2025, 7, 10), D(2025, 7, 11));
}

// Case names carry the rule number, for example "1 no person" and "3 a kind disabled", and the
// cases follow that order.
TEST(LeaveRequestValidation, RulesInOrderFirstFailureWins) {
    struct Case {
        const char* name;
        std::function<void(TLeaveRequest&, TLeaveAbsenceKinds&)> change;
        TLeaveRequestField field;
        const char* message;  // empty: valid
    } cases[] = {
        {"valid", [](auto&, auto&) {}, lrfNone, ""},
        {"1 no person, and a kind that is never requested",
         [](auto& r, auto&) {
             r.PersonId = 0;
             // Sickness would also fail rule 2, but the missing person (rule 1) is reported first.
             r.AbsenceKind = akSickness;
         },
         lrfPerson, "Wskaż pracownika."},
        {"2 a kind entered only by HR", [](auto& r, auto&) { r.AbsenceKind = akSickness; }, lrfKind,
         "Rodzaju „Choroba (zwolnienie lekarskie)” nie składa się wnioskiem - nieobecność wpisują mervish."},
        {"3 a kind disabled for the company",
         [](auto&, auto& k) {
             // An enabled list that lacks akLeave disables annual leave. The next case shows that
             // a list holding no leave kind at all, here only sickness, enables every kind.
             k = {akOccasional, akLeaveOnDemand};
         },
         lrfKind, "Rodzaj „Urlop wypoczynkowy” jest wyłączony w ustawieniach wniosków firmy."},
        {"3 enabled kinds without any leave kind enable all", [](auto&, auto& k) { k = {akSickness}; },
         lrfNone, ""},
        {"3 a cancellation of a kind since disabled",
         [](auto& r, auto& k) {
             // A cancellation passes rule 3 even though its kind is no longer enabled.
             r.Kind = lrkCancellation;
             r.CancelledRequestId = 8;
             k = {akOccasional};
         },
         lrfNone, ""},
        {"4 no first day, no last day",
         [](auto& r, auto&) {
             // With both dates missing only the first-day message appears.
             r.DateFrom = 0;
             r.DateTo = 0;
         },
         lrfDateFrom, "Podaj datę od."},
        {"5 no last day", [](auto& r, auto&) { r.DateTo = 0; }, lrfDateTo, "Podaj datę do."},
        {"6 the last day first", [](auto& r, auto&) { r.DateTo = D(2025, 7, 9); }, lrfDateTo,
         "Data do jest wcześniejsza niż data od."},
        {"7 after 2099, also too long", [](auto& r, auto&) { r.DateTo = D(2100, 1, 1); }, lrfDateTo,
         "Data do może być najpóźniej 31.12.2099."},
        {"8 367 days",
         [](auto& r, auto&) {
             // From 1 January 2025 to 2 January 2026 inclusive is 365 + 2 = 367 days, one more
             // than allowed.
             r.DateFrom = D(2025, 1, 1);
             r.DateTo = D(2026, 1, 2);
         },
         lrfDateTo, "Wniosek może obejmować najwyżej 366 dni."},
        {"8 366 days",
         [](auto& r, auto&) {
             // Up to 1 January 2026 is exactly 366 days. The extra 0.9 of a day does not count as
             // another day.
             r.DateFrom = D(2025, 1, 1);
             r.DateTo = D(2026, 1, 1) + 0.9;
         },
         lrfNone, ""},
        {"9 negative hours", [](auto& r, auto&) { r.Hours = Money(-1); }, lrfHours,
         "Liczba godzin nie może być ujemna."},
        {"9 a tiny negative, rounded away by normalisation",
         [](auto& r, auto&) { r.Hours = Money::FromUnits(-1); }, lrfHours,
         "Liczba godzin nie może być ujemna."},
        {"10 hours that round to nothing", [](auto& r, auto&) { r.Hours = Money::FromUnits(40); }, lrfNone,
         ""},
        {"10 hours that round to a grosz", [](auto& r, auto&) { r.Hours = Money::FromUnits(50); }, lrfHours,
         "Wniosek „Urlop wypoczynkowy” składa się w pełnych dniach (nieobecności w mervishach nie mają "
         "godzin) - "
         "usuń godziny."},
        {"11 on-demand leave from yesterday",
         [](auto& r, auto&) {
             // Rule 11 compares the first day of on-demand leave with Today: 30 June is a day
             // earlier, so it is rejected. Annual leave a month back is not limited by this rule.
             r.AbsenceKind = akLeaveOnDemand;
             r.DateFrom = D(2025, 6, 30);
         },
         lrfDateFrom,
         "Urlop na żądanie zgłasza się najpóźniej w dniu jego rozpoczęcia (art. 167² KP) - wcześniejsze dni "
         "wpisują "
         "mervish."},
        {"11 on-demand leave from today",
         [](auto& r, auto&) {
             r.AbsenceKind = akLeaveOnDemand;
             r.DateFrom = D(2025, 7, 1);
         },
         lrfNone, ""},
        {"11 annual leave a month ago", [](auto& r, auto&) { r.DateFrom = D(2025, 6, 1); }, lrfNone, ""},
        {"11 cancelling an on-demand leave that has begun",
         [](auto& r, auto&) {
             // Rule 11 does not apply to a cancellation, so an on-demand leave that has already
             // begun can be cancelled.
             r.AbsenceKind = akLeaveOnDemand;
             r.DateFrom = D(2025, 6, 30);
             r.Kind = lrkCancellation;
             r.CancelledRequestId = 8;
         },
         lrfNone, ""},
        {"12 a cancellation of nothing", [](auto& r, auto&) { r.Kind = lrkCancellation; }, lrfCancelled,
         "Wskaż zaakceptowany wniosek, którego dotyczy anulowanie."},
        {"12 a leave request keeps no reference", [](auto& r, auto&) { r.CancelledRequestId = -3; }, lrfNone,
         ""},
        {"13 a note of 501", [](auto& r, auto&) { r.Notes = Repeat("a", 501); }, lrfNotes,
         "Uwaga może mieć najwyżej 500 znaków."},
        {"13 a note of 500", [](auto& r, auto&) { r.Notes = Repeat("ż", 500); }, lrfNone, ""},
        {"13 a note of 600 with 100 blanks around",
         [](auto& r, auto&) { r.Notes = Repeat(" ", 50) + Repeat("a", 500) + Repeat("\t", 50); }, lrfNone,
         ""},
        {"13 counted in UTF-16 units", [](auto& r, auto&) { r.Notes = Repeat("😀", 251); }, lrfNotes,
         "Uwaga może mieć najwyżej 500 znaków."},
    };
    // Every case starts from a fresh valid request and an empty set of enabled kinds. Valid must
    // be true exactly when the expected field is lrfNone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLeaveRequest request = ValidLeave();
        TLeaveAbsenceKinds enabled;
        c.change(request, enabled);
        const TLeaveRequestValidationResult result = ValidateLeaveRequest(request, Today + 0.7, enabled);
        EXPECT_EQ(result.Valid, c.field == lrfNone);
        EXPECT_EQ(result.Field, c.field);
        EXPECT_EQ(result.Message, c.message);
    }
}

// Rejecting needs a note that is not blank, and spaces and tabs alone do not count. The
// 500-character limit applies to accept and reject alike, counted after trimming the surrounding
// blanks.
TEST(LeaveRequestValidation, DecisionNoteIsNeededToRejectAndLimited) {
    struct Case {
        bool accept;
        std::string note;
        const char* message;
    } cases[] = {
        {false, " \t ", "Odrzucenie wniosku wymaga uzasadnienia."},
        {false, "brak zastępstwa", ""},
        {true, "", ""},
        {true, "  " + Repeat("ą", 500) + "  ", ""},
        {true, Repeat("a", 501), "Uzasadnienie może mieć najwyżej 500 znaków."},
        {false, Repeat("a", 501), "Uzasadnienie może mieć najwyżej 500 znaków."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note.substr(0, 20));
        const TLeaveRequestValidationResult result = ValidateDecisionNote(c.accept, c.note);
        // An empty expected message means the note is valid and the field is lrfNone.
        EXPECT_EQ(result.Valid, *c.message == 0);
        EXPECT_EQ(result.Field, *c.message == 0 ? lrfNone : lrfDecisionNote);
        EXPECT_EQ(result.Message, c.message);
    }
}

// The substitution validator returns only a message, which is empty when valid. A missing end
// (DateTo 0) is accepted, and -1 counts as a missing substitute, just like 0.
TEST(LeaveSubstitutionValidation, RulesInOrder) {
    struct Case {
        const char* name;
        std::function<void(TLeaveSubstitution&)> change;
        const char* message;
    } cases[] = {
        {"valid", [](auto&) {}, ""},
        {"no end", [](auto& s) { s.DateTo = 0; }, ""},
        {"no substituted user", [](auto& s) { s.UserId = 0; }, "Wskaż zastępowanego użytkownika."},
        {"no substitute", [](auto& s) { s.SubstituteUserId = -1; }, "Wskaż zastępcę."},
        {"himself, without dates",
         [](auto& s) {
             // Here the substitute equals the substituted user 5. This is reported before the
             // missing dates, so the identity rule comes earlier.
             s.SubstituteUserId = 5;
             s.DateFrom = 0;
             s.DateTo = 0;
         },
         "Zastępca musi być inną osobą niż zastępowany."},
        {"no first day", [](auto& s) { s.DateFrom = 0; }, "Podaj datę od."},
        {"the last day first", [](auto& s) { s.DateTo = D(2025, 6, 30); },
         "Data do jest wcześniejsza niż data od."},
        {"after 2099", [](auto& s) { s.DateTo = D(2100, 1, 1); },
         "Data do może być najpóźniej 31.12.2099 (zastępstwo bez końca)."},
        {"a reason of 201", [](auto& s) { s.Reason = Repeat("r", 201); },
         "Powód może mieć najwyżej 200 znaków."},
        {"a reason of 200 with blanks", [](auto& s) { s.Reason = "  " + Repeat("ś", 200) + " "; }, ""},
    };
    // Baseline: user 5 is substituted by user 8 from 1 to 14 July 2025, so an end on 30 June falls
    // before the start.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLeaveSubstitution s;
        s.UserId = 5;
        s.SubstituteUserId = 8;
        s.DateFrom = D(2025, 7, 1);
        s.DateTo = D(2025, 7, 14);
        c.change(s);
        EXPECT_EQ(ValidateLeaveSubstitution(s), c.message);
    }
}

// The first-missing check runs on the second argument, then the third, then whether the two are
// the same.
TEST(LeaveStandingSubstituteValidation, RulesInOrder) {
    EXPECT_EQ(ValidateStandingSubstitute(TLeaveStandingSubstitute::Make(1, 5, 8)), "");
    EXPECT_EQ(ValidateStandingSubstitute(TLeaveStandingSubstitute::Make(1, 0, 0)), "Wskaż akceptującego.");
    EXPECT_EQ(ValidateStandingSubstitute(TLeaveStandingSubstitute::Make(1, 5, 0)), "Wskaż stałego zastępcę.");
    EXPECT_EQ(ValidateStandingSubstitute(TLeaveStandingSubstitute::Make(1, 5, 5)),
              "Stały zastępca musi być inną osobą niż akceptujący.");
}

}  // namespace
