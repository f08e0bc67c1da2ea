/*
 * Builds a payroll item from its list and contract, clears its calculation results, adds up its
 * contribution and PPK figures, and checks it. ClearResults works through a table of pointers to
 * the money result members, so a new money result is cleared only once it is listed there. Gross,
 * hours, days and the parental top-up inputs are not in that table and survive a clear. Validation
 * runs its checks in a fixed order and returns the first failure.
 */
#include "payroll/model/uPayrollItem.h"

namespace {

using I = TPayrollItem;

// The money results of the gross-to-net calculation, with Net.
constexpr Money I::*ResultAmounts[] = {
    &I::PensionBase,
    &I::SocialBase,
    &I::HealthBase,
    &I::PensionInsured,
    &I::PensionPayer,
    &I::DisabilityInsured,
    &I::DisabilityPayer,
    &I::Sickness,
    &I::Accident,
    &I::LaborFund,
    &I::Fgsp,
    &I::Fep,
    &I::HealthFull,
    &I::Health,
    &I::TaxRevenue,
    &I::ExemptRevenue,
    &I::DeductedSocial,
    &I::Costs,
    &I::CopyrightCosts,
    &I::Income,
    &I::TaxBase,
    &I::TaxBaseHigh,
    &I::Pit2Reduction,
    &I::Tax,
    &I::Benefit,
    &I::BenefitTax,
    &I::Maternity,
    &I::MaternityExempt,
    &I::MaternityTax,
    &I::MaternityPensionBase,
    &I::MaternityPension,
    &I::MaternityDisability,
    &I::ParentalTopUp,
    &I::PpkBase,
    &I::PpkEmployee,
    &I::PpkEmployeeExtra,
    &I::PpkEmployer,
    &I::PpkEmployerExtra,
    &I::PpkIncome,
    &I::SocialBenefits,
    &I::SocialExempt,
    &I::NoPayout,
    &I::FreeAmount,
    &I::DeductionTotal,
    &I::Net,
};

// The validation message spells out 400, so changing this limit also means changing that text.
constexpr int MaxMonthHours = 400;  // overtime and night hours in one month

TPayrollValidationResult Fail(TPayrollField field, std::string message) {
    return TPayrollValidationResult::Fail(field, std::move(message));
}

}  // namespace

TPayrollItem TPayrollItem::Make(const TPayroll& payroll, const TEmploymentContract& contract) {
    TPayrollItem item;
    item.PayrollId = payroll.Id;
    item.CompanyId = payroll.CompanyId;
    item.PayrollNumber = payroll.Number;
    item.Year = payroll.Year;
    item.Month = payroll.Month;
    item.PaymentDate = payroll.PaymentDate;
    item.PayrollStatus = payroll.Status;
    item.AccidentRate = payroll.AccidentRate;
    item.ContractId = contract.Id;
    item.PersonId = contract.PersonId;
    item.ContractNumber = contract.Number;
    item.PersonName = contract.PersonName;
    item.WorkTimeNumerator = contract.WorkTimeNumerator;
    item.WorkTimeDenominator = contract.WorkTimeDenominator;
    // Only the period is filled from the contract here. MonthHours, PeriodHours and WorkHours stay
    // 0.
    contract.PeriodInMonth(payroll.Year, payroll.Month, item.PeriodFrom, item.PeriodTo);
    AddPayComponent(item.Components, TPayComponent::Make(pckBasic, Money()));
    return item;
}

void TPayrollItem::ClearResults() {
    InsuranceCode.clear();
    Relief = brNone;
    Deductions.clear();
    // The table holds only Money members, so the code code, Relief and the deduction list are
    // reset by hand above.
    for (Money TPayrollItem::*amount : ResultAmounts) this->*amount = Money();
}

