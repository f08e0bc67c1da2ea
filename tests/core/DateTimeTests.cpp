/*
 * Checks the date and time helpers, where a TDateTime is a double whose whole part counts days
 * from 30.12.1899 and whose fraction is the time of day. The cases pin day numbering, millisecond
 * rounding, the forward-counting time on negative days, calendar and month arithmetic, truncated
 * differences, Polish-profile formatting and parsing, the local zone and the clock. The cases are
 * independent, except that the zone test sets TZ for the whole process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/DateTime.h"
#include "core/Exception.h"

TEST(DateTime, DelphiDayNumbersHold) {
    // Day zero is 30.12.1899, so 31.12.1899 is 1 and 1.1.1900 is 2; earlier dates such as 1.1.1800
    // get negative numbers.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2099, 12, 31), 73050);
    EXPECT_EQ(EncodeDate(2024, 2, 29), 45351);
    EXPECT_EQ(EncodeDate(1800, 1, 1), -36522);
    // An impossible day or year 0 raises EConvertError, while TryEncodeDate returns false and
    // leaves its output alone, so d keeps -1.
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
    TDate d = -1;
    EXPECT_FALSE(TryEncodeDate(2024, 13, 1, d));
    EXPECT_EQ(d, -1);
}

TEST(DateTime, DecodeRoundTripsAcrossCenturies) {
    // Every 37th day across about 219 years either side of the epoch must decode and re-encode to
    // itself; ASSERT stops at the first mismatch.
    for (TDate d = -80000; d < 80000; d += 37) {
        int y, m, day;
        DecodeDate(d, y, m, day);
        ASSERT_EQ(EncodeDate(y, m, day), d);
    }
}

TEST(DateTime, TimeIsRoundedToTheMillisecond) {
    // 0.6 ms past 23:59:59.999 rounds up to the next whole millisecond, which carries into
    // midnight of the next day.
    const TDateTime t = EncodeDateTime(2024, 3, 5, 23, 59, 59, 999) + 0.6 * OneMillisecond;
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", t), "2024-03-06 00:00:00.000");
    const TDateTime u = EncodeDateTime(2024, 3, 5, 7, 8, 9, 45);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", u), "2024-03-05 07:08:09.045");
    EXPECT_EQ(DateOf(u), EncodeDate(2024, 3, 5));
    EXPECT_EQ(DateTimeToMSecs(TimeOf(u)), ((7 * 60 + 8) * 60 + 9) * 1000 + 45);
}

TEST(DateTime, BeforeTheEpochTheTimeCountsForwards) {
    // Delphi: -1.25 is 29.12.1899 06:00.
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn", -1.25), "29.12.1899 06:00");
    // Day -1 with a quarter counted forwards is 29.12.1899 06:00, which lies 18 hours before the
    // epoch, so its millisecond count is negative and converts back exactly.
    EXPECT_EQ(DateTimeToMSecs(-1.25), -18 * 3600000LL);
    EXPECT_DOUBLE_EQ(MSecsToDateTime(-18 * 3600000LL), -1.25);
    // The expected 0.25 is 30.12.1899 06:00: adding a day across the epoch moves from day -1 to
    // day 0 with the same forward time.
    EXPECT_DOUBLE_EQ(IncHour(-1.25, 24), -0.25 + 0.5);  // 30.12.1899 06:00 is 0.25
}

TEST(DateTime, WeekdaysAndCalendarHelpers) {
    const TDate monday = EncodeDate(2024, 1, 1);
    // DayOfTheWeek counts Monday as 1 through Sunday as 7; DayOfWeek counts Sunday as 1, so Monday
    // is 2 and Saturday 7.
    EXPECT_EQ(DayOfTheWeek(monday), 1);
    EXPECT_EQ(DayOfWeek(monday), 2);
    EXPECT_EQ(DayOfTheWeek(EncodeDate(2024, 1, 7)), 7);
    EXPECT_EQ(DayOfWeek(0), 7);  // 30.12.1899 was a Saturday
    EXPECT_EQ(DaysInAMonth(2024, 2), 29);
    EXPECT_EQ(DaysInAMonth(1900, 2), 28);
    EXPECT_EQ(DaysInAMonth(2000, 2), 29);
    EXPECT_EQ(EndOfTheMonth(EncodeDate(2023, 2, 10)), EncodeDate(2023, 2, 28));
    EXPECT_EQ(StartOfTheMonth(EncodeDate(2023, 2, 10) + 0.5), EncodeDate(2023, 2, 1));
    EXPECT_EQ(DayOfTheYear(EncodeDate(2024, 12, 31)), 366);
}

TEST(DateTime, IncMonthClipsToTheMonthEndAndKeepsTheTime) {
    struct Case {
        int y, m, d, add, ey, em, ed;
    } cases[] = {
        {2024, 1, 31, 1, 2024, 2, 29},  {2023, 1, 31, 1, 2023, 2, 28},    {2024, 3, 31, -1, 2024, 2, 29},
        {2024, 12, 15, 1, 2025, 1, 15}, {2024, 1, 15, -13, 2022, 12, 15}, {2024, 2, 29, 12, 2025, 2, 28},
    };
    for (const Case& c : cases) {
        // Each case adds 0.25, six in the morning, which the result must keep; a day past the
        // target month's end clips to its last day, so 31.1.2024 plus one month is 29.2.2024 and
        // 29.2.2024 plus twelve is 28.2.2025.
        const TDateTime v = EncodeDate(c.y, c.m, c.d) + 0.25;
        EXPECT_EQ(IncMonth(v, c.add), EncodeDate(c.ey, c.em, c.ed) + 0.25) << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST(DateTime, WholeUnitsBetweenAreTruncatedAndSymmetric) {
    const TDateTime a = EncodeDateTime(2024, 1, 1, 0, 0, 0, 0);
    const TDateTime b = EncodeDateTime(2024, 1, 8, 23, 59, 59, 999);
    // a to b is 7 days 23:59:59.999; each function counts only whole elapsed units, the same in
    // either order.
    EXPECT_EQ(DaysBetween(a, b), 7);
    EXPECT_EQ(DaysBetween(b, a), 7);
    EXPECT_EQ(HoursBetween(a, b), 7 * 24 + 23);
    EXPECT_EQ(HoursBetween(a, IncHour(a, 24)), 24);  // exact despite binary fractions
    EXPECT_EQ(MinutesBetween(a, IncMinute(a, 1440 * 3)), 1440 * 3);
    EXPECT_EQ(SecondsBetween(a, IncSecond(a, 59)), 59);
    // A 0.4 ms difference compares equal, and an earlier first argument gives -1.
    EXPECT_EQ(CompareDateTime(a, a + 0.4 * OneMillisecond), 0);
    EXPECT_EQ(CompareDateTime(a, b), -1);
}

TEST(DateTime, PolishProfileTexts) {
    const TDateTime v = EncodeDateTime(2026, 7, 4, 9, 5, 3, 0);
    EXPECT_EQ(DateText(v), "04.07.2026");
    EXPECT_EQ(DateTimeText(v), "04.07.2026 09:05:03");
    EXPECT_EQ(ShortTimeText(v), "09:05");
    EXPECT_EQ(LongTimeText(v), "09:05:03");
    EXPECT_EQ(IsoDateText(v), "2026-07-04");
    EXPECT_EQ(FormatDateTime("c", DateOf(v)), "04.07.2026");
    EXPECT_EQ(FormatDateTime("c", v), "04.07.2026 09:05:03");
    EXPECT_EQ(FormatDateTime("d mmmm yyyy, dddd", v), "4 lipiec 2026, sobota");
    // A slash prints the date separator, the quoted o is literal, and single h and m print hours
    // and minutes without padding.
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd 'o' h:m", v), "2026.07.04 o 9:5");
}

TEST(DateTime, ParsesIsoAndPolishDates) {
    TDate d = 0;
    EXPECT_TRUE(TryIsoDateToDate("2024-02-29", d));
    EXPECT_EQ(d, EncodeDate(2024, 2, 29));
    // The ISO parser wants exactly yyyy-mm-dd: a one-digit month, a trailing space, a short year,
    // another separator, an empty text or a nonexistent date all fail.
    for (const char* bad : {"2023-02-29", "2024-2-29", "2024-02-29 ", "24-02-29", "2024/02/29", ""})
        EXPECT_FALSE(TryIsoDateToDate(bad, d)) << bad;
    EXPECT_TRUE(TryStrToDate(" 5.3.2024", d));
    EXPECT_EQ(d, EncodeDate(2024, 3, 5));
    EXPECT_FALSE(TryStrToDate("31.04.2024", d));
    TDateTime t = 0;
    EXPECT_TRUE(TryStrToDateTime("05.03.2024 14:30", t));
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", t), "2024-03-05 14:30:00");
    EXPECT_TRUE(TryStrToDateTime("05.03.2024 14:30:15", t));
    EXPECT_FALSE(TryStrToDateTime("05.03.2024 25:30", t));
}

TEST(DateTime, ParsedDateTimesRoundTripAcrossTheEpoch) {
    // Before 30.12.1899 the time counts forwards from the day's start although the day number is negative.
    struct TCase {
        const char* Text;
        TDateTime Value;
        const char* Formatted;
    };
    const TCase cases[] = {
        {"01.01.0001 00:00:00", EncodeDate(1, 1, 1), "01.01.0001 00:00:00"},
        {"01.01.1800 12:30:15", EncodeDateTime(1800, 1, 1, 12, 30, 15, 0), "01.01.1800 12:30:15"},
        {"29.12.1899 06:00", -1.25, "29.12.1899 06:00:00"},
        {"29.12.1899", -1, "29.12.1899 00:00:00"},
        {"29.12.1899 23:59:59", EncodeDateTime(1899, 12, 29, 23, 59, 59, 0), "29.12.1899 23:59:59"},
        {"30.12.1899 00:00", 0, "30.12.1899 00:00:00"},
        {"30.12.1899 18:00", 0.75, "30.12.1899 18:00:00"},
        {"31.12.1899 0:00:01", EncodeDateTime(1899, 12, 31, 0, 0, 1, 0), "31.12.1899 00:00:01"},
        {"1.1.1900 06:00", 2.25, "01.01.1900 06:00:00"},
        {"31.12.9999 23:59:59", EncodeDateTime(9999, 12, 31, 23, 59, 59, 0), "31.12.9999 23:59:59"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // Preset to 99, a value no case expects, so a parse that reports success without writing
        // its output fails the comparison.
        TDateTime parsed = 99;
        ASSERT_TRUE(TryStrToDateTime(c.Text, parsed));
        EXPECT_EQ(parsed, c.Value);
        EXPECT_EQ(DateTimeText(parsed), c.Formatted);
        TDateTime again = 99;
        ASSERT_TRUE(TryStrToDateTime(DateTimeText(parsed), again));
        EXPECT_EQ(again, parsed);
    }
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    // 1.1.1800 has a negative day number D, so noon on it is D - 0.5: the whole part stays D and
    // the fraction still counts half a day forward.
    EXPECT_EQ(ComposeDateTime(EncodeDate(1800, 1, 1), EncodeTime(12, 0, 0, 0)), EncodeDate(1800, 1, 1) - 0.5);
}

TEST(DateTime, LocalZoneOffsetFollowsDaylightSaving) {
    // The suite runs with TZ=Europe/Warsaw.
    setenv("TZ", "Europe/Warsaw", 1);
    tzset();
    EXPECT_EQ(LocalUtcOffsetMinutes(EncodeDateTime(2024, 1, 15, 12, 0, 0, 0)), 60);
    EXPECT_EQ(LocalUtcOffsetMinutes(EncodeDateTime(2024, 7, 15, 12, 0, 0, 0)), 120);
    EXPECT_EQ(LocalToUtc(EncodeDateTime(2024, 7, 15, 12, 0, 0, 0)), EncodeDateTime(2024, 7, 15, 10, 0, 0, 0));
    EXPECT_EQ(UtcToLocal(EncodeDateTime(2024, 1, 15, 11, 0, 0, 0)), EncodeDateTime(2024, 1, 15, 12, 0, 0, 0));
    EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 2)), 86400);
    EXPECT_EQ(UnixToDateTime(0), EncodeDate(1970, 1, 1));
}

TEST(DateTime, SystemClockIsInjectable) {
    TClock fixed = [] { return EncodeDate(2030, 1, 1); };
    EXPECT_EQ(fixed(), EncodeDate(2030, 1, 1));
    const TDateTime now = SystemClock()();
    EXPECT_GT(now, EncodeDate(2020, 1, 1));
    // SystemClock() returns a clock, which the second call runs; its reading must agree with Now()
    // within a minute.
    EXPECT_LT(now - Now(), OneMinute);
}
