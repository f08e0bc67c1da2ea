#include "payroll/model/uSicknessBase.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/Format.h"

namespace {

const Money SocialRate = Money::FromUnits(137100);  // 13.71 %
const Money Salary = Money(5000);
const char* const Art36Of12 = "przeciętne wynagrodzenie z 12 mies. przed miesiącem niezdolności (art. 36)";

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}
Money Zl(double amount) {
    return Money::FromDouble(amount);
}

TSicknessBaseMonth Month(int year, int month, Money fixed, bool full = true) {
    TSicknessBaseMonth m;
    m.Year = year;
    m.Month = month;
    m.FullMonth = full;
    m.WorkTimeNumerator = m.WorkTimeDenominator = 1;
    m.FixedAmount = fixed;
    m.RequiredDays = m.WorkedDays = 20;
    return m;
}

// Full months of the given fixed pay from (year, month) on, `count` of them.
std::vector<TSicknessBaseMonth> FullMonths(int year, int month, int count, Money fixed = Salary) {
    std::vector<TSicknessBaseMonth> months;
    for (int i = 0; i < count; ++i) {
        const TDate first = IncMonth(D(year, month, 1), i);
        months.push_back(Month(YearOf(first), MonthOf(first), fixed));
    }
    return months;
}

TSicknessPeriodicBonus Bonus(TBonusPeriod period, TDate forFrom, TDate forTo, Money amount) {
    return {period, forFrom, forTo, amount, "Premia"};
}

Money Base(TDate date, const std::vector<TSicknessBaseMonth>& months, std::string& rule,
           TDate insuredFrom = 0, int numerator = 1, int denominator = 1) {
    return ComputeSicknessBase(date, months, Salary, numerator, denominator, SocialRate, rule, insuredFrom);
}

TEST(SicknessBaseMonth, NetAmountCountsJustifiedAbsenceAsWorked) {
    TSicknessBaseMonth m = Month(2026, 3, Money(3000));
    m.FixedDeduction = Money(1000);
    m.VariableAmount = Money(600);
    m.WorkedDays = m.JustifiedDays = 10;
    EXPECT_EQ(m.NetAmount(SocialRate), Zl(4487.08));  // (4000.00 + 1200.00) less 13.71 %
    m.SocialRate = Money(10);
    EXPECT_EQ(m.NetAmount(SocialRate), Money(4680));  // the month's own rate wins
    m.SocialRate = Money();
    m.JustifiedDays = 0;  // no justified absence: the reduction stays
    EXPECT_EQ(m.NetAmount(SocialRate), Zl(3106.44));
    m.JustifiedDays = 5;
    m.WorkedDays = 0;  // nothing worked: the variable pay cannot be supplemented
    EXPECT_EQ(m.NetAmount(SocialRate), Zl(3969.34));
}

TEST(SicknessBase, ContractSalaryWhenTheMonthsDoNotTell) {
    std::string rule;
    // Employed since 15 March 2026, sick on 10 April: no full month.
    EXPECT_EQ(Base(D(2026, 4, 10), {Month(2026, 3, Money(2700), false)}, rule), Zl(4314.50));
    EXPECT_EQ(rule, "wynagrodzenie z umowy za pełny miesiąc (art. 37 - brak pełnego miesiąca zatrudnienia)");

    // Full months only outside the 12 months before the month of incapacity.
    auto months = FullMonths(2025, 3, 1, Money(9000));
    months.push_back(Month(2026, 4, Money(9000)));
    EXPECT_EQ(Base(D(2026, 4, 10), months, rule), Zl(4314.50));
    EXPECT_EQ(rule, "wynagrodzenie z umowy za pełny miesiąc (art. 37 - brak pełnego miesiąca zatrudnienia)");

    months = FullMonths(2026, 1, 3, Money(900));
    for (auto& m : months) m.WorkedDays = 9;  // less than half of 20 days
    EXPECT_EQ(Base(D(2026, 4, 10), months, rule), Zl(4314.50));
    EXPECT_EQ(
        rule,
        "wynagrodzenie z umowy za pełny miesiąc (art. 38 - w każdym miesiącu przepracowano mniej niż połowę "
        "czasu pracy)");
}

