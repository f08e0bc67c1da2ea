// Employment income and deductions for civil-law bills: what the person's payroll items, year openings,
// employment contracts, PPK membership and enforcement titles mean for one bill.
#include "payroll/repository/uPayrollContractIncome.h"

#include <algorithm>
#include <climits>

#include "payroll/repository/uPayrollRepository.h"
#include "payroll/repository/uPpkRefunds.h"

namespace {

// A bill not yet stored comes after every stored bill of its day.
int32_t BillOrderKey(const TContractBill& ABill) {
    // A bill with Id 0 gets INT32_MAX, so any stored bill on the same day orders before it.
    return ABill.Id != 0 ? ABill.Id : INT32_MAX;
}

// A bill with Id 0 never matches, so for an unsaved bill no other bill is skipped.
bool IsSameBill(const TContractBill& AOther, const TContractBill& ABill) {
    return ABill.Id != 0 && AOther.Id == ABill.Id;
}

}  // namespace

// Every amount is added to AContext, never assigned, except the PPK fields, which are set only
// when the person exists. A bill with PersonId 0 changes nothing.
void TPayrollContractIncome::AddTo(const TContractBill& ABill, TContractCalcContext& AContext) {
    if (ABill.PersonId == 0) return;
    const int32_t personId = ABill.PersonId;
    const TDate day = DateOf(ABill.PaymentDate);
    const int32_t year = YearOf(day);
    // The key is year*100+month, e.g. 202403 for March 2024, and is compared with each item's
    // YearMonth().
    const int32_t monthKey = year * 100 + MonthOf(day);

    // The pension cap follows the payroll month; costs, relief and PIT-2 follow the payment day.
    const std::vector<TPayrollItem> items = FRepository.RememberedPersonItems(personId);
    for (const TPayrollItem& item : items) {
        if (item.Year == year && item.YearMonth() < monthKey)
            AContext.YearPensionBaseBefore += item.PensionBase + item.MaternityPensionBase;
        if (item.YearMonth() == monthKey) AContext.MonthEmploymentBase += item.SocialBase;
        if (YearOf(item.PaymentDate) != year || DateOf(item.PaymentDate) >= day) continue;
        AContext.YearCopyrightCostsBefore += item.CopyrightCosts;
        AContext.YearExemptBefore += item.ExemptRevenue;
        if (TPayrollRepository::SameMonth(item.PaymentDate, day)) AContext.MonthPit2Before += item.Pit2Reduction;
    }
    // Openings of the same year add their pension base, costs and exempt revenue without any month
    // or day filter.
    for (const TPayrollOpening& opening : FRepository.PersonOpenings(personId)) {
        if (opening.Year != year) continue;
        AContext.YearPensionBaseBefore += opening.PensionBase;
        AContext.YearCopyrightCostsBefore += opening.CopyrightCosts;
        AContext.YearExemptBefore += opening.ExemptRevenue;
    }

    // Without PeriodFrom the period starts on the payment day, and without PeriodTo it is that one
    // start day. A bill with neither bound therefore checks employment on its payment day only.
    const TDate periodStart = ABill.PeriodFrom != 0 ? DateOf(ABill.PeriodFrom) : day;
    const TDate periodEnd = ABill.PeriodTo != 0 ? DateOf(ABill.PeriodTo) : periodStart;
    for (const TEmploymentContract& contract :
         FRepository.QueryContracts("u.id_umowa_wykonawca = :id_osoby", {{"id_osoby", personId}}))
        if (DateOf(contract.StartDate) <= periodEnd &&
            (contract.EndDate == 0 || DateOf(contract.EndDate) >= periodStart))
            AContext.EmployedByPayer = true;

    TContractPerson person;
    // A person missing from the register ends here, after the income sums but before any PPK field
    // is set.
    if (!FRepository.Persons().FindPerson(personId, person)) return;
    const std::vector<TPpkSettings> settings = FRepository.GetPpkSettings(ABill.CompanyId);
    const std::vector<TPpkMember> members = FRepository.GetPpkMembers(ABill.CompanyId, personId);
    const TPpkRefunds refunds = LoadPersonRefunds(FRepository.Connection(), personId);
    const TPpkExclusions notKept = RefundExclusions(refunds);
    // An approved bill listed among all refund exclusions takes RatesForPayment, and every other
    // bill takes RatesOn, both on the payment date.
    const TPpkRates rates = ABill.Status == cbsApproved && AllRefundExclusions(refunds).HasBill(ABill.Id)
                                ? TPpkCalc::RatesForPayment(members, settings, person, ABill.PaymentDate)
                                : TPpkCalc::RatesOn(members, settings, person, ABill.PaymentDate);
    AContext.PpkActive = rates.Active;
    AContext.PpkEmployeeBasic = rates.EmployeeBasic;
    AContext.PpkEmployeeExtra = rates.EmployeeExtra;
    AContext.PpkEmployerBasic = rates.EmployerBasic;
    AContext.PpkEmployerExtra = rates.EmployerExtra;
    AContext.PpkIncomeSameMonth = PpkSettingsOn(settings, ABill.PaymentDate).IncomeMoment == pimSameMonth;

    // The other PPK base includes payroll items and other bills paid in the same calendar month.
    for (const TPayrollItem& item : items)
        if (TPayrollRepository::SameMonth(item.PaymentDate, day)) AContext.MonthPpkBaseOther += item.PpkBase;
    const TDate previousMonth = IncMonth(day, -1);
    Money previousPayerPpk;
    bool earlierInMonth = false;
    // A single pass over the person's bills gathers the month's PPK base, whether an earlier bill
    // exists this month, and the payer's PPK from the previous month.
    for (const TContractBill& other : FRepository.PersonBills(personId)) {
        if (IsSameBill(other, ABill)) continue;
        if (TPayrollRepository::SameMonth(other.PaymentDate, day)) {
            AContext.MonthPpkBaseOther += other.PpkBase;
            const TDate otherDay = DateOf(other.PaymentDate);
            // Ties on the same day fall to BillOrderKey, so an unsaved bill comes after the stored
            // bills of its day.
            if (otherDay < day || (otherDay == day && BillOrderKey(other) < BillOrderKey(ABill)))
                earlierInMonth = true;
        } else if (other.Status == cbsApproved && TPayrollRepository::SameMonth(other.PaymentDate, previousMonth) &&
                   !notKept.HasBill(other.Id)) {
            // Only approved bills of the previous month count here, and a bill listed in the
            // refund exclusions the person's refunds keep is left out.
            previousPayerPpk += other.PpkEmployerTotal();
        }
    }
    // Taxed once: on the person's first bill of the month after the one the payer paid it in.
    if (!AContext.PpkIncomeSameMonth && !earlierInMonth) AContext.PpkEmployerIncome = previousPayerPpk;
}

