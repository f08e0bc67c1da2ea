#pragma once
// The year opening of a person who joins this program in the middle of a year: the year-to-date figures
// carried over from the previous payroll program (income and tax, the pension base, sick-pay days and an
// incapacity still running on the day before the transition), and their validation. Pure.
#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/contracts/uCivilContract.h"

// One per person and year; amounts and hours never negative in a valid opening.
struct TPayrollOpening {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t PersonId = 0;
    int32_t Year = 0;
    TDate TransitionDate = 0;  // the first day this program keeps
    Money Revenue;             // taxable revenue before the transition
    Money Costs;
    Money CopyrightRevenue;  // the part of Revenue with 50 % costs
    Money CopyrightCosts;    // those 50 % costs, part of Costs
    Money TaxBase;
    Money Advance;
    Money SocialDeducted;
    Money Health;
    Money ExemptRevenue;  // revenue exempt under Relief
    TBillRelief Relief = brNone;
    Money SocialExempt;  // contributions on the exempt revenue
    Money PensionBase;
    Money OvertimeHours;
    int32_t SickPayDays = 0;   // employer-paid sick days in the year
    TDate IncapacityFrom = 0;  // first day of an incapacity running on the day before the transition; 0 none
    int32_t BenefitDays = 0;   // days of its benefit period up to the day before the transition
    bool BenefitFromZus = false;
    std::string Notes;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;

    // The whole day before TransitionDate; 0 without one.
    TDate DayBeforeTransition() const;
    // An incapacity date and at least one benefit day.
    bool HasIncapacity() const;
};

inline constexpr int32_t MaxOpeningSickPayDays = 33;
inline constexpr int32_t MaxOpeningBenefitDays = 270;

void AddPayrollOpening(std::vector<TPayrollOpening>& openings, const TPayrollOpening& opening);
// The first opening of that person and year, -1 when none.
int32_t IndexOfPayrollOpening(const std::vector<TPayrollOpening>& openings, int32_t personId, int32_t year);
// Empty when valid; otherwise the first failing check's Polish message.
std::string ValidatePayrollOpening(const TPayrollOpening& opening);
