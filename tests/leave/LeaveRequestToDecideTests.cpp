/*
 * Tests the plain helpers over a list of requests to decide, which count entries, count the urgent
 * ones and return the requests in list order, and the Polish texts for balances in days and hours
 * and for date ranges.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "leave/uLeaveRequestToDecide.h"

namespace {

using testing::ElementsAre;

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

TEST(LeaveRequestsToDecide, CountsUrgentAndRequestsInListOrder) {
    TLeaveRequestsToDecide list;
    EXPECT_EQ(LeaveRequestToDecideCount(list), 0);
    EXPECT_EQ(CountUrgentToDecide(list), 0);
    EXPECT_TRUE(LeaveRequestsOfToDecide(list).empty());

    for (int id : {4, 2, 9}) {
        TLeaveRequestToDecide entry;
        entry.Request.Id = id;
        entry.Decider = TLeaveDecider::Make(5, ldrSupervisor, 0);
        entry.Urgent = id != 2;
        list.push_back(entry);
    }
    EXPECT_EQ(LeaveRequestToDecideCount(list), 3);
    EXPECT_EQ(CountUrgentToDecide(list), 2);
    std::vector<int32_t> ids;
    for (const TLeaveRequest& r : LeaveRequestsOfToDecide(list)) ids.push_back(r.Id);
    EXPECT_THAT(ids, ElementsAre(4, 2, 9));
}

TEST(LeaveBalanceTexts, DaysHoursAndDateRanges) {
    struct Case {
        Money days;
        const char* text;
    } days[] = {
        {Money(1), "1 dzień"}, {Money(2), "2 dni"}, {Money::FromUnits(5000), "0,5 dni"},
        {Money(0), "0 dni"},   {Money(5), "5 dni"}, {Money::FromUnits(12500), "1,25 dni"},
        {Money(-1), "-1 dni"},
    };
    // FromUnits(5000) prints as 0,5, so 10000 units make one day; only exactly 1 takes the
    // singular form, while 0, 5 and -1 use the plural.
    for (const Case& c : days) EXPECT_EQ(LeaveBalanceDaysText(c.days), c.text);

    EXPECT_EQ(LeaveBalanceHoursText(Money::FromUnits(75000)), "7,5 godz.");
    // -123456 units is -12.3456 hours, printed rounded to two decimals with a decimal comma.
    EXPECT_EQ(LeaveBalanceHoursText(Money::FromUnits(-123456)), "-12,35 godz.");

    // A start and end on the same calendar day, differing only by time of day, print as a single
    // date.
    EXPECT_EQ(LeaveDateRangeText(D(2025, 7, 1) + 0.25, D(2025, 7, 1) + 0.75), "01.07.2025");
    EXPECT_EQ(LeaveDateRangeText(D(2025, 7, 1), D(2025, 7, 5)), "01.07.2025 - 05.07.2025");
}

}  // namespace
