/*
 * Computes one payroll item and runs its steps in a fixed order: gross and the contribution and
 * tax revenues from the components, then social contributions and funds, health, PPK, the youth or
 * other relief, deductible costs, tax and its split onto benefits, the maternity top-up, net pay
 * and deductions. The helpers share the working values in a TCalc and write their results straight
 * into the item. Each step reads what an earlier one wrote. Health needs InsuredSocial from the
 * social step, the PPK employer total feeds revenue, and the top-up needs MaternityTax. The free
 * amount against deductions is found by calculating a second item at the minimum wage, and
 * separate warnings check the pay against that wage.
 */
#include "payroll/model/uPayrollCalc.h"

#include <algorithm>

#include "core/Format.h"
#include "payroll/contracts/uContractBillCalc.h"

namespace {

const Money Hundred = Money(100);
// Social-fund benefits exempt from tax in a year: a statutory amount, not an indicator.
const Money SocialFundYearExemption = Money(1000);
// The 2021 tax scale that caps the health contribution.
const Money Scale2021Threshold = Money(85528);
// The two rates of the 2021 scale, applied as whole percents in HealthLimitByRules2021.
constexpr int64_t Scale2021LowPercent = 17;
constexpr int64_t Scale2021HighPercent = 32;
const Money Scale2021ReducingAmount = Money::FromUnits(5251200);  // 525.12 a year

// The working values of one calculation.
struct TCalc {
    // Sum of the contribution-liable components, clamped at zero; every contribution and PPK is
    // computed from it.
    Money ZusBase;
    // Tax revenue: the PIT components less the social-fund exemption, plus the PPK employer
    // income.
    Money Revenue;
    // The part of revenue that is benefits, never more than the revenue.
    Money Benefit;
    // The maternity part, capped at what revenue leaves after Benefit.
    Money Maternity;
    // Revenue less both benefit parts: the wage share that relief and costs apply to first.
    Money Work;
    // The relief exemption that falls on wages, that is ExemptRevenue less MaternityExempt.
    Money WorkExempt;
    // The maternity benefit left taxable after the relief.
    Money MaternityTaxed;
    // Wages left taxable after the relief, clamped at zero.
    Money WorkTaxed;
};

// The first day of the item's month, the date on which the funds' age exemption is judged.
TDate MonthStartOf(const TPayrollItem& item) {
    TDate first = 0;
    TryEncodeDate(item.Year, item.Month, 1, first);
    return first;
}

// An unknown birth date or a birth after 31 December 1948 counts, so FEP is charged.
bool BridgingPensionAge(const TContractPerson& person) {
    return person.BirthDate == 0 || DateOf(person.BirthDate) > EncodeDate(1948, 12, 31);
}

// The Labour Fund is due when the month's base, raised to a whole month for a part-month item, reaches
// the minimum wage.
void CalculateFunds(TPayrollItem& item, const TContractPerson& person, const TPayrollCalcContext& context,
                    const TPayrollRates& rates, Money zusBase) {
    // An age or context exemption returns early, so Fgsp and LaborFund keep their cleared values.
    if (person.FundsExemptByAgeOn(MonthStartOf(item)) || context.FundsExempt) return;
    item.Fgsp = ApplyPercentRate(item.SocialBase, rates.Fgsp);
    Money fundBase = zusBase + context.MonthZusBaseOther;
    // Only the threshold test is scaled up to a whole month: 2000 for 80 of 160 hours compares
    // 4000 with the minimum wage. The contributions still use the unscaled SocialBase.
    if (!item.IsFullMonth() && item.PeriodHours > Money() && item.PeriodHours < item.MonthHours)
        fundBase = RoundMoneyToGrosz(MulDivMoney(fundBase, item.MonthHours, item.PeriodHours));
    if (fundBase >= rates.MinimumWage) item.LaborFund = ApplyPercentRate(item.SocialBase, rates.LaborFund);
}

void CalculateSocial(TPayrollItem& item, const TEmploymentContract& contract, const TContractPerson& person,
                     const TPayrollCalcContext& context, const TPayrollRates& rates, Money zusBase) {
    // A limit of zero or less means no cap. Otherwise the base is what the year's limit leaves: a
    // limit of 100000 with 98000 used and a base of 5000 gives 2000.
    item.PensionBase =
        rates.AnnualPensionLimit <= Money()
            ? zusBase
            : MinMoney(zusBase, MaxMoney(Money(), rates.AnnualPensionLimit - context.YearPensionBaseBefore));
    // Sickness, accident and the funds use the full, uncapped base.
    item.SocialBase = zusBase;
    item.PensionInsured = ApplyPercentRate(item.PensionBase, rates.PensionInsured);
    item.PensionPayer = ApplyPercentRate(item.PensionBase, rates.PensionPayer);
    item.DisabilityInsured = ApplyPercentRate(item.PensionBase, rates.DisabilityInsured);
    item.DisabilityPayer = ApplyPercentRate(item.PensionBase, rates.DisabilityPayer);
    item.Sickness = ApplyPercentRate(item.SocialBase, rates.Sickness);
    // A positive accident rate on the item takes precedence over the month's rate.
    item.Accident =
        ApplyPercentRate(item.SocialBase, item.AccidentRate > Money() ? item.AccidentRate : rates.Accident);
    // FEP is charged only for special-conditions work, with a positive rate and a qualifying birth
    // date.
    if (contract.SpecialConditions && rates.Fep > Money() && BridgingPensionAge(person))
        item.Fep = ApplyPercentRate(item.PensionBase, rates.Fep);
    CalculateFunds(item, person, context, rates, zusBase);
}

void CalculateHealth(TPayrollItem& item, const TPayrollRates& rates, Money zusBase) {
    // The base adds three terms, each clamped at zero: the contribution base less the employee's
    // social contributions, sick pay outside ZUS, and rehabilitation benefits.
    item.HealthBase = MaxMoney(Money(), zusBase - item.InsuredSocial()) +
                      MaxMoney(Money(), SickPayOutsideZusTotal(item.Components)) +
                      MaxMoney(Money(), RoundMoneyToGrosz(RehabilitationTotal(item.Components)));
    // A base of zero or less leaves both health amounts cleared.
    if (item.HealthBase <= Money()) return;
    item.HealthFull = ApplyPercentRate(item.HealthBase, rates.Health);
    // HealthFull is kept, and Health may later be lowered by the 2021 limit in CalculateTax.
    item.Health = item.HealthFull;
}

void CalculatePpk(TPayrollItem& item, const TPpkRates& ppk, const TPayrollCalcContext& context,
                  const TPayrollRates& paymentRates, Money zusBase) {
    item.PpkBase = zusBase;
    // The basic employee rate is chosen on the month's whole PPK base, including other items,
    // against the minimum wage of the payment rates.
    const Money rate = PpkEmployeeBasicRate(ppk.EmployeeBasic, zusBase + context.MonthPpkBaseOther,
                                            paymentRates.MinimumWage);
    item.PpkEmployee = ApplyPercentRate(zusBase, rate);
    item.PpkEmployeeExtra = ApplyPercentRate(zusBase, ppk.EmployeeExtra);
    item.PpkEmployer = ApplyPercentRate(zusBase, ppk.EmployerBasic);
    item.PpkEmployerExtra = ApplyPercentRate(zusBase, ppk.EmployerExtra);
}

TBillRelief ItemRelief(const TPayrollItem& item, const TContractPerson& person,
                       const TPersonStatement& statement) {
    // Youth relief, unless waived, comes before whatever relief the statement names.
    if (IsYouthReliefAgeOn(person.BirthDate, item.PaymentDate) && !statement.YouthReliefWaived)
        return brYouth;
    return BillReliefOfTaxRelief(statement.Relief);
}

// The relief exempts wages first and the maternity benefit only with what the limit leaves.
void CalculateRelief(TPayrollItem& item, TCalc& c, const TContractPerson& person,
                     const TPersonStatement& statement, const TPayrollCalcContext& context,
                     const TPayrollRates& paymentRates) {
    const TBillRelief relief = ItemRelief(item, person, statement);
    // Example: a limit of 85528 with 80000 used leaves 5528. Wages of 4000 and maternity of 3000
    // give ExemptRevenue 5528 and MaternityExempt 1528.
    if (relief != brNone && c.Work + c.Maternity > Money()) {
        item.ExemptRevenue = MinMoney(c.Work + c.Maternity,
                                      MaxMoney(Money(), paymentRates.ReliefLimit - context.YearExemptBefore));
        item.MaternityExempt = MaxMoney(Money(), item.ExemptRevenue - c.Work);
        // Relief is recorded only when something was actually exempted.
        if (item.ExemptRevenue > Money()) item.Relief = relief;
    }
    // In the example WorkExempt is 4000 and MaternityTaxed is 1472. Both are set even without
    // relief, where they equal 0 and the whole maternity.
    c.WorkExempt = item.ExemptRevenue - item.MaternityExempt;
    c.MaternityTaxed = c.Maternity - item.MaternityExempt;
}

void CalculateCosts(TPayrollItem& item, TCalc& c, const TEmploymentContract& contract,
                    const TPayrollCalcContext& context, const TPayrollRates& rates, Money taxable) {
    c.WorkTaxed = MaxMoney(Money(), c.Work - c.WorkExempt);
    item.DeductedSocial = item.InsuredSocial();
    // Only the share of the contributions that falls on the taxed wages is deducted.
    if (c.WorkExempt != Money() && c.Work > Money())
        item.DeductedSocial = RoundMoneyToGrosz(MulDivMoney(item.DeductedSocial, c.WorkTaxed, c.Work));
    const Money authorsPart = RoundMoneyToGrosz(MulDivMoney(
        MaxMoney(Money(), c.WorkTaxed - item.DeductedSocial), Money(contract.CopyrightPercent), Hundred));
    Money authorsCosts = ApplyPercentRate(authorsPart, rates.CopyrightCostPercent);
    // A positive limit caps authors' costs at what the year's limit leaves.
    if (rates.CopyrightCostLimit > Money())
        authorsCosts = MinMoney(
            authorsCosts, MaxMoney(Money(), rates.CopyrightCostLimit - context.YearCopyrightCostsBefore));
    // Standard costs are reduced by what earlier items of the month already took, then capped by
    // any yearly limit.
    Money costs = MaxMoney(Money(), rates.CostsFor(contract.CostsKind) - context.MonthCostsBefore);
    if (context.YearCostsLimit > Money())
        costs = MinMoney(costs, MaxMoney(Money(), context.YearCostsLimit - context.YearStandardCostsBefore));
    // Standard costs never exceed the taxed wages left after authors' costs, so costs cannot
    // exceed the taxed wages.
    costs = MinMoney(costs, MaxMoney(Money(), c.WorkTaxed - authorsCosts));
    item.CopyrightCosts = authorsCosts;
    item.Costs = authorsCosts + costs;
    // Income is measured on all taxable revenue, benefits included, while costs come from wages
    // only.
    item.Income = taxable - item.Costs;
}

// The parts of the tax that fall on the benefits, in proportion to their share of the taxed base.
void SplitTax(TPayrollItem& item, const TCalc& c) {
    // Nothing to split when no benefit is taxed or the tax is zero; then both parts stay cleared.
    if (c.Benefit + c.MaternityTaxed <= Money() || item.Tax <= Money()) return;
    // The wage share of the tax base, measured in the same terms as the benefits.
    const Money workBase = MaxMoney(Money(), c.WorkTaxed - item.Costs - item.DeductedSocial);
    const Money whole = c.Benefit + c.MaternityTaxed + workBase;
    // Example: tax 300, benefit 1000 and a work base of 2000 give 100. The caps keep the two parts
    // from exceeding Tax.
    item.BenefitTax = MinMoney(item.Tax, RoundMoneyToZloty(MulDivMoney(item.Tax, c.Benefit, whole)));
    item.MaternityTax = MinMoney(item.Tax - item.BenefitTax,
                                 RoundMoneyToZloty(MulDivMoney(item.Tax, c.MaternityTaxed, whole)));
}

void CalculateTax(TPayrollItem& item, const TCalc& c, const TPersonStatement& statement,
                  const TPayrollCalcContext& context, const TPayrollRates& rates) {
    // Income less the deducted contributions, clamped at zero and rounded to the złoty.
    item.TaxBase = RoundMoneyToZloty(MaxMoney(Money(), item.Income - item.DeductedSocial));
    const TTaxScale scale = rates.EffectiveTaxScale();
    // The scale is applied on top of the tax base already used in the year, so the thresholds are
    // crossed at the right point.
    item.TaxBaseHigh = TTaxScaleHelper::AboveFirstThreshold(scale, context.YearTaxBaseBefore, item.TaxBase);
    const Money scaleTax = TTaxScaleHelper::Tax(scale, context.YearTaxBaseBefore, item.TaxBase);
    // The month's PIT-2 amount less what earlier items already used, never more than the scale
    // tax.
    const Money pit2 =
        MaxMoney(Money(), rates.MonthlyReducingAmount(statement.Pit2) - context.MonthPit2Before);
    item.Pit2Reduction = RoundMoneyToGrosz(MinMoney(pit2, scaleTax));
    item.Tax = RoundMoneyToZloty(MaxMoney(Money(), scaleTax - item.Pit2Reduction));
    // Must follow the final Tax, since the split divides it.
    SplitTax(item, c);
    // With the 2021 rule on, health is capped at the tax the 2021 scale would give.
    if (rates.HealthLimit2021 && item.Health > Money())
        item.Health = MinMoney(
            item.Health, HealthLimitByRules2021(item.TaxBase, context.YearTaxBaseBefore, statement.Pit2));
}

// Raises a maternity benefit below the month's minimum by the difference, net of its tax and of the
// benefits from other titles.
void TopUpMaternity(TPayrollItem& item, Money maternity) {
    // No monthly minimum or no maternity benefit means no top-up.
    if (item.ParentalMinimum <= Money() || maternity <= Money()) return;
    // Example: minimum 1000, the minimum-based benefit 900 out of 900 with MaternityTax 36 gives a
    // tax share of 36. The top-up is then 1000 − (900 − 36) − other benefits, which is 136.
    const Money minimumPart = MinMoney(item.ParentalMinimumBenefit, maternity);
    const Money itsTax = RoundMoneyToGrosz(MulDivMoney(item.MaternityTax, minimumPart, maternity));
    item.ParentalTopUp = MaxMoney(Money(), RoundMoneyToGrosz(item.ParentalMinimum - (minimumPart - itsTax) -
                                                             item.ParentalOtherBenefit));
    if (item.ParentalTopUp <= Money()) return;
    // Added after tax, so the top-up is untaxed. Calculate removes this component first, so a
    // recalculation does not count it twice.
    item.Components.push_back(TPayComponent::Make(pckParentalTopUp, item.ParentalTopUp));
    item.Gross += item.ParentalTopUp;
}

// The pension and disability contributions the state finances on the maternity benefit: shown only.
void MaternityContributions(TPayrollItem& item, const TPayrollCalcContext& context,
                            const TPayrollRates& rates, Money maternity) {
    // Covers the benefit including the top-up, and the pension cap also subtracts this item's own
    // PensionBase.
    const Money benefit = maternity + item.ParentalTopUp;
    if (benefit <= Money()) return;
    item.MaternityPensionBase =
        rates.AnnualPensionLimit <= Money()
            ? benefit
            : MinMoney(benefit, MaxMoney(Money(), rates.AnnualPensionLimit - context.YearPensionBaseBefore -
                                                      item.PensionBase));
    item.MaternityPension =
        ApplyPercentRate(item.MaternityPensionBase, rates.PensionInsured + rates.PensionPayer);
    item.MaternityDisability =
        ApplyPercentRate(item.MaternityPensionBase, rates.DisabilityInsured + rates.DisabilityPayer);
}

// The net of the benefits in the item: what the benefit rules of deduction apply to.
Money BenefitNet(const TPayrollItem& item) {
    // Returns zero when the item carries no benefits.
    const Money benefits = item.Benefit + item.Maternity + item.ParentalTopUp;
    if (benefits <= Money()) return Money();
    const Money rehabilitation = RoundMoneyToGrosz(RehabilitationTotal(item.Components));
    // The health share of rehabilitation, in proportion to its part of the health base.
    const Money itsHealth = item.Health > Money() && rehabilitation > Money() && item.HealthBase > Money()
                                ? RoundMoneyToGrosz(MulDivMoney(item.Health, rehabilitation, item.HealthBase))
                                : Money();
    // The benefits less their tax and health share, never more than the whole net.
    return MinMoney(item.Net, MaxMoney(Money(), benefits - item.BenefitTax - item.MaternityTax - itsHealth));
}

// Awards, overtime, night work, duty and the payments outside pay do not make up the minimum wage.
bool CountsTowardsMinimumWage(TPayComponentKind kind) {
    // Every kind not listed, including the basic pay, counts.
    switch (kind) {
        case pckAward:
        case pckOvertime:
        case pckNightWork:
        case pckJubilee:
        case pckSocialBenefit:
        case pckHolidayBenefit:
        case pckPpkRefund:
        case pckTripTaxable:
        case pckTripRefund:
        case pckMedicalDuty:
            return false;
        default:
            return true;
    }
}

// Adds the benefit deductions to the wage ones, a title's line to its line when there is one.
void MergeDeductions(std::vector<TItemDeduction>& deductions, const std::vector<TItemDeduction>& more) {
    // Merges by TitleId. A line is appended once, so later lines with the same title in more are
    // added to it.
    for (const auto& line : more) {
        auto same = std::find_if(deductions.begin(), deductions.end(),
                                 [&](const TItemDeduction& d) { return d.TitleId == line.TitleId; });
        if (same == deductions.end())
            deductions.push_back(line);
        else
            same->Amount += line.Amount;
    }
}

void DeductFromBenefits(TPayrollItem& item, const TPayrollCalcContext& context, const TPayrollRates& rates,
                        Money benefitNet) {
    // Works on a copy, so the context's requests are unchanged.
    std::vector<TDeductionRequest> requests = context.Deductions;
    for (auto& request : requests) {
        // What the wage deductions already took for each title is counted as used, so the benefit
        // rules see the limits that remain.
        const Money taken = DeductedForTitle(item.Deductions, request.Title.Id);
        request.DeductedBefore += taken;
        request.DeductedInMonth += taken;
    }
    MergeDeductions(item.Deductions,
                    ComputeBenefitDeductions(benefitNet, item.Benefit + item.Maternity + item.ParentalTopUp,
                                             item.BenefitDays, rates.BenefitFreeAlimony,
                                             rates.BenefitFreeEnforcement, requests));
}

}  // namespace

