// The calculation of one payroll item: the inputs gathered from the stored payroll data, the optional
// preparation of its components and hours, and the gross-to-net step; with the memo of the reads a
// recalculation never writes.
#include <map>
#include <tuple>

#include "payroll/model/uPayrollContractComponents.h"
#include "payroll/model/uPayrollPpk.h"
#include "payroll/model/uPayrollPrepare.h"
#include "payroll/repository/uPayComponentCatalog.h"
#include "payroll/repository/uPayrollRepository.h"
#include "payroll/repository/uPpkRefunds.h"

// Gathers everything one payroll item needs (contract, person, rates, statement, openings, PPK
// data, bills and deduction titles), optionally rebuilds the item's components and hours, and then
// hands it all to the item's own Calculate. Every read goes through Remembered. When a
// TCalcMemoScope has installed a TCalcMemo on the repository, each result is kept in that memo's
// map under its key, so a pass over many items loads each contract, person or rate day once.
// Without a scope, FCalcMemo is null and every read goes to the store. No code here ever erases a
// memo entry, so a value read once is the one used until the scope ends.
struct TPayrollRepository::TCalcMemo {
    std::map<int64_t, TPayrollRates> Rates;
    std::map<int32_t, std::pair<bool, TEmploymentContract>> Contracts;
    std::map<int32_t, std::vector<TEmploymentChange>> Changes;
    std::map<int32_t, std::pair<bool, TContractPerson>> Persons;
    std::map<std::pair<int32_t, int64_t>, TPersonStatement> Statements;
    std::map<int32_t, std::vector<TPayrollOpening>> Openings;
    std::map<int32_t, std::vector<TEmploymentContract>> PersonContracts;
    std::map<int32_t, std::vector<TPpkSettings>> PpkSettings;
    std::map<std::pair<int32_t, int32_t>, std::vector<TPpkMember>> PpkMembers;
    std::map<int32_t, TPpkRefunds> Refunds;
    std::map<int32_t, std::vector<TDeductionTitle>> DeductionTitles;
    std::map<std::pair<int32_t, int32_t>, bool> PayerPays;
    std::map<int32_t, TContractBills> Bills;
    std::map<int32_t, std::vector<TPayrollItem>> Items;
};

namespace {

// The remembered value of the key, loaded once; without a memo every call loads.
template <class TKey, class TValue, class TLoad>
TValue Remembered(std::map<TKey, TValue>* ACache, const TKey& AKey, TLoad ALoad) {
    // With no memo the loader runs on every call and its result is returned without being kept.
    if (!ACache) return ALoad();
    const auto found = ACache->find(AKey);
    if (found != ACache->end()) return found->second;
    // On a miss the loader runs once and its result is stored. A key already present is answered
    // from the map, so a stored "not found" pair is remembered for the whole pass as well.
    return ACache->emplace(AKey, ALoad()).first->second;
}

// Turns a memo and a pointer-to-member into the address of that memo's map, or null when there is
// no memo, which sends Remembered back to loading each time.
template <class TMemo, class TMember>
TMember* CacheOf(TMemo* AMemo, TMember TMemo::*AMember) {
    return AMemo ? &(AMemo->*AMember) : nullptr;
}

}  // namespace

// A memo is created only when none is active and memoizing is enabled. A nested scope finds
// FCalcMemo already set and owns nothing, so the outermost scope's memo serves the whole pass.
TPayrollRepository::TCalcMemoScope::TCalcMemoScope(TPayrollRepository& ARepository)
    : FRepository(ARepository) {
    if (FRepository.FCalcMemo || !FRepository.FCalcMemoEnabled) return;
    FMemo = std::make_unique<TCalcMemo>();
    FRepository.FCalcMemo = FMemo.get();
}

// Only the scope that created the memo clears the repository's pointer. FMemo then frees the memo,
// so a nested scope's end leaves the outer memo in place.
TPayrollRepository::TCalcMemoScope::~TCalcMemoScope() {
    if (FMemo) FRepository.FCalcMemo = nullptr;
}

// A person's items, kept per person id while a scope is active and otherwise read through
// GetPersonItems on each call.
std::vector<TPayrollItem> TPayrollRepository::RememberedPersonItems(int32_t APersonId) {
    return Remembered(CacheOf(FCalcMemo, &TCalcMemo::Items), APersonId,
                      [&] { return GetPersonItems(APersonId); });
}

// A stored exemption end is compared with the first day of the month, so an end that falls
// anywhere inside the month still exempts that whole month. Without one, the answer comes from
// FundsExemptBy and the person's absences.
bool TPayrollRepository::FundsExemptIn(const TEmploymentContract& AContract, int32_t AYear, int32_t AMonth) {
    if (AContract.FundsExemptTo != 0 && DateOf(AContract.FundsExemptTo) >= EncodeDate(AYear, AMonth, 1))
        return true;
    return FundsExemptBy(AContract, PersonAbsences(AContract.PersonId), AYear, AMonth);
}

