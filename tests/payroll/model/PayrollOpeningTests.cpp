/*
 * Checks the opening record that carries a person's year-to-date figures from a previous program
 * into this one at a transition date. ValidatePayrollOpening returns the message of the first
 * failing check or an empty string. Each case starts from the valid record built by Opening() and
 * changes one or two fields; the pairs prove which check comes first. The last test covers the day
 * before the transition, the incapacity flag and lookup by person and year in a vector of
 * openings.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "payroll/model/uPayrollOpening.h"

namespace {

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// Parses decimal text, so amounts below read as typed, including negatives such as -0.01.
Money M(const char* text) {
    return Money::Parse(text);
}

// A valid mid-year opening with an incapacity running into the transition.
TPayrollOpening Opening() {
    TPayrollOpening o;
    o.CompanyId = 1;
    o.PersonId = 7;
    o.Year = 2025;
    o.TransitionDate = D(2025, 7, 1);
    o.Revenue = M("42000");
    o.Costs = M("3000");
    o.CopyrightRevenue = M("10000");
    o.CopyrightCosts = M("1500");
    o.TaxBase = M("33000");
    o.Advance = M("1800");
    o.ExemptRevenue = M("5000");
    o.Relief = brYouth;
    // 33 is the top of the allowed 0..33 range, so the valid record sits on the boundary.
    o.SickPayDays = 33;
    o.IncapacityFrom = D(2025, 6, 20);
    o.BenefitDays = 11;
    o.BenefitFromZus = true;
    return o;
}

struct TCase {
    const char* Name;
    std::function<void(TPayrollOpening&)> Change;
    // Empty for a valid record; otherwise the exact text expected.
    const char* Message;
};

TEST(PayrollOpening, ValidationGivesTheFirstFailingCheck) {
    const std::vector<TCase> cases = {
        {"valid", [](TPayrollOpening&) {}, ""},
        {"no company", [](TPayrollOpening& o) { o.CompanyId = 0; }, "Wybierz pracownika."},
        {"no person before a bad year",
         [](TPayrollOpening& o) {
             // A missing person wins over a bad year; a zero company gives the same message.
             o.PersonId = 0;
             o.Year = 1999;
         },
         "Wybierz pracownika."},
        {"year 1999", [](TPayrollOpening& o) { o.Year = 1999; }, "Podaj rok przejścia do programu."},
        {"year 2101", [](TPayrollOpening& o) { o.Year = 2101; }, "Podaj rok przejścia do programu."},
        {"no transition", [](TPayrollOpening& o) { o.TransitionDate = 0; },
         "Dzień przejścia musi przypadać w roku 2025."},
        {"transition in another year", [](TPayrollOpening& o) { o.TransitionDate = D(2024, 12, 31); },
         "Dzień przejścia musi przypadać w roku 2025."},
        {"1 January even when all else is valid", [](TPayrollOpening& o) { o.TransitionDate = D(2025, 1, 1); },
         "Przejście 1 stycznia - program liczy rok od początku, danych z poprzedniego programu nie wpisuje "
         "się."},
        {"negative health", [](TPayrollOpening& o) { o.Health = M("-0.01"); },
         "Kwoty i godziny z poprzedniego programu nie mogą być ujemne."},
        {"negative overtime before copyright above revenue",
         [](TPayrollOpening& o) {
             o.OvertimeHours = M("-1");
             o.CopyrightRevenue = M("50000");
         },
         "Kwoty i godziny z poprzedniego programu nie mogą być ujemne."},
        {"copyright revenue above revenue", [](TPayrollOpening& o) { o.CopyrightRevenue = M("42000.01"); },
         "Przychód z kosztami 50% nie może przekraczać przychodu opodatkowanego."},
        {"copyright costs above costs", [](TPayrollOpening& o) { o.CopyrightCosts = M("3000.01"); },
         "Koszty 50% nie mogą przekraczać kosztów uzyskania przychodu."},
        {"exempt revenue without relief", [](TPayrollOpening& o) { o.Relief = brNone; },
         "Wybierz ulgę przychodu zwolnionego (dla młodych, na powrót, dla rodzin 4+, dla seniorów)."},
        {"no exempt revenue, no relief",
         [](TPayrollOpening& o) {
             // Clearing both the exempt revenue and the relief is valid, because the relief is
             // needed only when there is exempt revenue.
             o.ExemptRevenue = Money();
             o.Relief = brNone;
         },
         ""},
        {"34 sick-pay days", [](TPayrollOpening& o) { o.SickPayDays = 34; },
         "Dni wynagrodzenia chorobowego w roku: 0-33."},
        {"negative sick-pay days", [](TPayrollOpening& o) { o.SickPayDays = -1; },
         "Dni wynagrodzenia chorobowego w roku: 0-33."},
        {"incapacity from the day before", [](TPayrollOpening& o) { o.IncapacityFrom = D(2025, 6, 30); }, ""},
        {"incapacity from the transition day", [](TPayrollOpening& o) { o.IncapacityFrom = D(2025, 7, 1); },
         "Niezdolność do pracy z poprzedniego programu musi zaczynać się przed dniem przejścia."},
        {"270 benefit days", [](TPayrollOpening& o) { o.BenefitDays = 270; }, ""},
        {"271 benefit days", [](TPayrollOpening& o) { o.BenefitDays = 271; },
         "Dni okresu zasiłkowego do dnia przed przejściem: 1-270."},
        {"no benefit days with an incapacity", [](TPayrollOpening& o) { o.BenefitDays = 0; },
         "Dni okresu zasiłkowego do dnia przed przejściem: 1-270."},
        {"benefit days without an incapacity",
         [](TPayrollOpening& o) {
             // Benefit days alone, or the benefit-from-insurer flag alone (next case), without an
             // incapacity start give the same message.
             o.IncapacityFrom = 0;
             o.BenefitFromZus = false;
         },
         "Okres zasiłkowy wpisuje się przy niezdolności do pracy trwającej w dniu przed przejściem - podaj jej "
         "pierwszy dzień."},
        {"insurer's benefit without an incapacity",
         [](TPayrollOpening& o) {
             o.IncapacityFrom = 0;
             o.BenefitDays = 0;
         },
         "Okres zasiłkowy wpisuje się przy niezdolności do pracy trwającej w dniu przed przejściem - podaj jej "
         "pierwszy dzień."},
        {"no incapacity at all",
         [](TPayrollOpening& o) {
             // Only with all three incapacity fields cleared does the record pass.
             o.IncapacityFrom = 0;
             o.BenefitDays = 0;
             o.BenefitFromZus = false;
         },
         ""},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so one case's changes never leak into the next.
        TPayrollOpening opening = Opening();
        c.Change(opening);
        EXPECT_EQ(ValidatePayrollOpening(opening), c.Message) << c.Name;
    }
}

TEST(PayrollOpening, DayBeforeTransitionIncapacityAndLookUp) {
    TPayrollOpening o = Opening();
    // One day before 1 July; with no transition date (below) the result is 0.
    EXPECT_EQ(o.DayBeforeTransition(), D(2025, 6, 30));
    EXPECT_TRUE(o.HasIncapacity());
    // HasIncapacity needs both a start date and benefit days; clearing either makes it false.
    o.BenefitDays = 0;
    EXPECT_FALSE(o.HasIncapacity());
    o.BenefitDays = 5;
    o.IncapacityFrom = 0;
    EXPECT_FALSE(o.HasIncapacity());
    o.TransitionDate = 0;
    EXPECT_EQ(o.DayBeforeTransition(), 0);

    std::vector<TPayrollOpening> openings;
    AddPayrollOpening(openings, Opening());
    TPayrollOpening next = Opening();
    next.Year = 2026;
    AddPayrollOpening(openings, next);
    // A duplicate person and year is appended, not merged, and the lookup returns the first match,
    // index 1.
    AddPayrollOpening(openings, next);
    next.Year = 0;  // the list holds copies
    EXPECT_EQ(IndexOfPayrollOpening(openings, 7, 2026), 1);
    EXPECT_EQ(IndexOfPayrollOpening(openings, 7, 2025), 0);
    // An unknown person gives -1.
    EXPECT_EQ(IndexOfPayrollOpening(openings, 8, 2025), -1);
}

}  // namespace
