/*
 * Checks the payroll calendar against fixed tables of expected results: Easter Sunday by year,
 * which dates are public holidays, which days are working days, the monthly hours norm, working
 * days and hours over a date range, and the scaling of hours to a daily norm. Each test walks an
 * array of cases and wraps each one in SCOPED_TRACE, so a failure names its year, date, range or
 * input. The tests share only the helper D. Cases that add a fraction to a D date check that the
 * time of day never changes the answer.
 */
#include "payroll/model/uPayrollCalendar.h"

#include <gtest/gtest.h>

namespace {

// Builds a date at midnight, so D(...) + 0.5 is noon of that same day.
TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// The years span three centuries, and two cases fall on 22 March, the earliest possible Easter.
// This exercises the century corrections of the computation and not only recent years.
TEST(HolidayCalendar, EasterSundayOverCenturies) {
    struct Case {
        int year, month, day;
    } cases[] = {{1818, 3, 22}, {2000, 4, 23}, {2008, 3, 23}, {2019, 4, 21}, {2024, 3, 31},
                 {2025, 4, 20}, {2026, 4, 5},  {2027, 3, 28}, {2038, 4, 25}, {2285, 3, 22}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(EasterSunday(static_cast<uint16_t>(c.year)), D(c.year, c.month, c.day));
    }
}

// Each fixed holiday is paired with a neighbouring ordinary day, and each movable feast with the
// days around it that are not holidays. In 2026 Easter Sunday is 5 April, so Easter Monday is 6
// April, Pentecost Sunday (49 days later) is 24 May and Corpus Christi (60 days after Easter) is 4
// June.
TEST(HolidayCalendar, FixedAndMovableHolidaysOfSeveralYears) {
    struct Case {
        int y, m, d;
        bool holiday;
    } cases[] = {// fixed dates
                 {2026, 1, 1, true},
                 {2026, 1, 6, true},
                 {2026, 5, 1, true},
                 {2026, 5, 3, true},
                 {2026, 8, 15, true},
                 {2026, 11, 1, true},
                 {2026, 11, 11, true},
                 {2026, 12, 25, true},
                 {2026, 12, 26, true},
                 {2026, 1, 2, false},
                 {2026, 5, 2, false},
                 {2026, 11, 2, false},
                 {2026, 12, 27, false},
                 // Christmas Eve only from 2025 on
                 {2023, 12, 24, false},
                 {2024, 12, 24, false},
                 {2025, 12, 24, true},
                 {2026, 12, 24, true},
                 {2040, 12, 24, true},
                 // Easter Sunday, Easter Monday, Pentecost Sunday and Corpus Christi
                 {2024, 3, 31, true},
                 {2024, 4, 1, true},
                 {2024, 5, 19, true},
                 {2024, 5, 30, true},
                 {2025, 4, 20, true},
                 {2025, 4, 21, true},
                 {2025, 6, 8, true},
                 {2025, 6, 19, true},
                 {2026, 4, 5, true},
                 {2026, 4, 6, true},
                 {2026, 5, 24, true},
                 {2026, 6, 4, true},
                 // Good Friday, Holy Saturday, the Monday after Pentecost, the eve of Corpus Christi
                 {2026, 4, 3, false},
                 {2026, 4, 4, false},
                 {2026, 5, 25, false},
                 {2026, 6, 3, false},
                 // the 2026 feast days are ordinary days in another year
                 {2025, 4, 6, false},
                 {2025, 6, 4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(DateText(D(c.y, c.m, c.d)));
        EXPECT_EQ(IsPublicHoliday(D(c.y, c.m, c.d)), c.holiday);
    }
}

// A working day is a Monday to Friday that is not a public holiday. 24 December gives different
// answers in 2024 and 2025 because of the Christmas Eve rule tested above.
TEST(HolidayCalendar, WorkingDaysAreWeekdaysThatAreNotHolidays) {
    struct Case {
        TDateTime date;
        bool working;
    } cases[] = {{D(2026, 3, 16), true},                                     // Monday
                 {D(2026, 3, 20) + 0.99, true},                              // Friday, late evening
                 {D(2026, 3, 14), false},                                    // Saturday
                 {D(2026, 3, 15), false},                                    // Sunday
                 {D(2026, 11, 11) + 0.5, false},                             // holiday on a Wednesday
                 {D(2024, 12, 24), true},        {D(2025, 12, 24), false}};  // Christmas Eve, both weekdays
    for (const auto& c : cases) {
        SCOPED_TRACE(DateTimeText(c.date));
        EXPECT_EQ(IsWorkingDay(c.date), c.working);
    }
}

// The norm is 8 hours per working day, less 8 for each holiday falling on a Saturday. December
// 2024 has 22 weekdays; removing 25 and 26 December leaves 20 days, 160 hours. November 2025 has
// 19 working days, but 1 November on a Saturday takes it to 18 days, 144 hours.
TEST(HolidayCalendar, MonthNormsOfSeveralYears) {
    struct Case {
        int year, month, hours;
    } cases[] = {{2024, 12, 160},                  // 24 December still a working day
                 {2025, 5, 160},                   // 3 May on a Saturday lowers the norm
                 {2025, 11, 144},                  // 1 November on a Saturday, 11 November on a Tuesday
                 {2025, 12, 160},                  // 24-26 December on weekdays
                 {2026, 1, 160},  {2026, 4, 168},  // Easter Monday
                 {2026, 6, 168},                   // Corpus Christi
                 {2026, 8, 160},                   // 15 August on a Saturday
                 {2026, 11, 160},                  // 1 November on a Sunday changes nothing
                 {2027, 5, 144},  // Pentecost on a Sunday, Corpus Christi on a Thursday, 1 May on a Saturday
                 {2028, 2, 168},  // leap year February
                 {2028, 4, 152}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month);
        EXPECT_EQ(MonthWorkingHours(c.year, c.month), c.hours);
    }
}

// Both counts cover the closed range from the first calendar day to the last, and hours follow the
// monthly rule. In these cases the hours never drop below zero, as the lone Saturday holiday shows
// (0 days, 0 hours). 2025 has 251 working days but 1992 hours: 3 May and 1 November fall on
// Saturdays, so 251 × 8 − 16. A range whose last day is before its first gives zero.
TEST(HolidayCalendar, WorkingDaysAndHoursOfOddRanges) {
    struct Case {
        const char* what;
        TDateTime first, last;
        int days, hours;
    } cases[] = {{"November 2025", D(2025, 11, 1), D(2025, 11, 30), 19, 144},
                 {"week with a Saturday holiday", D(2026, 8, 10), D(2026, 8, 16), 5, 32},
                 {"week with a Sunday holiday", D(2026, 10, 26), D(2026, 11, 1), 5, 40},
                 {"Saturday holiday alone", D(2026, 8, 15), D(2026, 8, 15), 0, 0},
                 {"Saturday holiday and the weekend after it", D(2026, 8, 15), D(2026, 8, 16), 0, 0},
                 {"Friday, Saturday holiday, Sunday, Monday", D(2026, 8, 14), D(2026, 8, 17), 2, 8},
                 {"times count as their days", D(2026, 5, 1) + 23.0 / 24, D(2026, 5, 4) + 1.0 / 24, 1, 8},
                 {"one day", D(2026, 3, 16), D(2026, 3, 16), 1, 8},
                 {"last before first", D(2026, 3, 20), D(2026, 3, 16), 0, 0},
                 {"year 2025", D(2025, 1, 1), D(2025, 12, 31), 251, 1992},
                 {"year 2026", D(2026, 1, 1), D(2026, 12, 31), 253, 2008}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WorkingDaysBetween(c.first, c.last), c.days);
        EXPECT_EQ(WorkingHoursBetween(c.first, c.last), c.hours);
    }
}

TEST(HolidayCalendar, ScaleHoursToDailyNormRoundsHundredthsHalfToEven) {
    auto H = [](int64_t units) { return Money::FromUnits(units); };
    struct Case {
        Money hours;
        int norm;
        Money expected;
    } cases[] = {{H(80000), 420, H(70000)},  {H(1600000), 420, H(1400000)},
                 {H(10000), 450, H(9400)},  // 93.75 hundredths -> 94
                 {H(100), 240, H(0)},       // 0.5 hundredth -> 0
                 {H(300), 240, H(200)},     // 1.5 hundredths -> 2
                 {H(-10000), 450, H(-9400)}, {H(12345), 0, H(12345)},
                 {H(12345), -5, H(12345)},   {H(12345), 480, H(12345)},
                 {H(12345), 600, H(15400)}};  // 154.3125 hundredths -> 154
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hours.ToInvariantString() << " h, norm " << c.norm);
        EXPECT_EQ(ScaleHoursToDailyNorm(c.hours, c.norm), c.expected);
    }
}

}  // namespace