TEST(SicknessBase, AverageOfTheQualifyingMonthsOfTheLastYear) {
    std::string rule;
    auto months = FullMonths(2025, 4, 12);
    months[5].FixedAmount = Money(6000);
    months.push_back(Month(2025, 3, Money(90000)));         // 13 months back: outside
    months.push_back(Month(2026, 4, Money(90000), false));  // the month of incapacity: not before it
    EXPECT_EQ(Base(D(2026, 4, 20), months, rule), Zl(4386.41));
    EXPECT_EQ(rule, Art36Of12);

    for (int i : {0, 5, 7}) months[i].WorkedDays = 9;  // less than half worked: left out
    months[1].RequiredDays = 0;                        // no norm: counts
    months[1].WorkedDays = 0;
    months[2].WorkedDays = 10;  // exactly half: counts
    EXPECT_EQ(Base(D(2026, 4, 20), months, rule), Zl(4314.50));
    EXPECT_EQ(rule, "przeciętne wynagrodzenie z 9 mies. przed miesiącem niezdolności (art. 36)");
}

TEST(SicknessBase, ChangedWorkTimeTakesTheSalaryAndTheAverageVariablePay) {
    std::string rule;
    auto months = FullMonths(2026, 1, 3, Money(2500));
    for (auto& m : months) {
        m.WorkTimeDenominator = 2;
        m.VariableAmount = Money(300);
    }
    EXPECT_EQ(Base(D(2026, 4, 20), months, rule), Zl(4573.37));
    EXPECT_EQ(rule, "zmiana etatu - wynagrodzenie z umowy i średnie składniki zmienne z 3 mies. (art. 40)");

    // 2/4 is the same fraction as 1/2, and a month without a fraction changes nothing.
    for (auto& m : months) m.WorkTimeNumerator = 2, m.WorkTimeDenominator = 4;
    months[0].WorkTimeDenominator = 0;
    EXPECT_EQ(Base(D(2026, 4, 20), months, rule, 0, 1, 2), Zl(2416.12));
    EXPECT_EQ(rule, "przeciętne wynagrodzenie z 3 mies. przed miesiącem niezdolności (art. 36)");
    // Without the current fraction no change is seen.
    EXPECT_EQ(Base(D(2026, 4, 20), months, rule, 0, 0, 0), Zl(2416.12));
}

TEST(SicknessBase, QuarterlyBonusesAreSpreadOverTheInsuredMonthsOfTheYearBefore) {
    auto months = FullMonths(2025, 4, 13);  // April 2025 to April 2026
    months.back().Bonuses = {Bonus(bnpQuarterly, D(2026, 1, 1), D(2026, 3, 31), Money(1500)),
                             Bonus(bnpQuarterly, D(2026, 4, 1), D(2026, 6, 30), Money(7000)),  // not yet
                             Bonus(bnpQuarterly, D(2026, 1, 1), 0, Money(7000)),  // no period end
                             Bonus(bnpMonthly, D(2026, 3, 1), D(2026, 3, 31), Money(7000))};
    const TDate may = D(2026, 5, 12);
    std::string rule;
    EXPECT_EQ(Base(may, months, rule), Zl(4314.50 + 107.86));  // 125.00 less contributions
    EXPECT_EQ(rule, std::string(Art36Of12) + "; premie kwartalne 1 500,00 zł / 12 mies. (art. 42 ust. 2)");

    struct Case {
        TDate insuredFrom;
        int n;
        double adds;
    } cases[] = {{D(2026, 1, 1), 3, 431.45},
                 {D(2026, 1, 2), 2, 647.17},
                 {D(2024, 6, 1), 12, 107.86},
                 {D(2026, 4, 1), 12, 107.86}};  // insured after the window: n falls back to 12
    for (const auto& c : cases) {
        SCOPED_TRACE(DateText(c.insuredFrom));
        EXPECT_EQ(Base(may, months, rule, c.insuredFrom), Zl(4314.50 + c.adds));
        EXPECT_NE(rule.find(Format("zł / %d mies.", c.n)), std::string::npos) << rule;
    }

    // Without an insurance date the history tells: employment from the middle of January 2026.
    auto late = FullMonths(2026, 2, 3);
    late.insert(late.begin(), Month(2026, 1, Money(2500), false));
    late.back().Bonuses = months.back().Bonuses;
    EXPECT_EQ(Base(may, late, rule), Zl(4314.50 + 647.17));
    EXPECT_EQ(rule,
              "przeciętne wynagrodzenie z 3 mies. przed miesiącem niezdolności (art. 36); premie kwartalne "
              "1 500,00 zł / 2 mies. (art. 42 ust. 2)");
}

