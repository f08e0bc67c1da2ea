/*
 * Tests contract pay components. AmountFor prorates a monthly amount to the component's valid part
 * of the month and deducts absences by day or hour shares, reporting the deductions in two output
 * amounts. SyncContractComponents aligns a payroll item's component copies with the month's
 * contract components, and ParentalMinimumFor prorates the parental minimum. The maternity top-up
 * helpers pick insurer-paid days of a whole-leave chain and build one top-up component. Small
 * builders supply components and absence days with defaults, so each test states only what it
 * varies.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Format.h"
#include "payroll/model/uPayrollContractComponents.h"

namespace {

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

Money M(const char* text) {
    return Money::Parse(text);
}

// A monthly allowance; sicknessBase decides whether sickness and benefit days reduce it, and
// validFrom or validTo of 0 leaves that side open.
TPayrollContractComponent Allowance(const char* amount, bool sicknessBase, TDate validFrom = 0,
                                    TDate validTo = 0) {
    TPayrollContractComponent c;
    c.Component = TPayComponent::Make(pckAllowance, M(amount));
    c.Component.SicknessBase = sicknessBase;
    c.Component.SourceId = 3;
    c.ValidFrom = validFrom;
    c.ValidTo = validTo;
    return c;
}

// The rate defaults to 100, the percentage of the day paid.
TAbsenceDay Day(TDate date, TAbsenceKind kind, TAbsencePay pay, const char* rate = "100") {
    TAbsenceDay day;
    day.Date = date;
    day.Kind = kind;
    day.Pay = pay;
    day.Rate = M(rate);
    return day;
}

// One day per calendar day, both ends included.
std::vector<TAbsenceDay> DaysFrom(TDate first, TDate last, TAbsenceKind kind, TAbsencePay pay) {
    std::vector<TAbsenceDay> days;
    for (TDate d = first; d <= last; d += 1) days.push_back(Day(d, kind, pay));
    return days;
}

// Gathers AmountFor's result and its two output deductions: justified absences and other absences.
struct TDue {
    Money Amount;
    Money Justified;
    Money Other;
};

// April 2024: 168 working hours (Easter Monday on the 1st), 88 of them from the 16th.
TDue April2024(const TPayrollContractComponent& c, const std::vector<TAbsenceDay>& days = {},
               Money workedHours = Money(168), TDate from = D(2024, 4, 1), TDate to = D(2024, 4, 30)) {
    TDue due;
    // Passes the month, the period, the days, no schedule, a norm of 168 hours and the worked
    // hours. The 0 before the outputs is the argument the 420 case below varies.
    due.Amount = c.AmountFor(2024, 4, from, to, days, false, Money(168), workedHours, 0, due.Justified, due.Other);
    return due;
}

TEST(ContractComponentAmount, ProratedToTheValidPartOfTheMonth) {
    // 88 of 168 hours from the 16th: 600 × 88 / 168 = 314.285..., which rounds to 314.29.
    EXPECT_EQ(April2024(Allowance("600", false)).Amount, M("600"));
    EXPECT_EQ(April2024(Allowance("600", false, D(2024, 4, 16))).Amount, M("314.29"));
    // The part up to the 15th is the complement, 285.71, so the two parts add up to the whole 600.
    EXPECT_EQ(April2024(Allowance("600", false, 0, D(2024, 4, 15))).Amount, M("600") - M("314.29"));
    // The contract's part of the month counts the same way.
    EXPECT_EQ(April2024(Allowance("600", false), {}, Money(88), D(2024, 4, 16)).Amount, M("314.29"));
    // A different daily norm rescales both hour counts.
    Money justified, other;
    // With 147 hours and 420 the expected amount is still 314.29, so only the ratio of valid hours
    // to norm hours matters.
    EXPECT_EQ(Allowance("600", false, D(2024, 4, 16))
                  .AmountFor(2024, 4, D(2024, 4, 1), D(2024, 4, 30), {}, false, Money(147), Money(147), 420,
                             justified, other),
              M("314.29"));
}

TEST(ContractComponentAmount, NothingDueWithoutAPeriodOrValidDays) {
    const TPayrollContractComponent c = Allowance("600", true, D(2024, 5, 1));
    const std::vector<TAbsenceDay> days = {Day(D(2024, 4, 3), akSickness, apEmployer)};
    struct TCase {
        int Year, Month;
        TDate From, To;
    };
    // Each case lacks a usable period: a component valid only later, no period start, a start
    // after the end, year 0, or month 13 or 0.
    for (const TCase& k : {TCase{2024, 4, D(2024, 4, 1), D(2024, 4, 30)},  // valid only from May
                           TCase{2024, 5, 0, D(2024, 5, 31)}, TCase{2024, 5, D(2024, 5, 2), D(2024, 5, 1)},
                           TCase{0, 5, D(2024, 5, 1), D(2024, 5, 31)}, TCase{2024, 13, D(2024, 5, 1), D(2024, 5, 31)},
                           TCase{2024, 0, D(2024, 5, 1), D(2024, 5, 31)}}) {
        // The outputs start at 1 to show AmountFor resets them to zero even when nothing is due.
        Money justified = M("1"), other = M("1");
        EXPECT_EQ(c.AmountFor(k.Year, k.Month, k.From, k.To, days, false, Money(168), Money(168), 0, justified,
                              other),
                  Money())
            << k.Year << "-" << k.Month;
        EXPECT_EQ(justified, Money());
        EXPECT_EQ(other, Money());
    }
}

TEST(ContractComponentAmount, SicknessLowersOnlyAComponentOfTheSicknessBase) {
    // A sickness day costs one thirtieth, 600 / 30 = 20, even on a Sunday and at an 80% rate.
    const std::vector<TAbsenceDay> sick = {Day(D(2024, 4, 14), akSickness, apEmployer, "80")};  // a Sunday
    TDue due = April2024(Allowance("600", true), sick);
    EXPECT_EQ(due.Amount, M("580"));
    EXPECT_EQ(due.Justified, M("20"));
    EXPECT_EQ(April2024(Allowance("600", false), sick).Amount, M("600"));
    // A benefit day counts alike; one outside the component's valid days does not.
    const std::vector<TAbsenceDay> benefit = {Day(D(2024, 4, 20), akCare, apZus, "80")};
    // A care day paid by the insurer costs the same thirtieth.
    EXPECT_EQ(April2024(Allowance("600", true), benefit).Amount, M("580"));
    // From the 21st the component is worth 56 / 168 of 600 = 200. The benefit day on the 20th
    // falls before that, so nothing is deducted.
    EXPECT_EQ(April2024(Allowance("600", true, D(2024, 4, 21)), benefit).Amount, M("200"));  // 56 of 168 h
}

TEST(ContractComponentAmount, OtherAbsencesTakeTheirHoursShare) {
    // 8 of 168 hours: 28.57 of 600.00.
    TDue due = April2024(Allowance("600", false), {Day(D(2024, 4, 3), akUnexcused, apNone)});
    EXPECT_EQ(due.Other, M("28.57"));
    EXPECT_EQ(due.Justified, Money());
    EXPECT_EQ(due.Amount, M("571.43"));
    due = April2024(Allowance("600", false), {Day(D(2024, 4, 3), akUnpaidLeave, apNone)});
    EXPECT_EQ(due.Justified, M("28.57"));
    EXPECT_EQ(due.Other, Money());
    // A weekend day has no hours without a schedule...
    EXPECT_EQ(April2024(Allowance("600", false), {Day(D(2024, 4, 6), akUnexcused, apNone)}).Amount, M("600"));
    // ...and the day's own hours with one.
    TAbsenceDay saturday = Day(D(2024, 4, 6), akUnexcused, apNone);
    saturday.Hours = Money(12);
    Money justified, other;
    EXPECT_EQ(Allowance("600", false).AmountFor(2024, 4, D(2024, 4, 1), D(2024, 4, 30), {saturday}, true,
                                                Money(160), Money(148), 0, justified, other),
              M("555"));
    EXPECT_EQ(other, M("45"));
    // Paid leave below 100 % deducts the missing part of the day's share, and is no absence.
    due = April2024(Allowance("600", true), {Day(D(2024, 4, 3), akLeave, apPaidLeave, "80")}, Money());
    EXPECT_EQ(due.Justified, M("5.71"));
    EXPECT_EQ(due.Amount, M("594.29"));
    EXPECT_EQ(April2024(Allowance("600", true), {Day(D(2024, 4, 3), akLeave, apPaidLeave)}).Amount, M("600"));
}

TEST(ContractComponentAmount, DeductionsNeverExceedWhatIsDue) {
    // Unexcused first, capped at what is due; the justified part gets what is left.
    std::vector<TAbsenceDay> days = DaysFrom(D(2024, 4, 2), D(2024, 4, 30), akUnexcused, apNone);
    days.push_back(Day(D(2024, 4, 1), akSickness, apEmployer));
    TDue due = April2024(Allowance("600", true), days, Money(8));
    EXPECT_EQ(due.Other, M("600"));
    EXPECT_EQ(due.Justified, Money());
    EXPECT_EQ(due.Amount, Money());
}

TEST(ContractComponentAmount, AbsentForTheWholePeriodGetsNothingOfASicknessBaseComponent) {
    // February 2025 sick throughout: 28 thirtieths would leave 40.00.
    const std::vector<TAbsenceDay> sick = DaysFrom(D(2025, 2, 1), D(2025, 2, 28), akSickness, apZus);
    const TPayrollContractComponent c = Allowance("600", true);
    Money justified, other;
    EXPECT_EQ(c.AmountFor(2025, 2, D(2025, 2, 1), D(2025, 2, 28), sick, false, Money(160), Money(), 0,
                          justified, other),
              Money());
    EXPECT_EQ(justified, M("600"));
    // With hours worked the thirtieths stand.
    EXPECT_EQ(c.AmountFor(2025, 2, D(2025, 2, 1), D(2025, 2, 28), sick, false, Money(160), Money(8), 0,
                          justified, other),
              M("40"));
    // So they do when the component covers only part of the period.
    EXPECT_EQ(Allowance("600", true, D(2025, 2, 3))
                  .AmountFor(2025, 2, D(2025, 2, 1), D(2025, 2, 28), sick, false, Money(160), Money(), 0,
                             justified, other),
              M("600") - M("520"));
}

// A component copy already on item 9, with Order equal to its id so the expected text can show
// that order is kept.
TPayComponent OnItem(TPayComponentKind kind, int32_t sourceId, bool autoFlag, const char* name, int32_t id) {
    TPayComponent c = TPayComponent::Make(kind, M("100"));
    c.SourceId = sourceId;
    c.Auto = autoFlag;
    c.Name = name;
    c.Id = id;
    c.ItemId = 9;
    c.Order = id;
    return c;
}

// A contract component with Zus off, so the test can see the contract's flags replacing a copy's.
TPayrollContractComponent MonthComponent(int32_t sourceId, const char* name, const char* amount) {
    TPayrollContractComponent c;
    c.Component = TPayComponent::Make(pckBonus, M(amount));
    c.Component.SourceId = sourceId;
    c.Component.Auto = true;
    c.Component.Name = name;
    c.Component.Zus = false;
    return c;
}

// Text form of the fields the sync may change, compared as one string.
std::string Describe(const std::vector<TPayComponent>& components) {
    std::string text;
    for (const auto& c : components)
        text += Format("[%d %s %s src=%d auto=%d order=%d item=%d] ", c.Id, c.Name, c.Amount.ToPlainString(),
                       c.SourceId, int(c.Auto), c.Order, c.ItemId);
    return text;
}

TEST(ContractComponentSync, KeepsTheItemInLineWithTheContract) {
    // Expected outcome: the automatic copy whose source 11 is gone from the contract is removed.
    // Manual copies and those with source 0 stay untouched. Of the two automatic copies from
    // source 13, id 7 takes the contract's name, kind and flags and id 4 stays as it was. Source
    // 14 is appended as a new component with id, order and item 0. Amounts already on the item
    // stay at 100.
    std::vector<TPayComponent> item = {
        OnItem(pckBasic, 0, true, "Wynagrodzenie zasadnicze", 1),
        OnItem(pckAllowance, 11, true, "Dodatek zakończony", 2),
        OnItem(pckBonus, 12, false, "Premia zmieniona ręcznie", 3),
        OnItem(pckAward, 13, true, "Nagroda stara nazwa", 4),
        OnItem(pckOther, 15, false, "Inny zmieniony, umowa bez niego", 5),
        OnItem(pckBonus, 0, false, "Premia wpisana", 6),
        OnItem(pckBonus, 13, true, "Nagroda druga kopia", 7),
    };
    item[0].Auto = true;
    const std::vector<TPayrollContractComponent> month = {MonthComponent(12, "Premia z umowy", "300"),
                                                          MonthComponent(13, "Nagroda nowa nazwa", "400"),
                                                          MonthComponent(14, "Dodatek nowy", "500")};
    SyncContractComponents(item, month);
    EXPECT_EQ(Describe(item),
              "[1 Wynagrodzenie zasadnicze 100 src=0 auto=1 order=1 item=9] "
              "[3 Premia zmieniona ręcznie 100 src=12 auto=0 order=3 item=9] "
              "[4 Nagroda stara nazwa 100 src=13 auto=1 order=4 item=9] "
              "[5 Inny zmieniony, umowa bez niego 100 src=15 auto=0 order=5 item=9] "
              "[6 Premia wpisana 100 src=0 auto=0 order=6 item=9] "
              "[7 Nagroda nowa nazwa 100 src=13 auto=1 order=7 item=9] "
              "[0 Dodatek nowy 500 src=14 auto=1 order=0 item=0] ");
    EXPECT_EQ(item[5].Kind, pckBonus);  // the contract's kind and flags replace the copy's
    EXPECT_FALSE(item[5].Zus);

    // A second run changes nothing.
    const std::string once = Describe(item);
    // Running the sync again on its own result must change nothing.
    SyncContractComponents(item, month);
    EXPECT_EQ(Describe(item), once);
}

TEST(ContractComponentSync, LookUpBySourceId) {
    std::vector<TPayrollContractComponent> list;
    AddPayrollContractComponent(list, MonthComponent(12, "A", "1"));
    AddPayrollContractComponent(list, MonthComponent(13, "B", "1"));
    // The lookup is by source id and returns the index, or -1 when absent.
    EXPECT_EQ(IndexOfContractComponent(list, 13), 1);
    EXPECT_EQ(IndexOfContractComponent(list, 14), -1);
}

// A thousand times days / days-in-month, rounded up to ten groszy: 1/31 gives 32.258..., which
// becomes 32.30, and 10/31 gives 322.58..., which becomes 322.60. Days beyond the month cap at
// 1000, and zero or negative days or a zero-day month give 0.
TEST(ParentalMinimum, ShareOfAThousandRoundedUpToTenGroszy) {
    struct TCase {
        int32_t Days, InMonth;
        const char* Expected;
    };
    for (const TCase& c : {TCase{1, 31, "32.30"}, TCase{31, 31, "1000"}, TCase{40, 31, "1000"},
                           TCase{10, 31, "322.60"}, TCase{15, 30, "500"}, TCase{3, 30, "100"},
                           TCase{0, 31, "0"}, TCase{-1, 31, "0"}, TCase{5, 0, "0"}})
        EXPECT_EQ(ParentalMinimumFor(c.Days, c.InMonth), M(c.Expected)) << c.Days << "/" << c.InMonth;
}

// A maternity day at an 81.5% rate: a base of 3000 gives 100 a day at 100%, and 81.50 was paid.
TAbsenceDay MaternityDay(TDate date, int32_t absenceId, TMaternityLeave leave, TDate chain,
                         TDate request = 0) {
    TAbsenceDay day = Day(date, akMaternity, apZus, "81.5");
    day.AbsenceId = absenceId;
    day.MaternityLeave = leave;
    day.ChainStart = chain;
    day.CompensationRequest = request;
    day.Base = M("3000");
    day.DailyPay = M("81.50");
    return day;
}

// Three days of a leave requested in full, paid by the insurer, with a top-up requested in March 2025.
std::vector<TAbsenceDay> MaternityChain() {
    const TDate chain = D(2025, 1, 1);
    return {MaternityDay(D(2025, 1, 1), 5, mlMaternityAll, chain, D(2025, 3, 10)),
            MaternityDay(D(2025, 1, 2), 5, mlMaternityAll, chain, D(2025, 3, 10)),
            MaternityDay(D(2025, 1, 3), 5, mlMaternityAll, chain, D(2025, 3, 10))};
}

// The top-up is the unpaid part per day, 100 − 81.50 = 18.50, times 3 days = 55.50. It appears
// only in the request's month, so April gives nothing.
TEST(MaternityTopUp, TopsTheChainUpToAHundredPercentOnce) {
    std::vector<TAbsenceDay> days = MaternityChain();
    std::vector<TPayComponent> components = MaternityTopUpComponents(days, 2025, 3);
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(components[0].Kind, pckMaternity);
    EXPECT_EQ(components[0].Amount, M("55.50"));
    EXPECT_EQ(components[0].Name, "Wyrównanie zasiłku macierzyńskiego do 100% (art. 31 ust. 4; 3 dni)");
    EXPECT_EQ(components[0].SourceId, 5);
    EXPECT_TRUE(MaternityTopUpComponents(days, 2025, 4).empty());

    // A second request for the same chain adds nothing.
    days.push_back(MaternityDay(D(2025, 1, 4), 6, mlMaternityAll, D(2025, 1, 1), D(2025, 3, 20)));
    components = MaternityTopUpComponents(days, 2025, 3);
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(components[0].Amount, M("74"));
    EXPECT_EQ(components[0].Name, "Wyrównanie zasiłku macierzyńskiego do 100% (art. 31 ust. 4; 4 dni)");

    // One day: the days text for one.
    components = MaternityTopUpComponents({MaternityChain()[0]}, 2025, 3);
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(components[0].Name, "Wyrównanie zasiłku macierzyńskiego do 100% (art. 31 ust. 4; 1 dzień)");
}

TEST(MaternityTopUp, OnlyInsurerPaidDaysOfALeaveTakenInFullWithoutParentalDays) {
    const TDate chain = D(2025, 1, 1);
    std::vector<TAbsenceDay> days = MaternityChain();
    days.push_back(MaternityDay(D(2025, 1, 5), 5, mlMaternity, chain));   // not requested in full
    days.push_back(MaternityDay(D(2025, 1, 6), 7, mlMaternityAll, D(2024, 6, 1)));  // another chain
    TAbsenceDay employerPaid = MaternityDay(D(2025, 1, 7), 5, mlMaternityAll, chain);
    employerPaid.Pay = apEmployer;
    days.push_back(employerPaid);
    // Only days of absence 5's chain that use the whole-leave variant and are paid by the insurer
    // count: the plain-maternity day, the other chain's day and the employer-paid day are left
    // out.
    EXPECT_EQ(MaternityTopUpDays(days, 5).size(), 3u);
    EXPECT_EQ(MaternityTopUpDays(days, 99).size(), 0u);

    // The year filter drops the years in which the employer did not pay the benefits.
    EXPECT_TRUE(MaternityTopUpDays(days, 5, [](int32_t year) { return year != 2025; }).empty());
    EXPECT_TRUE(MaternityTopUpComponents(days, 2025, 3, [](int32_t year) { return year != 2025; }).empty());

    // A parental day within twelve months of the chain's start: the parental part was taken.
    std::vector<TAbsenceDay> parental = days;
    // A parental day less than twelve months after the chain's start cancels the top-up.
    parental.push_back(MaternityDay(D(2025, 12, 31), 8, mlParental, D(2025, 12, 31)));
    EXPECT_TRUE(MaternityTopUpDays(parental, 5).empty());
    EXPECT_TRUE(MaternityTopUpComponents(parental, 2025, 3).empty());
    // Exactly twelve months on is outside the window, and the three days count again.
    parental.back().Date = D(2026, 1, 1);  // twelve months on: too late to count
    EXPECT_EQ(MaternityTopUpDays(parental, 5).size(), 3u);

    // A day without a chain start, or a paid rate at 100 %, gives nothing.
    std::vector<TAbsenceDay> noChain = MaternityChain();
    // Without a chain start the days belong to no chain and give nothing.
    for (auto& day : noChain) day.ChainStart = 0;
    EXPECT_TRUE(MaternityTopUpComponents(noChain, 2025, 3).empty());
    std::vector<TAbsenceDay> full = MaternityChain();
    // A daily pay of 100 already equals the full daily rate (3000 / 30), so there is nothing to
    // top up.
    for (auto& day : full) day.DailyPay = M("100");
    EXPECT_TRUE(MaternityTopUpComponents(full, 2025, 3).empty());
}

}  // namespace
