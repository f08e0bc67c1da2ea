/*
 * Computes the contributions, tax and net pay of one civil-law contract bill in place, along with
 * the insurance-title, relief, title-code and minimum-hourly-rate helpers that computation uses.
 * CalculateContractBill clears the bill and fixes the insurance scope. It then runs social
 * insurance, health, PPK and tax in that order, because each later step reads fields an earlier
 * one wrote: the health base subtracts the insured social total, the taxable PPK income may be the
 * payer's PPK just computed, and the advance deducts the insured contributions. Percent rates are
 * applied through ApplyPercentRate or MulDivMoney against Hundred.
 */
#include "payroll/contracts/uContractBillCalc.h"

#include "core/Format.h"

namespace {

const Money Hundred = Money(100);
const Money PpkStandardRate = Money(2);
const Money PpkReducedRateWageFactor = Money::FromUnits(12000);  // 1.2

// Appends the decimal pension-right code and then the disability-degree code to the given prefix.
std::string TitleCode(const char* title, const TPersonStatement& statement) {
    return title + std::to_string(PensionRightCode(statement.PensionRight)) +
           std::to_string(DisabilityDegreeCode(statement.Disability));
}

// Pension, disability, sickness, accident, FP and FGŚP of a socially insured bill.
void CalculateSocial(TContractBill& bill, Money gross, const TCivilContract& contract,
                     const TContractPerson& person, const TPersonStatement& statement,
                     const TContractCalcContext& context, const TContractRates& rates) {
    // A limit of 0 or less leaves the whole gross in the pension base; otherwise only what remains
    // of the yearly limit counts, floored at zero. E.g. a limit of 100000 with 95000 used and a
    // gross of 8000 gives a base of 5000.
    const Money cap = rates.AnnualPensionLimit <= Money()
                          ? gross
                          : MaxMoney(Money(), rates.AnnualPensionLimit - context.YearPensionBaseBefore);
    bill.PensionBase = MinMoney(gross, cap);
    bill.SocialBase = gross;
    bill.PensionInsured = ApplyPercentRate(bill.PensionBase, rates.PensionInsured);
    bill.PensionPayer = ApplyPercentRate(bill.PensionBase, rates.PensionPayer);
    bill.DisabilityInsured = ApplyPercentRate(bill.PensionBase, rates.DisabilityInsured);
    bill.DisabilityPayer = ApplyPercentRate(bill.PensionBase, rates.DisabilityPayer);
    // Sickness applies only to a person employed by the payer or on a voluntary declaration. The
    // accident contribution applies only under obligatory insurance or for work at the payer's
    // premises.
    if (context.EmployedByPayer || statement.VoluntarySickness)
        bill.Sickness = ApplyPercentRate(bill.SocialBase, rates.Sickness);
    if (bill.Insurance == ciObligatory || contract.AtPayerPremises)
        bill.Accident = ApplyPercentRate(bill.SocialBase, rates.Accident);
    // FGŚP and FP apply only to obligatory insurance of a person not exempt by age on the payment
    // date. FP further needs the month's bills plus any employment social base to reach the
    // minimum wage.
    if (bill.Insurance != ciObligatory || person.FundsExemptByAgeOn(bill.PaymentDate)) return;
    bill.Fgsp = ApplyPercentRate(bill.SocialBase, rates.Fgsp);
    const Money monthBase =
        context.MonthGross + (context.EmployedByPayer ? context.MonthEmploymentBase : Money());
    if (monthBase >= rates.MinimumWage) bill.LaborFund = ApplyPercentRate(bill.SocialBase, rates.LaborFund);
}

// The four PPK payments, all on the gross; a basic rate below 2 % holds only while the month's PPK
// bases stay within 1.2 times the minimum wage.
void CalculatePpk(TContractBill& bill, Money gross, const TContractCalcContext& context,
                  const TContractRates& rates) {
    bill.PpkBase = gross;
    // The base for the rate test is this gross plus the person's other PPK bases of the month, so
    // one bill can push the whole month over the reduced-rate limit.
    const Money rate =
        PpkEmployeeBasicRate(context.PpkEmployeeBasic, gross + context.MonthPpkBaseOther, rates.MinimumWage);
    bill.PpkEmployee = ApplyPercentRate(gross, rate);
    bill.PpkEmployeeExtra = ApplyPercentRate(gross, context.PpkEmployeeExtra);
    bill.PpkEmployer = ApplyPercentRate(gross, context.PpkEmployerBasic);
    bill.PpkEmployerExtra = ApplyPercentRate(gross, context.PpkEmployerExtra);
}

// Costs, tax base, PIT-2 reduction and the tax advance on the taxable revenue.
void CalculateAdvance(TContractBill& bill, Money revenue, Money taxable, const TCivilContract& contract,
                      const TPersonStatement& statement, const TContractCalcContext& context,
                      const TContractRates& rates) {
    // E.g. insured contributions of 1000 on a revenue of 10000 with 4000 taxable deduct 400. When
    // revenue and taxable are equal, the division and its rounding are skipped.
    const Money insuredSocial = bill.InsuredSocialTotal();
    // Only the part of the contractor's contributions that falls on the taxable revenue is deducted.
    bill.DeductedSocial =
        taxable == revenue ? insuredSocial : RoundMoneyToGrosz(MulDivMoney(insuredSocial, taxable, revenue));
    const Money income = taxable - bill.DeductedSocial;
    // The PPK income never counts as copyright revenue.
    const Money copyrightPart = RoundMoneyToGrosz(
        MulDivMoney(MaxMoney(Money(), income - bill.PpkIncome), Money(contract.CopyrightPercent), Hundred));
    Money copyrightCosts = ApplyPercentRate(copyrightPart, rates.CopyrightCostPercent);
    if (rates.CopyrightCostLimit > Money())
        copyrightCosts = MinMoney(
            copyrightCosts, MaxMoney(Money(), rates.CopyrightCostLimit - context.YearCopyrightCostsBefore));
    const Money standardCosts = ApplyPercentRate(income - copyrightPart, rates.StandardCostPercent);
    bill.CopyrightCosts = copyrightCosts;
    bill.Costs = copyrightCosts + standardCosts;
    // The tax base is rounded to whole zloty and floored at zero. The tax before PIT-2 stays
    // unrounded, so the reduction is compared with it exactly.
    bill.TaxBase = RoundMoneyToZloty(MaxMoney(Money(), income - bill.Costs));
    const Money tax = MulDivMoney(bill.TaxBase, rates.TaxRate, Hundred);
    const Money monthly = rates.MonthlyReducingAmount(statement.Pit2);
    // The reduction is what is left of the monthly PIT-2 amount after earlier bills of the month,
    // but never more than the tax, so the advance never goes below zero.
    bill.Pit2Reduction =
        RoundMoneyToGrosz(MinMoney(MaxMoney(Money(), monthly - context.MonthPit2Before), tax));
    bill.Tax = RoundMoneyToZloty(MaxMoney(Money(), tax - bill.Pit2Reduction));
}

// Relief, then lump sum, advance or exemption.
void CalculateTax(TContractBill& bill, Money revenue, const TCivilContract& contract,
                  const TContractPerson& person, const TPersonStatement& statement,
                  const TContractCalcContext& context, const TContractRates& rates) {
    // Exempt revenue is limited by what remains of the yearly relief limit. The bill records the
    // relief only when some revenue is actually exempt.
    const TBillRelief relief = ContractBillRelief(contract.Kind, person, statement, bill.PaymentDate);
    if (relief != brNone) {
        bill.ExemptRevenue =
            MinMoney(revenue, MaxMoney(Money(), rates.ReliefLimit - context.YearExemptBefore));
        if (bill.ExemptRevenue > Money()) bill.Relief = relief;
    }
    const Money taxable = revenue - bill.ExemptRevenue;
    const Money fixedAmount = contract.FixedAmount();
    // A fully exempt revenue leaves no tax. A fixed contract amount above zero and up to the
    // lump-sum threshold takes the flat rate on the rounded taxable revenue. Everything else goes
    // to the advance.
    if (taxable <= Money()) {
        bill.TaxMode = ctmExempt;
    } else if (fixedAmount > Money() && fixedAmount <= rates.LumpSumThreshold) {
        bill.TaxMode = ctmLumpSum;
        bill.TaxBase = RoundMoneyToZloty(taxable);
        bill.Tax = RoundMoneyToZloty(MulDivMoney(bill.TaxBase, rates.LumpSumRate, Hundred));
    } else {
        bill.TaxMode = ctmAdvance;
        CalculateAdvance(bill, revenue, taxable, contract, statement, context, rates);
    }
}

// gross / hours < rate on the exact values (hours > 0): no rounded quotient decides it.
bool QuotientBelowRate(Money gross, Money hours, Money rate) {
    // Compares rate × hours with gross by cross-multiplying the raw units in 128 bits, with no
    // division. E.g. gross 100, hours 3 and rate 33.34 give 100.02 > 100, so the quotient is below
    // the rate.
    return __int128(rate.Units()) * hours.Units() > __int128(gross.Units()) * Money::Scale;
}

}  // namespace

