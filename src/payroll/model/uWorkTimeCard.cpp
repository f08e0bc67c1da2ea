/*
 * Builds one employee's monthly working-time card from the schedule, recorded work, absences and
 * optional breastfeeding and duty callbacks. BuildWorkTimeCard walks every day of the settlement
 * period containing the month: TCardDayBuilder turns each day within the employment into a card
 * day, TPeriodSums totals the period and AddToMonth adds the month's days to the card. Afterwards
 * it computes the month's norm. In the month holding the employment's last day within the period,
 * it adds worked time beyond the period norm as 100 % overtime. Settings are normalised first.
 */
#include "payroll/model/uWorkTimeCard.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/Format.h"
#include "payroll/model/uPayrollCalendar.h"

namespace {

constexpr int64_t MinutesPerDay = 1440;
constexpr int32_t NightLength = 480;
constexpr int32_t SundayWindowStart = 360;  // 6:00

// Rounds toward negative infinity: FloorDiv(−1, 1440) is −1 where −1 / 1440 is 0, so offsets
// before a day boundary land in the previous day.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

// In 0..b−1 for positive b: FloorMod(−960, 1440) = 480.
int64_t FloorMod(int64_t a, int64_t b) {
    return a - FloorDiv(a, b) * b;
}

TScheduleSettings Normalized(TScheduleSettings settings) {
    // Resetting a non-positive fraction to full time also keeps the builder's divisor positive.
    if (settings.WorkTimeNumerator <= 0 || settings.WorkTimeDenominator <= 0) {
        settings.WorkTimeNumerator = 1;
        settings.WorkTimeDenominator = 1;
    }
    // A night start outside 21:00..23:00 falls back to 22:00.
    if (settings.NightStartMinute < 1260 || settings.NightStartMinute > 1380)
        settings.NightStartMinute = 1320;
    return settings;
}

// The card's mark of worked minutes: hours with at most two decimals and the decimal comma ("7,5").
std::string HoursSymbol(int32_t minutes) {
    // Example: 500 minutes is 8.333 hours, shown as "8,33".
    return FormatFloat("0.##", minutes / 60.0);
}

// Absences that make a day off an absence day too: those of the benefit kinds and the unpaid and
// parental leaves, which run through every calendar day.
bool CountsOnDaysOff(TAbsenceKind kind) {
    return IsBenefitAbsence(kind) || kind == akUnpaidLeave || kind == akParentalLeave;
}

// What the overtime split asks of one calendar day.
struct TDayFacts {
    // No real day has this number, so the first lookup always fills the slot.
    int64_t Day = LLONG_MIN;
    bool SundayOrHoliday = false;
    TScheduleDayKind Kind = sdkWork;
};

// Builds the days of one card; holds references to the caller's inputs.
class TCardDayBuilder {
public:
    // FDefaultMinutes is the daily norm times the fraction, rounded: 480 × 7/8 = 420. The builder
    // must not outlive the referenced inputs.
    TCardDayBuilder(const TScheduleSettings& settings, int32_t personId,
                    const std::vector<TScheduleDay>& schedule, const std::vector<TWorkRecordDay>& records,
                    const std::vector<TAbsenceDay>& absenceDays, const TBreastfeedingFunc& breastfeeding)
        : FSettings(settings),
          FPersonId(personId),
          FSchedule(schedule),
          FRecords(records),
          FAbsenceDays(absenceDays),
          FBreastfeeding(breastfeeding),
          FDefaultMinutes(static_cast<int32_t>(std::nearbyint(
              double(settings.DailyNorm()) * settings.WorkTimeNumerator / settings.WorkTimeDenominator))) {}

    // The stored schedule day of the date, or the default day of the calendar.
    TScheduleDay ScheduleDayOf(TDate date, bool& stored) const {
        TScheduleDay day;
        // A stored day wins. Otherwise a calendar working day becomes work from 08:00 of the
        // default length, and any other day becomes a Sunday-or-holiday or free day.
        stored = FindScheduleDay(FSchedule, date, day);
        if (stored) return day;
        if (IsWorkingDay(date)) return TScheduleDay::MakeWork(FPersonId, date, 480, FDefaultMinutes);
        return TScheduleDay::Make(FPersonId, date, IsSundayOrHoliday(date) ? sdkSundayHoliday : sdkFree);
    }

