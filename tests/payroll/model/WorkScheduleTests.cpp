/*
 * Checks the work schedule model: the code and symbol conversions of work time systems and
 * schedule day kinds, making and searching schedule days, schedule settings with their daily norm,
 * settlement periods aligned to the calendar year, and the minute arithmetic for norms, overlaps,
 * night work and Sunday or holiday time. Each test builds plain values with D and compares the
 * free functions' results against figures worked by hand, so no state or call order links the
 * tests.
 */
#include "core/Format.h"
#include "payroll/model/uWorkSchedule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "payroll/model/uPayroll.h"

namespace {

using testing::StrEq;
using testing::ThrowsMessage;

// Dates are whole days; tests add a fraction such as 0.5 or 0.9 to put a time of day on them and
// show that the functions under test drop it.
TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// Codes must round-trip both ways, and a code outside the known range throws EPayrollError whose
// message, built with Format, is matched exactly.
TEST(WorkSchedule, CodesSymbolsAndUnknownCodes) {
    for (auto system : {wtsBasic, wtsEquivalent})
        EXPECT_EQ(WorkTimeSystemFromCode(WorkTimeSystemCode(system)), system);
    EXPECT_EQ(WorkTimeSystemCode(wtsEquivalent), 2);

    // One row per schedule day kind: its stored code, its card symbol and whether IsWorkDayKind
    // counts it as work, which only sdkWork does.
    struct Case {
        TScheduleDayKind kind;
        int code;
        const char* symbol;
        bool work;
    } kinds[] = {{sdkWork, 1, "P", true},
                 {sdkFree, 2, "W5", false},
                 {sdkSundayHoliday, 3, "WN", false},
                 {sdkCompensation, 4, "WS", false}};
    for (const auto& c : kinds) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(ScheduleDayKindCode(c.kind), c.code);
        EXPECT_EQ(ScheduleDayKindFromCode(c.code), c.kind);
        EXPECT_EQ(ScheduleDayKindSymbol(c.kind), c.symbol);
        EXPECT_EQ(IsWorkDayKind(c.kind), c.work);
    }

    // Codes 0 and 3 are rejected as work time systems, and 0 and 5 lie on either side of the day
    // kind codes 1 to 4 of the table above.
    for (int code : {0, 3})
        EXPECT_THAT([code] { WorkTimeSystemFromCode(code); },
                    ThrowsMessage<EPayrollError>(StrEq(Format("Nieznany system czasu pracy: %d.", code))));
    for (int code : {0, 5})
        EXPECT_THAT(
            [code] { ScheduleDayKindFromCode(code); },
            ThrowsMessage<EPayrollError>(StrEq(Format("Nieznany rodzaj dnia harmonogramu: %d.", code))));
}

// MakeWork keeps only the day: the date is given at 18:00 (0.75 of a day), yet Date equals
// midnight, and Id and CompanyId stay 0 for a day not yet stored.
TEST(WorkSchedule, MadeDaysKeepOnlyTheirDay) {
    const TScheduleDay work = TScheduleDay::MakeWork(7, D(2026, 3, 16) + 0.75, 480, 450);
    EXPECT_EQ(work.PersonId, 7);
    EXPECT_EQ(work.Date, D(2026, 3, 16));
    EXPECT_EQ(work.Kind, sdkWork);
    EXPECT_EQ(work.StartMinute, 480);
    EXPECT_EQ(work.Minutes, 450);
    EXPECT_EQ(work.Id, 0);
    EXPECT_EQ(work.CompanyId, 0);

    // Make for a day off truncates the 0.3 fraction the same way and leaves StartMinute and
    // Minutes at 0.
    const TScheduleDay free = TScheduleDay::Make(7, D(2026, 3, 14) + 0.3, sdkCompensation);
    EXPECT_EQ(free.Date, D(2026, 3, 14));
    EXPECT_EQ(free.Kind, sdkCompensation);
    EXPECT_EQ(free.StartMinute, 0);
    EXPECT_EQ(free.Minutes, 0);
}