// Example: a tax base of 10000 with 80000 used gives 5528 at 17 % and 4472 at 32 %, so 2370.80,
// less 525.12 divided by the PIT-2 divisor. A divisor of 0 means no reduction.
Money HealthLimitByRules2021(Money taxBase, Money yearTaxBaseBefore, TPit2Fraction fraction) {
    const Money low = MinMoney(taxBase, MaxMoney(Money(), Scale2021Threshold - yearTaxBaseBefore));
    const Money tax = (low * Scale2021LowPercent + (taxBase - low) * Scale2021HighPercent) / 100;
    const int32_t divisor = Pit2Divisor(fraction);
    const Money reduction = divisor == 0 ? Money() : RoundMoneyToGrosz(Scale2021ReducingAmount / divisor);
    return RoundMoneyToGrosz(MaxMoney(Money(), tax - reduction));
}

// Recomputes every result from the components, so it can be repeated on the same item.
void TPayrollItem::Calculate(const TEmploymentContract& contract, const TContractPerson& person,
                             const TPersonStatement& statement, const TPayrollCalcContext& context,
                             const TPayrollRates& monthRates, const TPayrollRates& paymentRates) {
    ClearResults();
    std::erase_if(Components, [](const TPayComponent& c) { return c.Kind == pckParentalTopUp; });
    // Refunds are left out of the gross and added to net pay at the end.
    Gross = RoundMoneyToGrosz(ComponentsTotal(Components) - RefundTotal(Components));
    TCalc c;
    c.ZusBase = MaxMoney(Money(), RoundMoneyToGrosz(ZusComponentsTotal(Components)));
    c.Revenue = MaxMoney(Money(), RoundMoneyToGrosz(PitComponentsTotal(Components)));
    InsuranceCode = EmployeeTitleCode(statement);
    SocialBenefits = RoundMoneyToGrosz(ComponentsTotalOfKind(Components, pckSocialBenefit));
    NoPayout = MaxMoney(Money(), RoundMoneyToGrosz(NoPayoutTotal(Components)));
    // The exemption is the least of the revenue, the exempt social benefits and the year's
    // remaining allowance. Example: with 800 used and 500 of benefits, 200 is exempt.
    SocialExempt = MaxMoney(
        Money(), MinMoney(c.Revenue, MinMoney(RoundMoneyToGrosz(ExemptSocialBenefitTotal(Components)),
                                              SocialFundYearExemption - context.YearSocialExemptBefore)));
    c.Revenue -= SocialExempt;

    // Health runs even with no contribution base, since its base can come from sick pay or
    // rehabilitation alone.
    if (c.ZusBase > Money()) CalculateSocial(*this, contract, person, context, monthRates, c.ZusBase);
    CalculateHealth(*this, monthRates, c.ZusBase);
    if (context.Ppk.Active && c.ZusBase > Money())
        CalculatePpk(*this, context.Ppk, context, paymentRates, c.ZusBase);
    // Either this item's own employer PPK total or the employer income passed in the context is
    // taxed.
    PpkIncome = context.PpkIncomeSameMonth ? PpkEmployerTotal() : context.PpkEmployerIncome;
    c.Revenue += PpkIncome;
    TaxRevenue = c.Revenue;

    // Benefit is capped at revenue first, and maternity only gets what remains, so Work never goes
    // negative.
    c.Benefit = MaxMoney(Money(), MinMoney(c.Revenue, RoundMoneyToGrosz(BenefitTotal(Components))));
    c.Maternity =
        MaxMoney(Money(), MinMoney(c.Revenue - c.Benefit, RoundMoneyToGrosz(MaternityTotal(Components))));
    Benefit = c.Benefit;
    Maternity = c.Maternity;
    c.Work = c.Revenue - c.Benefit - c.Maternity;
    CalculateRelief(*this, c, person, statement, context, paymentRates);
    // When nothing is taxable, costs and tax keep their cleared values.
    const Money taxable = c.Revenue - ExemptRevenue;
    if (taxable > Money()) {
        CalculateCosts(*this, c, contract, context, paymentRates, taxable);
        CalculateTax(*this, c, statement, context, paymentRates);
    }

    // Needs MaternityTax from the tax step, and must come before the net, which includes the
    // top-up through Gross.
    TopUpMaternity(*this, c.Maternity);
    MaternityContributions(*this, context, monthRates, c.Maternity);
    Net = Gross - InsuredSocial() - Health - Tax - PpkEmployeeTotal() - NoPayout;
    // Deductions, and the free amount they need, are computed only when requests exist.
    if (!context.Deductions.empty()) {
        const Money benefitNet = BenefitNet(*this);
        FreeAmount = ComputeFreeAmount(contract, person, statement, context, paymentRates, WorkTimeNumerator,
                                       WorkTimeDenominator);
        // The fund's benefits, the holiday benefit and taxable trip allowances are never taken.
        const Money keptOut = MaxMoney(Money(), SocialBenefits - NoPayout +
                                                    ComponentsTotalOfKind(Components, pckHolidayBenefit) +
                                                    ComponentsTotalOfKind(Components, pckTripTaxable));
        // Wage deductions work on the net without the benefit net and the amounts kept out, which
        // benefits then cover by their own rules.
        Deductions = ComputeItemDeductions(MaxMoney(Money(), Net - benefitNet - keptOut),
                                           context.DeductionMonth, FreeAmount, context.Deductions);
        if (benefitNet > Money()) DeductFromBenefits(*this, context, paymentRates, benefitNet);
        DeductionTotal = ItemDeductionsTotal(Deductions);
        Net -= DeductionTotal;
    }
    // Refunds are paid with the net pay but were never part of the gross.
    Net += RoundMoneyToGrosz(RefundTotal(Components));
}