Money TPayrollItem::InsuredSocial() const {
    return PensionInsured + DisabilityInsured + Sickness;
}
Money TPayrollItem::PayerSocial() const {
    return PensionPayer + DisabilityPayer + Accident;
}
Money TPayrollItem::ZusTotal() const {
    // Counts Health but not HealthFull, and adds the Labour Fund, FGŚP and Fep on top of both
    // sides' social contributions.
    return InsuredSocial() + PayerSocial() + Health + LaborFund + Fgsp + Fep;
}
Money TPayrollItem::PpkEmployeeTotal() const {
    return PpkEmployee + PpkEmployeeExtra;
}
Money TPayrollItem::PpkEmployerTotal() const {
    return PpkEmployer + PpkEmployerExtra;
}
Money TPayrollItem::PpkTotal() const {
    return PpkEmployeeTotal() + PpkEmployerTotal();
}
Money TPayrollItem::NetBeforeDeductions() const {
    // Net is what is left after deductions, so adding DeductionTotal back gives the pay before
    // them.
    return Net + DeductionTotal;
}
int32_t TPayrollItem::YearMonth() const {
    return Year * 100 + Month;
}

bool TPayrollItem::IsFullMonth() const {
    TDate first;
    // Year or Month 0, or an impossible month, is never a full month. Otherwise both ends of the
    // period must equal the month's first and last day exactly.
    if (Year == 0 || Month == 0 || !TryEncodeDate(Year, Month, 1, first)) return false;
    return PeriodFrom == first && PeriodTo == EndOfTheMonth(first);
}

int32_t PayrollItemCount(const std::vector<TPayrollItem>& items) {
    return static_cast<int32_t>(items.size());
}
void AddPayrollItem(std::vector<TPayrollItem>& items, const TPayrollItem& item) {
    items.push_back(item);
}
void DeletePayrollItem(std::vector<TPayrollItem>& items, int32_t index) {
    DeleteArrayElement(items, index);
}
int32_t IndexOfPayrollItem(const std::vector<TPayrollItem>& items, int32_t id) {
    return IndexOfId(items, id);
}

TPayrollValidationResult ValidatePayrollItem(const TPayrollItem& item) {
    // Identity comes first: an item not tied to a saved list and a contract fails before any
    // figure is looked at.
    if (item.PayrollId == 0) return Fail(pfNone, "Pozycja wymaga zapisanej listy płac.");
    if (item.ContractId == 0) return Fail(pfNone, "Pozycja wymaga umowy o pracę.");
    if (item.WorkHours < Money(0)) return Fail(pfHours, "Liczba godzin nie może być ujemna.");
    const Money hours[] = {item.Overtime50, item.Overtime100, item.NightHours};
    for (Money h : hours)
        if (h < Money(0)) return Fail(pfOvertime, "Godziny nadliczbowe i nocne nie mogą być ujemne.");
    // All three hour kinds are checked for sign before any is checked against the limit. A
    // negative value is therefore reported even when another one is over 400.
    for (Money h : hours)
        if (h > Money(MaxMonthHours))
            return Fail(pfOvertime, "Godziny nadliczbowe i nocne w miesiącu: najwyżej 400.");
    for (const auto& c : item.Components) {
        TPayrollValidationResult r = ValidatePayComponent(c);
        if (!r.Valid) return r;
    }
    // Only automatic basic pay is counted, so several basic components added by the user remain
    // allowed.
    int autoBasics = 0;
    for (const auto& c : item.Components)
        if (c.Auto && c.Kind == pckBasic) ++autoBasics;
    if (autoBasics > 1)
        return Fail(pfComponentAmount, "Wynagrodzenie zasadnicze z umowy może być tylko jedno.");
    // Checked last, after each component has passed its own validation. A negative total fails
    // even when every component on its own is valid.
    if (ComponentsTotal(item.Components) < Money(0))
        return Fail(pfComponentAmount, "Suma składników wynagrodzenia nie może być ujemna.");
    return TPayrollValidationResult::Ok();
}
