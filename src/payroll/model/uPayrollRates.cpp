/*
 * Derives values from one day's rates record: the PIT-2 share of the annual reducing amount, the
 * monthly employment costs for a costs kind, and the tax scale to apply.
 */
#include "payroll/model/uPayrollRates.h"

Money TPayrollRates::MonthlyReducingAmount(TPit2Fraction fraction) const {
    const int32_t divisor = Pit2Divisor(fraction);
    // A divisor of 0 gives no reducing amount rather than a division by zero.
    if (divisor == 0) return Money();
    return RoundMoneyToGrosz(AnnualReducingAmount / divisor);
}

Money TPayrollRates::CostsFor(TEmploymentCostsKind kind) const {
    return kind == eckIncreased ? IncreasedCosts : StandardCosts;
}

TTaxScale TPayrollRates::EffectiveTaxScale() const {
    if (!TaxScale.Brackets.empty()) return TaxScale;
    if (TaxThreshold <= Money()) return TTaxScale{{{Money(), Money(), TaxRate}}};
    return TTaxScaleHelper::Make({TaxRate, TaxRate2}, {TaxThreshold});
}
