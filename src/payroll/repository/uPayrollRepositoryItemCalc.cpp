// Payroll item calculation: the orders of a person's items, the main item of a month, the year-to-date
// figures an item is calculated against, the Labour Fund exemption and the slot of the bonus and fund grants.
#include <algorithm>
#include <limits>

#include "core/Text.h"
#include "payroll/repository/uPayrollRepository.h"

namespace {

// An id of 0 (an unsaved item or list) sorts after every stored one.
int64_t ListOrderKey(int32_t AId) {
    // The id is widened to 64 bits so the maximum lies above every 32-bit id. For example, ids 7
    // and 0 give keys 7 and the maximum, so the unsaved one comes second.
    return AId == 0 ? std::numeric_limits<int64_t>::max() : AId;
}

// The key is year times 100 plus month, so months compare in calendar order across years. Month 12
// of year Y gives 100*Y+12, which is below 100*(Y+1)+1.
int32_t MonthKey(const TPayrollItem& AItem) {
    return AItem.Year * 100 + AItem.Month;
}

// One function-local static serves the whole program. RegisterGrantBuilders replaces it for every
// repository, and GrantBuilders hands out a copy.
TPayrollGrantBuilders& GrantSlot() {
    static TPayrollGrantBuilders builders;
    return builders;
}

// The end of a contract for the overlap test: open-ended contracts run to 31.12.2099.
TDate ContractEnd(const TEmploymentContract& AContract) {
    return AContract.EndDate != 0 ? DateOf(AContract.EndDate) : 73050;
}

}  // namespace

void TPayrollRepository::RegisterGrantBuilders(TPayrollGrantBuilders ABuilders) {
    GrantSlot() = std::move(ABuilders);
}

TPayrollGrantBuilders TPayrollRepository::GrantBuilders() {
    return GrantSlot();
}

// Items of one list keep their id order; unsaved lists and unsaved items come last.
bool TPayrollRepository::ItemListBefore(const TPayrollItem& A, const TPayrollItem& B) {
    const int64_t listA = ListOrderKey(A.PayrollId), listB = ListOrderKey(B.PayrollId);
    if (listA != listB) return listA < listB;
    return ListOrderKey(A.Id) < ListOrderKey(B.Id);
}

// Items are ordered by the month they belong to, then by payment day, then by list and id.
// ItemPaymentBefore puts the payment day first instead, so an item of an earlier month that is
// paid later sorts first here and last there.
bool TPayrollRepository::ItemMonthBefore(const TPayrollItem& A, const TPayrollItem& B) {
    if (MonthKey(A) != MonthKey(B)) return MonthKey(A) < MonthKey(B);
    const int64_t dayA = DayNumber(A.PaymentDate), dayB = DayNumber(B.PaymentDate);
    if (dayA != dayB) return dayA < dayB;
    return ItemListBefore(A, B);
}

bool TPayrollRepository::ItemPaymentBefore(const TPayrollItem& A, const TPayrollItem& B) {
    const int64_t dayA = DayNumber(A.PaymentDate), dayB = DayNumber(B.PaymentDate);
    if (dayA != dayB) return dayA < dayB;
    if (MonthKey(A) != MonthKey(B)) return MonthKey(A) < MonthKey(B);
    return ItemListBefore(A, B);
}

bool TPayrollRepository::SameMonth(TDateTime A, TDateTime B) {
    return YearOf(A) == YearOf(B) && MonthOf(A) == MonthOf(B);
}

// An item is the main one of its contract when no other item of the same contract and month comes
// before it under ItemMonthBefore.
bool TPayrollRepository::IsMainItemOfContract(const TPayrollItem& AItem,
                                              const std::vector<TPayrollItem>& AItems) {
    return std::none_of(AItems.begin(), AItems.end(), [&](const TPayrollItem& other) {
        return other.Id != AItem.Id && other.ContractId == AItem.ContractId &&
               MonthKey(other) == MonthKey(AItem) && ItemMonthBefore(other, AItem);
    });
}

