/*
 * Implements the schedule model: enum codes and time-card symbols, lookups over a person's
 * schedule days, settlement periods aligned to the calendar year, and minute arithmetic on one
 * absolute axis of day number × 1440 + minute of day. Night and Sunday-or-holiday minutes both go
 * through WindowMinutes, which intersects the work interval with one window per day using
 * OverlapMinutes. Norms go through NormMinutes, which turns the calendar's working hours into
 * working days and scales them by a daily norm and a work-time fraction. All functions are
 * stateless.
 */
#include "payroll/model/uWorkSchedule.h"

#include <algorithm>
#include <cmath>

#include "core/EnumCode.h"
#include "core/Format.h"
#include "payroll/model/uPayroll.h"
#include "payroll/model/uPayrollCalendar.h"

namespace {

// Valid codes run from 1 to the last ordinal + 1, so a stored code is the ordinal + 1.
constexpr TEnumCoding<TWorkTimeSystem, EPayrollError> WorkTimeSystemCoding{
    1, wtsEquivalent + 1, "Nieznany system czasu pracy: %d."};
constexpr TEnumCoding<TScheduleDayKind, EPayrollError> ScheduleDayKindCoding{
    1, sdkCompensation + 1, "Nieznany rodzaj dnia harmonogramu: %d."};

constexpr int64_t MinutesPerDay = 1440;
constexpr int32_t StandardDailyNorm = 480;

// Sums the overlaps of the work [date × 1440 + start, + minutes) with the windows
// [d × 1440 + windowStart, + windowLength) of the days d that `counts`, walking from the day before the
// date while a window starts before the work ends.
template <class DayFilter>
int32_t WindowMinutes(TDateTime date, int32_t startMinute, int32_t minutes, int32_t windowStart,
                      int32_t windowLength, DayFilter counts) {
    // An empty or negative length gives 0 without walking any day.
    if (minutes <= 0) return 0;
    const int64_t workStart = DayNumber(date) * MinutesPerDay + startMinute;
    const int64_t workEnd = workStart + minutes;
    int64_t total = 0;
    // Starting a day early catches a window begun the day before. Example: day N, start 1380, 480
    // minutes, night start 1320: day N−1's window ends at N×1440+360, before the work; day N's
    // covers 1380..1800, 420 minutes; day N+1's starts at N×1440+2760, past the end, so the loop
    // stops.
    for (int64_t d = DayNumber(date) - 1; d * MinutesPerDay + windowStart < workEnd; ++d) {
        const int64_t from = d * MinutesPerDay + windowStart;
        // The filter is asked about the day the window starts on, so a Sunday window judges 03:00
        // Monday by Sunday.
        if (counts(d)) total += OverlapMinutes(workStart, workEnd, from, from + windowLength);
    }
    return static_cast<int32_t>(total);
}

// (working days of the range) × minutes per day × fraction, halves to even. WorkingHoursBetween is a
// whole number of 8-hour days, so with the standard norm this is hours × 60 × fraction.
int64_t NormMinutes(TDateTime first, TDateTime last, int32_t numerator, int32_t denominator,
                    int32_t minutesPerDay) {
    // A reversed range or a non-positive fraction gives 0 rather than a negative norm.
    if (numerator <= 0 || denominator <= 0 || DateOf(last) < DateOf(first)) return 0;
    // Turning hours back into days lets any daily norm be applied, not only 480.
    const int64_t days = WorkingHoursBetween(first, last) / 8;
    const int64_t scaled = days * minutesPerDay * numerator;
    // In the default rounding mode nearbyint rounds halves to even: 1 day × 475 × 1/2 = 237.5
    // gives 238.
    return static_cast<int64_t>(std::nearbyint(static_cast<double>(scaled) / denominator));
}

const char* const RomanMonths[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};

const char* RomanMonth(TDate date) {
    const int month = MonthOf(date);
    // A month outside 1..12 gives empty text instead of reading past the table.
    return month >= 1 && month <= 12 ? RomanMonths[month - 1] : "";
}

}  // namespace

int32_t WorkTimeSystemCode(TWorkTimeSystem system) {
    return WorkTimeSystemCoding.Code(system);
}
TWorkTimeSystem WorkTimeSystemFromCode(int32_t code) {
    return WorkTimeSystemCoding.FromCode(code);
}
int32_t ScheduleDayKindCode(TScheduleDayKind kind) {
    return ScheduleDayKindCoding.Code(kind);
}
TScheduleDayKind ScheduleDayKindFromCode(int32_t code) {
    return ScheduleDayKindCoding.FromCode(code);
}

std::string ScheduleDayKindSymbol(TScheduleDayKind kind) {
    switch (kind) {
        case sdkWork:
            return "P";
        case sdkFree:
            return "W5";
        case sdkSundayHoliday:
            return "WN";
        case sdkCompensation:
            return "WS";
    }
    return {};
}

bool IsWorkDayKind(TScheduleDayKind kind) {
    return kind == sdkWork;
}

TScheduleDay TScheduleDay::MakeWork(int32_t personId, TDateTime date, int32_t startMinute, int32_t minutes) {
    TScheduleDay day = Make(personId, date, sdkWork);
    day.StartMinute = startMinute;
    day.Minutes = minutes;
    return day;
}