TBillDeductions TPayrollBillDeductions::Allocate(const TContractBill& ABill, const TCivilContract& AContract,
                                                 const TContractBills& AOthers) {
    TBillDeductions result;
    // A bill with a net of 0 or less gets no lines.
    if (ABill.PersonId == 0 || ABill.Net <= Money()) return result;
    const int32_t personId = ABill.PersonId;
    const TDate day = DateOf(ABill.PaymentDate);

    std::vector<TDeductionTitle> titles;
    // A title is kept only if its scope covers contracts, its kind is an enforcement deduction and
    // it is active on the payment date.
    for (TDeductionTitle& title :
         FRepository.QueryDeductionTitles("t.id_umowa_wykonawca = :id_osoby", {{"id_osoby", personId}}, false))
        if (DeductionScopeCoversContracts(title.Scope) && IsEnforcementDeduction(title.Kind) &&
            title.ActiveOn(ABill.PaymentDate))
            titles.push_back(std::move(title));
    // With no title, the person's bills and items are never loaded.
    if (titles.empty()) return result;

    // The values of the current pass count in place of the stored ones.
    TContractBills bills = FRepository.PersonBills(personId);
    // A bill in AOthers replaces the stored bill with the same nonzero Id. A bill with Id 0 in
    // AOthers has no effect.
    for (TContractBill& stored : bills)
        for (const TContractBill& current : AOthers)
            if (current.Id != 0 && current.Id == stored.Id) stored = current;
    // A bill counts as earlier if it was paid on an earlier day, or on the same day with a lower
    // BillOrderKey. The bill itself is excluded.
    TContractBills earlier;
    for (const TContractBill& other : bills) {
        if (IsSameBill(other, ABill)) continue;
        const TDate otherDay = DateOf(other.PaymentDate);
        if (otherDay < day || (otherDay == day && BillOrderKey(other) < BillOrderKey(ABill)))
            earlier.push_back(other);
    }

    const std::vector<TPayrollItem> items = FRepository.RememberedPersonItems(personId);
    std::vector<TDeductionRequest> requests;
    // Each title gets one request. DeductedBefore sums everything deducted for that title by
    // earlier payroll items and bills in any year, while DeductedInMonth sums only what was
    // deducted in the payment month.
    for (const TDeductionTitle& title : titles) {
        TDeductionRequest& request = requests.emplace_back();
        request.Title = title;
        for (const TPayrollItem& item : items) {
            if (DateOf(item.PaymentDate) >= day) continue;
            const Money deducted = DeductedForTitle(item.Deductions, title.Id);
            request.DeductedBefore += deducted;
            if (TPayrollRepository::SameMonth(item.PaymentDate, day)) request.DeductedInMonth += deducted;
        }
        for (const TContractBill& other : earlier) {
            const Money deducted = BillDeductionTotalOfTitle(other.Deductions, title.Id);
            request.DeductedBefore += deducted;
            if (TPayrollRepository::SameMonth(other.PaymentDate, day)) request.DeductedInMonth += deducted;
        }
    }

    // A bill protected like wages shares the month's limits with the earlier protected bills of the month.
    TDeductionMonth month;
    Money freeAmount;
    // The month sums and the free amount stay empty unless this bill's contract is protected.
    if (AContract.EnforcementProtected) {
        const TCivilContracts contracts = FRepository.Persons().GetContracts(AContract.CompanyId, personId, 0);
        for (const TContractBill& other : earlier) {
            if (!TPayrollRepository::SameMonth(other.PaymentDate, day)) continue;
            // An earlier bill counts as protected only if its contract appears in GetContracts and
            // is itself protected. A bill whose contract is not found is skipped.
            const bool isProtected = std::any_of(contracts.begin(), contracts.end(), [&](const TCivilContract& c) {
                return c.Id == other.ContractId && c.EnforcementProtected;
            });
            if (!isProtected) continue;
            month.NetBefore += other.NetBeforeDeductions();
            for (const TBillDeduction& line : other.Deductions)
                month.Deducted[DeductionKindFromCode(line.KindCode)] += line.Amount;
        }
        // The free amount applies only to a protected bill, taken from the person's data on the
        // payment day.
        freeAmount = FRepository.ContractFreeAmount(personId, day);
    }

    // Each computed deduction becomes a line holding the title, kind code, amount and description,
    // in the order ComputeBillDeductions returns them.
    for (const TItemDeduction& deduction :
         ComputeBillDeductions(ABill.Net, AContract.EnforcementProtected, month, freeAmount, requests))
        result.push_back({deduction.TitleId, DeductionKindCode(deduction.Kind), deduction.Amount,
                          deduction.Description});
    return result;
}