// To be main for the person, the item must be first for its contract and also first among all the
// person's items of that month.
bool TPayrollRepository::IsMainItemOfPerson(const TPayrollItem& AItem,
                                            const std::vector<TPayrollItem>& AItems) {
    if (!IsMainItemOfContract(AItem, AItems)) return false;
    return std::none_of(AItems.begin(), AItems.end(), [&](const TPayrollItem& other) {
        return other.Id != AItem.Id && other.PersonId == AItem.PersonId &&
               MonthKey(other) == MonthKey(AItem) && ItemMonthBefore(other, AItem);
    });
}

// The result is true when the contract's exemption date reaches into the month, or when the month
// lies in the window after the last of a chain of parental or maternity leaves (the paternity kind
// is excluded).
bool TPayrollRepository::FundsExemptBy(const TEmploymentContract& AContract,
                                       const std::vector<TAbsence>& AAbsences, int32_t AYear,
                                       int32_t AMonth) {
    const TDate monthStart = EncodeDate(AYear, AMonth, 1);
    // An exemption ending on any day of the month covers the whole month, because it is compared
    // with the month's first day.
    if (AContract.FundsExemptTo != 0 && DateOf(AContract.FundsExemptTo) >= monthStart) return true;
    std::vector<const TAbsence*> kept;
    for (const TAbsence& absence : AAbsences)
        if (absence.Kind == akParentalLeave ||
            (absence.Kind == akMaternity && absence.MaternityLeave != mlPaternity))
            kept.push_back(&absence);
    for (const TAbsence* absence : kept) {
        const TDate returnDay = DateOf(absence->DateTo) + 1;
        // A leave followed on the very next day by another kept leave opens no window; only the
        // last leave of such a chain does.
        const bool continued = std::any_of(kept.begin(), kept.end(), [&](const TAbsence* next) {
            return next != absence && DateOf(next->DateFrom) == returnDay;
        });
        if (continued) continue;
        // The window runs for 36 months, starting with the month after the return day's month. A
        // return in month M gives the first day of M+1 through the last day of M+36.
        const TDate first = StartOfTheMonth(IncMonth(returnDay, 1));
        const TDate last = EndOfTheMonth(IncMonth(first, 35));
        if (monthStart >= first && monthStart <= last) return true;
    }
    return false;
}

// Each sum has its own filter. The ZUS base of other items counts for the same month. Pension
// bases count by the item's year in month order. Tax figures count by payment year in payment
// order. PIT-2 counts within the same payment month, and monthly costs count only for the same
// contract in that month. The item itself is skipped by id when it has one.
void TPayrollRepository::AddYearToDateSums(TPayrollCalcContext& AContext, const TPayrollItem& AItem,
                                           const std::vector<TPayrollItem>& AItems,
                                           const TContractBills& ABills,
                                           const std::vector<TPayrollOpening>& AOpenings) {
    const int32_t paymentYear = YearOf(AItem.PaymentDate);
    const int32_t monthKey = MonthKey(AItem);
    for (const TPayrollItem& other : AItems) {
        if (AItem.Id != 0 && other.Id == AItem.Id) continue;
        if (MonthKey(other) == monthKey) AContext.MonthZusBaseOther += other.SocialBase;
        if (other.Year == AItem.Year && ItemMonthBefore(other, AItem))
            AContext.YearPensionBaseBefore += other.PensionBase + other.MaternityPensionBase;
        if (YearOf(other.PaymentDate) != paymentYear || !ItemPaymentBefore(other, AItem)) continue;
        AContext.YearTaxBaseBefore += other.TaxBase;
        AContext.YearCopyrightCostsBefore += other.CopyrightCosts;
        AContext.YearExemptBefore += other.ExemptRevenue;
        AContext.YearSocialExemptBefore += other.SocialExempt;
        if (!SameMonth(other.PaymentDate, AItem.PaymentDate)) continue;
        AContext.MonthPit2Before += other.Pit2Reduction;
        if (other.ContractId == AItem.ContractId)
            AContext.MonthCostsBefore += other.Costs - other.CopyrightCosts;
    }
    for (const TContractBill& bill : ABills) {
        if (YearOf(bill.PaymentDate) == AItem.Year && bill.PaymentMonthKey() <= monthKey)
            AContext.YearPensionBaseBefore += bill.PensionBase;
        if (bill.PaymentMonthKey() == monthKey && bill.InsuranceCode.starts_with("0110"))
            AContext.MonthZusBaseOther += bill.SocialBase;
        if (YearOf(bill.PaymentDate) != paymentYear ||
            DayNumber(bill.PaymentDate) > DayNumber(AItem.PaymentDate))
            continue;
        AContext.YearCopyrightCostsBefore += bill.CopyrightCosts;
        AContext.YearExemptBefore += bill.ExemptRevenue;
        if (SameMonth(bill.PaymentDate, AItem.PaymentDate)) AContext.MonthPit2Before += bill.Pit2Reduction;
    }
    // Openings have no order, only a year: the item's year for the pension base and the payment
    // year for the rest.
    for (const TPayrollOpening& opening : AOpenings) {
        if (opening.Year == AItem.Year) AContext.YearPensionBaseBefore += opening.PensionBase;
        if (opening.Year != paymentYear) continue;
        AContext.YearTaxBaseBefore += opening.TaxBase;
        AContext.YearCopyrightCostsBefore += opening.CopyrightCosts;
        AContext.YearExemptBefore += opening.ExemptRevenue;
    }
}