TScheduleDay TScheduleDay::Make(int32_t personId, TDateTime date, TScheduleDayKind kind) {
    TScheduleDay day;
    day.PersonId = personId;
    day.Date = DateOf(date);
    day.Kind = kind;
    return day;
}

int32_t ScheduleDayCount(const std::vector<TScheduleDay>& days) {
    return static_cast<int32_t>(days.size());
}
void AddScheduleDay(std::vector<TScheduleDay>& days, const TScheduleDay& day) {
    days.push_back(day);
}

// Linear scan on days, so with duplicate dates only the first element is returned.
bool FindScheduleDay(const std::vector<TScheduleDay>& days, TDateTime date, TScheduleDay& day) {
    const TDate wanted = DateOf(date);
    for (const auto& d : days) {
        if (DateOf(d.Date) == wanted) {
            day = d;
            return true;
        }
    }
    // Reset on a miss so the caller never reads a stale day.
    day = TScheduleDay{};
    return false;
}

std::vector<TScheduleDay> ScheduleDaysBetween(const std::vector<TScheduleDay>& days, TDateTime first,
                                              TDateTime last) {
    const TDate from = DateOf(first), to = DateOf(last);
    std::vector<TScheduleDay> result;
    // Inclusive on both ends; a reversed range gives an empty vector.
    std::copy_if(days.begin(), days.end(), std::back_inserter(result), [&](const TScheduleDay& d) {
        const TDate day = DateOf(d.Date);
        return day >= from && day <= to;
    });
    return result;
}

int64_t ScheduledWorkMinutes(const std::vector<TScheduleDay>& days) {
    int64_t total = 0;
    for (const auto& d : days)
        if (d.Kind == sdkWork) total += d.Minutes;
    return total;
}

TScheduleSettings TScheduleSettings::Default() {
    return {};
}

int32_t TScheduleSettings::DailyNorm() const {
    return DailyNormMinutes > 0 ? DailyNormMinutes : StandardDailyNorm;
}

TSettlementPeriod TSettlementPeriod::Containing(TDateTime date, int32_t months) {
    // An out-of-range length falls back to monthly settlement.
    if (months < 1 || months > 4) months = 1;
    int year, month, day;
    DecodeDate(date, year, month, day);
    // Zero-based first month of the aligned block: 3 months and May give 3 × ((5 − 1) / 3) = 3, so
    // 1 April to 30 June; 4 months and November give 8, so 1 September to 31 December.
    const int start = months * ((month - 1) / months);
    TSettlementPeriod period;
    period.DateFrom = EncodeDate(year, start + 1, 1);
    period.DateTo = EndOfTheMonth(EncodeDate(year, std::min(start + months, 12), 1));
    return period;
}

bool TSettlementPeriod::Contains(TDateTime date) const {
    const TDate day = DateOf(date);
    return day >= DateFrom && day <= DateTo;
}

int32_t TSettlementPeriod::Months() const {
    // Inclusive count: April to June gives 0 × 12 + 6 − 4 + 1 = 3.
    return (YearOf(DateTo) - YearOf(DateFrom)) * 12 + MonthOf(DateTo) - MonthOf(DateFrom) + 1;
}

std::string TSettlementPeriod::Text() const {
    // Only months are compared and the year comes from DateFrom; periods from Containing stay
    // within one year.
    if (MonthOf(DateFrom) == MonthOf(DateTo)) return Format("%s %d", RomanMonth(DateFrom), YearOf(DateFrom));
    return Format("%s-%s %d", RomanMonth(DateFrom), RomanMonth(DateTo), YearOf(DateFrom));
}

int64_t OverlapMinutes(int64_t aStart, int64_t aEnd, int64_t bStart, int64_t bEnd) {
    // Touching or disjoint intervals give 0, since the ends are exclusive.
    const int64_t length = std::min(aEnd, bEnd) - std::max(aStart, bStart);
    return length > 0 ? length : 0;
}

int64_t NormMinutesBetween(TDateTime first, TDateTime last, int32_t numerator, int32_t denominator) {
    return NormMinutes(first, last, numerator, denominator, StandardDailyNorm);
}

int64_t NormMinutesForDailyNorm(TDateTime first, TDateTime last, int32_t numerator, int32_t denominator,
                                int32_t dailyNormMinutes) {
    // A non-positive daily norm falls back to 480, as DailyNorm does.
    const int32_t norm = dailyNormMinutes > 0 ? dailyNormMinutes : StandardDailyNorm;
    return NormMinutes(first, last, numerator, denominator, norm);
}

int32_t NightMinutes(TDateTime date, int32_t startMinute, int32_t minutes, int32_t nightStartMinute) {
    // Every day has a 480-minute night window, so the filter accepts all days.
    return WindowMinutes(date, startMinute, minutes, nightStartMinute, 480, [](int64_t) { return true; });
}

bool IsSundayOrHoliday(TDateTime date) {
    return DayOfTheWeek(date) == 7 || IsPublicHoliday(date);
}

int32_t SundayHolidayMinutes(TDateTime date, int32_t startMinute, int32_t minutes) {
    // The window runs from 06:00 to 06:00 of the next day and counts only when its starting day is
    // a Sunday or holiday; d is the whole-day date value, so it converts back to that day.
    return WindowMinutes(date, startMinute, minutes, 360, static_cast<int32_t>(MinutesPerDay),
                         [](int64_t d) { return IsSundayOrHoliday(static_cast<TDateTime>(d)); });
}
