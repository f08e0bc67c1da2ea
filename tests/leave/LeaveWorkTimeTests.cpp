/*
 * Tests the work-time calculator, which turns a person's contracts, contract changes and schedule
 * days into hours per day; the data are read from a payroll fake that the tests fill directly.
 * Without a schedule day, a weekday yields 8 hours times the contract's work-time fraction, and
 * weekends, holidays and days outside any contract yield 0. A schedule day replaces that value.
 * The year-filtered day and hour totals are tested too, as is the leave balance record's
 * conversion of hours into days and its summary text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "leave/LeavePayrollFake.h"
#include "leave/uLeaveWorkCalc.h"

namespace {

// Every helper uses company 1 and person 10 unless it is given others.
constexpr int32_t Company = 1, Person = 10;

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

Money H(const char* text) {
    return Money::Parse(text);
}

// The seam holding contracts and schedule days only.
struct TWorkTime {
    // The fake has no connection here, and its Contracts, Changes and Schedule vectors are filled
    // in memory.
    TLeavePayrollFake Payroll{nullptr};
    // Calc is given Payroll, so Payroll must be declared first to exist when Calc is built.
    TLeaveWorkCalc Calc{Payroll};

    // Contract ids run from 1 in insertion order, which TEmploymentChange.ContractId relies on.
    // The returned reference points into the vector, so it must be used before the next push_back.
    TEmploymentContract& Contract(TDate from, int32_t numerator = 1, int32_t denominator = 1,
                                  int32_t company = Company) {
        TEmploymentContract c = TEmploymentContract::Make(company, Person, from);
        c.Id = static_cast<int32_t>(Payroll.Contracts.size()) + 1;
        c.WorkTimeNumerator = numerator;
        c.WorkTimeDenominator = denominator;
        Payroll.Contracts.push_back(c);
        return Payroll.Contracts.back();
    }
    void Scheduled(TDate day, TScheduleDayKind kind, int32_t minutes) {
        TScheduleDay s;
        s.PersonId = Person;
        s.Date = day;
        s.Kind = kind;
        s.Minutes = minutes;
        Payroll.Schedule.push_back(s);
    }
    std::vector<Money> Hours(TDate from, TDate to) {
        std::vector<Money> hours;
        for (const TLeaveWorkDay& day : Calc.Days(Company, Person, from, to)) hours.push_back(day.Hours);
        return hours;
    }
};

TEST(LeaveWorkTime, AFullTimeWeekWithoutScheduleIsFiveDaysOfEightHours) {
    TWorkTime t;
    t.Contract(D(2020, 1, 1));
    // The 0.75 of a day on the end date adds no eighth day. Year 0 in the totals means every year,
    // so 2024 finds none of these July days.
    const TLeaveWorkDays days = t.Calc.Days(Company, Person, D(2025, 7, 7), D(2025, 7, 13) + 0.75);
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(days.front().Date, D(2025, 7, 7));
    EXPECT_EQ(days.back().Date, D(2025, 7, 13));
    EXPECT_EQ(t.Hours(D(2025, 7, 7), D(2025, 7, 13)),
              (std::vector<Money>{H("8"), H("8"), H("8"), H("8"), H("8"), H("0"), H("0")}));
    EXPECT_EQ(CountLeaveWorkDays(days, 0), 5);
    EXPECT_EQ(SumLeaveWorkHours(days, 0), H("40"));
    EXPECT_EQ(CountLeaveWorkDays(days, 2024), 0);

    // A reversed range, a zero start date or a zero person each give no days.
    EXPECT_TRUE(t.Calc.Days(Company, Person, D(2025, 7, 8), D(2025, 7, 7)).empty());
    EXPECT_TRUE(t.Calc.Days(Company, Person, 0, D(2025, 7, 7)).empty());
    EXPECT_TRUE(t.Calc.Days(Company, 0, D(2025, 7, 7), D(2025, 7, 8)).empty());
}

TEST(LeaveWorkTime, TheScheduleOverridesTheCalendarAndTheContract) {
    TWorkTime t;
    // A one-third contract gives 8 / 3 = 2,67 hours on plain weekdays such as 2 and 15 January.
    // Scheduled work on 1 January gives 450 minutes = 7,5 hours despite the holiday, and the free
    // and compensation days give 0.
    t.Contract(D(2020, 1, 1), 1, 3);
    t.Scheduled(D(2025, 1, 1), sdkWork, 450);   // New Year, a Wednesday
    t.Scheduled(D(2025, 1, 6), sdkFree, 480);   // Epiphany: a holiday anyway
    t.Scheduled(D(2025, 1, 13), sdkFree, 480);  // a Monday
    t.Scheduled(D(2025, 1, 14), sdkCompensation, 480);
    EXPECT_EQ(t.Hours(D(2025, 1, 1), D(2025, 1, 2)), (std::vector<Money>{H("7,5"), H("2,67")}));
    EXPECT_EQ(t.Hours(D(2025, 1, 13), D(2025, 1, 15)), (std::vector<Money>{H("0"), H("0"), H("2,67")}));
    // Without the schedule day the holiday weighs nothing.
    t.Payroll.Schedule.clear();
    EXPECT_EQ(t.Hours(D(2025, 1, 1), D(2025, 1, 1)), (std::vector<Money>{H("0")}));
}

TEST(LeaveWorkTime, TheLastCoveringContractInTheSeamsOrderCountsAndGapsWeighNothing) {
    TWorkTime t;
    // The full-time contract runs 1 January to 30 June and the half-time one starts 2 June. On 2
    // June the later contract in order wins, giving 4 hours, and on 30 June the change to 3/4
    // gives 8 × 3/4 = 6 hours.
    TEmploymentContract& full = t.Contract(D(2025, 1, 1));
    full.EndDate = D(2025, 6, 30);
    t.Contract(D(2025, 6, 2), 1, 2);
    TEmploymentChange change;
    change.Id = 1;
    change.ContractId = 2;
    change.ValidFrom = D(2025, 6, 30);
    change.WorkTimeNumerator = 3;
    change.WorkTimeDenominator = 4;
    t.Payroll.Changes.push_back(change);
    EXPECT_EQ(t.Hours(D(2024, 12, 31), D(2024, 12, 31)), (std::vector<Money>{H("0")}));  // before both
    EXPECT_EQ(t.Hours(D(2025, 5, 30), D(2025, 5, 30)), (std::vector<Money>{H("8")}));
    EXPECT_EQ(t.Hours(D(2025, 6, 2), D(2025, 6, 2)), (std::vector<Money>{H("4")}));    // both cover it
    EXPECT_EQ(t.Hours(D(2025, 6, 30), D(2025, 6, 30)), (std::vector<Money>{H("6")}));  // the change
}

TEST(LeaveWorkTime, APersonsContractsAreReadOnceUnderThePersonAlone) {
    TWorkTime t;
    t.Contract(D(2020, 1, 1));
    // This first read caches the person's contracts. The company-2 contract added afterwards is
    // shown through a new calculator, which gives its half-time day 4 hours.
    EXPECT_EQ(t.Calc.Contracts(Company, Person).size(), 1u);
    t.Contract(D(2020, 1, 1), 1, 2, 2);  // the same person in company 2, added later
    EXPECT_EQ(t.Calc.Contracts(2, Person).size(), 1u);
    EXPECT_EQ(t.Hours(D(2025, 7, 7), D(2025, 7, 7)), (std::vector<Money>{H("8")}));
    TLeaveWorkCalc fresh(t.Payroll);
    EXPECT_EQ(fresh.Contracts(2, Person).size(), 1u);
    EXPECT_EQ(fresh.Days(2, Person, D(2025, 7, 7), D(2025, 7, 7)).front().Hours, H("4"));
}

TEST(LeaveWorkTime, ARequestAcrossNewYearCountsInEachYearWithItsOwnDays) {
    TWorkTime t;
    t.Contract(D(2020, 1, 1));
    const TLeaveRequest request =
        TLeaveRequest::Make(Company, Person, akLeave, D(2025, 12, 28), D(2026, 1, 3));
    // OfRequest takes the company, person and dates from the request. The week runs from Sunday 28
    // December to Saturday 3 January.
    const TLeaveWorkDays days = t.Calc.OfRequest(request);
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(CountLeaveWorkDays(days, 2025), 3);  // Mon 29 to Wed 31
    EXPECT_EQ(SumLeaveWorkHours(days, 2025), H("24"));
    EXPECT_EQ(CountLeaveWorkDays(days, 2026), 1);  // Friday the 2nd; the 1st is a holiday
    EXPECT_EQ(SumLeaveWorkHours(days, 2026), H("8"));
    EXPECT_EQ(CountLeaveWorkDays(days, 0), 4);
}

TEST(LeaveBalanceRecord, HoursBecomeDaysOfThePersonsDayOrOfEightHours) {
    TLeaveBalance b;
    // With the default day, 12 / 8 = 1,5. A 7-hour day gives 12 / 7 = 1,714, rounded to 1,71. A
    // negative DayHours falls back to 8, so -4 gives -0,5 rather than 4.
    EXPECT_EQ(b.HoursToDays(H("12")), H("1,5"));
    b.DayHours = H("7");
    EXPECT_EQ(b.HoursToDays(H("12")), H("1,71"));
    b.DayHours = H("-1");
    EXPECT_EQ(b.HoursToDays(H("-4")), H("-0,5"));
}

TEST(LeaveBalanceRecord, TheSummaryNamesWaitingHoursOnlyWhenThereAreAny) {
    TLeaveBalance b;
    b.DayHours = H("8");
    b.RemainingHours = H("40");
    b.PendingHours = H("8");
    // 40 / 8 = 5 days, and 8 pending hours are one day, so the singular form is used. With pending
    // hours at 0 the second clause is left out.
    EXPECT_EQ(b.RemainingText(), "pozostało 5 dni (40 godz.), we wnioskach oczekujących 1 dzień (8 godz.)");
    b.RemainingHours = H("8");
    b.PendingHours = H("0");
    EXPECT_EQ(b.RemainingText(), "pozostało 1 dzień (8 godz.)");
    b.RemainingHours = H("-12");
    EXPECT_EQ(b.RemainingText(), "pozostało -1,5 dni (-12 godz.)");
}

}  // namespace
