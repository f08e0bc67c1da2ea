// Recalculation of a person's payroll items on open lists and of the person's working bills, the snapshot
// of the approved results and its check, and the two wrappers that run a change for a group of persons
// under the guard.
#include <algorithm>

#include "core/Format.h"
#include "payroll/repository/uPayrollRepository.h"

// A change reads the statutory values once and works every rate out of them in memory; the next change
// reads them again, so a value the HR program saves counts from then on. Within one transaction every read
// sees the same rows, so these answers are the ones a read at the moment each rate is asked for would give;
// a transaction the change begins itself therefore reads its own (a fresh scope), apart from what was read
// before it.
TPayrollRepository::TRatesScope::TRatesScope(TPayrollRepository& ARepository, bool AFresh)
    : FRepository(ARepository) {
    if (FRepository.FRatesScopeOpen && !AFresh) return;
    FOpened = true;
    FOuter = FRepository.FHeldRates;
    FOuterOpen = FRepository.FRatesScopeOpen;
    FHold = FRepository.FRates ? FRepository.FRates->HoldRates(AFresh) : nullptr;
    FRepository.FRatesScopeOpen = true;
    // A provider that holds nothing may answer differently each time: its rates are not remembered.
    FRepository.FHeldRates = FHold ? &FRates : nullptr;
}

TPayrollRepository::TRatesScope::~TRatesScope() {
    if (!FOpened) return;
    FRepository.FHeldRates = FOuter;
    FRepository.FRatesScopeOpen = FOuterOpen;
}

TPayrollRates TPayrollRepository::RatesOn(TDate ADay) {
    if (!FHeldRates) return FRates->RatesOn(ADay);
    // A value written within the change (through the store the provider reads) counts from then on.
    const uint64_t written = FRates->ValuesWritten();
    if (written != FHeldRates->Written) {
        FHeldRates->ByDay.clear();
        FHeldRates->Written = written;
    }
    const int64_t key = DayNumber(ADay);
    const auto found = FHeldRates->ByDay.find(key);
    if (found != FHeldRates->ByDay.end()) return found->second;
    return FHeldRates->ByDay.emplace(key, FRates->RatesOn(ADay)).first->second;
}

void TPayrollRepository::RecalculatePerson(int32_t APersonId, TDate AFromDate, bool ACheckApprovedBills) {
    const TRatesScope rates(*this);
    RecalculateItems(APersonId, AFromDate);
    if (PersonBills(APersonId).empty()) return;
    try {
        const TCalcMemoScope memo(*this);
        FPersons->RecalculateBills(APersonId, AFromDate, ACheckApprovedBills);
    } catch (const ECivilContractError& e) {
        throw EPayrollError(e.what());
    }
    // The items see the recalculated bills.
    RecalculateItems(APersonId, AFromDate);
}

void TPayrollRepository::RecalculateItems(int32_t APersonId, TDate AFromDate) {
    std::vector<TPayrollItem> items = GetPersonItems(APersonId);
    if (items.empty()) return;
    std::vector<size_t> marked;
    {
        const TCalcMemoScope memo(*this);
        const TContractBills bills = PersonBills(APersonId);
        const std::vector<TAbsenceDay> days = ComputeAbsenceDays(APersonId, items, PersonAbsences(APersonId));
        const int32_t startYear = AFromDate != 0 ? YearOf(AFromDate) : 0;
        std::stable_sort(items.begin(), items.end(), ItemPaymentBefore);
        std::vector<bool> calculated(items.size(), false);
        for (int pass = 0; pass < 2; ++pass)
            for (size_t i = 0; i < items.size(); ++i) {
                if (items[i].PayrollStatus == prsApproved) continue;
                if (items[i].Year < startYear && YearOf(items[i].PaymentDate) < startYear) continue;
                TPayrollItem item = items[i];
                CalculateWith(item, items, bills, true, days);
                items[i] = std::move(item);
                calculated[i] = true;
            }
        for (size_t i = 0; i < items.size(); ++i)
            if (calculated[i]) marked.push_back(i);
    }
    for (const size_t i : marked) StoreCalculatedItem(items[i]);
}

std::vector<TPayrollRepository::TApprovedResult> TPayrollRepository::ApprovedResults(int32_t APersonId) {
    const TRatesScope rates(*this);
    const std::vector<TPayrollItem> items = GetPersonItems(APersonId);
    std::vector<TApprovedResult> result;
    if (std::none_of(items.begin(), items.end(),
                     [](const TPayrollItem& item) { return item.PayrollStatus == prsApproved; }))
        return result;
    const TCalcMemoScope memo(*this);
    const TContractBills bills = PersonBills(APersonId);
    for (const TPayrollItem& stored : items) {
        if (stored.PayrollStatus != prsApproved) continue;
        TPayrollItem copy = stored;
        CalculateWith(copy, items, bills, false, {});
        result.push_back(
            {stored.Id, stored.PayrollNumber, copy.ZusTotal(), copy.Tax, copy.Net, copy.PpkTotal()});
    }
    return result;
}

void TPayrollRepository::CheckApprovedResults(int32_t APersonId,
                                              const std::vector<TApprovedResult>& ABefore) {
    CompareApprovedResults(ApprovedResults(APersonId), ABefore);
}

void TPayrollRepository::ChangeAndRecalculate(const std::vector<int32_t>& APersons,
                                              const std::function<void()>& AProc, TDate AFromDate) {
    const TRatesScope rates(*this);
    std::vector<std::vector<TApprovedResult>> snapshots;
    for (const int32_t person : APersons) snapshots.push_back(ApprovedResults(person));
    RunInTransaction([&] {
        AProc();
        for (size_t i = 0; i < APersons.size(); ++i) {
            RecalculatePerson(APersons[i], AFromDate, true);
            CheckApprovedResults(APersons[i], snapshots[i]);
        }
    });
}

void TPayrollRepository::RecalculatePayroll(int32_t APayrollId) {
    TPayroll payroll;
    if (!FindPayroll(APayrollId, payroll)) throw EPayrollError("Nie znaleziono listy płac.");
    if (payroll.Status == prsApproved)
        throw EPayrollError(Format(
            "Lista płac %s jest zatwierdzona - przeliczenie po cofnięciu zatwierdzenia.", payroll.Number));
    std::vector<int32_t> persons;
    for (const TPayrollItem& item : GetItems(APayrollId))
        if (std::find(persons.begin(), persons.end(), item.PersonId) == persons.end())
            persons.push_back(item.PersonId);
    ChangeAndRecalculate(persons, [] {});
}