// This applies only when two of the person's contracts in this company that touch the payment year
// overlap. Then the item gets a yearly cost limit, the increased one if any such contract has
// increased costs. It also gets the standard costs of earlier payments that year plus those of the
// openings.
void TPayrollRepository::AddConcurrentContractCosts(TPayrollCalcContext& AContext, const TPayrollItem& AItem,
                                                    const TEmploymentContract& AContract,
                                                    const std::vector<TEmploymentContract>& APersonContracts,
                                                    const std::vector<TPayrollItem>& AItems,
                                                    const std::vector<TPayrollOpening>& AOpenings,
                                                    const TPayrollRates& APaymentRates) {
    const int32_t paymentYear = YearOf(AItem.PaymentDate);
    const TDate yearStart = EncodeDate(paymentYear, 1, 1), yearEnd = EncodeDate(paymentYear, 12, 31);
    std::vector<const TEmploymentContract*> inYear;
    for (const TEmploymentContract& contract : APersonContracts)
        if (contract.CompanyId == AContract.CompanyId && DateOf(contract.StartDate) <= yearEnd &&
            (contract.EndDate == 0 || DateOf(contract.EndDate) >= yearStart))
            inYear.push_back(&contract);
    bool overlap = false;
    // Pairs are tested until the first overlap is found. An open-ended contract ends at
    // ContractEnd's fixed day, so it overlaps any start up to that day.
    for (size_t i = 0; i < inYear.size() && !overlap; ++i)
        for (size_t j = i + 1; j < inYear.size() && !overlap; ++j)
            overlap = ContractEnd(*inYear[i]) >= DateOf(inYear[j]->StartDate) &&
                      ContractEnd(*inYear[j]) >= DateOf(inYear[i]->StartDate);
    if (!overlap) return;
    const bool increased = std::any_of(inYear.begin(), inYear.end(), [](const TEmploymentContract* contract) {
        return contract->CostsKind == eckIncreased;
    });
    AContext.YearCostsLimit =
        increased ? APaymentRates.AnnualIncreasedCostsLimit : APaymentRates.AnnualCostsLimit;
    for (const TPayrollItem& other : AItems) {
        if (AItem.Id != 0 && other.Id == AItem.Id) continue;
        if (YearOf(other.PaymentDate) == paymentYear && ItemPaymentBefore(other, AItem))
            AContext.YearStandardCostsBefore += other.Costs - other.CopyrightCosts;
    }
    for (const TPayrollOpening& opening : AOpenings)
        if (opening.Year == paymentYear)
            AContext.YearStandardCostsBefore += opening.Costs - opening.CopyrightCosts;
}
