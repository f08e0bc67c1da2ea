#include "payroll/model/uLeaveEntitlement.h"

#include <gtest/gtest.h>

namespace {

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

Money M(const char* text) {
    return Money::Parse(text);
}

TEST(LeaveDay, HoursToTheGroszUnderTheEightHourNormElseToFourDecimals) {
    struct Case {
        int32_t norm, num, den;
        const char* hours;
    } cases[] = {
        {480, 1, 2, "4"},       {420, 1, 3, "2.3333"}, {480, 1, 3, "2.67"},  {0, 1, 3, "2.67"},
        {600, 1, 1, "8"},       {480, 1, 0, "8"},      {420, 1, 0, "7"},     {450, 1, 1, "7.5"},
        {479, 3, 4, "5.9875"},  {1, 1, 1, "0.0167"},   {-5, 3, 4, "6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.norm << " " << c.num << "/" << c.den);
        TLeaveYear year;
        year.DailyNormMinutes = c.norm;
        year.WorkTimeNumerator = c.num;
        year.WorkTimeDenominator = c.den;
        EXPECT_EQ(year.DayHours(), M(c.hours));
    }
    EXPECT_EQ(LeaveDayNormHours(0), Money(8));
    EXPECT_EQ(LeaveDayNormHours(480), Money(8));
    EXPECT_EQ(LeaveDayNormHours(470), M("7.8333"));
}

TEST(LeaveDay, TotalAndRemainingHours) {
    TLeaveYear year;
    year.EntitlementHours = M("136");
    year.CarryHours = M("12.5");
    year.AdjustHours = M("-4");
    year.UsedHours = M("150");
    EXPECT_EQ(year.TotalHours(), M("144.5"));
    EXPECT_EQ(year.RemainingHours(), M("-5.5"));
}

TEST(LeaveContract, TenYearsDateCountsPriorEmploymentAndSchoolingInMonths) {
    struct Case {
        TDate start;
        int32_t priorMonths, educationYears;
        TDate expected;
    } cases[] = {
        {D(2014, 7, 1), 0, 0, D(2024, 7, 1)},
        {D(2020, 3, 10), 24, 8, D(2020, 3, 10)},   // exactly ten years already
        {D(2020, 3, 10), 60, 8, D(2017, 3, 10)},   // more than ten years: goes back
        {D(2015, 8, 31), 6, 0, D(2025, 2, 28)},    // clipped to the month's end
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

    for (auto [pay, hours] : {std::pair{M("0"), Money(16)}, {M("-100"), Money(16)}, {M("6000"), Money(0)},
                              {M("6000"), M("-8")}}) {
        EXPECT_EQ(LeaveEquivalentAmount(pay, 2024, 1, 1, hours, 480), Money());
    }
    EXPECT_EQ(LeaveEquivalentAmount(M("6000"), 2024, 0, 1, Money(16), 480), Money());  // coefficient 0
}

}  // namespace
