#pragma once
// What the calculation of a civil-law bill works on: the statutory rates of one day, the provider that
// gives them, and the person's year-to-date and same-month figures.
#include <memory>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/contracts/uCivilContract.h"

// The rates in force on one day. Percent fields read 9.76 as 9.76 %.
struct TContractRates {
    TDate Date = 0;  // the day the rates were asked for
    Money PensionPayer;
    Money PensionInsured;
    Money DisabilityPayer;
    Money DisabilityInsured;
    Money Sickness;
    Money Accident;
    Money LaborFund;
    Money Fgsp;
    Money Health;
    Money MinimumWage;           // monthly
    Money MinimumHourlyRate;     // of a mandate contract
    Money AnnualPensionLimit;    // yearly cap of the pension and disability base; 0 or less = none
    Money TaxRate;               // of the advance
    Money AnnualReducingAmount;  // split by the PIT-2 fraction
    Money StandardCostPercent;
    Money CopyrightCostPercent;
    Money CopyrightCostLimit;  // yearly; 0 or less = none
    Money ReliefLimit;         // yearly cap of revenue exempt under a PIT relief
    Money LumpSumRate;
    Money LumpSumThreshold;  // largest fixed contract amount taxed at the lump-sum rate

    // The PIT-2 part of the annual reducing amount: the quotient to four decimals, then to the grosz;
    // 0 for p2None.
    Money MonthlyReducingAmount(TPit2Fraction fraction) const;
};

// The dated rates of a day. Implemented over the indicators by the payroll side; RatesOn raises when an
// indicator has no value on that day, and the calculation lets that error pass.
class IContractRatesProvider {
public:
    virtual ~IContractRatesProvider() = default;
    virtual TContractRates RatesOn(TDateTime date) = 0;
};

using IContractRatesProviderPtr = std::shared_ptr<IContractRatesProvider>;

// The person's figures around one bill, filled from the other bills and completed by the payroll side
// with employment income and PPK data.
struct TContractCalcContext {
    Money MonthGross;                 // all the person's bills of the payment month, this one included
    Money YearPensionBaseBefore;      // pension bases already used in the year
    Money YearCopyrightCostsBefore;   // copyright costs already deducted in the year
    Money YearExemptBefore;           // relief-exempt revenue already used in the year
    Money MonthPit2Before;            // PIT-2 reduction already applied in the payment month
    bool EmployedByPayer = false;     // an employment contract with the payer covers the bill's period
    Money MonthEmploymentBase;        // social base of the payroll items of the payment month
    bool PpkActive = false;           // pays PPK on the payment date
    Money PpkEmployeeBasic;           // percent
    Money PpkEmployeeExtra;           // percent
    Money PpkEmployerBasic;           // percent
    Money PpkEmployerExtra;           // percent
    bool PpkIncomeSameMonth = false;  // the payer's PPK is taxable income of the month it is charged
    Money PpkEmployerIncome;          // payer's PPK of the previous month taxed on this bill
    Money MonthPpkBaseOther;          // PPK bases of the person's other payments of the month
};

// The employee's basic PPK rate for a month's PPK base: a rate below 2 % holds only while the base stays
// within 1.2 times a known minimum wage; otherwise 2 %.
Money PpkEmployeeBasicRate(Money memberRate, Money monthPpkBase, Money minimumWage);

// Computes the bill's calculated fields (Insurance to Net) from its gross, in place; everything else of
// the bill stays as handed in, and the deductions are emptied. A gross of 0 or less leaves the bill
// cleared. Raises nothing of its own.
void CalculateContractBill(TContractBill& bill, const TCivilContract& contract, const TContractPerson& person,
                           const TPersonStatement& statement, const TContractCalcContext& context,
                           const TContractRates& rates);
// The insurance scope of a contractor on a day, judging "insured elsewhere" by `amount` (the month's
// gross of the person's bills); ciNone for specific work and for a student under 26.
TContractInsurance ContractInsuranceTitle(TContractKind kind, const TContractPerson& person,
                                          const TPersonStatement& statement, TDateTime date, Money amount,
                                          const TContractRates& rates);
// The relief a mandate bill applies on a day: the youth relief unless waived, else the statement's
// relief; brNone for specific work.
TBillRelief ContractBillRelief(TContractKind kind, const TContractPerson& person,
                               const TPersonStatement& statement, TDateTime date);
// "0411" (a contractor) or "0110" (an employee of the payer), then the pension-right and disability
// digits.
std::string MandateTitleCode(const TPersonStatement& statement);
std::string EmployeeTitleCode(const TPersonStatement& statement);
// The minimum-hourly-rate warnings of a mandate bill, in order; none for specific work.
std::vector<std::string> ContractRateWarnings(const TContractBill& bill, const TCivilContract& contract,
                                              const TContractRates& rates);
