/*
 * Checks the bonus arithmetic without a database. It covers sales bonuses from thresholds, taken
 * whole or in tiers, with a cap and below the first limit. It covers fixed-amount and percent
 * bonuses, where a grant's own figure replaces the type's, and absence days that forfeit or shrink
 * a bonus. It also covers the period months, texts, hourly base salary and sales register entries
 * the computation relies on. Money is parsed from text through Zl and dates are built by D.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/benefits/uPayrollBonusCalc.h"
#include "payroll/benefits/uPayrollBonusSales.h"
#include "payroll/model/uPayrollCalendar.h"

namespace {

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}
Money Zl(const char* text) {
    return Money::Parse(text);
}

// Thresholds 0 at 1 %, 10000 at 2 %, 20000 at 3 %, given out of order.
TBonusType SalesType(TBonusSalesMode mode) {
    TBonusType t;
    t.Name = "Premia od sprzedaży";
    t.Method = bmSales;
    t.SalesMode = mode;
    t.Thresholds = {{Money(20000), Money(3)}, {Money(0), Money(1)}, {Money(10000), Money(2)}};
    return t;
}

TBonusGrant Grant(TDate from, TDate to, Money amount = Money()) {
    TBonusGrant g;
    g.ForFrom = from;
    g.ForTo = to;
    g.Amount = amount;
    return g;
}

TBonusComputation Sales(const TBonusType& type, const char* sales) {
    return ComputeBonus(type, Grant(D(2024, 1, 1), D(2024, 1, 31)), Money(), Zl(sales), 0, 31);
}

TEST(BonusComputation, SalesThresholdsWholeTieredCappedAndBelow) {
    const TBonusComputation whole = Sales(SalesType(bsmWhole), "15000");
    EXPECT_EQ(whole.Threshold, 1);
    // Whole mode: 15000 reaches the 10000 step, so 2 % of all of it is 300.
    EXPECT_EQ(whole.Amount, Money(300));
    EXPECT_EQ(whole.Sales, Money(15000));
    EXPECT_EQ(whole.Detail, "sprzedaż 15 000,00 zł, 2%");

    const TBonusComputation tiered = Sales(SalesType(bsmTiered), "25000");
    // Tiered mode: 1 % of 0-10000, 2 % of 10000-20000 and 3 % of the last 5000 give 100 + 200 +
    // 150 = 450.
    EXPECT_EQ(tiered.Threshold, 2);
    EXPECT_EQ(tiered.BaseAmount, Money(450));
    EXPECT_EQ(tiered.Amount, Money(450));
    EXPECT_FALSE(tiered.Capped);
    EXPECT_EQ(tiered.Detail, "sprzedaż 25 000,00 zł, schodkowo 1-3%");

    TBonusType capped = SalesType(bsmTiered);
    capped.MaxAmount = Money(400);
    const TBonusComputation cut = Sales(capped, "25000");
    // The cap cuts BaseAmount as well as Amount, and the detail gains ", limit".
    EXPECT_EQ(cut.BaseAmount, Money(400));
    EXPECT_EQ(cut.Amount, Money(400));
    EXPECT_TRUE(cut.Capped);
    EXPECT_EQ(cut.Detail, "sprzedaż 25 000,00 zł, schodkowo 1-3%, limit");

    TBonusType from10000 = SalesType(bsmWhole);
    from10000.Thresholds = {{Money(10000), Money(2)}};
    const TBonusComputation below = Sales(from10000, "9999.99");
    EXPECT_EQ(below.Amount, Money());
    EXPECT_EQ(below.Threshold, -1);
    EXPECT_EQ(below.Detail, "sprzedaż 9 999,99 zł, poniżej progu");
}

TEST(BonusComputation, SalesBonusAmountEdges) {
    struct Case {
        const char* name;
        TBonusSalesMode mode;
        TBonusSalesValue value;
        std::vector<TBonusThreshold> thresholds;
        const char* sales;
        const char* amount;
        int index;
    } cases[] = {
        {"a limit is reached by equal sales", bsmWhole, bsvPercent, {}, "10000", "200", 1},
        {"first tier only", bsmTiered, bsvPercent, {}, "9999.99", "99.9999", 0},
        {"whole at a fractional percent", bsmWhole, bsvPercent, {{Money(0), Zl("1.5")}}, "333.33", "5", 0},
        {"amount thresholds ignore the mode",
         bsmTiered,
         bsvAmount,
         {{Money(5000), Money(800)}, {Money(0), Money(100)}},
         "7000",
         "800",
         1},
        {"sales below the first tier earn nothing", bsmTiered, bsvPercent,
         {{Money(1000), Money(10)}, {Money(2000), Money(20)}}, "2500", "200", 1},
        {"tiers held at four decimals, then the grosz", bsmTiered, bsvPercent,
         {{Money(0), Zl("0.05")}, {Zl("0.10"), Zl("0.05")}}, "0.30", "0", 1},
        {"nothing reached", bsmWhole, bsvPercent, {{Money(1), Money(5)}}, "0.99", "0", -1},
    };
    // Equal sales reach a limit: 10000 gives 2 %, or 200. Amount thresholds pay the reached step's
    // sum whatever the mode, so 7000 gives 800 at index 1. Tiers start at the first limit: 2500
    // over 1000@10 % and 2000@20 % gives 100 + 100 = 200. The 0.05 % tiers on 0.30 give 0.00005
    // and 0.0001, under a grosz.
    for (const Case& c : cases) {
        TBonusType t = SalesType(c.mode);
        t.SalesValue = c.value;
        if (!c.thresholds.empty()) t.Thresholds = c.thresholds;
        // Starts at 99 so each case proves the index is written.
        int32_t index = 99;
        const Money amount = SalesBonusAmount(t, Zl(c.sales), index);
        // Expected amounts are rounded to the grosz too: 1 % of 9999.99 is 99.9999, expected as
        // 100.00, and 1.5 % of 333.33 is 4.99995, expected as 5.00.
        EXPECT_EQ(amount, RoundMoneyToGrosz(Zl(c.amount))) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
    TBonusType none = SalesType(bsmWhole);
    none.Thresholds.clear();
    int32_t index = 99;
    EXPECT_EQ(SalesBonusAmount(none, Money(100), index), Money());
    EXPECT_EQ(index, -1);
}

TEST(BonusComputation, AmountAndPercentMethods) {
    TBonusType amount;
    amount.Method = bmAmount;
    amount.Value = Money(500);
    // A fixed amount pays the type's value unless the grant carries its own, as with 250 below.
    EXPECT_EQ(ComputeBonus(amount, Grant(D(2024, 1, 1), D(2024, 1, 31)), Money(), Money(), 0, 31).Amount,
              Money(500));
    EXPECT_EQ(ComputeBonus(amount, Grant(D(2024, 1, 1), D(2024, 1, 31), Money(250)), Money(), Money(), 0, 31).Amount,
              Money(250));

    TBonusType percent;
    percent.Method = bmPercent;
    percent.Value = Money(10);
    percent.Period = bnpQuarterly;
    const TBonusGrant quarter = Grant(D(2024, 1, 1), D(2024, 3, 31));
    // Percent of the base per month: a quarterly type over a three-month grant gives 10 % × 6000 ×
    // 3 = 1800, with no threshold and no detail.
    const TBonusComputation q = ComputeBonus(percent, quarter, Zl("6000.00"), Money(), 0, 91);
    EXPECT_EQ(q.Amount, Money(1800));
    EXPECT_EQ(q.Threshold, -1);
    EXPECT_EQ(q.Detail, "");
    percent.Period = bnpNone;
    // Without a period the same grant counts as one month, giving 600.
    EXPECT_EQ(ComputeBonus(percent, quarter, Zl("6000.00"), Money(), 0, 91).Amount, Money(600));
    // The grant's own percent replaces the type's; the product goes to the grosz.
    EXPECT_EQ(ComputeBonus(percent, Grant(D(2024, 1, 1), D(2024, 1, 31), Zl("12.5")), Zl("3333.33"), Money(), 0, 31)
                  .Amount,
              Zl("416.67"));
}

TEST(BonusComputation, AbsenceRules) {
    TBonusType t;
    t.Method = bmAmount;
    t.Value = Zl("1000.00");
    t.AbsenceKinds = {akSickness};
    t.AbsenceMode = bamForfeit;
    t.ForfeitDays = 5;
    const TBonusGrant g = Grant(D(2024, 1, 1), D(2024, 1, 31));

    // Forfeit at 5 days: 4 days keep the 1000, while 5 lose it and BaseAmount still shows what was
    // lost.
    const TBonusComputation kept = ComputeBonus(t, g, Money(), Money(), 4, 31);
    EXPECT_EQ(kept.Amount, Money(1000));
    EXPECT_EQ(kept.AbsenceDays, 4);
    EXPECT_FALSE(kept.Forfeited);
    const TBonusComputation lost = ComputeBonus(t, g, Money(), Money(), 5, 31);
    EXPECT_EQ(lost.Amount, Money());
    EXPECT_EQ(lost.BaseAmount, Money(1000));
    EXPECT_TRUE(lost.Forfeited);
    t.ForfeitDays = 0;  // taken as 1
    EXPECT_TRUE(ComputeBonus(t, g, Money(), Money(), 1, 31).Forfeited);

    t.AbsenceMode = bamProportional;
    // Proportional: 1000 × (31 - 10) / 31 = 677.419..., which is 677.42 to the grosz. More absence
    // days than period days give zero, not a negative amount.
    EXPECT_EQ(ComputeBonus(t, g, Money(), Money(), 10, 31).Amount, Zl("677.42"));
    EXPECT_EQ(ComputeBonus(t, g, Money(), Money(), 40, 31).Amount, Money());
    EXPECT_EQ(ComputeBonus(t, g, Money(), Money(), 10, 0).Amount, Money(1000));  // no period days: unchanged

    t.AbsenceKinds = {};
    // With no kinds on the type, the days handed in are ignored and AbsenceDays stays 0.
    const TBonusComputation none = ComputeBonus(t, g, Money(), Money(), 10, 31);
    EXPECT_EQ(none.Amount, Money(1000));
    EXPECT_EQ(none.AbsenceDays, 0);
}

TEST(BonusComputation, CountsOnlyReducingKindsWithinThePeriod) {
    std::vector<TAbsenceDay> days;
    const auto add = [&](TDate date, TAbsenceKind kind) {
        TAbsenceDay day;
        day.Date = date;
        day.Kind = kind;
        days.push_back(day);
    };
    for (int d = 28; d <= 31; ++d) add(D(2024, 1, d), akSickness);
    add(D(2024, 2, 1), akSickness);
    add(D(2024, 1, 10), akLeave);
    add(D(2024, 1, 11), akCare);

    TBonusType t;
    t.AbsenceKinds = {akSickness, akCare};
    // January holds four sickness days and one care day; the leave day and 1 February do not
    // count, giving 5. From 30 January the count is 30 and 31 January plus 1 February, or 3.
    EXPECT_EQ(CountBonusAbsenceDays(t, days, D(2024, 1, 1), D(2024, 1, 31)), 5);
    EXPECT_EQ(CountBonusAbsenceDays(t, days, D(2024, 1, 30), D(2024, 2, 29)), 3);
    t.AbsenceKinds = {};
    EXPECT_EQ(CountBonusAbsenceDays(t, days, D(2024, 1, 1), D(2024, 1, 31)), 0);
}

TEST(BonusComputation, PeriodMonthsCountEveryTouchedMonth) {
    EXPECT_EQ(BonusPeriodMonths(D(2024, 1, 1), D(2024, 3, 31)), 3);
    // Every touched calendar month counts, so two days across a month end give 2, and mid-November
    // to mid-February gives 4.
    EXPECT_EQ(BonusPeriodMonths(D(2024, 1, 31), D(2024, 2, 1)), 2);
    EXPECT_EQ(BonusPeriodMonths(D(2023, 11, 15), D(2024, 2, 10)), 4);
    EXPECT_EQ(BonusPeriodMonths(0, D(2024, 2, 10)), 1);
    EXPECT_EQ(BonusPeriodMonths(D(2024, 3, 1), D(2024, 2, 10)), 1);
    EXPECT_EQ(BonusPeriodMonths(bnpQuarterly), 3);  // the model's overload still answers
}

TEST(BonusTexts, PeriodThresholdPercentAndComponentName) {
    struct PeriodCase {
        TBonusPeriod period;
        TDate from, to;
        const char* text;
    } periods[] = {
        {bnpQuarterly, D(2024, 4, 1), D(2024, 6, 30), "II kwartał 2024"},
        {bnpQuarterly, D(2024, 10, 1), D(2024, 12, 31), "IV kwartał 2024"},
        {bnpQuarterly, D(2024, 2, 1), D(2024, 4, 30), "01.02.2024 - 30.04.2024"},
        {bnpAnnual, D(2024, 1, 1), D(2024, 12, 31), "rok 2024"},
        {bnpMonthly, D(2024, 1, 1), D(2024, 12, 31), "01.01.2024 - 31.12.2024"},
        {bnpAnnual, D(2024, 3, 1), D(2024, 3, 31), "marzec 2024"},
        {bnpNone, D(2024, 2, 1), D(2024, 2, 29), "luty 2024"},
        {bnpMonthly, D(2024, 3, 2), D(2024, 3, 31), "02.03.2024 - 31.03.2024"},
        {bnpMonthly, 0, D(2024, 3, 31), ""},
    };
    // A quarter is named only for an exact calendar quarter, and a year only for a whole year of
    // an annual type. A whole single month gives its name, even for an annual type or none. Any
    // other span gives the date range, and a zero start gives no text.
    for (const PeriodCase& c : periods) EXPECT_EQ(BonusPeriodText(c.period, c.from, c.to), c.text) << c.text;

    EXPECT_EQ(PercentText(Zl("12.5")), "12,5%");
    EXPECT_EQ(PercentText(Zl("2")), "2%");

    TBonusType amounts = SalesType(bsmWhole);
    amounts.SalesValue = bsvAmount;
    TBonusComputation c;
    // Amount thresholds name the step's limit: index 2 is the 20000 step in ascending order, and
    // an index past the last step reads as below the threshold. A non-sales method gives no text.
    c.Threshold = 2;
    EXPECT_EQ(BonusThresholdText(amounts, c), "próg od 20 000,00 zł");
    c.Threshold = 3;
    EXPECT_EQ(BonusThresholdText(amounts, c), "poniżej progu");
    amounts.Method = bmAmount;
    EXPECT_EQ(BonusThresholdText(amounts, c), "");

    TBonusType type;
    type.Name = "Premia kwartalna";
    type.Period = bnpQuarterly;
    TBonusGrant grant = Grant(D(2024, 4, 1), D(2024, 6, 30));
    // The name is followed by the grant's period text and then the detail in parentheses; with a
    // zero end the name stands alone.
    EXPECT_EQ(BonusComponentName(type, grant, ""), "Premia kwartalna za II kwartał 2024");
    EXPECT_EQ(BonusComponentName(type, grant, "sprzedaż 1,00 zł, 1%"),
              "Premia kwartalna za II kwartał 2024 (sprzedaż 1,00 zł, 1%)");
    grant.ForTo = 0;
    EXPECT_EQ(BonusComponentName(type, grant, ""), "Premia kwartalna");

    // 35 + 62 + 3 = 100 fits; one more character leaves the detail out.
    const std::string detail(62, 'd');
    // Lengths count characters, not bytes: ż takes two bytes but one place.
    type.Name = std::string(34, 'n') + "ż";
    EXPECT_EQ(BonusComponentName(type, grant, detail), type.Name + " (" + detail + ")");
    type.Name += "x";
    EXPECT_EQ(BonusComponentName(type, grant, detail), type.Name);
    // A 101-character name is cut to 100 characters, keeping ą whole and dropping ę.
    type.Name = std::string(99, 'n') + "ąę";
    EXPECT_EQ(BonusComponentName(type, grant, detail), std::string(99, 'n') + "ą");
}

TEST(BonusBaseSalary, HourlyPayTakesTheMonthNormAndWorkTime) {
    ASSERT_EQ(MonthWorkingHours(2025, 1), 168);
    TEmploymentTerms terms;
    terms.PayKind = epkHourly;
    terms.HourlyRate = Zl("30.50");
    terms.WorkTimeNumerator = 1;
    terms.WorkTimeDenominator = 1;
    // 30.50 × 168 = 5124.00 at full time, and half of it at 1/2.
    EXPECT_EQ(BonusBaseSalary(terms, D(2025, 1, 31)), Zl("5124.00"));
    terms.WorkTimeDenominator = 2;
    EXPECT_EQ(BonusBaseSalary(terms, D(2025, 1, 31)), Zl("2562.00"));

    TEmploymentTerms monthly;
    monthly.MonthlySalary = Zl("6000.00");
    monthly.HourlyRate = Zl("99");
    // With PayKind left at its default, the monthly salary is used and the hourly rate ignored.
    EXPECT_EQ(BonusBaseSalary(monthly, D(2025, 1, 31)), Zl("6000.00"));
}

TEST(BonusSalesEntry, AmountInSharesByDays) {
    TBonusSales s = TBonusSales::Make(1, 7);
    EXPECT_EQ(s.Source, bssManual);
    s.DateFrom = D(2024, 1, 1);
    s.DateTo = D(2024, 1, 31);
    s.Amount = Zl("3100.00");
    // The amount is shared by days: 16 of January's 31 days give 3100 × 16 / 31 = 1600.00. A range
    // covering the whole entry gives all of it, and one outside gives nothing.
    EXPECT_EQ(s.AmountIn(D(2024, 1, 16), D(2024, 1, 31)), Zl("1600.00"));
    EXPECT_EQ(s.AmountIn(D(2023, 12, 1), D(2024, 3, 31) + 0.5), Zl("3100.00"));
    EXPECT_EQ(s.AmountIn(D(2024, 2, 1), D(2024, 2, 29)), Money());
    s.Amount = Zl("1000.00");
    EXPECT_EQ(s.AmountIn(D(2024, 1, 1), D(2024, 1, 1)), Zl("32.26"));  // 1/31, to the grosz
    s.DateTo = D(2023, 12, 31);
    // An entry ending before it starts gives nothing, however wide the range.
    EXPECT_EQ(s.AmountIn(D(2023, 1, 1), D(2024, 12, 31)), Money());
}

TEST(BonusSalesEntry, CodesNormalizationAndPeriodText) {
    EXPECT_EQ(BonusSalesSourceCode(bssImport), 2);
    EXPECT_EQ(BonusSalesSourceFromCode(1), bssManual);
    try {
        BonusSalesSourceFromCode(3);
        FAIL();
    } catch (const EPayrollError& e) {
        EXPECT_STREQ(e.what(), "Nieznane źródło wpisu sprzedaży: 3.");
    }

    TBonusSales s = TBonusSales::Make(1, 7);
    s.DateFrom = D(2024, 3, 1) + 0.3;
    s.DateTo = D(2024, 3, 31) + 0.9;
    s.Amount = Zl("10.005");
    s.Notes = "  z pliku ";
    // Normalized drops the time of day, rounds the amount to the grosz (10.005 to 10.01) and trims
    // the notes. A whole month reads as its name, a longer span as dates.
    const TBonusSales n = s.Normalized();
    EXPECT_EQ(n.DateFrom, D(2024, 3, 1));
    EXPECT_EQ(n.DateTo, D(2024, 3, 31));
    EXPECT_EQ(n.Amount, Zl("10.01"));
    EXPECT_EQ(n.Notes, "z pliku");
    EXPECT_EQ(n.PeriodText(), "marzec 2024");
    s.DateFrom = D(2024, 2, 1);
    s.DateTo = D(2024, 4, 30);
    EXPECT_EQ(s.PeriodText(), "01.02.2024 - 30.04.2024");
}

}  // namespace