// Calculates a fresh item paid only the minimum wage, with the year's figures but none of the
// month's. Its net, scaled by the work-time fraction, is the amount that deductions must leave.
// Its context has no deductions, so the inner Calculate does not come back here. Example: a
// minimum net of 3500 at half time gives 1750.
Money TPayrollItem::ComputeFreeAmount(const TEmploymentContract& contract, const TContractPerson& person,
                                      const TPersonStatement& statement, const TPayrollCalcContext& context,
                                      const TPayrollRates& rates, int32_t numerator,
                                      int32_t denominator) const {
    if (rates.MinimumWage <= Money()) return Money();
    TPayrollItem minimum;
    minimum.Year = Year;
    minimum.Month = Month;
    minimum.PaymentDate = PaymentDate;
    minimum.AccidentRate = AccidentRate;
    TPayComponent& basic = minimum.Components.emplace_back(TPayComponent::Make(pckBasic, rates.MinimumWage));
    basic.Auto = false;
    // The year's figures, PPK and the exemptions stay; nothing of the month and no deductions.
    TPayrollCalcContext year;
    year.YearPensionBaseBefore = context.YearPensionBaseBefore;
    year.YearTaxBaseBefore = context.YearTaxBaseBefore;
    year.YearCopyrightCostsBefore = context.YearCopyrightCostsBefore;
    year.YearExemptBefore = context.YearExemptBefore;
    year.YearSocialExemptBefore = context.YearSocialExemptBefore;
    year.Ppk = context.Ppk;
    // The minimum item taxes its own employer PPK contributions.
    year.PpkIncomeSameMonth = true;
    year.FundsExempt = context.FundsExempt;
    year.YearCostsLimit = context.YearCostsLimit;
    year.YearStandardCostsBefore = context.YearStandardCostsBefore;
    minimum.Calculate(contract, person, statement, year, rates, rates);
    // A missing or non-positive fraction is treated as full time.
    if (numerator <= 0 || denominator <= 0) numerator = denominator = 1;
    return MaxMoney(Money(),
                    RoundMoneyToGrosz(MulDivMoney(minimum.Net, Money(numerator), Money(denominator))));
}

