/*
 * Tests the leave calculations: the hours of a leave day, a contract's ten-years date and months
 * of employment, the yearly entitlement that ComputeLeaveYear builds from contracts, absence days
 * and adjustments, the carry of the previous year's remainder, and the cash equivalent with its
 * coefficient. Local builders turn literals into contracts, absence days and adjustments. Most
 * entitlement cases go through Year2024, which has no days or adjustments and no carry. The
 * table-driven tests tag each row with SCOPED_TRACE so that a failing row can be found.
 */
#include "payroll/model/uLeaveEntitlement.h"

#include <gtest/gtest.h>

namespace {

// A local copy inside the unnamed namespace, so this file needs none of the shared test headers.
TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

Money M(const char* text) {
    return Money::Parse(text);
}

// With the eight-hour day (norm 480, or 0, negative or 600 in these rows) hours round to two
// decimals, e.g. 8 × 1/3 = 2.67. Any other norm keeps four decimals: 420 min × 1/3 = 2.3333 h, 479
// × 3/4 / 60 = 5.9875. A denominator of 0 counts as full time.
TEST(LeaveDay, HoursToTheGroszUnderTheEightHourNormElseToFourDecimals) {
    struct Case {
        int32_t norm, num, den;
        const char* hours;
    } cases[] = {
        {480, 1, 2, "4"},      {420, 1, 3, "2.3333"}, {480, 1, 3, "2.67"}, {0, 1, 3, "2.67"},
        {600, 1, 1, "8"},      {480, 1, 0, "8"},      {420, 1, 0, "7"},    {450, 1, 1, "7.5"},
        {479, 3, 4, "5.9875"}, {1, 1, 1, "0.0167"},   {-5, 3, 4, "6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.norm << " " << c.num << "/" << c.den);
        TLeaveYear year;
        year.DailyNormMinutes = c.norm;
        year.WorkTimeNumerator = c.num;
        year.WorkTimeDenominator = c.den;
        EXPECT_EQ(year.DayHours(), M(c.hours));
    }
    // LeaveDayNormHours ignores the work-time fraction: 470 / 60 = 7.8333, and 0 gives the 8-hour
    // default.
    EXPECT_EQ(LeaveDayNormHours(0), Money(8));
    EXPECT_EQ(LeaveDayNormHours(480), Money(8));
    EXPECT_EQ(LeaveDayNormHours(470), M("7.8333"));
}

// Total is entitlement + carry + adjustment = 136 + 12.5 − 4 = 144.5. Remaining subtracts the 150
// used and is not clamped at zero, so it can go negative (−5.5).
TEST(LeaveDay, TotalAndRemainingHours) {
    TLeaveYear year;
    year.EntitlementHours = M("136");
    year.CarryHours = M("12.5");
    year.AdjustHours = M("-4");
    year.UsedHours = M("150");
    EXPECT_EQ(year.TotalHours(), M("144.5"));
    EXPECT_EQ(year.RemainingHours(), M("-5.5"));
}

// The expected date is the start moved by 120 − prior months − 12 × education years months,
// clipped to the month's last day. For example 2016-05-31 with 3 + 60 months gives 57 months on,
// 2021-02-31, which becomes 28 February. If that sum reaches 120 or more, the date is the start or
// earlier.
TEST(LeaveContract, TenYearsDateCountsPriorEmploymentAndSchoolingInMonths) {
    struct Case {
        TDate start;
        int32_t priorMonths, educationYears;
        TDate expected;
    } cases[] = {
        {D(2014, 7, 1), 0, 0, D(2024, 7, 1)},
        {D(2020, 3, 10), 24, 8, D(2020, 3, 10)},  // exactly ten years already
        {D(2020, 3, 10), 60, 8, D(2017, 3, 10)},  // more than ten years: goes back
        {D(2015, 8, 31), 6, 0, D(2025, 2, 28)},   // clipped to the month's end
        {D(2016, 5, 31), 3, 5, D(2021, 2, 28)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DateText(c.start));
        TLeaveContract contract;
        contract.StartDate = c.start + 0.4;  // a time of day is ignored
        contract.PriorMonths = c.priorMonths;
        contract.EducationYears = c.educationYears;
        EXPECT_EQ(contract.TenYearsDate(), c.expected);
    }
}

// The end date is inclusive through the whole day, and the times of day added here must not shift
// either end.
TEST(LeaveContract, EmployedMonthsAndDaysOfSeveralContracts) {
    std::vector<TLeaveContract> contracts;
    TLeaveContract first;
    first.StartDate = D(2024, 3, 15);
    first.EndDate = D(2024, 5, 2) + 0.5;
    AddLeaveContract(contracts, first);
    TLeaveContract second;
    second.StartDate = D(2024, 11, 30) + 0.75;
    AddLeaveContract(contracts, second);  // open-ended
    EXPECT_EQ(LeaveContractCount(contracts), 2);

    // A month counts if any day of it is covered, so 15 March to 2 May touches three months. The
    // open-ended contract fills every later year.
    EXPECT_EQ(EmployedMonths(contracts, 2024), 5);  // March-May, November, December
    EXPECT_EQ(EmployedMonths(contracts, 2023), 0);
    EXPECT_EQ(EmployedMonths(contracts, 2030), 12);
    EXPECT_EQ(EmployedMonths({}, 2024), 0);

    EXPECT_FALSE(IsEmployedOn(contracts, D(2024, 3, 14) + 0.99));
    EXPECT_TRUE(IsEmployedOn(contracts, D(2024, 3, 15)));
    EXPECT_TRUE(IsEmployedOn(contracts, D(2024, 5, 2) + 0.9));
    EXPECT_FALSE(IsEmployedOn(contracts, D(2024, 5, 3)));
    EXPECT_TRUE(IsEmployedOn(contracts, D(2024, 11, 30)));
    EXPECT_TRUE(IsEmployedOn(contracts, D(2031, 1, 1)));
}

// An end of 0 means an open-ended contract. The fraction defaults to full time.
TLeaveContract Contract(TDate start, TDate end = 0, int32_t num = 1, int32_t den = 1) {
    TLeaveContract c;
    c.StartDate = start;
    c.EndDate = end;
    c.WorkTimeNumerator = num;
    c.WorkTimeDenominator = den;
    return c;
}

TAbsenceDay LeaveDay(TDate date, TAbsenceKind kind, const char* hours) {
    TAbsenceDay day;
    day.Date = date;
    day.Kind = kind;
    day.Hours = M(hours);
    return day;
}

TLeaveAdjustment Adjustment(int32_t year, const char* hours) {
    TLeaveAdjustment a;
    a.Year = year;
    a.Hours = M(hours);
    return a;
}

// A first data year of 9999 means there is no earlier data, so no remainder is carried in.
TLeaveYear Year2024(const std::vector<TLeaveContract>& contracts) {
    return ComputeLeaveYear(contracts, {}, {}, 2024, 9999);
}

// Days are rounded up after each proportional cut and then multiplied by the day's hours (8, or 7
// under norm 420). For example, 20 days × 10/12 = 16.67 becomes 17 days, which is 136 h. At half
// time the part-year case gives 10 days × 10/12 = 8.33, which becomes 9 days, or 72 h. For a first
// job the cut counts full months from the start, while Months counts every calendar month touched.
TEST(LeaveYear, EntitlementBySeniorityWorkTimePartYearAndFirstJob) {
    TLeaveContract firstJob = Contract(D(2024, 3, 15));
    firstJob.FirstJob = true;
    TLeaveContract firstJobEnding = firstJob;
    firstJobEnding.EndDate = D(2024, 6, 30);  // 15.03-14.06: three full months
    TLeaveContract schooled = Contract(D(2022, 9, 1));
    schooled.EducationYears = 8;  // 10 years on 01.09.2024
    TLeaveContract norm420 = Contract(D(2020, 1, 1));
    norm420.DailyNormMinutes = 420;
    TLeaveContract special = Contract(D(2014, 7, 1));
    special.SpecialDays = 36;
    TLeaveContract firstJobLastYear = Contract(D(2023, 3, 15));
    firstJobLastYear.FirstJob = true;  // only the year it started is counted by full months

    struct Case {
        const char* name;
        TLeaveContract contract;
        int32_t baseDays, months;
        TDate tenYears;
        const char* hours;
        const char* rule;
    } cases[] = {
        {"part year", Contract(D(2024, 3, 1)), 20, 10, 0, "136",
         "20 dni (staż poniżej 10 lat); 10/12 roku - proporcjonalnie"},
        {"first job", firstJob, 20, 10, 0, "120",
         "20 dni (staż poniżej 10 lat); pierwsza praca - 9/12 (pełne miesiące pracy)"},
        {"first job ending", firstJobEnding, 20, 4, 0, "40",
         "20 dni (staż poniżej 10 lat); pierwsza praca - 3/12 (pełne miesiące pracy)"},
        {"first job a year on", firstJobLastYear, 20, 12, 0, "160", "20 dni (staż poniżej 10 lat)"},
        {"ten years in July", Contract(D(2014, 7, 1)), 26, 12, D(2024, 7, 1), "208",
         "26 dni (staż co najmniej 10 lat)"},
        {"ten years after the contract ends", Contract(D(2014, 7, 1), D(2024, 6, 30)), 20, 6, 0, "80",
         "20 dni (staż poniżej 10 lat); 6/12 roku - proporcjonalnie"},
        {"schooling counted", schooled, 26, 12, D(2024, 9, 1), "208", "26 dni (staż co najmniej 10 lat)"},
        {"a third of 26", Contract(D(2010, 1, 1), 0, 1, 3), 26, 12, 0, "72",
         "26 dni (staż co najmniej 10 lat); etat 1/3 - 9 dni"},
        {"half of 26", Contract(D(2010, 1, 1), 0, 1, 2), 26, 12, 0, "104",
         "26 dni (staż co najmniej 10 lat); etat 1/2 - 13 dni"},
        {"three quarters of 20", Contract(D(2020, 1, 1), 0, 3, 4), 20, 12, 0, "120",
         "20 dni (staż poniżej 10 lat); etat 3/4 - 15 dni"},
        {"half time, part year", Contract(D(2024, 3, 1), 0, 1, 2), 20, 10, 0, "72",
         "20 dni (staż poniżej 10 lat); etat 1/2 - 10 dni; 10/12 roku - proporcjonalnie"},
        {"fraction of 0 is full time", Contract(D(2020, 1, 1), 0, 0, 0), 20, 12, 0, "160",
         "20 dni (staż poniżej 10 lat)"},
        {"norm 420", norm420, 20, 12, 0, "140",
         "20 dni (staż poniżej 10 lat); dzień urlopu 7 godz. 0 min (art. 154² § 4 KP)"},
        {"special days", special, 36, 12, 0, "288", "36 dni roboczych (art. 64 ust. 3 KN)"},
    };
    // TenYearsDate is set only when the ten years are reached inside 2024 while employed. In that
    // case the 26-day base applies to the whole year.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TLeaveYear year = Year2024({c.contract});
        EXPECT_EQ(year.Year, 2024);
        EXPECT_TRUE(year.Employed);
        EXPECT_EQ(year.BaseDays, c.baseDays);
        EXPECT_EQ(year.Months, c.months);
        EXPECT_EQ(year.TenYearsDate, c.tenYears);
        EXPECT_EQ(year.EntitlementHours, M(c.hours));
        EXPECT_EQ(year.Rule, c.rule);
        EXPECT_EQ(year.CarryHours, Money());
        EXPECT_FALSE(year.HolidayLeave);
    }

    // The entitlement uses the 8-hour day even at 1/3 time (9 days × 8 = 72), while DayHours
    // applies the fraction and gives 2.67.
    const TLeaveYear norm = Year2024({norm420});
    EXPECT_EQ(norm.DailyNormMinutes, 420);
    EXPECT_EQ(norm.DayHours(), M("7"));
    const TLeaveYear third = Year2024({Contract(D(2010, 1, 1), 0, 1, 3)});
    EXPECT_EQ(third.WorkTimeNumerator, 1);
    EXPECT_EQ(third.WorkTimeDenominator, 3);
    EXPECT_EQ(third.DailyNormMinutes, 0);
    EXPECT_EQ(third.DayHours(), M("2.67"));
}

// Work time and norm come from the contract ending last in the year. Because twelve months are
// covered, only the fraction cuts the 20 days to 10, which is 80 h.
TEST(LeaveYear, TheContractEndingLastInTheYearGivesTheRules) {
    // Full time until May, then half time: the half-time contract ends last.
    const TLeaveYear changed =
        Year2024({Contract(D(2024, 1, 1), D(2024, 5, 31)), Contract(D(2024, 6, 1), 0, 1, 2)});
    EXPECT_EQ(changed.Months, 12);
    EXPECT_EQ(changed.WorkTimeDenominator, 2);
    EXPECT_EQ(changed.EntitlementHours, M("80"));

    // Both open-ended: the later one in the list wins.
    const TLeaveYear tie = Year2024({Contract(D(2020, 1, 1), 0, 1, 2), Contract(D(2020, 1, 1), 0, 3, 4)});
    EXPECT_EQ(tie.WorkTimeNumerator, 3);
    EXPECT_EQ(tie.WorkTimeDenominator, 4);

    // A contract ending after the year counts as ending on 31 December, like an open-ended one.
    const TLeaveYear past =
        Year2024({Contract(D(2020, 1, 1), D(2025, 3, 31), 1, 4), Contract(D(2020, 1, 1))});
    EXPECT_EQ(past.WorkTimeDenominator, 1);
}

// Only days in 2024 count. Leave and on-demand leave both add to UsedHours (8 + 6 + 8 + 0 = 22).
// Days with zero hours add no on-demand or carer day. Sickness and occasional absences add
// nothing. The adjustments give 16 − 4.5 = 11.5, so the total is 160 + 11.5 = 171.5 and the
// remainder is 171.5 − 22 = 149.5.
TEST(LeaveYear, CountsTheYearsAbsenceDaysAndAdjustments) {
    const std::vector<TAbsenceDay> days = {
        LeaveDay(D(2024, 2, 5), akLeave, "8"),
        LeaveDay(D(2024, 2, 6) + 0.5, akLeave, "6"),
        LeaveDay(D(2024, 3, 4), akLeaveOnDemand, "8"),
        LeaveDay(D(2024, 3, 9), akLeaveOnDemand, "0"),  // a day off within the leave
        LeaveDay(D(2024, 4, 2), akChildCare, "8"),
        LeaveDay(D(2024, 4, 3), akChildCare, "8"),
        LeaveDay(D(2024, 5, 6), akForceMajeure, "4"),
        LeaveDay(D(2024, 6, 3), akCarerLeave, "8"),
        LeaveDay(D(2024, 6, 8), akCarerLeave, "0"),
        LeaveDay(D(2024, 7, 1), akSickness, "8"),
        LeaveDay(D(2024, 7, 2), akOccasional, "8"),
        LeaveDay(D(2023, 12, 29), akLeave, "8"),  // another year
        LeaveDay(D(2025, 1, 2), akLeaveOnDemand, "8"),
    };
    const std::vector<TLeaveAdjustment> adjustments = {Adjustment(2024, "16"), Adjustment(2024, "-4.5"),
                                                       Adjustment(2023, "8")};
    const TLeaveYear year = ComputeLeaveYear({Contract(D(2020, 1, 1))}, days, adjustments, 2024, 9999);
    EXPECT_EQ(year.UsedHours, M("22"));
    EXPECT_EQ(year.OnDemandDays, 1);
    EXPECT_EQ(year.ChildCareHours, M("16"));
    EXPECT_EQ(year.ForceMajeureHours, M("4"));
    EXPECT_EQ(year.CarerDays, 1);
    EXPECT_EQ(year.AdjustHours, M("11.5"));
    EXPECT_EQ(year.TotalHours(), M("171.5"));
    EXPECT_EQ(year.RemainingHours(), M("149.5"));
}

// The remainder is carried only if employment runs through 31 December and 1 January, the computed
// year is after the first data year, and the remainder is positive. Here 2023 gives 160 − 80 = 80,
// so the 2024 total is 160 + 80 = 240.
TEST(LeaveYear, CarriesTheRemainderOnlyAcrossUnbrokenEmploymentAfterTheFirstDataYear) {
    const std::vector<TAbsenceDay> used80 = {LeaveDay(D(2023, 7, 3), akLeave, "40"),
                                             LeaveDay(D(2023, 7, 4), akLeave, "40")};
    const TLeaveContract from2023 = Contract(D(2023, 1, 1));

    TLeaveYear year = ComputeLeaveYear({from2023}, used80, {}, 2024, 2023);
    EXPECT_EQ(year.CarryHours, M("80"));
    EXPECT_EQ(year.TotalHours(), M("240"));

    // The chain runs over every year: 2022's whole 160 hours reach 2023, 160 + 160 - 80 reach 2024.
    year = ComputeLeaveYear({Contract(D(2022, 1, 1))}, used80, {}, 2024, 2022);
    EXPECT_EQ(year.CarryHours, M("240"));

    struct Case {
        const char* name;
        std::vector<TLeaveContract> contracts;
        std::vector<TAbsenceDay> days;
        int32_t firstDataYear;
    } none[] = {
        {"the first year of data", {from2023}, used80, 2024},
        {"no data", {from2023}, used80, 9999},
        {"not employed on 31 December",
         {Contract(D(2023, 1, 1), D(2023, 12, 30)), Contract(D(2024, 1, 1))},
         used80,
         2023},
        {"not employed on 1 January",
         {Contract(D(2023, 1, 1), D(2023, 12, 31)), Contract(D(2024, 1, 2))},
         used80,
         2023},
        {"a negative remainder", {from2023}, {LeaveDay(D(2023, 7, 3), akLeave, "200")}, 2023},
    };
    // In each row one of those conditions fails: 200 h used in 2023 leaves −40, which is dropped
    // rather than carried.
    for (const auto& c : none) {
        SCOPED_TRACE(c.name);
        year = ComputeLeaveYear(c.contracts, c.days, {}, 2024, c.firstDataYear);
        EXPECT_EQ(year.CarryHours, Money());
        EXPECT_TRUE(year.Employed);
    }

    // A year without employment passes on only its adjustments less its use, which the next year then
    // cannot take, since no one was employed on 31 December.
    year = ComputeLeaveYear({Contract(D(2022, 1, 1), D(2022, 12, 31)), Contract(D(2024, 1, 1))}, {},
                            {Adjustment(2023, "8")}, 2023, 2022);
    // An unemployed year gets no entitlement, base days or rule text, but it still records its
    // adjustments.
    EXPECT_FALSE(year.Employed);
    EXPECT_EQ(year.EntitlementHours, Money());
    EXPECT_EQ(year.AdjustHours, M("8"));
    EXPECT_EQ(year.Rule, "");
    EXPECT_EQ(year.BaseDays, 0);
}

// With HolidayLeave nothing is carried from 2023, and there are no base days. The entitlement here
// equals the 200 hours taken in 2024, so only the 16-hour adjustment remains.
TEST(LeaveYear, TeacherLeaveIsTheHolidaysAndNeverCarries) {
    TLeaveContract teacher = Contract(D(2020, 9, 1), 0, 18, 18);
    teacher.HolidayLeave = true;
    teacher.DailyNormMinutes = 400;
    const std::vector<TAbsenceDay> days = {LeaveDay(D(2023, 7, 3), akLeave, "8"),
                                           LeaveDay(D(2024, 7, 1), akLeave, "200")};
    const TLeaveYear year =
        ComputeLeaveYear({teacher}, days, {Adjustment(2023, "40"), Adjustment(2024, "16")}, 2024, 2020);
    EXPECT_TRUE(year.HolidayLeave);
    EXPECT_TRUE(year.Employed);
    EXPECT_EQ(year.CarryHours, Money());
    EXPECT_EQ(year.EntitlementHours, M("200"));
    EXPECT_EQ(year.RemainingHours(), M("16"));
    EXPECT_EQ(year.Months, 12);
    EXPECT_EQ(year.BaseDays, 0);
    EXPECT_EQ(year.DailyNormMinutes, 400);
    EXPECT_EQ(
        year.Rule,
        "urlop w czasie ferii szkolnych w wymiarze ich okresu (art. 64 ust. 1 KN); urlop uzupełniający do "
        "8 tygodni (art. 66 ust. 1) - korekta urlopu");
}

// Without contracts even the year's leave days and adjustments are left at zero.
TEST(LeaveYear, NoContractsGiveAZeroedYear) {
    const TLeaveYear year =
        ComputeLeaveYear({}, {LeaveDay(D(2024, 2, 5), akLeave, "8")}, {Adjustment(2024, "8")}, 2024, 2020);
    EXPECT_EQ(year.Year, 2024);
    EXPECT_FALSE(year.Employed);
    EXPECT_EQ(year.UsedHours, Money());
    EXPECT_EQ(year.AdjustHours, Money());
    EXPECT_EQ(year.Rule, "");
}

// The coefficient is rounded to two decimals before it divides the pay: 20.9167 becomes 20.92, and
// the half-time 10.46 and three-quarter 15.69 follow from it.
TEST(LeaveEquivalent, CoefficientAndAmountByTheirRoundings) {
    EXPECT_EQ(LeaveCoefficient(2024, 1, 1), M("20.92"));  // 2008 working hours / 8 / 12 = 20.9167
    EXPECT_EQ(LeaveCoefficient(2024, 1, 2), M("10.46"));
    EXPECT_EQ(LeaveCoefficient(2024, 3, 4), M("15.69"));
    EXPECT_EQ(LeaveCoefficient(2024, 1, 0), M("20.92"));  // no fraction: full time

    // 6000 / 20.92 = 286.81 a day; / 8 = 35.85125, to four decimals half to even 35.8512, so 35.85.
    EXPECT_EQ(LeaveEquivalentAmount(M("6000"), 2024, 1, 1, Money(16), 480), M("573.60"));
    // 286.81 / 7 = 40.97 an hour.
    EXPECT_EQ(LeaveEquivalentAmount(M("6000"), 2024, 1, 1, M("3.5"), 420), M("143.40"));
    // Half time: 6000 / 10.46 = 573.61 a day, 71.70 an hour.
    EXPECT_EQ(LeaveEquivalentAmount(M("6000"), 2024, 1, 2, Money(4), 0), M("286.80"));

    // Zero or negative pay and zero or negative hours each give a zero amount.
    for (auto [pay, hours] : {std::pair{M("0"), Money(16)},
                              {M("-100"), Money(16)},
                              {M("6000"), Money(0)},
                              {M("6000"), M("-8")}}) {
        EXPECT_EQ(LeaveEquivalentAmount(pay, 2024, 1, 1, hours, 480), Money());
    }
    // A numerator of 0 makes the coefficient zero, and the amount comes back as zero.
    EXPECT_EQ(LeaveEquivalentAmount(M("6000"), 2024, 0, 1, Money(16), 480), Money());  // coefficient 0
}

}  // namespace
