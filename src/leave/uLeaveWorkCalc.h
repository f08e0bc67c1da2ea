#pragma once
// Working time of leave: the hours each day of a request weighs for the employee (the schedule first,
// else 8 hours on a working day times the work-time fraction of the contract in force), their counts per
// calendar year, and one person's leave balance of a year with its conversion to days and its summary.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "leave/uLeavePayroll.h"
#include "leave/uLeaveRequest.h"
#include "payroll/model/uEmploymentContract.h"
#include "payroll/model/uLeaveEntitlement.h"

struct TLeaveWorkDay {
    TDate Date = 0;
    Money Hours;  // 0 on a day off
};
using TLeaveWorkDays = std::vector<TLeaveWorkDay>;

// Lives for one repository call: a person's contracts and their changes are read once (under the person
// id alone, so the first company asked for stays), the schedule once per Days call unless Preload read it
// ahead, and the days of one period are worked out once. Payroll changes made meanwhile are not seen.
// Errors of the payroll seam pass through.
class TLeaveWorkCalc {
public:
    struct TPersonTerms {
        std::vector<TEmploymentContract> Contracts;           // in the seam's order
        std::vector<std::vector<TEmploymentChange>> Changes;  // of Contracts[i] at index i
    };

    // The seam is not owned and must outlive the calculator.
    explicit TLeaveWorkCalc(ILeavePayroll& APayroll) : FPayroll(APayroll) {}

    const std::vector<TEmploymentContract>& Contracts(int32_t ACompanyId, int32_t APersonId);
    // Every calendar day from AFrom to ATo with its hours, ascending; empty without a person, without
    // AFrom or when ATo lies before AFrom.
    TLeaveWorkDays Days(int32_t ACompanyId, int32_t APersonId, TDateTime AFrom, TDateTime ATo);
    TLeaveWorkDays OfRequest(const TLeaveRequest& ARequest);
    // Reads the schedule of the requests' periods ahead: one read per person and stretch of periods that
    // spans at most a year, so that a list does not read it once per request.
    void Preload(const TLeaveRequests& ARequests);

private:
    struct TScheduleStretch {
        TDate From = 0;
        TDate To = 0;
        std::vector<TScheduleDay> Days;  // by date, as the seam answers
    };
    // The person's schedule days of AFirst..ALast, from a stretch read ahead or else from the seam.
    std::vector<TScheduleDay> Schedule(int32_t APersonId, TDate AFirst, TDate ALast);

    const TPersonTerms& Terms(int32_t ACompanyId, int32_t APersonId);
    Money ContractHours(const TPersonTerms& ATerms, TDate ADay) const;

    ILeavePayroll& FPayroll;
    std::map<int32_t, TPersonTerms> FPersons;
    std::map<int32_t, std::vector<TScheduleStretch>> FSchedules;
    std::map<std::tuple<int32_t, int64_t, int64_t>, TLeaveWorkDays> FDays;  // person, first and last day
};

// Days with positive hours (of the calendar year AYear when it is positive), and the sum of their hours.
int32_t CountLeaveWorkDays(const TLeaveWorkDays& ADays, int32_t AYear);
Money SumLeaveWorkHours(const TLeaveWorkDays& ADays, int32_t AYear);

// One person's leave in one calendar year; hours with four decimals.
struct TLeaveBalance {
    int32_t CompanyId = 0;
    int32_t PersonId = 0;
    int32_t Year = 0;
    TLeaveYear Leave;  // the payroll side's record of the year
    Money DayHours;
    Money EntitlementHours;
    Money CarryHours;
    Money AdjustHours;
    Money AvailableHours;  // entitlement + carry-over + adjustments
    Money UsedHours;
    Money PendingHours;    // annual and on-demand leave waiting for a decision
    Money RemainingHours;  // available - used - pending; may be negative
    int32_t PendingCount = 0;
    int32_t OnDemandUsedDays = 0;
    int32_t OnDemandPendingDays = 0;
    int32_t OnDemandRemainingDays = 0;  // of the yearly 4, never below 0
    Money ChildCareUsedHours;
    Money ChildCarePendingHours;
    Money ForceMajeureUsedHours;
    Money ForceMajeurePendingHours;
    int32_t CarerUsedDays = 0;
    int32_t CarerPendingDays = 0;

    // The hours over DayHours (8 when DayHours is not positive), to the hundredth.
    Money HoursToDays(Money AHours) const;
    // "pozostało 5 dni (40 godz.)", with ", we wnioskach oczekujących 1 dzień (8 godz.)" while some
    // hours wait for a decision.
    std::string RemainingText() const;
};
