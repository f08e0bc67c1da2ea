/*
 * Checks BuildWorkTimeCard, which turns one person's schedule settings, stored schedule days, work
 * records, absences, employment dates and two optional per-day callbacks into a month card of
 * per-day rows and month totals. TCardInput gathers those inputs with defaults, and its Build
 * forwards them in the order the builder takes; Day picks a row by day of month. Each test fills a
 * fresh input, builds one or more months and compares day fields, symbols and totals with figures
 * worked by hand from the 2024 calendar.
 */
#include "payroll/model/uWorkTimeCard.h"

#include <gtest/gtest.h>

#include <map>

#include "payroll/model/uPayrollCalendar.h"

namespace {

// Every made day and record carries this id, and the card's PersonId must echo it.
constexpr int32_t Person = 7;

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// Work and Off go through the schedule factories, so their dates lose any time of day and only the
// fields the card reads are set.
TScheduleDay Work(TDate date, int32_t start, int32_t minutes) {
    return TScheduleDay::MakeWork(Person, date, start, minutes);
}

TScheduleDay Off(TDate date, TScheduleDayKind kind) {
    return TScheduleDay::Make(Person, date, kind);
}

// Record leaves its other fields defaulted; a default record has Date 0, which the symbol test
// uses to mean no record.
TWorkRecordDay Record(TDate date, int32_t start, int32_t minutes) {
    TWorkRecordDay record;
    record.PersonId = Person;
    record.Date = date;
    record.StartMinute = start;
    record.Minutes = minutes;
    return record;
}

TAbsenceDay Absence(TDate date, TAbsenceKind kind) {
    TAbsenceDay day;
    day.Date = date;
    day.Kind = kind;
    return day;
}

// Defaults are the standard settings, nothing stored, and EmployedFrom and EmployedTo of 0, with
// which the tests get the whole month as employed; the callbacks stay empty unless a test sets
// them.
struct TCardInput {
    TScheduleSettings Settings = TScheduleSettings::Default();
    std::vector<TScheduleDay> Schedule;
    std::vector<TWorkRecordDay> Records;
    std::vector<TAbsenceDay> Absences;
    TDate EmployedFrom = 0;
    TDate EmployedTo = 0;
    TBreastfeedingFunc Breastfeeding;
    TDutyMinutesFunc Duty;