Money PpkEmployeeBasicRate(Money memberRate, Money monthPpkBase, Money minimumWage) {
    // A member rate of 2 % or more is kept as is; a lower one survives only with a known minimum
    // wage. E.g. a minimum wage of 4300 gives a limit of 5160, so a base of 5000 keeps 0.5 % while
    // 6000 forces 2 %.
    if (memberRate >= PpkStandardRate) return memberRate;
    if (minimumWage > Money() && monthPpkBase <= RoundMoneyToGrosz(minimumWage * PpkReducedRateWageFactor))
        return memberRate;
    return PpkStandardRate;
}

Money TContractRates::MonthlyReducingAmount(TPit2Fraction fraction) const {
    const int32_t divisor = Pit2Divisor(fraction);
    // A zero divisor from Pit2Divisor is caught before dividing.
    if (divisor == 0) return Money();
    return RoundMoneyToGrosz(AnnualReducingAmount / divisor);
}

std::string MandateTitleCode(const TPersonStatement& statement) {
    return TitleCode("0411", statement);
}

std::string EmployeeTitleCode(const TPersonStatement& statement) {
    return TitleCode("0110", statement);
}

TContractInsurance ContractInsuranceTitle(TContractKind kind, const TContractPerson& person,
                                          const TPersonStatement& statement, TDateTime date, Money amount,
                                          const TContractRates& rates) {
    if (kind == ckSpecificWork) return ciNone;
    if (statement.Student && IsUnder26On(person.BirthDate, date)) return ciNone;
    // A standard business counts as cover elsewhere only while the amount stays below the minimum
    // wage. Any of these gives voluntary social insurance when the statement declares it, and
    // health insurance alone without it.
    const bool insuredElsewhere = statement.EmployedMinWage || statement.OtherMandateMinWage ||
                                  (statement.Business == pbStandard && amount < rates.MinimumWage);
    if (insuredElsewhere) return statement.VoluntarySocial ? ciVoluntary : ciHealthOnly;
    return ciObligatory;
}