void TPayrollRepository::CalculateWith(TPayrollItem& AItem, const std::vector<TPayrollItem>& AItems,
                                       const TContractBills& ABills, bool APrepare,
                                       const std::vector<TAbsenceDay>& AAbsenceDays) {
    TCalcMemo* memo = FCalcMemo;
    // Rates are required before anything is read, so a missing rate source stops the calculation
    // before any look-up.
    if (!FRates)
        throw EPayrollError(
            "Brak stawek składek i podatku (moduł Wskaźniki) - nie można wyliczyć listy płac.");
    // The contract look-up is memoized per contract id together with its found flag, so a missing
    // contract throws on every item that refers to it without a second read.
    const std::pair<bool, TEmploymentContract> foundContract =
        Remembered(CacheOf(memo, &TCalcMemo::Contracts), AItem.ContractId, [&] {
            TEmploymentContract found;
            const bool ok = FindContract(AItem.ContractId, found);
            return std::make_pair(ok, found);
        });
    if (!foundContract.first) throw EPayrollError("Nie znaleziono umowy o pracę pozycji listy płac.");
    const TEmploymentContract& contract = foundContract.second;
    const std::pair<bool, TContractPerson> foundPerson =
        Remembered(CacheOf(memo, &TCalcMemo::Persons), contract.PersonId, [&] {
            TContractPerson found;
            const bool ok = FPersons->FindPerson(contract.PersonId, found);
            return std::make_pair(ok, found);
        });
    if (!foundPerson.first) throw EPayrollError("Nie znaleziono pracownika umowy o pracę.");
    const TContractPerson& person = foundPerson.second;
    // Year, month and payment day are checked only after contract and person; the month start and
    // the payment-day rates below are built from them.
    if (AItem.Year == 0 || AItem.Month == 0 || AItem.PaymentDate == 0)
        throw EPayrollError("Pozycja bez miesiąca listy płac i dnia wypłaty - nie można jej wyliczyć.");

    // Identifying fields are copied onto the item before preparation and calculation read it.
    AItem.PersonId = contract.PersonId;
    AItem.ContractNumber = contract.Number;
    AItem.PersonName = person.NameLastFirst();

    // Rates are memoized per day number, so a month start and a payment date falling on the same
    // day share one entry.
    const auto ratesOn = [&](TDate ADay) {
        return Remembered(CacheOf(memo, &TCalcMemo::Rates), DayNumber(ADay), [&] { return RatesOn(ADay); });
    };
    // The benefits-payer answer is memoized per company and year pair.
    const auto payerPays = [&](int32_t AYear) {
        return Remembered(CacheOf(memo, &TCalcMemo::PayerPays), std::make_pair(contract.CompanyId, AYear),
                          [&] { return BenefitsPayer(contract.CompanyId, AYear).PayerPays; });
    };
    const TDate monthStart = EncodeDate(AItem.Year, AItem.Month, 1);

    // Preparation fills the input with minimum wage, daily norm, night hours, the benefits flag,
    // granted components and, for the main item, absences, schedule hours and contract components;
    // PreparePayrollItem then applies it to the item.
    if (APrepare) {
        const bool main = IsMainItemOfContract(AItem, AItems);
        TPayrollPrepareInput input;
        input.MinimumWage = ratesOn(monthStart).MinimumWage;
        // The daily norm is taken on the month's last day, or on the contract's end day when the
        // contract ends before that.
        TDate reference = EndOfTheMonth(monthStart);
        if (contract.EndDate != 0 && DateOf(contract.EndDate) < reference)
            reference = DateOf(contract.EndDate);
        input.DailyNormMinutes = DailyNormMinutes(contract.Id, reference);
        // Night hours are asked only for the contract's main item, and only when a provider is
        // registered.
        if (main)
            if (const TPayrollNightHoursProvider nightHours = NightHoursProvider())
                input.DutyNightHours = nightHours(*this, AItem, contract, main);
        input.PayerPaysBenefits = payerPays(AItem.Year);

        const auto append = [&](std::vector<TPayComponent> AComponents) {
            input.Granted.insert(input.Granted.end(), AComponents.begin(), AComponents.end());
        };
        // Each grant builder may be missing and then adds nothing. PPK refund and provider
        // components are always appended, after the grants, in this order.
        const TPayrollGrantBuilders grants = GrantBuilders();
        if (grants.Bonus) append(grants.Bonus(*this, AItem, contract, main, AAbsenceDays));
        if (grants.SocialBenefit) append(grants.SocialBenefit(*this, AItem, contract, main));
        if (grants.HolidayBenefit) append(grants.HolidayBenefit(*this, AItem, contract, main));
        append(PpkRefundComponents(*this, AItem, contract, main));
        append(ProviderComponents(AItem, contract, main));
        // Maternity top-ups are added only on the person's main item, so a person with several
        // items gets them once.
        if (IsMainItemOfPerson(AItem, AItems)) {
            // Each year's answer is asked once for this calculation.
            std::map<int32_t, bool> answers;
            // The local map keeps each year's answer even when no memo is active, where payerPays
            // would otherwise load again.
            append(MaternityTopUpComponents(AAbsenceDays, AItem.Year, AItem.Month, [&](int32_t AYear) {
                const auto found = answers.find(AYear);
                return found != answers.end() ? found->second
                                              : answers.emplace(AYear, payerPays(AYear)).first->second;
            }));
        }
        // Absences, leave equivalent, schedule hours and the contract's month components go to the
        // main item only, so a second item of the same contract does not repeat them.
        if (main) {
            input.AbsenceDays = AAbsenceDays;
            LeaveEquivalent(input, AItem, contract, AItems);
            FillScheduleHours(input, AItem, contract, AAbsenceDays);
            input.ContractComponents =
                TPayComponentCatalog::ComponentsForMonth(FConnection, contract, AItem.Year, AItem.Month);
        }
        // The contract's changes of terms are memoized per contract id and passed to preparation
        // with the contract.
        const std::vector<TEmploymentChange> changes = Remembered(
            CacheOf(memo, &TCalcMemo::Changes), contract.Id, [&] { return GetChanges(contract.Id); });
        PreparePayrollItem(AItem, contract, changes, input);
    }

    // The statement is keyed by person and payment day, so items of one person paid on the same
    // day share one read.
    const TPersonStatement statement = Remembered(
        CacheOf(memo, &TCalcMemo::Statements), std::make_pair(person.Id, DayNumber(AItem.PaymentDate)),
        [&] { return FPersons->StatementOn(person.Id, AItem.PaymentDate); });
    // Two rate sets reach Calculate: one taken on the first day of the item's month and one on the
    // payment day.
    const TPayrollRates monthRates = ratesOn(monthStart);
    const TPayrollRates paymentRates = ratesOn(DateOf(AItem.PaymentDate));
    const std::vector<TPayrollOpening> openings =
        Remembered(CacheOf(memo, &TCalcMemo::Openings), person.Id, [&] { return PersonOpenings(person.Id); });

    TPayrollCalcContext context;
    // The context is built in a fixed sequence: year-to-date sums from list items, bills and
    // openings; then the funds exemption; then concurrent contract costs; then PPK and deductions.
    AddYearToDateSums(context, AItem, AItems, ABills, openings);
    context.FundsExempt = FundsExemptIn(contract, AItem.Year, AItem.Month);
    const std::vector<TEmploymentContract> personContracts = Remembered(
        CacheOf(memo, &TCalcMemo::PersonContracts), person.Id, [&] { return PersonContracts(person.Id); });
    // Costs of the person's concurrent contracts are measured with the payment-day rates.
    AddConcurrentContractCosts(context, AItem, contract, personContracts, AItems, openings, paymentRates);
    FillPpkAndDeductionContext(context, AItem, contract, person, AItems);
    AItem.Calculate(contract, person, statement, context, monthRates, paymentRates);
}

