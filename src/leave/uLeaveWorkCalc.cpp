#include "leave/uLeaveWorkCalc.h"

#include "core/Format.h"
#include "leave/uLeaveRequestToDecide.h"
#include "payroll/model/uPayrollCalendar.h"
#include "payroll/model/uWorkSchedule.h"

namespace {

constexpr int32_t FullDayHours = 8;

Money HoursOf(double AHours) {
    return RoundMoneyToGrosz(Money::FromDouble(AHours));
}

bool Counts(const TLeaveWorkDay& ADay, int32_t AYear) {
    return ADay.Hours > Money(0) && (AYear <= 0 || YearOf(ADay.Date) == AYear);
}

}  // namespace

const TLeaveWorkCalc::TPersonTerms& TLeaveWorkCalc::Terms(int32_t ACompanyId, int32_t APersonId) {
    auto found = FPersons.find(APersonId);
    if (found != FPersons.end()) return found->second;
    TPersonTerms terms;
    terms.Contracts = FPayroll.GetContracts(ACompanyId, APersonId);
    for (const TEmploymentContract& contract : terms.Contracts)
        terms.Changes.push_back(FPayroll.GetChanges(contract.Id));
    return FPersons.emplace(APersonId, std::move(terms)).first->second;
}

const std::vector<TEmploymentContract>& TLeaveWorkCalc::Contracts(int32_t ACompanyId, int32_t APersonId) {
    return Terms(ACompanyId, APersonId).Contracts;
}

Money TLeaveWorkCalc::ContractHours(const TPersonTerms& ATerms, TDate ADay) const {
    // Every covering contract overwrites the terms, so the last one in the seam's order counts.
    TEmploymentTerms terms;
    for (size_t i = 0; i < ATerms.Contracts.size(); ++i)
        if (ATerms.Contracts[i].ActiveOn(ADay))
            terms = EmploymentTermsOn(ATerms.Changes[i], ATerms.Contracts[i], ADay);
    return HoursOf(WorkingHoursBetween(ADay, ADay) * terms.WorkTimeFraction());
}

TLeaveWorkDays TLeaveWorkCalc::Days(int32_t ACompanyId, int32_t APersonId, TDateTime AFrom, TDateTime ATo) {
    const TDate first = DateOf(AFrom), last = DateOf(ATo);
    if (APersonId <= 0 || AFrom <= 0 || last < first) return {};
    const TPersonTerms& terms = Terms(ACompanyId, APersonId);
    const std::vector<TScheduleDay> schedule = FPayroll.GetSchedule(APersonId, first, last);
    TLeaveWorkDays days;
    days.reserve(static_cast<size_t>(last - first) + 1);
    for (TDate day = first; day <= last; day += 1) {
        TScheduleDay scheduled;
        Money hours;
        if (FindScheduleDay(schedule, day, scheduled))
            hours = IsWorkDayKind(scheduled.Kind) ? HoursOf(scheduled.Minutes / 60.0) : Money(0);
        else
            hours = ContractHours(terms, day);
        days.push_back({day, hours});
    }
    return days;
}

TLeaveWorkDays TLeaveWorkCalc::OfRequest(const TLeaveRequest& ARequest) {
    return Days(ARequest.CompanyId, ARequest.PersonId, ARequest.DateFrom, ARequest.DateTo);
}

int32_t CountLeaveWorkDays(const TLeaveWorkDays& ADays, int32_t AYear) {
    int32_t count = 0;
    for (const TLeaveWorkDay& day : ADays)
        if (Counts(day, AYear)) ++count;
    return count;
}

Money SumLeaveWorkHours(const TLeaveWorkDays& ADays, int32_t AYear) {
    Money sum;
    for (const TLeaveWorkDay& day : ADays)
        if (Counts(day, AYear)) sum += day.Hours;
    return sum;
}

Money TLeaveBalance::HoursToDays(Money AHours) const {
    const Money day = DayHours > Money(0) ? DayHours : Money::FromZloty(FullDayHours);
    return RoundMoneyToGrosz(AHours / day);
}

std::string TLeaveBalance::RemainingText() const {
    std::string text = Format("pozostało %s (%s)", LeaveBalanceDaysText(HoursToDays(RemainingHours)),
                              LeaveBalanceHoursText(RemainingHours));
    if (PendingHours > Money(0))
        text += Format(", we wnioskach oczekujących %s (%s)", LeaveBalanceDaysText(HoursToDays(PendingHours)),
                       LeaveBalanceHoursText(PendingHours));
    return text;
}
