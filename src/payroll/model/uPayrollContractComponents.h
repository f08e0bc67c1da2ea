#pragma once
// The fixed pay components of an employment contract as they reach a payroll item: keeping the item's
// copies in line with the contract, the amount due in a month (prorated to the valid part and reduced for
// absences the way the basic salary is), and two pieces of the maternity benefit: the monthly minimum
// and the top-up to 100 % when the parental part of a leave requested in full is not taken. Pure.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/model/uAbsenceCalc.h"
#include "payroll/model/uPayroll.h"

// A contract component valid (partly) in a month: Component as it should stand on the item, with
// SourceId the contract component's id and Amount its full monthly amount.
struct TPayrollContractComponent {
    TPayComponent Component;
    TDate ValidFrom = 0;  // 0: unbounded
    TDate ValidTo = 0;    // 0: unbounded

    // What is due for the days from..to of month year/month. `schedule`: the person has a schedule, so a
    // day's hours are its Hours; else the calendar hours of the day rescaled to the norm. `hoursBase`:
    // the hours of the month that an hour of absence is a share of; `workedHours`: hours worked in
    // from..to. The justified and other absence deductions already taken off are reported separately.
    Money AmountFor(int32_t year, int32_t month, TDate from, TDate to, const std::vector<TAbsenceDay>& days,
                    bool schedule, Money hoursBase, Money workedHours, int32_t dailyNormMinutes,
                    Money& justifiedDeduction, Money& otherDeduction) const;
};

void AddPayrollContractComponent(std::vector<TPayrollContractComponent>& components,
                                 const TPayrollContractComponent& component);
// The index of the element whose Component has that SourceId, -1 when none.
int32_t IndexOfContractComponent(const std::vector<TPayrollContractComponent>& components, int32_t sourceId);

// Brings the item's contract components in line with the month's: automatic ones (Auto) whose contract
// component is gone are deleted, missing ones appended, automatic ones replaced (keeping the item's Id,
// ItemId, Amount and Order); a contract component the user edited (Auto cleared) is left alone.
void SyncContractComponents(std::vector<TPayComponent>& components,
                            const std::vector<TPayrollContractComponent>& monthComponents);

// The least maternity benefit of a month: 1000.00 × days ÷ days in the month, rounded up to 0.10 zł;
// 1000.00 from a whole month on; 0 when either count is 0 or less.
Money ParentalMinimumFor(int32_t benefitDays, int32_t daysInMonth);

// Admits the years in which the employer paid the benefits; an empty filter admits every year.
using TBenefitYearFilter = std::function<bool(int32_t year)>;

// The days of the absence's maternity chain that are topped up to 100 %: the chain's insurer-paid days
// of a leave requested in full (mlMaternityAll) in admitted years; none when the absence has no chain or a
// parental day falls within twelve months of the chain's start.
std::vector<TAbsenceDay> MaternityTopUpDays(const std::vector<TAbsenceDay>& days, int32_t absenceId,
                                            const TBenefitYearFilter& yearFilter = nullptr);
// One pckMaternity component per chain whose top-up was requested in year/month, with the chain's
// difference between 100 % and the paid daily benefit; SourceId is the absence id.
std::vector<TPayComponent> MaternityTopUpComponents(const std::vector<TAbsenceDay>& days, int32_t year,
                                                    int32_t month,
                                                    const TBenefitYearFilter& yearFilter = nullptr);