    TWorkTimeCard Build(int32_t year, int32_t month) const {
        return BuildWorkTimeCard(Settings, Person, year, month, Schedule, Records, Absences, EmployedFrom,
                                 EmployedTo, Breastfeeding, Duty);
    }
};

// Days holds one row per calendar day starting at the 1st, so day n sits at n - 1; at() throws on
// a day the month lacks instead of reading past the end.
const TWorkTimeCardDay& Day(const TWorkTimeCard& card, int dayOfMonth) {
    return card.Days.at(dayOfMonth - 1);
}
// A day of a temporary card would outlive it.
const TWorkTimeCardDay& Day(TWorkTimeCard&& card, int dayOfMonth) = delete;

// 13 March 2024 is scheduled from 14:00 for 8 hours and recorded for 10, so the work runs to
// midnight. The last two hours lie after 22:00, so they count as night and are paid as overtime at
// 100 %, and the symbol shows 10 hours.
TEST(WorkTimeCard, NightOvertimeOfAScheduledDayAndTheMonthTotals) {
    TCardInput input;
    input.Schedule = {Work(D(2024, 3, 13), 840, 480)};
    input.Records = {Record(D(2024, 3, 13), 840, 600)};
    const TWorkTimeCard card = input.Build(2024, 3);

    EXPECT_EQ(card.PersonId, Person);
    EXPECT_EQ(card.Year, 2024);
    EXPECT_EQ(card.Month, 3);
    EXPECT_EQ(card.Period.DateFrom, D(2024, 3, 1));
    EXPECT_EQ(card.Period.DateTo, D(2024, 3, 31));
    ASSERT_EQ(card.Days.size(), 31u);

    const TWorkTimeCardDay& d13 = Day(card, 13);
    EXPECT_TRUE(d13.HasSchedule);
    EXPECT_TRUE(d13.HasRecord);
    EXPECT_EQ(d13.StartMinute, 840);
    EXPECT_EQ(d13.WorkedMinutes, 600);
    EXPECT_EQ(d13.NightMinutes, 120);
    EXPECT_EQ(d13.Overtime100Minutes, 120);
    EXPECT_EQ(d13.Overtime50Minutes, 0);
    EXPECT_EQ(d13.Symbol, "10");

    // A day with nothing stored still gets a default schedule of 480 minutes from 08:00 on a
    // working day, counted as worked, while HasSchedule and HasRecord stay false.
    const TWorkTimeCardDay& d1 = Day(card, 1);  // a Friday of the calendar
    EXPECT_FALSE(d1.HasSchedule);
    EXPECT_FALSE(d1.HasRecord);
    EXPECT_EQ(d1.Date, D(2024, 3, 1));
    EXPECT_EQ(d1.Scheduled.Kind, sdkWork);
    EXPECT_EQ(d1.Scheduled.PersonId, Person);
    EXPECT_EQ(d1.Scheduled.StartMinute, 480);
    EXPECT_EQ(d1.StartMinute, 480);
    EXPECT_EQ(d1.WorkedMinutes, 480);
    EXPECT_EQ(d1.Symbol, "8");
    EXPECT_EQ(Day(card, 2).Symbol, "W5");
    EXPECT_EQ(Day(card, 2).Scheduled.Kind, sdkFree);
    EXPECT_EQ(Day(card, 3).Symbol, "WN");
    EXPECT_EQ(Day(card, 31).Scheduled.Kind, sdkSundayHoliday);  // Easter Sunday

    // March 2024 has 21 working days: 21 x 480 = 10080 for both the norm and the defaulted
    // schedule, and the two extra hours on the 13th make 10200 worked.
    EXPECT_EQ(card.NormMinutes, 10080);
    EXPECT_EQ(card.ScheduledMinutes, 10080);
    EXPECT_EQ(card.WorkedMinutes, 10200);
    EXPECT_EQ(card.NightMinutes, 120);
    EXPECT_EQ(card.Overtime100Minutes, 120);
    EXPECT_EQ(card.Overtime50Minutes, 0);
    EXPECT_EQ(card.WeeklyOvertimeMinutes, 0);
    EXPECT_EQ(card.WorkDays, 21);
    EXPECT_EQ(card.AbsenceDays, 0);
    EXPECT_EQ(card.SundayHolidayMinutes, 0);
}

// Each case schedules and records one shift and checks how its overtime is split. Night time is
// paid at 100 %, and a Sunday or holiday window counts from 06:00 of that day. Overtime falling on
// a Sunday off, on a holiday or on a day off given in return is paid at 100 %, while an ordinary
// Saturday off gives 50 %.
TEST(WorkTimeCard, OvertimeMinutesSplitByNightSundayWindowAndDayKind) {
    const TDate fri = D(2024, 3, 15), sat = D(2024, 3, 16), sun = D(2024, 3, 17);
    // On a day off with no schedule, 10 hours from 08:00 give 2 hours at 50 % and 6 hours give
    // none. 10 hours from 16:00 reach 00:00-02:00 on Sunday, which is night and so paid at 100 %,
    // with no Sunday minutes before 06:00. In the 21:00 case the hour 04:00-05:00 is night at 100
    // % and the hour 05:00-06:00 is paid at 50 %.
    struct Case {
        const char* name;
        std::vector<TScheduleDay> schedule;
        TWorkRecordDay record;
        int32_t nightStart;
        int32_t overtime50, overtime100, sundayHoliday;
    } cases[] = {
        {"6:00-8:00 on a Saturday off after a night shift",
         {Work(fri, 1320, 480)},
         Record(fri, 1320, 600),
         1320,
         120,
         0,
         0},
        {"6:00-8:00 on a Sunday off", {Work(sat, 1320, 480)}, Record(sat, 1320, 600), 1320, 0, 120, 120},
        {"6:00-8:00 on a Sunday scheduled for work",
         {Work(sat, 1320, 480), Work(sun, 1320, 480)},
         Record(sat, 1320, 600),
         1320,
         120,
         0,
         120},
        {"3:00-5:00 on a Sunday: Saturday's window, at night",
         {Work(sat, 1320, 300)},
         Record(sat, 1320, 420),
         1320,
         0,
         120,
         0},
        {"4:00-6:00 on a Sunday, night until 5:00",
         {Work(sat, 1260, 420)},
         Record(sat, 1260, 540),
         1260,
         60,
         60,
         0},
        {"into a day off given in return",
         {Work(fri, 1320, 480), Off(sat, sdkCompensation)},
         Record(fri, 1320, 600),
         1320,
         0,
         120,
         0},
        {"a holiday scheduled for work",
         {Work(D(2024, 5, 1), 480, 480)},
         Record(D(2024, 5, 1), 480, 600),
         1320,
         120,
         0,
         600},
        {"a day off: 10 hours", {}, Record(sat, 480, 600), 1320, 120, 0, 0},
        {"a day off: 6 hours", {}, Record(sat, 480, 360), 1320, 0, 0, 0},
        {"a day off: past midnight into Sunday", {}, Record(sat, 960, 600), 1320, 0, 120, 0},
        {"a Sunday off: all at 100 %", {}, Record(sun, 480, 300), 1320, 0, 300, 300},
        {"a day off given in return: all at 100 %",
         {Off(sat, sdkCompensation)},
         Record(sat, 480, 240),
         1320,
         0,
         240,
         0},
        {"a working day without overtime", {}, Record(fri, 360, 480), 1320, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCardInput input;
        input.Settings.NightStartMinute = c.nightStart;
        input.Schedule = c.schedule;
        input.Records = {c.record};
        // The card is built for the month of the record, so Day can reach the record's date by day
        // of month.
        const TWorkTimeCard card = input.Build(YearOf(c.record.Date), MonthOf(c.record.Date));
        const TWorkTimeCardDay& day = Day(card, DayOf(c.record.Date));
        // Splitting overtime never changes WorkedMinutes, which equal the recorded minutes in
        // every case.
        EXPECT_EQ(day.WorkedMinutes, c.record.Minutes);
        EXPECT_EQ(day.Overtime50Minutes, c.overtime50);
        EXPECT_EQ(day.Overtime100Minutes, c.overtime100);
        EXPECT_EQ(day.SundayHolidayMinutes, c.sundayHoliday);
    }
}

// Absences on days off and on working days of March 2024, two of them with records. On a working
// day the absence wins and the record is dropped. On Saturday the 23rd the recorded work wins over
// the leave and the day counts as worked.
TEST(WorkTimeCard, AbsencesOnWorkingDaysAndDaysOff) {
    TCardInput input;
    input.Absences = {Absence(D(2024, 3, 16), akSickness),        // Saturday
                      Absence(D(2024, 3, 23), akLeave),           // Saturday
                      Absence(D(2024, 3, 18), akLeave),           // Monday
                      Absence(D(2024, 3, 19), akUnexcused),       // Tuesday
                      Absence(D(2024, 3, 24), akUnpaidLeave),     // Sunday
                      Absence(D(2024, 3, 30), akParentalLeave)};  // Saturday
    input.Records = {Record(D(2024, 3, 18), 480, 600), Record(D(2024, 3, 23), 480, 240)};
    const TWorkTimeCard card = input.Build(2024, 3);

    // Absence minutes are the 480 default minutes of a working day and 0 on a day off. Each kind
    // shows its own symbol: sickness CH, leave UW, unexcused NN, unpaid leave UB and parental
    // leave UWY.
    struct Case {
        int day;
        bool absence;
        int32_t minutes, worked;
        const char* symbol;
    } cases[] = {
        {16, true, 0, 0, "CH"},   {23, false, 0, 240, "4"}, {18, true, 480, 0, "UW"},
        {19, true, 480, 0, "NN"}, {24, true, 0, 0, "UB"},   {30, true, 0, 0, "UWY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        const TWorkTimeCardDay& day = Day(card, c.day);
        EXPECT_EQ(day.HasAbsence, c.absence);
        EXPECT_EQ(day.AbsenceMinutes, c.minutes);
        EXPECT_EQ(day.WorkedMinutes, c.worked);
        EXPECT_EQ(day.Symbol, c.symbol);
    }
    EXPECT_EQ(Day(card, 18).AbsenceKind, akLeave);
    EXPECT_FALSE(Day(card, 18).HasRecord);  // the record of an absence day is ignored
    // The day keeps its default start of 08:00, and with the record dropped its 10 recorded hours
    // give no overtime.
    EXPECT_EQ(Day(card, 18).StartMinute, 480);
    EXPECT_EQ(Day(card, 18).Overtime50Minutes, 0);

    // The absence days are the 16th, 18th, 19th, 24th and 30th; only the two working days carry
    // minutes, 2 x 480 = 960.
    EXPECT_EQ(card.AbsenceDays, 5);
    EXPECT_EQ(card.AbsenceMinutes, 960);
    EXPECT_EQ(card.WorkDays, 20);  // 19 working days and the Saturday
    EXPECT_EQ(card.WorkedMinutes, 19 * 480 + 240);
    EXPECT_EQ(card.ScheduledMinutes, 10080);
    // 9360 worked + 480 of excused leave - 10080: short of the norm, no period overtime.
    EXPECT_EQ(card.WeeklyOvertimeMinutes, 0);
}

// Symbols show worked hours with a decimal comma, up to two decimals and without trailing zeros:
// 450 minutes are 7,5, 500 are 8,33, 615 are 10,25, and a single minute rounds up to 0,02. A zero
// or negative record replaces the default day and shows a day off. A schedule day of 0 minutes
// shows the off symbol of its date, WN on the Sunday and W5 on the Thursday.
TEST(WorkTimeCard, DaySymbolsOfWorkedMinutesAndOfDaysWithoutWork) {
    struct Case {
        std::vector<TScheduleDay> schedule;
        TWorkRecordDay record;
        const char* symbol;
    } cases[] = {
        {{}, Record(D(2024, 3, 4), 480, 480), "8"},
        {{}, Record(D(2024, 3, 5), 480, 450), "7,5"},
        {{}, Record(D(2024, 3, 6), 480, 500), "8,33"},
        {{}, Record(D(2024, 3, 7), 480, 615), "10,25"},
        {{}, Record(D(2024, 3, 8), 480, 1), "0,02"},
        {{}, Record(D(2024, 3, 11), 480, 0), "W5"},    // recorded without work
        {{}, Record(D(2024, 3, 12), 480, -30), "W5"},  // a negative record counts as no work
        {{Work(D(2024, 3, 10), 480, 0)}, {}, "WN"},    // a Sunday scheduled for no minutes
        {{Work(D(2024, 3, 14), 480, 0)}, {}, "W5"},
        {{Off(D(2024, 3, 14), sdkCompensation)}, {}, "WS"},
        {{Off(D(2024, 3, 14), sdkSundayHoliday)}, {}, "WN"},
        {{Off(D(2024, 3, 14), sdkFree)}, {}, "W5"},
    };
    for (const auto& c : cases) {
        TCardInput input;
        input.Schedule = c.schedule;
        // A default record has Date 0; such cases store no record and take the day from their
        // schedule entry.
        if (c.record.Date != 0) input.Records = {c.record};
        const TDate date = c.record.Date != 0 ? c.record.Date : c.schedule.front().Date;
        SCOPED_TRACE(DateText(date));
        const TWorkTimeCard card = input.Build(2024, 3);
        const TWorkTimeCardDay& day = Day(card, DayOf(date));
        EXPECT_EQ(day.Symbol, c.symbol);
        // A negative record must never show up as negative work.
        EXPECT_GE(day.WorkedMinutes, 0);
    }
}

// With three-month periods, January to March 2024 form one period. The 480 minutes worked on a
// free Saturday above the norm are settled only in the period's last month, as overtime at 100 %.
TEST(WorkTimeCard, PeriodOvertimeIsSettledInThePeriodsLastMonthOfEmployment) {
    TCardInput input;
    input.Settings.PeriodMonths = 3;
    input.Records = {Record(D(2024, 1, 13), 480, 480)};  // a whole Saturday off worked
    struct Expected {
        int month;
        int32_t weekly;
    };
    for (const auto& e : {Expected{1, 0}, Expected{2, 0}, Expected{3, 480}}) {
        SCOPED_TRACE(e.month);
        const TWorkTimeCard card = input.Build(2024, e.month);
        EXPECT_EQ(card.Period.DateFrom, D(2024, 1, 1));
        EXPECT_EQ(card.Period.DateTo, D(2024, 3, 31));
        EXPECT_EQ(card.WeeklyOvertimeMinutes, e.weekly);
        EXPECT_EQ(card.Overtime100Minutes, e.weekly);
        EXPECT_EQ(card.Overtime50Minutes, 0);
    }
    // 22 working days less the Saturday holiday of 6 January; the default days know no such holiday.
    const TWorkTimeCard january = input.Build(2024, 1);
    EXPECT_EQ(january.NormMinutes, 10080);
    EXPECT_EQ(january.ScheduledMinutes, 10560);
    EXPECT_EQ(january.WorkedMinutes, 10560 + 480);

    // Without the Saturday's work the default days above the norm give no period overtime.
    TCardInput plain;
    plain.Settings.PeriodMonths = 3;
    EXPECT_EQ(plain.Build(2024, 3).WeeklyOvertimeMinutes, 0);

    // Employment ending in February settles there; March lies wholly outside.
    input.EmployedTo = D(2024, 2, 15);
    EXPECT_EQ(input.Build(2024, 1).WeeklyOvertimeMinutes, 0);
    EXPECT_EQ(input.Build(2024, 2).WeeklyOvertimeMinutes, 480);
    const TWorkTimeCard march = input.Build(2024, 3);
    EXPECT_EQ(march.WeeklyOvertimeMinutes, 0);
    EXPECT_EQ(march.NormMinutes, 0);
    EXPECT_EQ(march.WorkedMinutes, 0);
    ASSERT_EQ(march.Days.size(), 31u);
    EXPECT_EQ(Day(march, 4).Date, D(2024, 3, 4));
    EXPECT_EQ(Day(march, 4).Symbol, "");
    EXPECT_FALSE(Day(march, 4).HasSchedule);
}

// Here 6 January, a Saturday holiday, is stored as a Sunday-or-holiday day, while the 22 working
// days keep 22 x 480 = 10560 scheduled against a norm of 10080. The 480 minutes above the norm
// therefore become period overtime at 100 % in this one-month period, unlike the defaulted days of
// the previous test.
TEST(WorkTimeCard, AStoredScheduleAboveTheNormGivesPeriodOvertime) {
    // Every day of January stored as the calendar has it: the norm keeps the Saturday holiday.
    TCardInput input;
    // TDate counts whole days, so adding 1 steps to the next date.
    for (TDate d = D(2024, 1, 1); d <= D(2024, 1, 31); d += 1) {
        if (IsWorkingDay(d))
            input.Schedule.push_back(Work(d, 480, 480));
        else
            input.Schedule.push_back(Off(d, IsSundayOrHoliday(d) ? sdkSundayHoliday : sdkFree));
    }
    const TWorkTimeCard card = input.Build(2024, 1);
    EXPECT_EQ(card.NormMinutes, 10080);
    EXPECT_EQ(card.WeeklyOvertimeMinutes, 480);
    EXPECT_EQ(card.Overtime100Minutes, 480);
}

// The settings give 420 minutes a day at 5/8 time, with employment from 11 to 20 March 2024 and a
// duty callback that counts its calls. The 0.5 on the start date does not cut the 11th out. Days
// outside the employment get no schedule, symbol or duty call, and a negative duty value counts as
// none.
TEST(WorkTimeCard, EmploymentLimitsDefaultDayLengthAndSettingsOutsideTheirRange) {
    TCardInput input;
    input.Settings.DailyNormMinutes = 420;
    input.Settings.WorkTimeNumerator = 5;
    input.Settings.WorkTimeDenominator = 8;
    input.EmployedFrom = D(2024, 3, 11) + 0.5;
    input.EmployedTo = D(2024, 3, 20);
    int dutyCalls = 0;
    input.Duty = [&dutyCalls](TDate date) {
        ++dutyCalls;
        return date == D(2024, 3, 12) ? 120 : date == D(2024, 3, 13) ? -5 : 0;
    };
    const TWorkTimeCard card = input.Build(2024, 3);

    ASSERT_EQ(card.Days.size(), 31u);
    EXPECT_EQ(Day(card, 10).Date, D(2024, 3, 10));
    EXPECT_EQ(Day(card, 10).Scheduled.Date, 0);
    EXPECT_EQ(Day(card, 21).Symbol, "");
    EXPECT_EQ(Day(card, 11).Scheduled.Minutes, 262);  // 420 x 5/8 = 262.5, half to even
    EXPECT_EQ(card.NormMinutes, 2100);                // 8 working days x 262.5
    // Scheduled days use the rounded 262 each, 2096 in all, which is 4 below the unrounded norm of
    // 2100.
    EXPECT_EQ(card.ScheduledMinutes, 8 * 262);
    EXPECT_EQ(card.WorkedMinutes, 8 * 262);
    EXPECT_EQ(card.WorkDays, 8);
    EXPECT_EQ(card.WeeklyOvertimeMinutes, 0);
    EXPECT_EQ(Day(card, 12).DutyMinutes, 120);
    EXPECT_EQ(Day(card, 13).DutyMinutes, 0);
    EXPECT_EQ(card.DutyMinutes, 120);
    EXPECT_EQ(card.DutyDays, 1);
    EXPECT_EQ(dutyCalls, 10);  // only the days of the employment

    // A fraction of 0 is full time and a night start outside 21:00-23:00 is 22:00.
    TCardInput odd;
    odd.Settings.WorkTimeNumerator = 0;
    odd.Settings.NightStartMinute = 600;
    odd.Records = {Record(D(2024, 3, 13), 840, 600)};
    const TWorkTimeCard normalised = odd.Build(2024, 3);
    EXPECT_EQ(normalised.NormMinutes, 10080);
    // The 10 hours from 14:00 on the 13th reach midnight; with the night moved back to 22:00, the
    // last 120 minutes are night and overtime.
    EXPECT_EQ(Day(normalised, 13).NightMinutes, 120);
    EXPECT_EQ(Day(normalised, 13).Overtime100Minutes, 120);

    odd.Settings.NightStartMinute = 1380;
    const TWorkTimeCard lateNight = odd.Build(2024, 3);
    // 23:00 is accepted as a night start, leaving only 23:00-24:00, 60 minutes, of night.
    EXPECT_EQ(Day(lateNight, 13).NightMinutes, 60);
}

// Each map entry holds a child count and the break minutes recorded for the day, and dates not in
// the map get one child and 45 recorded minutes. A positive recorded figure is added to the worked
// minutes, so the 5th shows 9 hours. A zero brings in the breaks due from
// BreastfeedingBreakMinutes without adding them to the work.
TEST(WorkTimeCard, BreastfeedingBreaksRecordedOrDue) {
    const std::map<TDate, TBreastfeedingDay> feeding = {
        {D(2024, 3, 4), {1, 0}}, {D(2024, 3, 5), {1, 60}}, {D(2024, 3, 6), {1, -10}},
        {D(2024, 3, 7), {2, 0}}, {D(2024, 3, 8), {0, 0}},  {D(2024, 3, 9), {1, 30}},
    };
    TCardInput input;
    input.Records = {Record(D(2024, 3, 5), 480, 480), Record(D(2024, 3, 6), 480, 300),
                     Record(D(2024, 3, 11), 480, 480)};
    input.Breastfeeding = [&feeding](TDate date) {
        const auto found = feeding.find(date);
        return found == feeding.end() ? TBreastfeedingDay{1, 45} : found->second;
    };
    const TWorkTimeCard card = input.Build(2024, 3);

    struct Case {
        int day;
        int32_t breaks, worked, overtime;
        const char* symbol;
    } cases[] = {
        {4, 60, 480, 0, "8"},  // due, not worked time
        {5, 60, 540, 0, "9"},  // recorded: added to the work after the overtime is counted
        {6, 0, 300, 0, "5"},   // a negative record counts as none
        {7, 90, 480, 0, "8"},  // twins
        {8, 0, 480, 0, "8"},   // no child
        {9, 0, 0, 0, "W5"},    // no work, no breaks
        {11, 45, 525, 0, "8,75"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        const TWorkTimeCardDay& day = Day(card, c.day);
        EXPECT_EQ(day.BreastfeedingMinutes, c.breaks);
        EXPECT_EQ(day.WorkedMinutes, c.worked);
        EXPECT_EQ(day.Overtime50Minutes + day.Overtime100Minutes, c.overtime);
        EXPECT_EQ(day.Symbol, c.symbol);
    }
    EXPECT_EQ(card.Days.size(), 31u);

    // Without a callback no breaks are counted at all, and the 5th falls back to its 480 recorded
    // minutes.
    input.Breastfeeding = nullptr;
    const TWorkTimeCard none = input.Build(2024, 3);
    EXPECT_EQ(none.BreastfeedingMinutes, 0);
    EXPECT_EQ(Day(none, 5).WorkedMinutes, 480);
}

// The breaks due depend on the day's work and the child count. Under 240 minutes there are none.
// From 240 to 360 minutes one child gives 30 and two give 45. Above 360 minutes one child gives
// 60, and two or three give 90. No children, a negative count or no work give 0.
TEST(WorkTimeCard, BreastfeedingBreaksByWorkTimeAndChildren) {
    struct Case {
        int32_t minutes, children, breaks;
    } cases[] = {{239, 1, 0},  {240, 1, 30}, {360, 1, 30}, {360, 2, 45}, {361, 1, 60},
                 {361, 2, 90}, {480, 3, 90}, {480, 0, 0},  {480, -1, 0}, {0, 2, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(BreastfeedingBreakMinutes(c.minutes, c.children), c.breaks)
            << c.minutes << " min, " << c.children << " children";
}

}  // namespace