    TWorkTimeCardDay BuildCardDay(TDate date) {
        TWorkTimeCardDay day;
        day.Date = date;
        day.Scheduled = ScheduleDayOf(date, day.HasSchedule);
        const TScheduleDay& scheduled = day.Scheduled;

        TAbsenceDay absence;
        // An absence shows on a scheduled working day, or on any day for kinds that run through
        // days off. The early return means work recorded on such a day is not read.
        if (FindAbsenceDay(FAbsenceDays, date, absence) &&
            (scheduled.Kind == sdkWork || CountsOnDaysOff(absence.Kind))) {
            day.HasAbsence = true;
            day.AbsenceKind = absence.Kind;
            day.AbsenceMinutes = scheduled.Kind == sdkWork ? scheduled.Minutes : 0;
            day.StartMinute = scheduled.StartMinute;
            day.Symbol = AbsenceKindSymbol(absence.Kind);
            return day;
        }

        // A record overrides the schedule, with negative minutes taken as 0. Without a record, a
        // scheduled working day counts as worked as planned.
        if (const TWorkRecordDay* record = FindRecord(date)) {
            day.HasRecord = true;
            day.StartMinute = record->StartMinute;
            day.WorkedMinutes = std::max(0, record->Minutes);
        } else if (scheduled.Kind == sdkWork) {
            day.StartMinute = scheduled.StartMinute;
            day.WorkedMinutes = scheduled.Minutes;
        }

        if (day.WorkedMinutes == 0) {
            TScheduleDayKind kind = scheduled.Kind;
            // Nothing was worked, so a working day is shown as WN or W5 by the calendar.
            if (kind == sdkWork) kind = IsSundayOrHoliday(date) ? sdkSundayHoliday : sdkFree;
            day.Symbol = ScheduleDayKindSymbol(kind);
            return day;
        }

        // Night, Sunday and overtime minutes are taken before breastfeeding is added, so recorded
        // breaks raise worked time and the symbol but none of these splits.
        day.NightMinutes = NightMinutes(date, day.StartMinute, day.WorkedMinutes, FSettings.NightStartMinute);
        day.SundayHolidayMinutes = SundayHolidayMinutes(date, day.StartMinute, day.WorkedMinutes);
        AddOvertime(day);
        AddBreastfeeding(day);
        day.Symbol = HoursSymbol(day.WorkedMinutes);
        return day;
    }

private:
    const TWorkRecordDay* FindRecord(TDate date) const {
        // The first record on the date; the pointer is valid while FRecords is unchanged.
        for (const auto& r : FRecords)
            if (DateOf(r.Date) == date) return &r;
        return nullptr;
    }

    void AddOvertime(TWorkTimeCardDay& day) {
        const int64_t start = DayNumber(day.Date) * MinutesPerDay + day.StartMinute;
        int32_t threshold = 0;
        // Overtime starts after the threshold. Example: scheduled 480 from 08:00 and worked 600
        // give 120 minutes from 16:00, split below.
        switch (day.Scheduled.Kind) {
            case sdkWork:
                threshold = day.Scheduled.Minutes;
                break;
            case sdkFree:
                threshold = FSettings.DailyNorm();
                break;
            case sdkSundayHoliday:
            case sdkCompensation:
                day.Overtime100Minutes = day.WorkedMinutes;
                return;
        }
        if (day.WorkedMinutes > threshold)
            SplitOvertimeMinutes(start + threshold, day.WorkedMinutes - threshold, day);
    }

