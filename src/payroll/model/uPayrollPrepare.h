#pragma once
// Preparing a payroll item before its gross-to-net calculation: the part of the month the contract covers,
// its hours and days, the basic pay less the deductions for absences, the employer's sick pay, the
// benefits the employer pays out, the variable leave pay, overtime, night work and the leave equivalent,
// the contract's fixed components and the components granted elsewhere. Pure: the repository gathers the
// inputs; nothing here raises, and missing data gives zeros.
#include <cstdint>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/model/uAbsenceCalc.h"
#include "payroll/model/uEmploymentContract.h"
#include "payroll/model/uPayroll.h"
#include "payroll/model/uPayrollContractComponents.h"
#include "payroll/model/uPayrollItem.h"

// What the repository hands to the preparation of one item. Hours are fixed-point values like money.
struct TPayrollPrepareInput {
    std::vector<TAbsenceDay> AbsenceDays;  // the person's classified days, with daily pay and hours
    Money EquivalentHours;                 // untaken leave paid out, in hours
    Money EquivalentAmount;                // the leave equivalent to pay
    Money MinimumWage;                     // the base of the night-work allowance
    bool HasSchedule = false;              // the person has a work schedule for the month
    Money ScheduleMonthHours;              // scheduled hours of the whole month
    Money SchedulePeriodHours;             // scheduled hours of the covered part of the month
    int32_t ScheduleWorkDays = 0;          // scheduled working days in that part
    Money Overtime50;                      // from the time records
    Money Overtime100;
    Money NightHours;
    bool PayerPaysBenefits = false;      // the employer pays the sickness-insurance benefits itself
    std::vector<TPayComponent> Granted;  // appended unchanged: bonuses, awards, fund benefits, refunds...
    int32_t DailyNormMinutes = 0;        // 0 or 480: the 8-hour day
    Money DutyNightHours;                // night hours of medical duty
    std::vector<TPayrollContractComponent> ContractComponents;  // valid in the month
};

// The basic pay of the days from..to of month year/month, and in `hours` the contract hours of those
// days at the work time in force on each. A monthly salary is paid in shares of the month's hours per
// stretch of unchanged terms; an hourly contract is paid `enteredHours` (when above 0, else the contract
// hours) at the rate in force on `to`. 0 (and 0 hours) when from is empty or after to.
Money ContractBasicPay(const TEmploymentContract& contract, const std::vector<TEmploymentChange>& changes,
                       int32_t year, int32_t month, TDate from, TDate to, Money enteredHours, Money& hours,
                       int32_t dailyNormMinutes);

// Fills the item in place from its contract, the contract's changes and the input. Computed components are
// deleted and every count reset first, so a second run on the same item gives the same item.
void PreparePayrollItem(TPayrollItem& item, const TEmploymentContract& contract,
                        const std::vector<TEmploymentChange>& changes, const TPayrollPrepareInput& input);
