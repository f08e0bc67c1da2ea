/*
 * Works out how many hours each calendar day of a leave weighs for one employee. It caches
 * contract terms per person, schedules per stretch and results per period, so repeated calls
 * within one repository operation reach the payroll seam as rarely as possible. Days takes a day's
 * hours from the person's schedule when that schedule has the day, and otherwise from the
 * contracts covering the day. Preload fills the schedule cache ahead of many Days calls. The free
 * functions then count those days and sum their hours, per year when asked, and TLeaveBalance
 * turns hours into days and a summary line.
 */
#include "leave/uLeaveWorkCalc.h"

#include <algorithm>
#include <utility>

#include "core/Format.h"
#include "leave/uLeaveRequestToDecide.h"
#include "payroll/model/uPayrollCalendar.h"
#include "payroll/model/uWorkSchedule.h"

namespace {

constexpr int32_t FullDayHours = 8;

// Rounds to two decimals; for example 7.333 hours become 7.33.
Money HoursOf(double AHours) {
    return RoundMoneyToGrosz(Money::FromDouble(AHours));
}

// A day counts only when it carries hours, so days off and days without a contract drop out. A
// year of 0 or below means every year.
bool Counts(const TLeaveWorkDay& ADay, int32_t AYear) {
    return ADay.Hours > Money(0) && (AYear <= 0 || YearOf(ADay.Date) == AYear);
}

}  // namespace

// The cache key is the person id alone, so a later call with another company gets the terms read
// for the first one.
const TLeaveWorkCalc::TPersonTerms& TLeaveWorkCalc::Terms(int32_t ACompanyId, int32_t APersonId) {
    auto found = FPersons.find(APersonId);
    if (found != FPersons.end()) return found->second;
    TPersonTerms terms;
    terms.Contracts = FPayroll.GetContracts(ACompanyId, APersonId);
    for (const TEmploymentContract& contract : terms.Contracts)
        terms.Changes.push_back(FPayroll.GetChanges(contract.Id));
    // Returns a reference into the map, which stays valid while the calculator lives because
    // std::map does not move its elements.
    return FPersons.emplace(APersonId, std::move(terms)).first->second;
}

const std::vector<TEmploymentContract>& TLeaveWorkCalc::Contracts(int32_t ACompanyId, int32_t APersonId) {
    return Terms(ACompanyId, APersonId).Contracts;
}

// With no covering contract the default-constructed terms are used. Whatever hours
// WorkingHoursBetween gives for the day are scaled by the fraction; on a half-time contract, 8
// hours become 4.00.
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
    // The key uses day numbers, so the same dates with different times of day share one cached
    // result.
    const auto key = std::make_tuple(APersonId, DayNumber(first), DayNumber(last));
    const auto known = FDays.find(key);
    if (known != FDays.end()) return known->second;
    const TPersonTerms& terms = Terms(ACompanyId, APersonId);
    const std::vector<TScheduleDay> schedule = Schedule(APersonId, first, last);
    TLeaveWorkDays days;
    days.reserve(static_cast<size_t>(last - first) + 1);
    for (TDate day = first; day <= last; day += 1) {
        TScheduleDay scheduled;
        Money hours;
        // A scheduled day beats the contracts even when the contracts would give hours. Its
        // minutes become hours: 450 minutes are 7.5 hours. A scheduled day whose kind is not a
        // work day weighs 0.
        if (FindScheduleDay(schedule, day, scheduled))
            hours = IsWorkDayKind(scheduled.Kind) ? HoursOf(scheduled.Minutes / 60.0) : Money(0);
        else
            hours = ContractHours(terms, day);
        days.push_back({day, hours});
    }
    // The cached vector is copied out to the caller.
    return FDays.emplace(key, std::move(days)).first->second;
}

TLeaveWorkDays TLeaveWorkCalc::OfRequest(const TLeaveRequest& ARequest) {
    return Days(ARequest.CompanyId, ARequest.PersonId, ARequest.DateFrom, ARequest.DateTo);
}