// AddScheduleDay neither sorts nor merges: the 16th appears twice, the count stays 5, and the
// entries keep the order they were added in (17, 16, 16, 15, 20).
TEST(WorkSchedule, FindSelectAndSumScheduleDays) {
    std::vector<TScheduleDay> days;
    AddScheduleDay(days, TScheduleDay::MakeWork(1, D(2026, 3, 17), 480, 480));
    AddScheduleDay(days, TScheduleDay::MakeWork(1, D(2026, 3, 16), 360, 300));
    AddScheduleDay(days, TScheduleDay::MakeWork(1, D(2026, 3, 16), 600, 120));  // same day again
    AddScheduleDay(days, TScheduleDay::Make(1, D(2026, 3, 15), sdkSundayHoliday));
    AddScheduleDay(days, TScheduleDay::MakeWork(1, D(2026, 3, 20), 480, 420));
    // Index 3 is the Sunday holiday of the 15th; giving it 999 minutes shows that
    // ScheduledWorkMinutes skips every kind other than work.
    days[3].Minutes = 999;  // minutes of a day off never count
    EXPECT_EQ(ScheduleDayCount(days), 5);

    TScheduleDay found;
    // The lookup matches by day whatever the 0.9 fraction, and it returns the first of the two
    // duplicates.
    ASSERT_TRUE(FindScheduleDay(days, D(2026, 3, 16) + 0.9, found));
    EXPECT_EQ(found.StartMinute, 360);  // the first of the two

    // A miss resets the output to a default day, so the 99 set here must read 0 afterwards instead
    // of surviving.
    found.PersonId = 99;
    EXPECT_FALSE(FindScheduleDay(days, D(2026, 3, 18), found));
    EXPECT_EQ(found.PersonId, 0);
    EXPECT_EQ(found.Date, 0);

    // Both bounds are widened to whole days: 15 March 12:00 to 17 March 12:00 takes the 15th, both
    // 16ths and the 17th, four entries, and leaves out the 20th.
    const auto between = ScheduleDaysBetween(days, D(2026, 3, 15) + 0.5, D(2026, 3, 17) + 0.5);
    ASSERT_EQ(between.size(), 4u);
    EXPECT_EQ(between[0].Date, D(2026, 3, 17));  // array order kept
    EXPECT_EQ(between[3].Date, D(2026, 3, 15));

    // All days give 480 + 300 + 120 + 420 = 1320; the range drops the 420 of the 20th, and the 999
    // of the holiday never counts, leaving 900.
    EXPECT_EQ(ScheduledWorkMinutes(days), 480 + 300 + 120 + 420);
    EXPECT_EQ(ScheduledWorkMinutes(between), 480 + 300 + 120);
    // A range whose end precedes its start yields nothing rather than throwing.
    EXPECT_TRUE(ScheduleDaysBetween(days, D(2026, 3, 17), D(2026, 3, 16)).empty());
}

// Defaults: basic system, one-month period, full time, night from minute 1320 (22:00) and no daily
// norm of its own.
TEST(WorkSchedule, SettingsDefaultsAndDailyNorm) {
    const TScheduleSettings s = TScheduleSettings::Default();
    EXPECT_EQ(s.System, wtsBasic);
    EXPECT_EQ(s.PeriodMonths, 1);
    EXPECT_EQ(s.WorkTimeNumerator, 1);
    EXPECT_EQ(s.WorkTimeDenominator, 1);
    EXPECT_FALSE(s.LimitedNightWork);
    EXPECT_EQ(s.NightStartMinute, 1320);
    EXPECT_EQ(s.DailyNormMinutes, 0);

    // DailyNorm falls back to 480 for 0 or a negative value and otherwise returns the stored
    // minutes unchanged.
    for (auto [minutes, norm] : {std::pair{0, 480}, {-1, 480}, {420, 420}, {600, 600}}) {
        TScheduleSettings t = s;
        t.DailyNormMinutes = minutes;
        EXPECT_EQ(t.DailyNorm(), norm) << minutes;
    }
}

