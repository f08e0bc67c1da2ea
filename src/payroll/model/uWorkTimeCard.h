#pragma once
// A person's monthly work-time card: one line per day of the month with the scheduled, worked, night and
// Sunday-or-holiday time, overtime at 50 % and 100 %, absences, breastfeeding breaks and duty, and the
// month's totals with the overtime from exceeding the norm of the settlement period. Night time is eight
// hours from the company's night start; Sunday and holiday time runs from 6:00 to 6:00 of the next day;
// overtime at night, on a Sunday or holiday that is not a working day and on a day off given in return is
// paid at 100 %, other overtime at 50 %. Pure computation over the inputs the caller gathers.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "payroll/model/uAbsenceCalc.h"
#include "payroll/model/uPayrollAbsence.h"
#include "payroll/model/uWorkSchedule.h"

// The recorded working time of one day.
struct TWorkRecordDay {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t PersonId = 0;
    TDate Date = 0;
    int32_t StartMinute = 0;           // minute of the day work started (0-1439)
    int32_t Minutes = 0;               // minutes worked (0-1440; 0 = no work that day)
    int32_t BreastfeedingMinutes = 0;  // not stored: 0 from the store
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
};

// One line of the card.
struct TWorkTimeCardDay {
    TDate Date = 0;
    bool HasSchedule = false;   // a stored schedule day exists for the date
    TScheduleDay Scheduled;     // the stored schedule day, or the default day of the calendar
    bool HasRecord = false;     // a work record exists for the date
    int32_t StartMinute = 0;    // start of work (record, else schedule)
    int32_t WorkedMinutes = 0;  // recorded breastfeeding breaks included
    int32_t NightMinutes = 0;
    int32_t SundayHolidayMinutes = 0;
    int32_t Overtime50Minutes = 0;
    int32_t Overtime100Minutes = 0;
    bool HasAbsence = false;  // the day counts as an absence day
    TAbsenceKind AbsenceKind = akSickness;
    int32_t AbsenceMinutes = 0;  // the planned minutes the absence covers
    int32_t BreastfeedingMinutes = 0;
    int32_t DutyMinutes = 0;
    std::string Symbol;  // the day's mark on the card
};

// The card of one month; the totals count only the days within the employment.
struct TWorkTimeCard {
    int32_t PersonId = 0;
    int32_t Year = 0;
    int32_t Month = 0;
    TSettlementPeriod Period;            // the settlement period containing the month
    std::vector<TWorkTimeCardDay> Days;  // one per day of the month, in date order
    int32_t NormMinutes = 0;
    int32_t ScheduledMinutes = 0;
    int32_t WorkedMinutes = 0;
    int32_t NightMinutes = 0;
    int32_t SundayHolidayMinutes = 0;
    int32_t Overtime50Minutes = 0;
    int32_t Overtime100Minutes = 0;     // the period overtime included
    int32_t WeeklyOvertimeMinutes = 0;  // excess over the period norm, settled in its last month
    int32_t AbsenceMinutes = 0;
    int32_t WorkDays = 0;
    int32_t AbsenceDays = 0;
    int32_t BreastfeedingMinutes = 0;
    int32_t DutyMinutes = 0;
    int32_t DutyDays = 0;
};

// What the breastfeeding function tells of a day.
struct TBreastfeedingDay {
    int32_t Children = 0;  // children being breastfed
    int32_t Minutes = 0;   // breastfeeding minutes recorded for the day
};
using TBreastfeedingFunc = std::function<TBreastfeedingDay(TDate date)>;
using TDutyMinutesFunc = std::function<int32_t(TDate date)>;

// The card of the person's month. Employment limits of 0 leave that side open; the days of the month
// outside the employment carry only their date. An empty function stands for no breastfeeding or duty.
TWorkTimeCard BuildWorkTimeCard(const TScheduleSettings& settings, int32_t personId, int32_t year,
                                int32_t month, const std::vector<TScheduleDay>& schedule,
                                const std::vector<TWorkRecordDay>& records,
                                const std::vector<TAbsenceDay>& absenceDays, TDate employedFrom,
                                TDate employedTo, const TBreastfeedingFunc& breastfeeding = {},
                                const TDutyMinutesFunc& duty = {});

// Breastfeeding breaks due for a day of `workMinutes`: none below 4 hours, one up to 6 hours, two above;
// 30 minutes each for one child, 45 for more; 0 without children.
int32_t BreastfeedingBreakMinutes(int32_t workMinutes, int32_t children);