    // Judges the overtime minute by minute: at night, in the 6:00-to-6:00 window of a Sunday or holiday
    // that is not a scheduled working day, and on a day off given in return a minute counts at 100 %.
    void SplitOvertimeMinutes(int64_t from, int32_t count, TWorkTimeCardDay& day) {
        // The rate is judged per minute because a stretch can cross midnight, 06:00 and the night
        // start.
        for (int64_t m = from; m < from + count; ++m) {
            // With night start 1320, 23:00 gives 60 < 480 and is night, while 06:00 gives
            // FloorMod(−960, 1440) = 480 and is not.
            const bool night = FloorMod(m - FSettings.NightStartMinute, MinutesPerDay) < NightLength;
            bool full = night;
            if (!full) {
                // The window day is the one whose 06:00 opens the window; a Sunday or holiday
                // scheduled as a working day does not raise the rate.
                const TDayFacts& window = Facts(FWindowDay, FloorDiv(m - SundayWindowStart, MinutesPerDay));
                full = window.SundayOrHoliday && window.Kind != sdkWork;
            }
            // Compensation is judged by the minute's own calendar day.
            if (!full) full = Facts(FCalendarDay, FloorDiv(m, MinutesPerDay)).Kind == sdkCompensation;
            ++(full ? day.Overtime100Minutes : day.Overtime50Minutes);
        }
    }

    // The facts of the day, looked up again only when the slot held another day.
    const TDayFacts& Facts(TDayFacts& slot, int64_t dayNumber) const {
        // Two slots are used because window day and calendar day differ between 00:00 and 06:00;
        // one slot would reload on every minute.
        if (slot.Day != dayNumber) {
            const TDate date = static_cast<TDate>(dayNumber);
            bool stored;
            slot.Day = dayNumber;
            slot.SundayOrHoliday = IsSundayOrHoliday(date);
            slot.Kind = ScheduleDayOf(date, stored).Kind;
        }
        return slot;
    }

    // Recorded breaks are worked time; without a record the breaks due are only shown.
    void AddBreastfeeding(TWorkTimeCardDay& day) const {
        if (!FBreastfeeding) return;
        const TBreastfeedingDay feeding = FBreastfeeding(day.Date);
        if (day.HasRecord) {
            // Negative recorded break minutes count as 0.
            day.BreastfeedingMinutes = std::max(0, feeding.Minutes);
            day.WorkedMinutes += day.BreastfeedingMinutes;
        } else if (feeding.Children >= 1) {
            day.BreastfeedingMinutes = BreastfeedingBreakMinutes(day.WorkedMinutes, feeding.Children);
        }
    }

    const TScheduleSettings& FSettings;
    const int32_t FPersonId;
    const std::vector<TScheduleDay>& FSchedule;
    const std::vector<TWorkRecordDay>& FRecords;
    const std::vector<TAbsenceDay>& FAbsenceDays;
    const TBreastfeedingFunc& FBreastfeeding;
    const int32_t FDefaultMinutes;
    TDayFacts FWindowDay;
    TDayFacts FCalendarDay;
};

// What the settlement of the period's norm needs of its days within the employment.
struct TPeriodSums {
    int64_t Worked = 0;
    int64_t Overtime = 0;
    // Paid or excused absence counts toward the norm like worked time.
    int64_t ExcusedAbsence = 0;
    int64_t Scheduled = 0;
    // Marks that some day came from the calendar default rather than a stored schedule day.
    bool AnyDefaultDay = false;

    void Add(const TWorkTimeCardDay& day) {
        Worked += day.WorkedMinutes;
        Overtime += day.Overtime50Minutes + day.Overtime100Minutes;
        if (day.HasAbsence && IsPaidOrExcusedAbsence(day.AbsenceKind)) ExcusedAbsence += day.AbsenceMinutes;
        if (day.Scheduled.Kind == sdkWork) Scheduled += day.Scheduled.Minutes;
        if (!day.HasSchedule) AnyDefaultDay = true;
    }
};

void AddToMonth(TWorkTimeCard& card, const TWorkTimeCardDay& day) {
    if (day.Scheduled.Kind == sdkWork) card.ScheduledMinutes += day.Scheduled.Minutes;
    card.WorkedMinutes += day.WorkedMinutes;
    card.NightMinutes += day.NightMinutes;
    card.SundayHolidayMinutes += day.SundayHolidayMinutes;
    card.Overtime50Minutes += day.Overtime50Minutes;
    card.Overtime100Minutes += day.Overtime100Minutes;
    card.AbsenceMinutes += day.AbsenceMinutes;
    card.BreastfeedingMinutes += day.BreastfeedingMinutes;
    card.DutyMinutes += day.DutyMinutes;
    // A day counts as worked only with positive worked minutes.
    if (day.WorkedMinutes > 0) ++card.WorkDays;
    if (day.HasAbsence) ++card.AbsenceDays;
    if (day.DutyMinutes > 0) ++card.DutyDays;
}

}  // namespace