TEST(SicknessBase, BonusesAreSupplementedForJustifiedAbsenceAndAnnualOnesFollow) {
    auto months = FullMonths(2025, 4, 13);
    months[10].WorkedDays = 15;  // February 2026
    months[10].JustifiedDays = 5;
    months[9].Bonuses = {Bonus(bnpAnnual, 0, D(2025, 12, 31), Money(2400))};  // for the whole of 2025
    months[12].Bonuses = {Bonus(bnpQuarterly, 0, D(2026, 3, 31), Money(1500))};
    std::string rule;
    // Months of February: 1500 x 60 / 55 = 1636.36; / 12 = 136.36, less contributions of 18.70 (18.694956
    // is taken to four decimals, 18.6950, before the grosz) = 117.66. Annual:
    // 2400 / 12 = 200.00 less contributions 172.58. The February month itself counts as if fully worked.
    const Money monthly = Zl(4314.50);
    EXPECT_EQ(Base(D(2026, 5, 12), months, rule), monthly + Zl(117.66) + Zl(172.58));
    EXPECT_EQ(rule,
              std::string(Art36Of12) +
                  "; premie kwartalne 1 636,36 zł / 12 mies. (art. 42 ust. 2); premie roczne 2 400,00 zł / "
                  "12 mies. (art. 42 ust. 3)");
    // In January 2027 the annual window is 2026, which leaves the bonus for 2025 out; the quarterly window
    // (January to December 2026) still holds the first quarter of 2026.
    EXPECT_EQ(Base(D(2027, 1, 12), months, rule), monthly + Zl(117.66));
    EXPECT_EQ(rule,
              "przeciętne wynagrodzenie z 4 mies. przed miesiącem niezdolności (art. 36); premie kwartalne "
              "1 636,36 zł / 12 mies. (art. 42 ust. 2)");
}

TEST(SicknessBase, MinimumBaseAndWholeMonthsBetween) {
    const Money wage = Money(4806);
    EXPECT_EQ(MinimumSicknessBase(wage, SocialRate, 1, 1), Zl(4147.10));
    EXPECT_EQ(MinimumSicknessBase(wage, SocialRate, 1, 2), Zl(2073.55));
    EXPECT_EQ(MinimumSicknessBase(wage, SocialRate, 3, 4), Zl(3110.33));
    EXPECT_EQ(MinimumSicknessBase(wage, SocialRate, 1, 0), Money());
    EXPECT_EQ(MinimumSicknessBase(Money(), SocialRate, 1, 1), Money());

    struct Case {
        TDate first, second;
        int expected;
    } cases[] = {{D(2026, 1, 15), D(2026, 5, 1), 3},
                 {D(2026, 1, 31), D(2026, 4, 30), 2},
                 {0, D(2026, 4, 30), 0},
                 {D(2026, 1, 31), D(2026, 2, 1), 0},
                 {D(2026, 1, 31), D(2026, 3, 1), 1},
                 {D(2026, 3, 1), D(2026, 1, 1), 0},
                 {D(2025, 12, 31), D(2027, 1, 1), 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(DateText(c.first) + " " + DateText(c.second));
        EXPECT_EQ(FullMonthsBetween(c.first + 0.25, c.second + 0.75), c.expected);
    }
}

}  // namespace