// A period of N months starts on a month boundary counted from January, so 15 November with N = 3
// lies in October to December and with N = 4 in September to December. Lengths 5 and 0 both give
// just the calendar month. February ends on the 28th in 2026 and on the 29th in 2028, and Text
// names the months in Roman numerals with the year.
TEST(WorkSchedule, SettlementPeriodsAlignToTheCalendarYear) {
    struct Case {
        TDateTime date;
        int months;
        TDate from, to;
        int spanned;
        const char* text;
    } cases[] = {{D(2026, 11, 15), 3, D(2026, 10, 1), D(2026, 12, 31), 3, "X-XII 2026"},
                 {D(2026, 11, 15), 4, D(2026, 9, 1), D(2026, 12, 31), 4, "IX-XII 2026"},
                 {D(2026, 11, 15), 5, D(2026, 11, 1), D(2026, 11, 30), 1, "XI 2026"},
                 {D(2026, 11, 15), 0, D(2026, 11, 1), D(2026, 11, 30), 1, "XI 2026"},
                 {D(2026, 1, 31), 2, D(2026, 1, 1), D(2026, 2, 28), 2, "I-II 2026"},
                 {D(2028, 1, 31), 2, D(2028, 1, 1), D(2028, 2, 29), 2, "I-II 2028"},
                 {D(2026, 3, 31) + 0.9, 1, D(2026, 3, 1), D(2026, 3, 31), 1, "III 2026"},
                 {D(2026, 4, 30), 4, D(2026, 1, 1), D(2026, 4, 30), 4, "I-IV 2026"},
                 {D(2026, 5, 1), 4, D(2026, 5, 1), D(2026, 8, 31), 4, "V-VIII 2026"},
                 {D(2026, 12, 31), 2, D(2026, 11, 1), D(2026, 12, 31), 2, "XI-XII 2026"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << DateTimeText(c.date) << ", " << c.months);
        const TSettlementPeriod p = TSettlementPeriod::Containing(c.date, c.months);
        EXPECT_EQ(p.DateFrom, c.from);
        EXPECT_EQ(p.DateTo, c.to);
        EXPECT_EQ(p.Months(), c.spanned);
        EXPECT_EQ(p.Text(), c.text);
        // Every period contains the date it was built from, including a time late on its last day.
        EXPECT_TRUE(p.Contains(c.date));
    }

    // The period is January to March 2026: its last day counts up to 0.99 of it, while the evening
    // of 31 December and midnight of 1 April fall outside.
    const TSettlementPeriod q = TSettlementPeriod::Containing(D(2026, 2, 10), 3);
    EXPECT_TRUE(q.Contains(D(2026, 1, 1)));
    EXPECT_TRUE(q.Contains(D(2026, 3, 31) + 0.99));
    EXPECT_FALSE(q.Contains(D(2025, 12, 31) + 0.99));
    EXPECT_FALSE(q.Contains(D(2026, 4, 1)));
}

