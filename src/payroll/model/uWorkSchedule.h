#pragma once
// An employee's work schedule records and the working-time arithmetic applied to them: day kinds,
// schedule settings, settlement periods, norms in minutes and night / Sunday-and-holiday minutes.
// Minutes are counted on one absolute axis: day number (the whole-day date value) × 1440 + minute of day.
#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"

// Stored as ordinal + 1.
enum TWorkTimeSystem : uint8_t { wtsBasic, wtsEquivalent };

// Stored as ordinal + 1; each has a time-card symbol.
enum TScheduleDayKind : uint8_t { sdkWork, sdkFree, sdkSundayHoliday, sdkCompensation };

int32_t WorkTimeSystemCode(TWorkTimeSystem system);
// Raises EPayrollError "Nieznany system czasu pracy: %d." for a code outside 1..2.
TWorkTimeSystem WorkTimeSystemFromCode(int32_t code);
int32_t ScheduleDayKindCode(TScheduleDayKind kind);
// Raises EPayrollError "Nieznany rodzaj dnia harmonogramu: %d." for a code outside 1..4.
TScheduleDayKind ScheduleDayKindFromCode(int32_t code);
// "P", "W5", "WN", "WS"; empty for a value outside the enumeration.
std::string ScheduleDayKindSymbol(TScheduleDayKind kind);
bool IsWorkDayKind(TScheduleDayKind kind);  // sdkWork only

// One day of one employee's schedule.
struct TScheduleDay {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t PersonId = 0;
    TDate Date = 0;
    TScheduleDayKind Kind = sdkWork;
    int32_t StartMinute = 0;  // minute of the day the scheduled work starts
    int32_t Minutes = 0;      // length of the scheduled work
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;

    // A working day of the person; the date is cut to its day.
    static TScheduleDay MakeWork(int32_t personId, TDateTime date, int32_t startMinute, int32_t minutes);
    // A day of the given kind without times; the date is cut to its day.
    static TScheduleDay Make(int32_t personId, TDateTime date, TScheduleDayKind kind);
};

int32_t ScheduleDayCount(const std::vector<TScheduleDay>& days);
void AddScheduleDay(std::vector<TScheduleDay>& days, const TScheduleDay& day);
// True and a copy of the first element on the date's day; false and an empty day when none.
bool FindScheduleDay(const std::vector<TScheduleDay>& days, TDateTime date, TScheduleDay& day);
// The elements whose day lies from `first` to `last` inclusive, in array order.
std::vector<TScheduleDay> ScheduleDaysBetween(const std::vector<TScheduleDay>& days, TDateTime first,
                                              TDateTime last);
// Sum of Minutes of the sdkWork elements.
int64_t ScheduledWorkMinutes(const std::vector<TScheduleDay>& days);

// The working-time settings of an employee in force on a date.
struct TScheduleSettings {
    TWorkTimeSystem System = wtsBasic;
    int32_t PeriodMonths = 1;  // settlement period, 1-4 months
    int32_t WorkTimeNumerator = 1;
    int32_t WorkTimeDenominator = 1;
    bool LimitedNightWork = false;    // night work limited to 8 hours a day
    int32_t NightStartMinute = 1320;  // start of the 8-hour night period (22:00)
    int32_t DailyNormMinutes = 0;     // 0 or less: the standard 480

    static TScheduleSettings Default();
    int32_t DailyNorm() const;  // DailyNormMinutes when positive, else 480
};

// A settlement period of working time: one to four months aligned to the calendar year.
struct TSettlementPeriod {
    TDate DateFrom = 0;
    TDate DateTo = 0;

    // The period of `months` months (outside 1..4 taken as 1) containing the date; never crosses 31 December.
    static TSettlementPeriod Containing(TDateTime date, int32_t months);
    bool Contains(TDateTime date) const;  // the date's day lies in DateFrom..DateTo
    int32_t Months() const;               // calendar months spanned
    std::string Text() const;             // "III 2026", "I-III 2026"
};

// Length of the intersection of the half-open intervals [aStart, aEnd) and [bStart, bEnd); 0 when apart.
int64_t OverlapMinutes(int64_t aStart, int64_t aEnd, int64_t bStart, int64_t bEnd);
// The norm of the range in minutes for the work-time fraction: WorkingHoursBetween × 60 × numerator ÷
// denominator, halves to even; 0 for a non-positive numerator or denominator or a reversed range.
int64_t NormMinutesBetween(TDateTime first, TDateTime last, int32_t numerator, int32_t denominator);
// The same for an individual daily norm (WorkingHoursBetween ÷ 8 × daily norm × fraction); a daily norm
// that is not positive or is exactly 480 gives NormMinutesBetween.
int64_t NormMinutesForDailyNorm(TDateTime first, TDateTime last, int32_t numerator, int32_t denominator,
                                int32_t dailyNormMinutes);
// Minutes of the work [date × 1440 + startMinute, + minutes) inside 480-minute night periods that start
// at `nightStartMinute` of each day, from the night that began the day before.
int32_t NightMinutes(TDateTime date, int32_t startMinute, int32_t minutes, int32_t nightStartMinute);
// A Sunday or a public holiday.
bool IsSundayOrHoliday(TDateTime date);
// Minutes of the work inside Sunday-or-holiday time: 06:00 of such a day to 06:00 of the next.
int32_t SundayHolidayMinutes(TDateTime date, int32_t startMinute, int32_t minutes);
