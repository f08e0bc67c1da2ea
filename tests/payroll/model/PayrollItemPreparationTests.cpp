/*
 * Tests PreparePayrollItem and ContractBasicPay. These fill a payroll item's period, hours, day
 * counts, deductions and computed components from a contract, its changes of terms and a
 * TPayrollPrepareInput holding absence days, schedule figures, a minimum wage and granted or
 * contract components. The builders give a contract with id 5 for person 7, changes tied to
 * contract 5 and a list with id 3. Results are read through Basic, which takes the automatic basic
 * pay, and through Computed and Describe, which turn the other components and the written fields
 * into text so a whole result compares in one assertion. Several tests prepare the same item
 * again, so each run must replace the earlier results rather than add to them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Format.h"
#include "payroll/model/uPayrollPrepare.h"

namespace {

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

Money M(const char* text) {
    return Money::Parse(text);
}

// The default start of 1.1.2020 covers every month tested here. Id 5 matches the ContractId that
// Change writes, so those changes apply to this contract.
TEmploymentContract Monthly(const char* salary, TDate start = D(2020, 1, 1)) {
    TEmploymentContract c = TEmploymentContract::Make(1, 7, start);
    c.Id = 5;
    c.MonthlySalary = M(salary);
    return c;
}

// Builds on a contract with a monthly salary of 0 and switches only the pay kind and the hourly
// rate.
TEmploymentContract Hourly(const char* rate) {
    TEmploymentContract c = Monthly("0");
    c.PayKind = epkHourly;
    c.HourlyRate = M(rate);
    return c;
}

// num/den is the work-time fraction and defaults to full time. rate is used by hourly contracts,
// and salary by monthly ones.
TEmploymentChange Change(TDate from, const char* salary, int num = 1, int den = 1, const char* rate = "0") {
    TEmploymentChange ch;
    ch.Id = 1;
    ch.ContractId = 5;
    ch.ValidFrom = from;
    ch.Position = "Specjalista do spraw kadr i płac";
    ch.WorkTimeNumerator = num;
    ch.WorkTimeDenominator = den;
    ch.MonthlySalary = M(salary);
    ch.HourlyRate = M(rate);
    return ch;
}

// TPayrollItem::Make already adds the automatic basic pay at 0, so every item from here has the
// component that Basic looks up.
TPayrollItem ItemOf(const TEmploymentContract& contract, int year, int month) {
    TPayroll list = TPayroll::Make(1, year, month);
    list.Id = 3;
    return TPayrollItem::Make(list, contract);
}

// Rate is a percentage given as text. DailyPay is the day's pay or benefit amount. AbsenceId is
// the same on every day built here.
TAbsenceDay Day(TDate date, TAbsenceKind kind, TAbsencePay pay, const char* rate = "100",
                const char* dailyPay = "0") {
    TAbsenceDay day;
    day.Date = date;
    day.AbsenceId = 9;
    day.Kind = kind;
    day.Pay = pay;
    day.Rate = M(rate);
    day.DailyPay = M(dailyPay);
    return day;
}

void AddDays(TPayrollPrepareInput& input, TDate first, TDate last, TAbsenceKind kind, TAbsencePay pay,
             const char* rate = "100", const char* dailyPay = "0") {
    // Adds one day per calendar day from first to last inclusive, weekends too, because TDate
    // steps by one day with += 1.
    for (TDate d = first; d <= last; d += 1) input.AbsenceDays.push_back(Day(d, kind, pay, rate, dailyPay));
}

TPayrollItem Prepared(const TEmploymentContract& contract, int year, int month,
                      const TPayrollPrepareInput& input = {},
                      const std::vector<TEmploymentChange>& changes = {}) {
    TPayrollItem item = ItemOf(contract, year, month);
    PreparePayrollItem(item, contract, changes, input);
    return item;
}

Money Basic(const TPayrollItem& item) {
    return item.Components[IndexOfAutoBasic(item.Components)].Amount;
}

// "kind amount name" of every component after the basic pay, one per line.
std::string Computed(const TPayrollItem& item) {
    std::string text;
    for (const auto& c : item.Components)
        if (c.Kind != pckBasic)
            text += Format("%d %s %s\n", PayComponentKindCode(c.Kind), c.Amount.ToPlainString(), c.Name);
    return text;
}

// Every field the preparation writes, and the components with their flags.
std::string Describe(const TPayrollItem& item) {
    // Writes every field the preparation sets on one line, so comparing two Describe results shows
    // whether a second run changed anything.
    std::string text = Format(
        "%s..%s h %s/%s/%s %d/%d days %d/%d/%d/%d/%d ded %s/%s ot %s/%s/%s par %s/%s/%s\n",
        DateText(item.PeriodFrom), DateText(item.PeriodTo), item.MonthHours.ToPlainString(),
        item.PeriodHours.ToPlainString(), item.WorkHours.ToPlainString(), item.WorkTimeNumerator,
        item.WorkTimeDenominator, item.RequiredDays, item.WorkedDays, item.JustifiedDays, item.SickPayDays,
        item.BenefitDays, item.JustifiedDeduction.ToPlainString(), item.OtherDeduction.ToPlainString(),
        item.Overtime50.ToPlainString(), item.Overtime100.ToPlainString(), item.NightHours.ToPlainString(),
        item.ParentalMinimum.ToPlainString(), item.ParentalMinimumBenefit.ToPlainString(),
        item.ParentalOtherBenefit.ToPlainString());
    // Unlike Computed, this includes the basic pay and each component's Zus, Pit, Auto and
    // SicknessBase flags and its SourceId.
    for (const auto& c : item.Components)
        text +=
            Format("%d %s %s z%d p%d a%d s%d src%d\n", PayComponentKindCode(c.Kind), c.Amount.ToPlainString(),
                   c.Name, int(c.Zus), int(c.Pit), int(c.Auto), int(c.SicknessBase), c.SourceId);
    return text;
}

TEST(PayrollItemPreparation, EmployerSickPayDeductsThirtiethsOnEveryDayAndCountsWorkingDays) {
    // 10-14.03.2024 is Sunday to Thursday; March 2024 has 21 working days and 168 hours.
    TPayrollPrepareInput input;
    // Five sickness days at 80 % with 160.00 a day. Each calendar day, Sunday included, deducts
    // 6000/30 = 200.00, which gives 1000.00. The sick pay is 5 × 160.00 = 800.00, and only Monday
    // to Thursday leave the working days, so 21 − 4 = 17 days and 136 hours.
    AddDays(input, D(2024, 3, 10), D(2024, 3, 14), akSickness, apEmployer, "80", "160");
    const TPayrollItem item = Prepared(Monthly("6000"), 2024, 3, input);
    EXPECT_EQ(item.JustifiedDeduction, M("1000"));
    EXPECT_EQ(item.OtherDeduction, Money());
    EXPECT_EQ(Basic(item), M("5000"));
    EXPECT_EQ(Computed(item), "6 800 Wynagrodzenie chorobowe 80% (5 dni)\n");
    EXPECT_EQ(item.RequiredDays, 21);
    EXPECT_EQ(item.WorkedDays, 17);
    EXPECT_EQ(item.JustifiedDays, 4);
    EXPECT_EQ(item.SickPayDays, 5);
    EXPECT_EQ(item.BenefitDays, 0);
    EXPECT_EQ(item.WorkHours, M("136"));
    EXPECT_EQ(item.MonthHours, M("168"));
    EXPECT_EQ(item.PeriodHours, M("168"));
    EXPECT_EQ(item.PeriodFrom, D(2024, 3, 1));
    EXPECT_EQ(item.PeriodTo, D(2024, 3, 31));

    // Days at 100 % make a component of their own, after the 80 % one.
    AddDays(input, D(2024, 3, 20), D(2024, 3, 20), akDonor, apEmployer, "100", "200");
    // The donor day on Wednesday 20 March also takes a working day away, but only the components
    // are compared here.
    EXPECT_EQ(Computed(Prepared(Monthly("6000"), 2024, 3, input)),
              "6 800 Wynagrodzenie chorobowe 80% (5 dni)\n6 200 Wynagrodzenie chorobowe 100% (1 dzień)\n");
}

TEST(PayrollItemPreparation, BenefitsPaidByThePayerAreGroupedByNameAndRate) {
    TPayrollPrepareInput input;
    // The components for benefit days appear only when the payer pays benefits. The deduction of
    // 6000/30 = 200.00 per day applies either way.
    input.PayerPaysBenefits = true;
    input.AbsenceDays.push_back(Day(D(2024, 3, 5), akSickness, apZus, "80", "100"));
    TPayrollItem item = Prepared(Monthly("6000"), 2024, 3, input);
    EXPECT_EQ(Computed(item), "11 100 Zasiłek chorobowy 80% (1 dzień)\n");
    EXPECT_EQ(item.BenefitDays, 1);
    EXPECT_EQ(item.JustifiedDeduction, M("200"));

    // Pregnancy shares the sickness benefit's name; another rate, care and rehabilitation are apart.
    input.AbsenceDays.push_back(Day(D(2024, 3, 6), akPregnancy, apZus, "80", "100"));
    input.AbsenceDays.push_back(Day(D(2024, 3, 7), akSickness, apZus, "100", "125"));
    input.AbsenceDays.push_back(Day(D(2024, 3, 8), akCare, apZus, "80", "90"));
    input.AbsenceDays.push_back(Day(D(2024, 3, 9), akRehabilitation, apZus, "90", "95.5"));
    // Grouping is by the benefit's name and rate, so pregnancy at 80 % joins the sickness line as
    // 2 days totalling 200.00. Rehabilitation gets its own kind, 14.
    item = Prepared(Monthly("6000"), 2024, 3, input);
    EXPECT_EQ(Computed(item),
              "11 200 Zasiłek chorobowy 80% (2 dni)\n"
              "11 125 Zasiłek chorobowy 100% (1 dzień)\n"
              "11 90 Zasiłek opiekuńczy 80% (1 dzień)\n"
              "14 95.5 Świadczenie rehabilitacyjne 90% (1 dzień)\n");
    EXPECT_EQ(item.BenefitDays, 5);

    // Benefits paid by social insurance itself are only counted.
    input.PayerPaysBenefits = false;
    // With the flag off the components disappear, but BenefitDays still counts all five days.
    item = Prepared(Monthly("6000"), 2024, 3, input);
    EXPECT_EQ(Computed(item), "");
    EXPECT_EQ(item.BenefitDays, 5);
}

TEST(PayrollItemPreparation, AbsentTheWholePeriodLeavesNoBasicPay) {
    // February 2023: 28 thirtieths of 6000.00 would leave 400.00.
    TPayrollPrepareInput input;
    // Every one of the 28 days is absent, so the deduction becomes the whole 6000.00 and not 28 ×
    // 200.00.
    AddDays(input, D(2023, 2, 1), D(2023, 2, 28), akSickness, apEmployer, "80", "160");
    TPayrollItem item = Prepared(Monthly("6000"), 2023, 2, input);
    EXPECT_EQ(Basic(item), Money());
    EXPECT_EQ(item.JustifiedDeduction, M("6000"));
    EXPECT_EQ(item.WorkedDays, 0);
    EXPECT_EQ(item.WorkHours, Money());

    // Unexcused days go to the other deduction first; the justified one takes the rest.
    input = {};
    AddDays(input, D(2023, 2, 1), D(2023, 2, 14), akUnexcused, apNone);
    AddDays(input, D(2023, 2, 15), D(2023, 2, 28), akUnpaidLeave, apNone);
    // 1–14 and 15–28 February 2023 each hold 10 working days. The unexcused ones cost 6000 ×
    // 80/160 = 3000.00, and the justified deduction is capped at the 3000.00 that remains, not 14
    // × 200.00.
    item = Prepared(Monthly("6000"), 2023, 2, input);
    EXPECT_EQ(item.OtherDeduction, M("3000"));  // 80 of 160 hours
    EXPECT_EQ(item.JustifiedDeduction, M("3000"));
    EXPECT_EQ(item.JustifiedDays, 10);
    EXPECT_EQ(Basic(item), Money());
}

TEST(PayrollItemPreparation, PaidLeaveCountsAsWorkAndDeductsOnlyBelowFullRate) {
    TPayrollPrepareInput input;
    // An 80 % paid-leave day still counts as a worked day and adds a variable-pay component for
    // its DailyPay and Hours. Only its hours leave WorkHours.
    TAbsenceDay leave = Day(D(2024, 3, 5), akLeave, apPaidLeave, "100", "35.50");
    leave.Hours = Money(8);
    input.AbsenceDays = {leave};
    TPayrollItem item = Prepared(Monthly("6000"), 2024, 3, input);
    EXPECT_EQ(item.WorkedDays, 21);
    EXPECT_EQ(item.JustifiedDays, 0);
    EXPECT_EQ(item.JustifiedDeduction, Money());
    EXPECT_EQ(Basic(item), M("6000"));
    EXPECT_EQ(item.WorkHours, M("160"));  // hours on leave are not worked
    EXPECT_EQ(Computed(item), "7 35.5 Wynagrodzenie za urlop - składniki zmienne (8 godz.)\n");

    // At 80 % the day's share of 8 of 168 hours loses a fifth: 57.14.
    input.AbsenceDays[0].Rate = M("80");
    item = Prepared(Monthly("6000"), 2024, 3, input);
    // 6000 × 8/168 = 285.714…; a fifth of it, 57.142…, rounds to 57.14, and the basic pay falls by
    // exactly that amount.
    EXPECT_EQ(item.JustifiedDeduction, M("57.14"));
    EXPECT_EQ(Basic(item), M("5942.86"));
}

TEST(PayrollItemPreparation, OvertimeNightWorkAndEquivalent) {
    // February 2023: 160 hours, so an hour of 4800.00 is 30.00.
    TPayrollItem item = ItemOf(Monthly("4800"), 2023, 2);
    // The hourly base is 4800/160 = 30.00. That gives 10 × 30 × 1.5 = 450.00 and 2.5 × 30 × 2 =
    // 150.00.
    item.Overtime50 = Money(10);
    item.Overtime100 = M("2.5");
    PreparePayrollItem(item, Monthly("4800"), {}, {});
    EXPECT_EQ(Computed(item),
              "9 450 Nadgodziny z dodatkiem 50% (10 godz.)\n9 150 Nadgodziny z dodatkiem 100% (2,5 godz.)\n");
    // Half time: the hour of a half salary is still 30.00.
    const std::vector<TEmploymentChange> half = {Change(D(2021, 1, 1), "2400", 1, 2)};
    // The same item is prepared again, so the 100 % line must go once its hours are 0. The change
    // from 2021 halves the time and the salary, and 2400/80 hours is still 30.00 an hour.
    item.Overtime100 = Money();
    PreparePayrollItem(item, Monthly("4800"), half, {});
    EXPECT_EQ(Computed(item), "9 450 Nadgodziny z dodatkiem 50% (10 godz.)\n");
    EXPECT_EQ(item.WorkTimeDenominator, 2);
    EXPECT_EQ(item.WorkHours, Money(80));

    // Night work: 20 % of the minimum wage's calendar hour, 4300.00 / 168; none without a minimum wage.
    item = ItemOf(Monthly("6000"), 2024, 3);
    item.NightHours = Money(8);
    TPayrollPrepareInput input;
    // NightHours is kept on the item, but without a MinimumWage no night allowance is made.
    PreparePayrollItem(item, Monthly("6000"), {}, input);
    EXPECT_EQ(Computed(item), "");
    input.MinimumWage = M("4300");
    PreparePayrollItem(item, Monthly("6000"), {}, input);
    // 4300/168 × 0.2 × 8 = 40.952… rounds to 40.95.
    EXPECT_EQ(Computed(item), "10 40.95 Dodatek za pracę w nocy 20% (8 godz.)\n");
    input.DutyNightHours = M("1.5");
    input.EquivalentAmount = M("480.333");
    input.EquivalentHours = Money(16);
    // DutyNightHours is added to the item's 8 hours: 4300/168 × 0.2 × 9.5 = 48.630…, giving 48.63.
    // The equivalent is rounded to cents, so 480.333 becomes 480.33.
    PreparePayrollItem(item, Monthly("6000"), {}, input);
    EXPECT_EQ(Computed(item),
              "10 48.63 Dodatek za pracę w nocy 20% (9,5 godz., w tym dyżury medyczne 1,5 godz.)\n"
              "8 480.33 Ekwiwalent za niewykorzystany urlop (16 godz.)\n");
}

TEST(PayrollItemPreparation, HourlyContractPaysEnteredOrContractHoursAtTheRateOnTheLastDay) {
    // The rate changes from 18.03.2024; the last day's rate pays all hours.
    const std::vector<TEmploymentChange> raise = {Change(D(2024, 3, 18), "0", 1, 1, "40")};
    TPayrollPrepareInput input;
    AddDays(input, D(2024, 3, 4), D(2024, 3, 5), akUnpaidLeave, apNone);
    // Unpaid leave on Monday 4 and Tuesday 5 March removes 2 of 21 days, leaving 19 days and 152
    // hours. All 152 hours are paid at the 40.00 valid on 31 March: 6080.00. An hourly contract
    // gets no justified deduction.
    TPayrollItem item = Prepared(Hourly("30"), 2024, 3, input, raise);
    EXPECT_EQ(item.WorkHours, M("152"));
    EXPECT_EQ(Basic(item), M("6080"));
    EXPECT_EQ(item.JustifiedDeduction, Money());
    EXPECT_EQ(item.WorkedDays, 19);

    item.ManualHours = true;
    item.WorkHours = M("100.5");
    // With ManualHours set, the typed 100.5 hours are kept and paid at 40.00, giving 4020.00.
    PreparePayrollItem(item, Hourly("30"), raise, input);
    EXPECT_EQ(item.WorkHours, M("100.5"));
    EXPECT_EQ(Basic(item), M("4020"));
    // Hours typed in but 0 count as not entered.
    item.WorkHours = Money();
    PreparePayrollItem(item, Hourly("30"), raise, input);
    EXPECT_EQ(item.WorkHours, M("152"));
}

TEST(PayrollItemPreparation, ContractBasicPayFollowsEveryChangeOfTerms) {
    // March 2024: 88 hours up to the 15th, 80 from the 18th (a Monday).
    const std::vector<TEmploymentChange> changes = {Change(D(2024, 3, 16), "7000", 1, 2)};
    Money hours;
    // Up to the 15th: 6000 × 88/168 = 3142.857…. From the 16th: 7000 × 80/168 = 3333.333…, which
    // together round to 6476.19. The hours count the fraction: 88 + 80/2 = 128.
    EXPECT_EQ(
        ContractBasicPay(Monthly("6000"), changes, 2024, 3, D(2024, 3, 1), D(2024, 3, 31), Money(), hours, 0),
        M("6476.19"));
    EXPECT_EQ(hours, M("128"));
    // A change of another contract and one after the period do not cut it.
    std::vector<TEmploymentChange> others = changes;
    others[0].ContractId = 6;
    others.push_back(Change(D(2024, 4, 1), "9000"));
    // The other contract's change and the April change are both ignored, so the whole month is
    // paid at 6000.00 for 168 hours.
    EXPECT_EQ(
        ContractBasicPay(Monthly("6000"), others, 2024, 3, D(2024, 3, 1), D(2024, 3, 31), Money(), hours, 0),
        M("6000"));
    EXPECT_EQ(hours, M("168"));
    // Part of the month; a seven-hour norm rescales both hour counts.
    EXPECT_EQ(
        ContractBasicPay(Monthly("6000"), {}, 2024, 3, D(2024, 3, 18), D(2024, 3, 31), Money(), hours, 420),
        M("2857.14"));
    EXPECT_EQ(hours, M("70"));
    // Nothing for an empty or reversed range.
    EXPECT_EQ(ContractBasicPay(Monthly("6000"), {}, 2024, 3, 0, D(2024, 3, 31), Money(), hours, 0), Money());
    EXPECT_EQ(ContractBasicPay(Monthly("6000"), {}, 2024, 3, D(2024, 3, 5), D(2024, 3, 4), Money(), hours, 0),
              Money());
    EXPECT_EQ(hours, Money());
}

TEST(PayrollItemPreparation, ScheduleGivesHoursDaysAndTimeRecords) {
    TPayrollPrepareInput input;
    // With a schedule, its hours and work days replace the calendar's 168 hours and 21 days.
    input.HasSchedule = true;
    input.ScheduleMonthHours = Money(160);
    input.SchedulePeriodHours = Money(160);
    input.ScheduleWorkDays = 15;
    input.Overtime50 = Money(10);
    input.NightHours = Money(4);
    TAbsenceDay saturday = Day(D(2024, 3, 9), akUnexcused, apNone);
    saturday.Hours = Money(12);
    TAbsenceDay free = Day(D(2024, 3, 11), akUnpaidLeave, apNone);  // a Monday off in the schedule
    input.AbsenceDays = {saturday, free};
    TPayrollItem item = ItemOf(Monthly("6000"), 2024, 3);
    // The item's own overtime of 99 is replaced by the input's 10, as are the night hours.
    item.Overtime50 = Money(99);
    // The 12 Saturday hours cost 6000 × 12/160 = 450.00 and a day, which leaves 14 days and 148
    // hours. The unpaid Monday takes nothing, so it is not counted as a scheduled day.
    PreparePayrollItem(item, Monthly("6000"), {}, input);
    EXPECT_EQ(item.RequiredDays, 15);
    EXPECT_EQ(item.WorkedDays, 14);
    EXPECT_EQ(item.JustifiedDays, 0);
    EXPECT_EQ(item.OtherDeduction, M("450"));  // 12 of the schedule's 160 hours
    EXPECT_EQ(item.WorkHours, M("148"));
    EXPECT_EQ(item.Overtime50, Money(10));
    EXPECT_EQ(item.NightHours, Money(4));
    // The hour of the schedule's month: 6000.00 / 160 × 1.5.
    EXPECT_EQ(Computed(item), "9 562.5 Nadgodziny z dodatkiem 50% (10 godz.)\n");
}

TEST(PayrollItemPreparation, WithoutCoveredDaysOnlyGrantedComponentsStay) {
    TPayrollPrepareInput input;
    TPayComponent grant = TPayComponent::Make(pckBonusGrant, M("300"));
    grant.SourceId = 44;
    input.Granted = {grant};
    input.MinimumWage = M("4300");
    input.EquivalentAmount = M("100");
    AddDays(input, D(2024, 3, 4), D(2024, 3, 5), akLeave, apPaidLeave, "100", "200");
    // The contract starts on 1 April, so it covers no day of March.
    TPayrollItem item = ItemOf(Monthly("6000", D(2024, 4, 1)), 2024, 3);
    item.Components[0].Amount = M("123");
    item.NightHours = Money(8);
    item.Overtime50 = Money(8);
    // The preset basic pay of 123, the night hours, the overtime, the equivalent and the
    // paid-leave days all give nothing. The period and its hours stay 0, but MonthHours is still
    // the calendar month's 168.
    PreparePayrollItem(item, Monthly("6000", D(2024, 4, 1)), {}, input);
    EXPECT_EQ(item.PeriodFrom, 0);
    EXPECT_EQ(item.PeriodTo, 0);
    EXPECT_EQ(item.PeriodHours, Money());
    EXPECT_EQ(item.MonthHours, M("168"));
    EXPECT_EQ(item.RequiredDays, 0);
    EXPECT_EQ(item.WorkedDays, 0);
    EXPECT_EQ(Basic(item), Money());
    EXPECT_EQ(Computed(item), "15 300 Premia (moduł premii)\n");
    EXPECT_EQ(item.WorkTimeNumerator, 1);  // the terms of the month's first day
}

TEST(PayrollItemPreparation, MaternityDaysGiveTheMonthlyMinimumWhoeverPays) {
    TPayrollPrepareInput input;
    // Maternity days paid by social insurance add no components, because PayerPaysBenefits keeps
    // its default here. The days still fill the parental fields.
    AddDays(input, D(2024, 3, 1), D(2024, 3, 15), akMaternity, apZus, "100", "150");
    for (auto& day : input.AbsenceDays) {
        day.OtherTitles = motThisPayer;
        day.OtherBenefit = M("62");
    }
    TAbsenceDay paternity = Day(D(2024, 3, 16), akMaternity, apZus, "100", "150");
    paternity.MaternityLeave = mlPaternity;
    input.AbsenceDays.push_back(paternity);
    const TPayrollItem item = Prepared(Monthly("6000"), 2024, 3, input);
    // Only the 15 maternity days count toward the minimum, not the paternity day.
    // ParentalMinimumBenefit is 15 × 150.00 = 2250.00, while BenefitDays counts all 16 days.
    EXPECT_EQ(item.ParentalMinimum, ParentalMinimumFor(15, 31));
    EXPECT_EQ(item.ParentalMinimumBenefit, M("2250"));
    EXPECT_EQ(item.ParentalOtherBenefit, M("30"));  // 15 × 62.00 / 31
    EXPECT_EQ(item.BenefitDays, 16);
    EXPECT_EQ(Computed(item), "");
}

TEST(PayrollItemPreparation, ContractComponentsFollowTheMonthAndAddTheirDeductions) {
    TPayrollContractComponent allowance;
    allowance.Component = TPayComponent::Make(pckAllowance, M("600"));
    allowance.Component.SourceId = 31;
    allowance.Component.Auto = true;
    TPayrollPrepareInput input;
    input.ContractComponents = {allowance};
    // One sickness day takes 200.00 from the salary and 600/30 = 20.00 from the allowance, which
    // is in the sickness base. The components are the basic pay, the allowance and the sick pay.
    AddDays(input, D(2024, 3, 11), D(2024, 3, 11), akSickness, apEmployer, "80", "160");
    TPayrollItem item = Prepared(Monthly("6000"), 2024, 3, input);
    ASSERT_EQ(item.Components.size(), 3u);
    EXPECT_EQ(item.Components[1].Amount, M("580"));
    EXPECT_EQ(item.JustifiedDeduction, M("220"));  // 200.00 of the salary and 20.00 of the allowance

    // Outside the sickness base it is paid whole and adds nothing.
    input.ContractComponents[0].Component.SicknessBase = false;
    item = Prepared(Monthly("6000"), 2024, 3, input);
    EXPECT_EQ(item.Components[1].Amount, M("600"));
    EXPECT_EQ(item.JustifiedDeduction, M("200"));
}

TEST(PayrollItemPreparation, ASecondRunGivesTheSameItem) {
    TPayrollContractComponent allowance;
    allowance.Component = TPayComponent::Make(pckAllowance, M("600"));
    allowance.Component.SourceId = 31;
    allowance.Component.Auto = true;
    TPayrollPrepareInput input;
    input.ContractComponents = {allowance};
    input.PayerPaysBenefits = true;
    input.MinimumWage = M("4300");
    input.Granted = {TPayComponent::Make(pckJubilee, M("1500"))};
    AddDays(input, D(2024, 3, 4), D(2024, 3, 6), akSickness, apEmployer, "80", "160");
    AddDays(input, D(2024, 3, 7), D(2024, 3, 8), akCare, apZus, "80", "150");
    AddDays(input, D(2024, 3, 12), D(2024, 3, 12), akLeave, apPaidLeave, "80", "40");
    AddDays(input, D(2024, 3, 13), D(2024, 3, 13), akUnexcused, apNone);
    const std::vector<TEmploymentChange> changes = {Change(D(2024, 3, 16), "7000")};
    TPayrollItem item = ItemOf(Monthly("6000"), 2024, 3);
    item.Overtime50 = Money(4);
    item.NightHours = Money(3);
    // Overtime, night work, a pay change, sick pay, a paid care benefit, 80 % paid leave, an
    // unexcused day, an allowance and a grant are all prepared twice on one item. The second run
    // must give the same Describe text and still 8 components.
    PreparePayrollItem(item, Monthly("6000"), changes, input);
    const std::string first = Describe(item);
    PreparePayrollItem(item, Monthly("6000"), changes, input);
    EXPECT_EQ(Describe(item), first);
    EXPECT_EQ(item.Components.size(), 8u) << first;
}

}  // namespace