TBillRelief ContractBillRelief(TContractKind kind, const TContractPerson& person,
                               const TPersonStatement& statement, TDateTime date) {
    if (kind != ckMandate) return brNone;
    // The youth relief takes precedence over whatever relief the statement names.
    if (IsYouthReliefAgeOn(person.BirthDate, date) && !statement.YouthReliefWaived) return brYouth;
    return BillReliefOfTaxRelief(statement.Relief);
}

void CalculateContractBill(TContractBill& bill, const TCivilContract& contract, const TContractPerson& person,
                           const TPersonStatement& statement, const TContractCalcContext& context,
                           const TContractRates& rates) {
    bill.ClearCalculation();
    // Every later step works on this gross rounded to the grosz, so all contributions share the
    // same rounded amount.
    const Money gross = RoundMoneyToGrosz(bill.Gross);
    if (gross <= Money()) return;

    // Employment by the payer overrides the contract's own title, making insurance obligatory with
    // the employee title code. A contractor gets a title code only when some insurance applies.
    // The scope is judged on the month's total gross, not on this bill alone.
    bill.Insurance = context.EmployedByPayer
                         ? ciObligatory
                         : ContractInsuranceTitle(contract.Kind, person, statement, bill.PaymentDate,
                                                  context.MonthGross, rates);
    if (context.EmployedByPayer)
        bill.InsuranceCode = EmployeeTitleCode(statement);
    else if (bill.Insurance != ciNone)
        bill.InsuranceCode = MandateTitleCode(statement);

    if (HasSocialInsurance(bill.Insurance))
        CalculateSocial(bill, gross, contract, person, statement, context, rates);
    if (HasHealthInsurance(bill.Insurance)) {
        // The health base is the gross less the contractor's own social contributions, so
        // CalculateSocial must run first.
        bill.HealthBase = gross - bill.InsuredSocialTotal();
        bill.Health = ApplyPercentRate(bill.HealthBase, rates.Health);
    }
    // PPK is computed only for an active member under obligatory insurance.
    if (context.PpkActive && bill.Insurance == ciObligatory) CalculatePpk(bill, gross, context, rates);

    // The taxable PPK income is the payer's PPK of this bill when taxed in the same month,
    // otherwise the previous month's amount handed in. It is added to revenue but not to the cash
    // gross, so Net deducts only the employee's PPK.
    bill.PpkIncome = context.PpkIncomeSameMonth ? bill.PpkEmployerTotal() : context.PpkEmployerIncome;
    CalculateTax(bill, gross + bill.PpkIncome, contract, person, statement, context, rates);
    bill.Net = gross - bill.InsuredSocialTotal() - bill.Health - bill.Tax - bill.PpkEmployeeTotal();
}

