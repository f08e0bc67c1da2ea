#pragma once
// The gross-to-net calculation of a payroll item (TPayrollItem::Calculate and ComputeFreeAmount, declared
// with the item): the person's year-to-date and same-month figures it works on, the health contribution
// limit under the 2021 rules, and the warnings shown beside an item. Pure: the repository fills the
// context and reads the rates; nothing here raises.
#include <string>
#include <vector>

#include "core/Money.h"
#include "payroll/contracts/uCivilContract.h"
#include "payroll/model/uEmploymentContract.h"
#include "payroll/model/uPayrollItem.h"
#include "payroll/model/uPayrollPpk.h"
#include "payroll/model/uPayrollRates.h"
#include "payroll/model/uWageDeductions.h"

// The person's figures around one item, as the repository finds them on the earlier items.
struct TPayrollCalcContext {
    Money YearPensionBaseBefore;     // pension and disability base used this calendar year
    Money YearTaxBaseBefore;         // tax base of the year's earlier items
    Money YearCopyrightCostsBefore;  // authors' lump-sum costs taken this year
    Money YearExemptBefore;          // revenue exempt under a PIT relief this year
    Money YearSocialExemptBefore;    // social-fund benefits exempt from tax this year
    Money MonthPit2Before;           // PIT-2 reduction given on the month's other items
    Money MonthCostsBefore;          // monthly costs already deducted in the month
    Money MonthZusBaseOther;         // social insurance base of the month's other items
    TPpkRates Ppk;
    bool PpkIncomeSameMonth = false;  // the employer's PPK is income of the month it is charged
    Money PpkEmployerIncome;          // the employer's PPK taxed on this item otherwise
    Money MonthPpkBaseOther;          // PPK base of the month's other items
    std::vector<TDeductionRequest> Deductions;
    TDeductionMonth DeductionMonth;
    bool FundsExempt = false;       // exempt from the Labour Fund and FGŚP (the age rule is tested apart)
    Money YearCostsLimit;           // yearly ceiling of the costs of earning income; 0: none
    Money YearStandardCostsBefore;  // costs of earning income deducted this year
};

// The tax advance on `taxBase` under the 2021 rules (17 % up to 85528.00 of the year's base, 32 % above,
// less the PIT-2 share of 525.12), to the grosz and not below 0: the ceiling of the health contribution.
Money HealthLimitByRules2021(Money taxBase, Money yearTaxBaseBefore, TPit2Fraction fraction);

// At most one warning: an item without a covered day, an hourly item with absences, or pay below the
// minimum wage for the period and work time. `changes` is not consulted.
std::vector<std::string> PayrollItemWarnings(const TPayrollItem& item, const TEmploymentContract& contract,
                                             const std::vector<TEmploymentChange>& changes,
                                             const TPayrollRates& monthRates);
