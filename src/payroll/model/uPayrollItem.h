#pragma once
// The payroll item: one employment contract's line on one payroll list, with its working time and absence
// figures, its pay components, every result of the gross-to-net calculation and copies of the list's and
// the contract's identifying data. Creating an item, clearing its results, its totals, the array
// operations and its validation; the gross-to-net calculation is declared here and built in uPayrollCalc.
#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/contracts/uCivilContract.h"
#include "payroll/model/uEmploymentContract.h"
#include "payroll/model/uPayroll.h"
#include "payroll/model/uWageDeductions.h"

struct TPayrollCalcContext;
struct TPayrollRates;

struct TPayrollItem {
    int32_t Id = 0;
    int32_t PayrollId = 0;
    int32_t ContractId = 0;
    int32_t PersonId = 0;
    TDate PeriodFrom = 0;  // the part of the month the contract covers
    TDate PeriodTo = 0;
    Money MonthHours;          // norm of the whole month
    Money PeriodHours;         // norm of the covered part
    Money WorkHours;           // worked: the basis of hourly pay
    bool ManualHours = false;  // WorkHours typed in; a recalculation keeps it
    int32_t WorkTimeNumerator = 0;
    int32_t WorkTimeDenominator = 0;
    std::vector<TPayComponent> Components;
    int32_t RequiredDays = 0;
    int32_t WorkedDays = 0;
    int32_t JustifiedDays = 0;
    int32_t SickPayDays = 0;
    int32_t BenefitDays = 0;
    Money JustifiedDeduction;  // fixed pay withheld for justified absence paid otherwise
    Money OtherDeduction;      // fixed pay withheld for other absence
    Money Overtime50;          // hours, 0-400
    Money Overtime100;
    Money NightHours;
    Money Gross;  // the components' total without the refund kinds
    // Results of the gross-to-net calculation, cleared by ClearResults.
    std::string InsuranceCode;
    Money PensionBase;
    Money SocialBase;
    Money HealthBase;
    Money PensionInsured;
    Money PensionPayer;
    Money DisabilityInsured;
    Money DisabilityPayer;
    Money Sickness;
    Money Accident;
    Money LaborFund;
    Money Fgsp;
    Money Fep;
    Money HealthFull;
    Money Health;
    Money TaxRevenue;
    Money ExemptRevenue;
    TBillRelief Relief = brNone;  // the tax relief of the exempt revenue
    Money DeductedSocial;
    Money Costs;
    Money CopyrightCosts;
    Money Income;
    Money TaxBase;
    Money TaxBaseHigh;
    Money Pit2Reduction;
    Money Tax;
    Money Benefit;
    Money BenefitTax;
    Money Maternity;
    Money MaternityExempt;
    Money MaternityTax;
    Money MaternityPensionBase;
    Money MaternityPension;
    Money MaternityDisability;
    Money ParentalTopUp;
    // Inputs of the maternity top-up, kept by ClearResults.
    Money ParentalMinimum;
    Money ParentalMinimumBenefit;
    Money ParentalOtherBenefit;
    // Results again.
    Money PpkBase;
    Money PpkEmployee;
    Money PpkEmployeeExtra;
    Money PpkEmployer;
    Money PpkEmployerExtra;
    Money PpkIncome;
    Money SocialBenefits;
    Money SocialExempt;
    Money NoPayout;
    Money FreeAmount;
    Money DeductionTotal;
    std::vector<TItemDeduction> Deductions;
    Money Net;
    std::string Notes;
    // Copies of the list's and the contract's data.
    std::string PayrollNumber;
    int32_t Year = 0;
    int32_t Month = 0;
    TDate PaymentDate = 0;
    TPayrollStatus PayrollStatus = prsDraft;
    Money AccidentRate;
    int32_t CompanyId = 0;
    std::string ContractNumber;
    std::string PersonName;

    // A new item of the contract on the list: the list's and the contract's data, the contract's own
    // work time, the part of the month it covers, and one automatic basic pay of 0.
    static TPayrollItem Make(const TPayroll& payroll, const TEmploymentContract& contract);
    // Empties every result before a recalculation; identity, copies, hours, days, absence deductions,
    // Gross, the components and the parental inputs stay.
    void ClearResults();
    Money InsuredSocial() const;  // the employee's social contributions
    Money PayerSocial() const;    // the employer's social contributions
    Money ZusTotal() const;       // both, health and the employer's funds
    Money PpkEmployeeTotal() const;
    Money PpkEmployerTotal() const;
    Money PpkTotal() const;
    Money NetBeforeDeductions() const;
    int32_t YearMonth() const;  // 202603
    // Year and Month set and the period is the whole of that month.
    bool IsFullMonth() const;

    // Gross to net from the components: contributions, PPK, reliefs, costs, the tax advance, the
    // maternity top-up, deductions and net pay. `monthRates` are those of the payroll month's first day,
    // `paymentRates` those of the payment date. Rebuilds every result (and the top-up component) on each
    // run; raises nothing of its own.
    void Calculate(const TEmploymentContract& contract, const TContractPerson& person,
                   const TPersonStatement& statement, const TPayrollCalcContext& context,
                   const TPayrollRates& monthRates, const TPayrollRates& paymentRates);
    // The net pay of a minimum wage at the same person's year figures and PPK, scaled to the work time
    // numerator/denominator (1/1 when either is not positive): what deductions must leave. 0 when the
    // rates have no minimum wage.
    Money ComputeFreeAmount(const TEmploymentContract& contract, const TContractPerson& person,
                            const TPersonStatement& statement, const TPayrollCalcContext& context,
                            const TPayrollRates& rates, int32_t numerator, int32_t denominator) const;
};

int32_t PayrollItemCount(const std::vector<TPayrollItem>& items);
void AddPayrollItem(std::vector<TPayrollItem>& items, const TPayrollItem& item);
// Raises ERangeError "Indeks %d poza zakresem tablicy (0..%d)." for an index outside the array.
void DeletePayrollItem(std::vector<TPayrollItem>& items, int32_t index);
int32_t IndexOfPayrollItem(const std::vector<TPayrollItem>& items, int32_t id);  // -1 when none

// The first failure wins; never raises.
TPayrollValidationResult ValidatePayrollItem(const TPayrollItem& item);
