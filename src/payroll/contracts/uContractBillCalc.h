#pragma once
// What the calculation of a civil-law bill works on: the statutory rates of one day, the provider that
// gives them, and the person's year-to-date and same-month figures.
#include <memory>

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
