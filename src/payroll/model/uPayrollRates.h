#pragma once
// The statutory rates a payroll item is calculated with: one record of every contribution rate, limit,
// tax parameter and benefit free amount valid on one day, and the interface that supplies it. The
// calculation never reads indicators itself.
#include <cstdint>
#include <memory>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/contracts/uCivilContract.h"
#include "payroll/model/uEmploymentContract.h"
#include "payroll/model/uTaxScale.h"

// Percent fields read 9.76 as 9.76 %; amounts are in złoty. A record nobody filled is all zero, with
// HealthLimit2021 false and an empty scale.
struct TPayrollRates {
    TDate Date = 0;  // the day the rates are valid on
    Money PensionPayer;
    Money PensionInsured;
    Money DisabilityPayer;
    Money DisabilityInsured;
    Money Sickness;
    Money Accident;  // of a payer with up to 9 insured; used when the list gives no rate of its own
    Money LaborFund;
    Money Fgsp;
    Money Health;
    Money MinimumWage;         // monthly
    Money MinimumHourlyRate;
    Money AnnualPensionLimit;  // yearly cap of the pension and disability base
    Money TaxRate;             // first rate of the scale
    Money TaxRate2;            // second rate of the scale
    Money TaxThreshold;        // first threshold of the scale
    TTaxScale TaxScale;        // the whole scale of the day, up to four brackets
    Money AnnualReducingAmount;
    Money StandardCosts;   // monthly costs of one employment
    Money IncreasedCosts;  // monthly costs of a commuting employee
    Money CopyrightCostPercent;
    Money CopyrightCostLimit;  // yearly
    Money ReliefLimit;         // yearly cap of revenue exempt under a PIT relief
    bool HealthLimit2021 = false;  // cap the health contribution by the advance under the 2021 rules
    Money BenefitFreeAlimony;      // monthly net benefit free from alimony enforcement; 0 = none
    Money BenefitFreeEnforcement;  // the same for other enforcement
    Money Fep;                     // Bridging Pensions Fund; 0 = none
    Money AnnualCostsLimit;        // yearly costs ceiling with several employments
    Money AnnualIncreasedCostsLimit;

    // The PIT-2 part of the annual reducing amount: the quotient to four decimals, then to the grosz;
    // 0 for p2None.
    Money MonthlyReducingAmount(TPit2Fraction fraction) const;
    // IncreasedCosts for eckIncreased, StandardCosts otherwise.
    Money CostsFor(TEmploymentCostsKind kind) const;
    // TaxScale when it has a bracket; else one open bracket at TaxRate when TaxThreshold is 0 or less;
    // else the two brackets of TaxRate, TaxThreshold and TaxRate2.
    TTaxScale EffectiveTaxScale() const;
};

// The rates valid on a day. RatesOn raises EPayrollError when the rates cannot be had (no indicators,
// or a required value missing on that day).
// What a holder keeps while the provider answers from values it read once; empty when nothing is held.
using TRatesHold = std::shared_ptr<void>;

class IPayrollRatesProvider {
public:
    virtual ~IPayrollRatesProvider() = default;
    virtual TPayrollRates RatesOn(TDateTime date) = 0;
    // Until the hold is released, rates (payroll and contract rates of the same statutory values alike)
    // may come from the values read once, at the first question; holds nest, and a fresh one reads its own.
    // The default holds nothing.
    virtual TRatesHold HoldRates(bool fresh) {
        (void)fresh;
        return nullptr;
    }
    // Changes at every write of the values the rates come from, so that rates worked out under a hold
    // are dropped after one. The default never changes.
    virtual uint64_t ValuesWritten() { return 0; }
};

using IPayrollRatesProviderPtr = std::shared_ptr<IPayrollRatesProvider>;
