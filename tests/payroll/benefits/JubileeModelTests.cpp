/*
 * Checks the jubilee model in memory, with no database: seniority arithmetic on thirty-day months,
 * the span between two days, merged employment periods, the day a number of years is completed,
 * the award amount and the normalization of an award, and threshold, period and award validation.
 * Most tests run a table of cases through one function and compare a message, a field and a
 * validity flag, or a seniority printed as years/months/days. The last test covers the small
 * helpers that append to and search vectors of awards and thresholds.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "payroll/benefits/uPayrollJubilee.h"

namespace {

// Whole days only, so expected dates compare equal to results that drop the time of day.
TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}
Money Zl(const char* text) {
    return Money::Parse(text);
}
// Prints all three parts as "y/m/d", so a failed comparison shows which part differs.
std::string Text(const TSeniority& s) {
    return std::to_string(s.Years) + "/" + std::to_string(s.Months) + "/" + std::to_string(s.Days);
}

TEST(Seniority, NormalizesAndAddsWithThirtyDayMonths) {
    // 65 days are two 30-day months and 5 days; below, 25 months become 2 years and 1 month.
    EXPECT_EQ(Text(TSeniority::Make(0, 0, 65).Normalized()), "0/2/5");
    EXPECT_EQ(Text(TSeniority::Make(0, 25, 0).Normalized()), "2/1/0");
    EXPECT_EQ(Text(TSeniority::Make(0, 11, 29).Normalized()), "0/11/29");
    // Negative parts are left as they are: normalizing only carries overflow upward and never
    // borrows.
    EXPECT_EQ(Text(TSeniority::Make(1, -3, -40).Normalized()), "1/-3/-40");
    // 8 months 20 days plus 5 months 15 days give 13 months 35 days, which is 1 year 2 months 5
    // days.
    EXPECT_EQ(Text(TSeniority::Make(0, 8, 20).Add(TSeniority::Make(0, 5, 15))), "1/2/5");
}

// Both ends count, so one day gives 0/0/1; a last day before the first, or an empty first day,
// gives nothing.
TEST(Seniority, BetweenTwoDaysCountsCalendarMonths) {
    struct Case {
        TDate first, last;
        const char* seniority;
    } cases[] = {
        {D(2020, 1, 31), D(2020, 2, 28), "0/1/0"},  // 31 January + 1 month is 29 February, the day after
        {D(2021, 1, 2), D(2021, 1, 31), "0/1/0"},   // 30 days count as a month
        {D(2021, 1, 3), D(2021, 1, 31), "0/0/29"},
        {D(2021, 1, 1), D(2021, 12, 31), "1/0/0"},
        {D(2021, 7, 3), D(2021, 12, 31), "0/5/29"},
        {D(2000, 2, 29), D(2024, 2, 28), "24/0/0"},
        {D(2021, 5, 5), D(2021, 5, 5), "0/0/1"},
        {D(2021, 5, 5), D(2021, 5, 4), "0/0/0"},
        {0, D(2021, 5, 4), "0/0/0"},
    };
    // The streamed dates name the failing pair, since every case runs in one loop.
    for (const Case& c : cases)
        EXPECT_EQ(Text(SeniorityBetween(c.first, c.last)), c.seniority) << DateText(c.first) << " " << DateText(c.last);
}

TEST(Seniority, OfPeriodsMergesRunsAndClipsToTheDay) {
    const TDate day = D(2030, 1, 1);
    // Two halves of 2021 that meet make one full year.
    EXPECT_EQ(Text(SeniorityOfPeriods({D(2021, 1, 1), D(2021, 7, 1)}, {D(2021, 6, 30), D(2021, 12, 31)}, day)),
              "1/0/0");
    // Given in reverse order, the same days still count: January to June is 6 months, and 3 July
    // to 31 December adds 0/5/29.
    EXPECT_EQ(Text(SeniorityOfPeriods({D(2021, 7, 3), D(2021, 1, 1)}, {D(2021, 12, 31), D(2021, 6, 30)}, day)),
              "0/11/29");
    // Overlapping days count once; a period inside another adds nothing.
    EXPECT_EQ(Text(SeniorityOfPeriods({D(2021, 1, 1), D(2021, 3, 1), D(2021, 2, 1)},
                                      {D(2021, 6, 30), D(2021, 12, 31), D(2021, 2, 28)}, day)),
              "1/0/0");
    // An empty or missing end runs to the day; a start after the day is ignored; an end after it is cut.
    EXPECT_EQ(Text(SeniorityOfPeriods({D(2021, 1, 1), D(2022, 1, 1)}, {0}, D(2021, 12, 31))), "1/0/0");
    // The end is cut at the day, so 1 January to 30 June 2021 is exactly six months.
    EXPECT_EQ(Text(SeniorityOfPeriods({D(2021, 1, 1)}, {D(2025, 1, 1)}, D(2021, 6, 30))), "0/6/0");
    // A period whose start lies after its end, and an empty start, are dropped.
    EXPECT_EQ(Text(SeniorityOfPeriods({D(2021, 5, 1), 0}, {D(2021, 4, 1), D(2021, 4, 1)}, day)), "0/0/0");
}

// With no earlier service, ten years from 1 March 2015 are complete on 28 February 2025. One day
// short gives the start itself; already complete gives the day before the start.
TEST(Seniority, DateReachingCompletesTheYears) {
    EXPECT_EQ(TSeniority().DateReaching(D(2015, 3, 1), 10), D(2025, 2, 28));
    EXPECT_EQ(TSeniority::Make(9, 11, 29).DateReaching(D(2015, 3, 1), 10), D(2015, 3, 1));
    EXPECT_EQ(TSeniority::Make(10, 0, 0).DateReaching(D(2015, 3, 1), 10), D(2015, 2, 28));
    EXPECT_EQ(TSeniority::Make(12, 0, 0).DateReaching(D(2015, 3, 1), 10), D(2015, 2, 28));
    // 5 years minus 4/6/10 leave 5 months 20 days. From 1 January 2020 that reaches 21 June, and
    // the last counted day is 20 June.
    EXPECT_EQ(TSeniority::Make(4, 6, 10).DateReaching(D(2020, 1, 1), 5), D(2020, 6, 20));
    // 40 days become 1 month 10 days, leaving 10 months 20 days to one year, so the year ends on
    // 20 November.
    EXPECT_EQ(TSeniority::Make(0, 0, 40).DateReaching(D(2020, 1, 1), 1), D(2020, 11, 20));  // 40 days = 1/10
}

TEST(JubileeAward, AmountTextAndNormalization) {
    // 4321.57 at 75 % is 3241.1775, rounded to 3241.18; 0.01 % of 5000 is 0.50.
    EXPECT_EQ(JubileeAwardAmount(Zl("4321.57"), Money(75)), Zl("3241.18"));
    EXPECT_EQ(JubileeAwardAmount(Zl("5000.00"), Money(75)), Zl("3750.00"));
    EXPECT_EQ(JubileeAwardAmount(Zl("5000.00"), Zl("0.01")), Zl("0.50"));

    TJubileeAward a;
    a.Years = 25;
    a.RightDate = D(2024, 5, 6) + 0.7;
    a.Notes = " x ";
    a.Amount = Zl("100.005");
    a.BaseSalary = Zl("4000.004");
    a.Percent = Zl("12.3456");
    EXPECT_EQ(a.Text(), "Nagroda jubileuszowa za 25 lat pracy");
    // Normalizing drops the time of day, trims the notes and rounds the amount and the base to two
    // decimals (100.005 to 100.01). It keeps the percent's four decimals.
    const TJubileeAward n = a.Normalized();
    EXPECT_EQ(n.RightDate, D(2024, 5, 6));
    EXPECT_EQ(n.Notes, "x");
    EXPECT_EQ(n.Amount, Zl("100.01"));
    EXPECT_EQ(n.BaseSalary, Zl("4000.00"));
    EXPECT_EQ(n.Percent, Zl("12.3456"));
}

TEST(JubileeThresholds, SortedAndValidated) {
    const std::vector<TJubileeThreshold> table = {{20, Money(100)}, {10, Money(75)}, {15, Money(100)}};
    // Sorting returns a copy ordered by years; the last check shows the input keeps its order.
    const std::vector<TJubileeThreshold> sorted = TJubileeThresholdArrayHelper::Sorted(table);
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].Years, 10);
    EXPECT_EQ(sorted[2].Years, 20);
    EXPECT_EQ(table[0].Years, 20);

    struct Case {
        std::vector<TJubileeThreshold> thresholds;
        const char* message;
    } cases[] = {
        {{}, ""},
        {{{70, Money(1000)}, {1, Zl("0.01")}}, ""},
        {{{10, Money(75)}, {0, Money(75)}}, "Lata stażu progu - od 1 do 70."},
        {{{71, Money(75)}}, "Lata stażu progu - od 1 do 70."},
        {{{10, Money()}}, "Próg 10 lat: procent wynagrodzenia - od 0,01 do 1000."},
        {{{10, Zl("1000.01")}}, "Próg 10 lat: procent wynagrodzenia - od 0,01 do 1000."},
        // Stored with two decimals it would read 0 %.
        {{{25, Zl("0.001")}}, "Próg 25 lat: procent wynagrodzenia - od 0,01 do 1000."},
        {{{10, Money(75)}, {15, Money(100)}, {10, Money(50)}}, "Próg 10 lat jest wpisany dwa razy."},
    };
    // Each case is valid exactly when its message is empty. Threshold errors never point at a
    // field, and the first bad threshold is the one reported.
    for (const Case& c : cases) {
        const TPayrollValidationResult r = ValidateJubileeThresholds(c.thresholds);
        EXPECT_EQ(r.Valid, *c.message == 0) << c.message;
        EXPECT_EQ(r.Message, c.message);
        EXPECT_EQ(r.Field, pfNone);
    }
}

TEST(JubileeValidation, SeniorityPeriodAndAward) {
    struct PeriodCase {
        std::function<void(TSeniorityPeriod&)> change;
        TPayrollField field;
        const char* message;
    } periods[] = {
        {[](TSeniorityPeriod&) {}, pfNone, ""},
        {[](TSeniorityPeriod& p) { p.PersonId = 0; }, pfPerson, "Wybierz pracownika."},
        {[](TSeniorityPeriod& p) { p.DateTo = 0; }, pfDateFrom,
         "Podaj pierwszy i ostatni dzień wcześniejszego zatrudnienia."},
        {[](TSeniorityPeriod& p) { p.DateTo = D(2009, 12, 31); }, pfDateTo,
         "Koniec okresu zatrudnienia jest wcześniejszy niż początek."},
        {[](TSeniorityPeriod& p) { p.Employer = " " + std::string(200, 'e') + " "; }, pfNone, ""},
        {[](TSeniorityPeriod& p) { p.Employer = std::string(201, 'e'); }, pfNone, "Pracodawca - najwyżej 200 znaków."},
        {[](TSeniorityPeriod& p) { p.Notes = std::string(501, 'n'); }, pfNone, "Uwagi - najwyżej 500 znaków."},
    };
    // The employer's length is checked after trimming: 200 characters padded with spaces pass, 201
    // do not. A missing end is reported on the start field.
    for (const PeriodCase& c : periods) {
        // The base period is valid; each case changes one thing in it.
        TSeniorityPeriod p{0, 1, 7, D(2010, 1, 1), D(2014, 6, 30), "Huta", ""};
        c.change(p);
        const TPayrollValidationResult r = ValidateSeniorityPeriod(p);
        EXPECT_EQ(r.Message, c.message);
        EXPECT_EQ(r.Field, c.field) << c.message;
        EXPECT_EQ(r.Valid, *c.message == 0);
    }

    struct AwardCase {
        std::function<void(TJubileeAward&)> change;
        TPayrollField field;
        const char* message;
    } awards[] = {
        {[](TJubileeAward&) {}, pfNone, ""},
        {[](TJubileeAward& a) { a.PersonId = 0; }, pfPerson, "Wybierz pracownika."},
        {[](TJubileeAward& a) { a.Years = 71; }, pfNone, "Podaj próg nagrody (lata stażu)."},
        {[](TJubileeAward& a) { a.RightDate = 0; }, pfDateFrom, "Podaj dzień nabycia prawa do nagrody."},
        {[](TJubileeAward& a) { a.Amount = Zl("0.004"); }, pfComponentAmount,
         "Kwota nagrody musi być większa od zera."},
        {[](TJubileeAward& a) { a.PayMonth = 1, a.PayYear = 2100; }, pfMonth,
         "Podaj miesiąc listy płac, na której nagroda ma być wypłacona."},
        {[](TJubileeAward& a) { a.PayMonth = 0; }, pfMonth,
         "Podaj miesiąc listy płac, na której nagroda ma być wypłacona."},
        {[](TJubileeAward& a) { a.Notes = std::string(501, 'n'); }, pfNone, "Uwagi - najwyżej 500 znaków."},
    };
    for (const AwardCase& c : awards) {
        // The base award passes, with pay year 2099. Moving to 2100 with a valid month is refused
        // with the month message.
        TJubileeAward a;
        a.PersonId = 7;
        a.Years = 20;
        a.RightDate = D(2024, 3, 1);
        a.Amount = Money(1);
        a.PayYear = 2099;
        a.PayMonth = 12;
        c.change(a);
        const TPayrollValidationResult r = ValidateJubileeAward(a);
        EXPECT_EQ(r.Message, c.message);
        EXPECT_EQ(r.Field, c.field) << c.message;
        EXPECT_EQ(r.Valid, *c.message == 0);
    }
}

// The award index searches by Id, the "For" variant by person and years, and both give -1 when
// nothing matches.
TEST(JubileeArrays, CountAppendAndFind) {
    std::vector<TJubileeAward> awards;
    TJubileeAward a;
    a.Id = 3;
    a.PersonId = 7;
    a.Years = 20;
    AddJubileeAward(awards, a);
    a.Id = 4;
    a.Years = 25;
    AddJubileeAward(awards, a);
    EXPECT_EQ(JubileeAwardCount(awards), 2);
    EXPECT_EQ(IndexOfJubileeAward(awards, 4), 1);
    EXPECT_EQ(IndexOfJubileeAward(awards, 5), -1);
    EXPECT_EQ(IndexOfJubileeAwardFor(awards, 7, 25), 1);
    EXPECT_EQ(IndexOfJubileeAwardFor(awards, 8, 25), -1);
    std::vector<TJubileeThreshold> thresholds;
    AddJubileeThreshold(thresholds, {10, Money(75)});
    EXPECT_EQ(JubileeThresholdCount(thresholds), 1);
}

}  // namespace