// Groups the request periods per person and sorts them. Each stretch then takes periods while the
// span from its start to the latest end stays within StretchDays, even across gaps between
// periods. Each stretch costs one GetSchedule call. Calling Preload again appends further
// stretches.
void TLeaveWorkCalc::Preload(const TLeaveRequests& ARequests) {
    constexpr int64_t StretchDays = 366;
    std::map<int32_t, std::vector<std::pair<TDate, TDate>>> periods;
    for (const TLeaveRequest& request : ARequests) {
        const TDate first = DateOf(request.DateFrom), last = DateOf(request.DateTo);
        if (request.PersonId > 0 && request.DateFrom > 0 && last >= first)
            periods[request.PersonId].emplace_back(first, last);
    }
    for (auto& [person, list] : periods) {
        std::sort(list.begin(), list.end());
        std::vector<TScheduleStretch>& stretches = FSchedules[person];
        for (size_t i = 0; i < list.size();) {
            TScheduleStretch stretch{list[i].first, list[i].second, {}};
            // Sorting by start keeps stretch.From the earliest day, so only the end needs
            // widening. Periods running from day 0 to day 10 and from day 300 to day 320 share a
            // stretch; a period ending on day 400 starts a new one.
            for (++i; i < list.size() && DayNumber(std::max(stretch.To, list[i].second)) -
                                                 DayNumber(stretch.From) <= StretchDays;
                 ++i)
                stretch.To = std::max(stretch.To, list[i].second);
            stretch.Days = FPayroll.GetSchedule(person, stretch.From, stretch.To);
            // Schedule later binary-searches these days by date, so they must be in ascending date
            // order. The stable sort keeps the seam's order among days of the same date.
            std::stable_sort(stretch.Days.begin(), stretch.Days.end(),
                             [](const TScheduleDay& a, const TScheduleDay& b) { return DateOf(a.Date) < DateOf(b.Date); });
            stretches.push_back(std::move(stretch));
        }
    }
}

std::vector<TScheduleDay> TLeaveWorkCalc::Schedule(int32_t APersonId, TDate AFirst, TDate ALast) {
    const auto found = FSchedules.find(APersonId);
    if (found != FSchedules.end())
        for (const TScheduleStretch& stretch : found->second) {
            // A stretch serves the request only if it covers the whole period; a partial overlap
            // falls through to the next stretch or to the seam.
            if (AFirst < stretch.From || ALast > stretch.To) continue;
            const auto begin = std::lower_bound(
                stretch.Days.begin(), stretch.Days.end(), AFirst,
                [](const TScheduleDay& ADay, TDate ADate) { return DateOf(ADay.Date) < ADate; });
            std::vector<TScheduleDay> days;
            // The copy stops at the first day past ALast, which relies on the sort done in
            // Preload.
            for (auto it = begin; it != stretch.Days.end() && DateOf(it->Date) <= ALast; ++it) days.push_back(*it);
            return days;
        }
    return FPayroll.GetSchedule(APersonId, AFirst, ALast);
}

// Counts every day that Counts accepts.
int32_t CountLeaveWorkDays(const TLeaveWorkDays& ADays, int32_t AYear) {
    int32_t count = 0;
    for (const TLeaveWorkDay& day : ADays)
        if (Counts(day, AYear)) ++count;
    return count;
}

// Adds up the hours of the same days that CountLeaveWorkDays counts.
Money SumLeaveWorkHours(const TLeaveWorkDays& ADays, int32_t AYear) {
    Money sum;
    for (const TLeaveWorkDay& day : ADays)
        if (Counts(day, AYear)) sum += day.Hours;
    return sum;
}

Money TLeaveBalance::HoursToDays(Money AHours) const {
    // For example, 12 hours over a DayHours of 8 give 1.50 days, and so do 12 hours over a
    // DayHours of 0.
    const Money day = DayHours > Money(0) ? DayHours : Money::FromZloty(FullDayHours);
    return RoundMoneyToGrosz(AHours / day);
}

std::string TLeaveBalance::RemainingText() const {
    std::string text = Format("pozostało %s (%s)", LeaveBalanceDaysText(HoursToDays(RemainingHours)),
                              LeaveBalanceHoursText(RemainingHours));
    // The pending part is added only when the pending hours are positive.
    if (PendingHours > Money(0))
        text += Format(", we wnioskach oczekujących %s (%s)", LeaveBalanceDaysText(HoursToDays(PendingHours)),
                       LeaveBalanceHoursText(PendingHours));
    return text;
}