TWorkTimeCard BuildWorkTimeCard(const TScheduleSettings& settings, int32_t personId, int32_t year,
                                int32_t month, const std::vector<TScheduleDay>& schedule,
                                const std::vector<TWorkRecordDay>& records,
                                const std::vector<TAbsenceDay>& absenceDays, TDate employedFrom,
                                TDate employedTo, const TBreastfeedingFunc& breastfeeding,
                                const TDutyMinutesFunc& duty) {
    TWorkTimeCard card;
    card.PersonId = personId;
    card.Year = year;
    card.Month = month;
    const TScheduleSettings normalized = Normalized(settings);
    const TDate monthFirst = EncodeDate(year, month, 1);
    const TDate monthLast = EndOfTheMonth(monthFirst);
    card.Period = TSettlementPeriod::Containing(monthFirst, normalized.PeriodMonths);

    TDate from = card.Period.DateFrom, to = card.Period.DateTo;
    // A zero bound leaves that side open; otherwise the walk is clipped to the employment.
    if (employedFrom != 0) from = std::max(from, DateOf(employedFrom));
    if (employedTo != 0) to = std::min(to, DateOf(employedTo));

    TCardDayBuilder builder(normalized, personId, schedule, records, absenceDays, breastfeeding);
    TPeriodSums period;
    // The whole period is walked so the period sums include the other months.
    for (TDate date = card.Period.DateFrom; date <= card.Period.DateTo; date += 1) {
        const bool inMonth = date >= monthFirst && date <= monthLast;
        // Month days outside the employment stay on the card with only their date; other days
        // outside it are dropped.
        if (date < from || date > to) {
            if (inMonth) {
                card.Days.emplace_back();
                card.Days.back().Date = date;
            }
            continue;
        }
        TWorkTimeCardDay day = builder.BuildCardDay(date);
        period.Add(day);
        if (!inMonth) continue;
        // Duty is asked only for month days and after period.Add, so it never enters the period
        // settlement.
        if (duty) day.DutyMinutes = std::max(0, duty(date));
        AddToMonth(card, day);
        card.Days.push_back(std::move(day));
    }

    const int32_t num = normalized.WorkTimeNumerator, den = normalized.WorkTimeDenominator;
    const int32_t dailyNorm = normalized.DailyNormMinutes;
    // With no employment in the month the range is reversed and the norm is 0.
    card.NormMinutes = static_cast<int32_t>(
        NormMinutesForDailyNorm(std::max(from, monthFirst), std::min(to, monthLast), num, den, dailyNorm));

    // The period's overtime is settled in the month holding the employment's last day within it.
    if (from <= to && to >= monthFirst && to <= monthLast) {
        int64_t norm = NormMinutesForDailyNorm(from, to, num, den, dailyNorm);
        // When default days were used and the schedule plans more than the norm, the planned
        // minutes serve as the norm.
        if (period.AnyDefaultDay && period.Scheduled > norm) norm = period.Scheduled;
        // Daily overtime already paid is taken out: norm 10080, worked 10200, excused absence 0,
        // overtime 60 give 60 minutes more at 100 %.
        const int64_t excess = period.Worked + period.ExcusedAbsence - period.Overtime - norm;
        if (excess > 0) {
            card.WeeklyOvertimeMinutes = static_cast<int32_t>(excess);
            card.Overtime100Minutes += card.WeeklyOvertimeMinutes;
        }
    }
    return card;
}

int32_t BreastfeedingBreakMinutes(int32_t workMinutes, int32_t children) {
    if (children <= 0 || workMinutes < 240) return 0;
    // Under 240 minutes of work there is no break; up to 360 minutes there is one break, and two
    // above that.
    const int32_t breaks = workMinutes > 360 ? 2 : 1;
    // One child gives 30 minutes per break, more children 45: 480 minutes with two children gives
    // 2 × 45 = 90.
    return breaks * (children == 1 ? 30 : 45);
}