// Fills the PPK rates, the month's other PPK bases, the employer PPK income of the previous month
// and one deduction request per active wage title from the person's settings, refunds, list items
// and bills.
void TPayrollRepository::FillPpkAndDeductionContext(TPayrollCalcContext& AContext, const TPayrollItem& AItem,
                                                    const TEmploymentContract& AContract,
                                                    const TContractPerson& APerson,
                                                    const std::vector<TPayrollItem>& AItems) {
    TCalcMemo* memo = FCalcMemo;
    const std::vector<TPpkSettings> settings =
        Remembered(CacheOf(memo, &TCalcMemo::PpkSettings), AContract.CompanyId,
                   [&] { return GetPpkSettings(AContract.CompanyId); });
    const std::vector<TPpkMember> members =
        Remembered(CacheOf(memo, &TCalcMemo::PpkMembers), std::make_pair(AContract.CompanyId, APerson.Id),
                   [&] { return GetPpkMembers(AContract.CompanyId, APerson.Id); });
    const TPpkRefunds refunds = Remembered(CacheOf(memo, &TCalcMemo::Refunds), APerson.Id,
                                           [&] { return LoadPersonRefunds(FConnection, APerson.Id); });
    // notKept filters the previous month's employer income below, while all decides whether an
    // approved item uses RatesForPayment.
    const TPpkExclusions notKept = RefundExclusions(refunds);
    const TPpkExclusions all = AllRefundExclusions(refunds);

    // An approved item listed in any refund exclusion takes RatesForPayment; every other item
    // takes RatesOn for its payment day.
    AContext.Ppk = AItem.PayrollStatus == prsApproved && all.HasItem(AItem.Id)
                       ? TPpkCalc::RatesForPayment(members, settings, APerson, AItem.PaymentDate)
                       : TPpkCalc::RatesOn(members, settings, APerson, AItem.PaymentDate);
    AContext.PpkIncomeSameMonth = PpkSettingsOn(settings, AItem.PaymentDate).IncomeMoment == pimSameMonth;

    // firstOfMonth stays true only when no other item in the payment month is paid before this
    // one.
    bool firstOfMonth = true;
    for (const TPayrollItem& other : AItems) {
        // The item itself is skipped by id. An unsaved item (id 0) skips nothing, so every listed
        // item counts as another.
        if (AItem.Id != 0 && other.Id == AItem.Id) continue;
        if (!SameMonth(other.PaymentDate, AItem.PaymentDate)) continue;
        // Social bases of all other items of the month add to the PPK base, whether paid before or
        // after; only earlier items enter the deduction month.
        AContext.MonthPpkBaseOther += other.SocialBase;
        if (ItemPaymentBefore(other, AItem)) {
            firstOfMonth = false;
            AContext.DeductionMonth.AddItem(other);
        }
    }
    // The bills are read again here, as the person's bills of the company; once per pass.
    const TContractBills bills =
        Remembered(CacheOf(memo, &TCalcMemo::Bills), APerson.Id, [&] { return PersonBills(APerson.Id); });
    // Bills paid in the same month add their PPK base to the same total.
    for (const TContractBill& bill : bills)
        if (SameMonth(bill.PaymentDate, AItem.PaymentDate)) AContext.MonthPpkBaseOther += bill.PpkBase;

    // Only the month's first payment collects the previous month's employer PPK income. For
    // example, an earlier item with employer 10.00 and extra 2.00 adds 12.00, when its payment-day
    // settings use the next-month moment and notKept does not hold it.
    if (firstOfMonth) {
        const TDate previousMonth = IncMonth(AItem.PaymentDate, -1);
        for (const TPayrollItem& other : AItems) {
            if (AItem.Id != 0 && other.Id == AItem.Id) continue;
            if (!SameMonth(other.PaymentDate, previousMonth)) continue;
            if (PpkSettingsOn(settings, other.PaymentDate).IncomeMoment == pimNextMonth &&
                !notKept.HasItem(other.Id))
                AContext.PpkEmployerIncome += other.PpkEmployer + other.PpkEmployerExtra;
        }
    }

    // The person's deduction titles are memoized per person id.
    const std::vector<TDeductionTitle> titles =
        Remembered(CacheOf(memo, &TCalcMemo::DeductionTitles), APerson.Id, [&] {
            return QueryDeductionTitles("t.id_umowa_wykonawca = :id_osoby", {{"id_osoby", APerson.Id}},
                                        false);
        });
    for (const TDeductionTitle& title : titles) {
        // Titles whose scope does not cover wages, or that are not active on the payment day,
        // produce no request.
        if (!DeductionScopeCoversWages(title.Scope) || !title.ActiveOn(AItem.PaymentDate)) continue;
        TDeductionRequest request;
        request.Title = title;
        // Amounts already deducted for the title: each earlier item adds to DeductedBefore, and
        // those in the same month also add to DeductedInMonth.
        for (const TPayrollItem& other : AItems) {
            if (AItem.Id != 0 && other.Id == AItem.Id) continue;
            if (!ItemPaymentBefore(other, AItem)) continue;
            const Money deducted = DeductedForTitle(other.Deductions, title.Id);
            request.DeductedBefore += deducted;
            if (SameMonth(other.PaymentDate, AItem.PaymentDate)) request.DeductedInMonth += deducted;
        }
        for (const TContractBill& bill : bills) {
            // Bills count up to and including the payment day, so a bill paid on the same day
            // counts as deducted before; items use ItemPaymentBefore instead.
            if (DayNumber(bill.PaymentDate) > DayNumber(AItem.PaymentDate)) continue;
            const Money deducted = BillDeductionTotalOfTitle(bill.Deductions, title.Id);
            request.DeductedBefore += deducted;
            if (SameMonth(bill.PaymentDate, AItem.PaymentDate)) request.DeductedInMonth += deducted;
        }
        AContext.Deductions.push_back(request);
    }
}