// Returns at most one message.
std::vector<std::string> PayrollItemWarnings(const TPayrollItem& item, const TEmploymentContract& contract,
                                             const std::vector<TEmploymentChange>& /*changes*/,
                                             const TPayrollRates& monthRates) {
    if (item.PeriodFrom == 0)
        return {
            "Umowa o pracę nie obejmuje żadnego dnia miesiąca listy płac - pozycja bez wynagrodzenia z "
            "umowy."};
    // With days missed, only hourly pay gets a warning, and the minimum check is skipped.
    if (item.WorkedDays < item.RequiredDays) {
        if (contract.PayKind == epkHourly)
            return {"Stawka godzinowa: w miesiącu są nieobecności - sprawdź godziny pracy do zapłaty."};
        return {};
    }
    // The check needs a minimum wage, month hours and a work-time fraction.
    if (monthRates.MinimumWage <= Money() || item.MonthHours <= Money() || item.WorkTimeDenominator <= 0)
        return {};
    // The minimum scaled by work time and hours: 4300 at half time for 80 of 160 hours requires
    // 1075.
    const Money required =
        RoundMoneyToGrosz(MulDivMoney(monthRates.MinimumWage * item.WorkTimeNumerator, item.PeriodHours,
                                      item.MonthHours * item.WorkTimeDenominator));
    Money paid;
    for (const auto& component : item.Components)
        if (CountsTowardsMinimumWage(component.Kind)) paid += component.Amount;
    if (paid >= required) return {};
    return {Format(
        "Wynagrodzenie (%s, bez nagród, nadgodzin, dyżurów i dodatku nocnego) jest niższe niż minimalne "
        "za ten okres przy etacie %s (%s) - wymagane wyrównanie do minimalnego wynagrodzenia.",
        MoneyText(paid), WorkTimeText(item.WorkTimeNumerator, item.WorkTimeDenominator),
        MoneyText(required))};
}