std::vector<std::string> ContractRateWarnings(const TContractBill& bill, const TCivilContract& contract,
                                              const TContractRates& rates) {
    std::vector<std::string> warnings;
    if (contract.Kind != ckMandate) return warnings;
    const Money minimum = rates.MinimumHourlyRate;
    // The contract's hourly rate is checked first for hourly pay. Only when that check gives no
    // warning are the bill's gross and hours compared, and the per-hour figure is rounded only for
    // the message.
    if (contract.PayKind == cpkHourly && minimum > Money() && contract.HourlyRate < minimum) {
        warnings.push_back(Format("Stawka %s za godzinę jest niższa niż minimalna stawka godzinowa (%s).",
                                  MoneyText(contract.HourlyRate), MoneyText(minimum)));
    } else if (bill.Hours > Money() && minimum > Money() &&
               QuotientBelowRate(bill.Gross, bill.Hours, minimum)) {
        warnings.push_back(
            Format("Wynagrodzenie za godzinę (%s) jest niższe niż minimalna stawka godzinowa (%s).",
                   MoneyText(RoundMoneyToGrosz(bill.Gross / bill.Hours)), MoneyText(minimum)));
    }
    // The missing-hours note is added independently of the rate checks whenever the bill states
    // zero hours.
    if (bill.Hours == Money())
        warnings.push_back(
            "Nie podano liczby godzin - przy umowie zlecenia płatnik prowadzi ewidencję godzin (chyba że "
            "wykonawca "
            "sam decyduje o miejscu i czasie pracy i otrzymuje wyłącznie prowizję).");
    return warnings;
}
