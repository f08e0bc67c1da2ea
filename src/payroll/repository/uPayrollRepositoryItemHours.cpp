// The working-time inputs of a payroll item: scheduled hours and days of the month and of the contract's
// part of it, and the overtime and night hours of the person's monthly card.
#include "payroll/repository/uPayrollRepository.h"

Money TPayrollRepository::MinutesToHours(int64_t AMinutes) {
    return RoundMoneyToGrosz(Money::FromUnits(AMinutes * Money::Scale) / 60);
}

void TPayrollRepository::FillScheduleHours(TPayrollPrepareInput& AInput, const TPayrollItem& AItem,
                                           const TEmploymentContract& AContract,
                                           const std::vector<TAbsenceDay>& AAbsenceDays) {
    TDate periodFrom = 0;
    TDate periodTo = 0;
    if (!AContract.PeriodInMonth(AItem.Year, AItem.Month, periodFrom, periodTo)) return;
    const TDate monthStart = EncodeDate(AItem.Year, AItem.Month, 1);
    const std::vector<TScheduleDay> schedule = GetSchedule(AContract.PersonId, monthStart, EndOfTheMonth(monthStart));
    if (schedule.empty()) return;

    AInput.HasSchedule = true;
    AInput.ScheduleMonthHours = MinutesToHours(ScheduledWorkMinutes(schedule));
    const std::vector<TScheduleDay> period = ScheduleDaysBetween(schedule, periodFrom, periodTo);
    AInput.SchedulePeriodHours = MinutesToHours(ScheduledWorkMinutes(period));
    AInput.ScheduleWorkDays = 0;
    for (const TScheduleDay& day : period)
        if (day.Kind == sdkWork && day.Minutes > 0) ++AInput.ScheduleWorkDays;

    // The card is the person's over every contract, not only this item's.
    const TWorkTimeCard card = WorkTimeCardWith(AContract.PersonId, AItem.Year, AItem.Month, AAbsenceDays);
    AInput.Overtime50 = MinutesToHours(card.Overtime50Minutes);
    AInput.Overtime100 = MinutesToHours(card.Overtime100Minutes);
    AInput.NightHours = MinutesToHours(card.NightMinutes);
}