// Intervals are half-open: [0,10) and [10,20) share nothing, containment yields the inner length
// of 10, and a reversed interval such as 10 to 5 counts as empty.
TEST(WorkSchedule, OverlapOfHalfOpenIntervals) {
    struct Case {
        int64_t a1, a2, b1, b2, overlap;
    } cases[] = {{0, 10, 5, 20, 5},   {5, 20, 0, 10, 5},   {0, 10, 10, 20, 0}, {0, 10, 20, 30, 0},
                 {0, 30, 10, 20, 10}, {10, 20, 0, 30, 10}, {10, 5, 0, 30, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(OverlapMinutes(c.a1, c.a2, c.b1, c.b2), c.overlap) << c.a1 << " " << c.a2 << " " << c.b1;
}

// Expected values are working days times the daily norm times the fraction, rounded half to even.
// One Monday at 1/64 of 480 is 7.5 and rounds to 8, while 3/64 is 22.5 and rounds to 22. At 420,
// 1/8 is 52.5 and rounds to 52, and 3/8 is 157.5 and rounds to 158. April 2026 at 420 is 21 x 420
// = 8820. A zero or negative fraction, a zero denominator or a reversed range gives 0.
TEST(WorkSchedule, NormMinutesOfRangesAndFractions) {
    const TDate aprilFrom = D(2026, 4, 1), aprilTo = D(2026, 4, 30);  // 21 working days, 168 hours
    const TDate monday = D(2026, 3, 16);
    struct Case {
        const char* what;
        TDate first, last;
        int numerator, denominator, dailyNorm;
        int64_t minutes;
    } cases[] = {{"full time", aprilFrom, aprilTo, 1, 1, 0, 10080},
                 {"half time", aprilFrom, aprilTo, 1, 2, 0, 5040},
                 {"numerator 0", aprilFrom, aprilTo, 0, 2, 0, 0},
                 {"denominator 0", aprilFrom, aprilTo, 1, 0, 0, 0},
                 {"negative fraction", aprilFrom, aprilTo, -1, 2, 0, 0},
                 {"reversed range", aprilTo, aprilFrom, 1, 1, 0, 0},
                 {"7.5 minutes round to 8", monday, monday, 1, 64, 0, 8},
                 {"22.5 minutes round to 22", monday, monday, 3, 64, 0, 22},
                 {"daily norm 420", aprilFrom, aprilTo, 1, 1, 420, 8820},
                 {"daily norm 480 is the standard", aprilFrom, aprilTo, 1, 2, 480, 5040},
                 {"daily norm -1 is the standard", aprilFrom, aprilTo, 1, 2, -1, 5040},
                 {"52.5 minutes round to 52", monday, monday, 1, 8, 420, 52},
                 {"157.5 minutes round to 158", monday, monday, 3, 8, 420, 158},
                 {"daily norm with numerator 0", aprilFrom, aprilTo, 0, 1, 420, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NormMinutesForDailyNorm(c.first, c.last, c.numerator, c.denominator, c.dailyNorm),
                  c.minutes);
        // NormMinutesBetween takes no daily norm, so it is compared only where the norm is the
        // standard 480 or a non-positive value that falls back to it.
        if (c.dailyNorm <= 0 || c.dailyNorm == 480) {
            EXPECT_EQ(NormMinutesBetween(c.first, c.last, c.numerator, c.denominator), c.minutes);
        }
    }
}

// With the night starting at 22:00 it runs eight hours to 06:00, and a shift starting after
// midnight still meets the night begun the evening before: 04:00 to 08:00 gives 120. A night start
// of 21:00 moves the window to 21:00-05:00, so 20:00 to 06:00 still yields 480. Forty-eight hours
// from 22:00 cross two nights, giving 960.
TEST(WorkSchedule, NightMinutesCountTheNightThatBeganTheEveningBefore) {
    const TDate day = D(2026, 3, 17);
    struct Case {
        const char* what;
        int start, minutes, nightStart, night;
    } cases[] = {{"20:00 to 06:00", 1200, 600, 1320, 480},
                 {"04:00 to 08:00", 240, 240, 1320, 120},
                 {"23:00 for an hour", 1380, 60, 1320, 60},
                 {"05:00 to 07:00", 300, 120, 1320, 60},
                 {"day shift", 480, 480, 1320, 0},
                 {"night from 21:00", 1200, 600, 1260, 480},
                 {"two nights in one stretch", 1320, 2880, 1320, 960},
                 {"no work", 1320, 0, 1320, 0},
                 {"negative length", 1320, -60, 1320, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The 0.5 fraction on the day must not shift the minutes, which count from the day's
        // midnight.
        EXPECT_EQ(NightMinutes(day + 0.5, c.start, c.minutes, c.nightStart), c.night);
    }
}

// A Sunday or holiday owns the 24 hours from its 06:00 to 06:00 of the next day. Saturday 22:00 to
// Sunday 06:00 gives 0, but running on to 08:00 gives 120. Sunday 04:00 to 08:00 gives only the
// 120 after 06:00, and Sunday 22:00 to Monday 08:00 gives the 480 up to Monday 06:00. 11 November
// 2026 behaves the same on a Wednesday.
TEST(WorkSchedule, SundayAndHolidayTimeRunsFromSixToSix) {
    struct Case {
        const char* what;
        TDate date;
        int start, minutes, expected;
    } cases[] = {{"ordinary Saturday into Sunday 06:00", D(2026, 3, 14), 1320, 480, 0},
                 {"ordinary Saturday into Sunday 08:00", D(2026, 3, 14), 1320, 600, 120},
                 {"Sunday night into an ordinary Monday", D(2026, 3, 15), 1320, 600, 480},
                 {"Sunday before 06:00", D(2026, 3, 15), 240, 240, 120},
                 {"holiday on a Wednesday, from 04:00", D(2026, 11, 11), 240, 240, 120},
                 {"eve of a holiday into its morning", D(2026, 11, 10), 1320, 600, 120},
                 {"ordinary Tuesday", D(2026, 3, 17), 480, 480, 0},
                 {"no work on a Sunday", D(2026, 3, 15), 480, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SundayHolidayMinutes(c.date, c.start, c.minutes), c.expected);
    }

    // IsSundayOrHoliday ignores the time fraction; a Saturday and an ordinary Monday are neither.
    EXPECT_TRUE(IsSundayOrHoliday(D(2026, 3, 15)));
    EXPECT_TRUE(IsSundayOrHoliday(D(2026, 11, 11) + 0.5));
    EXPECT_FALSE(IsSundayOrHoliday(D(2026, 3, 14)));
    EXPECT_FALSE(IsSundayOrHoliday(D(2026, 3, 16)));
}

}  // namespace
