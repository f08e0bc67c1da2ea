// The process-wide registries and single slots through which other units extend the payroll repository.
// Filled and emptied only while units are loaded and unloaded, so nothing here is synchronised; callers
// iterate over copies.
#include "core/Format.h"
#include "core/Text.h"
#include "payroll/repository/uPayrollRepository.h"

namespace {

// Three keyed lists kept in order of first registration, plus seven single slots that each hold
// one callable. A slot is empty until something is registered in it, and each Register call
// replaces what was there.
struct TRegistries {
    std::vector<TPayrollComponentProviderItem> ComponentProviders;
    std::vector<TPayrollItemWarningProviderItem> ItemWarningProviders;
    std::vector<TPayrollLedgerLockCheckItem> LedgerLockChecks;
    TPayrollBreastfeedingProvider Breastfeeding;
    TPayrollDailyNormProvider DailyNorm;
    TPayrollDutyMinutesProvider DutyMinutes;
    TPayrollNightHoursProvider NightHours;
    TPayrollLeaveContractProc LeaveContract;
    TPayrollLeavePayProc LeavePay;
    TPayrollLeaveEquivalentFunc LeaveEquivalent;
};

// A function-local static is built on its first call. Because of that, a unit that registers
// during its own static initialisation finds the registries constructed, whatever order the
// translation units are initialised in.
TRegistries& Registries() {
    static TRegistries registries;
    return registries;
}

// The messages of one keyed registry.
struct TRegistryTexts {
    // Thrown when the key is empty or only whitespace. It is checked before the entry, so a blank
    // key with an empty entry reports this message.
    const char* BlankKey;
    const char* NoEntry;  // %s: the key as passed
};

// Adds or replaces one keyed entry: a blank key and an empty callable are both refused. An
// existing key found by SameText keeps its position and its stored name, and only the entry is
// replaced. A new key is appended as passed, untrimmed. So " A" and "A" are stored under different
// names unless SameText treats them as equal.
template <class TEntry>
void RegisterIn(std::vector<TPayrollRegistryItem<TEntry>>& ARegistry, const TRegistryTexts& ATexts,
                std::string_view AKey, TEntry AEntry) {
    if (Trim(AKey).empty()) throw EPayrollError(ATexts.BlankKey);
    if (!AEntry) throw EPayrollError(Format(ATexts.NoEntry, AKey));
    for (TPayrollRegistryItem<TEntry>& item : ARegistry)
        if (SameText(item.Name, AKey)) {
            item.Entry = std::move(AEntry);
            return;
        }
    ARegistry.push_back({std::string(AKey), std::move(AEntry)});
}

// Walks from the end so that erasing never shifts an index still to be visited, and every entry
// matching by SameText is removed. An unknown key changes nothing and does not throw.
template <class TEntry>
void UnregisterIn(std::vector<TPayrollRegistryItem<TEntry>>& ARegistry, std::string_view AKey) {
    for (size_t i = ARegistry.size(); i-- > 0;)
        if (SameText(ARegistry[i].Name, AKey)) ARegistry.erase(ARegistry.begin() + static_cast<ptrdiff_t>(i));
}

// Messages for the component-provider registry; the %s of the second message receives the key
// exactly as passed.
constexpr TRegistryTexts ComponentTexts{"Dostawca składników listy płac bez nazwy.",
                                        "Dostawca składników listy płac %s bez funkcji."};
constexpr TRegistryTexts WarningTexts{"Dostawca uwag listy płac bez nazwy.", "Dostawca uwag listy płac %s bez funkcji."};
constexpr TRegistryTexts LedgerTexts{"Sprawdzenie księgi list płac bez nazwy.",
                                     "Sprawdzenie księgi list płac %s bez funkcji."};

}  // namespace

// Registering an existing key replaces its provider and keeps its place in the list.
void TPayrollRepository::RegisterComponentProvider(std::string_view AKey, TPayrollComponentProvider AProvider) {
    RegisterIn(Registries().ComponentProviders, ComponentTexts, AKey, std::move(AProvider));
}

// A key that was never registered is ignored.
void TPayrollRepository::UnregisterComponentProvider(std::string_view AKey) {
    UnregisterIn(Registries().ComponentProviders, AKey);
}

void TPayrollRepository::RegisterItemWarningProvider(std::string_view AKey, TPayrollItemWarningProvider AProvider) {
    RegisterIn(Registries().ItemWarningProviders, WarningTexts, AKey, std::move(AProvider));
}

void TPayrollRepository::UnregisterItemWarningProvider(std::string_view AKey) {
    UnregisterIn(Registries().ItemWarningProviders, AKey);
}

void TPayrollRepository::RegisterPayrollLedgerLockCheck(std::string_view AKey, TPayrollLedgerLockCheck ACheck) {
    RegisterIn(Registries().LedgerLockChecks, LedgerTexts, AKey, std::move(ACheck));
}

void TPayrollRepository::UnregisterPayrollLedgerLockCheck(std::string_view AKey) {
    UnregisterIn(Registries().LedgerLockChecks, AKey);
}

// Returns the vector by value. An unregister that happens while a caller runs through the result
// does not touch the copy being iterated.
std::vector<TPayrollComponentProviderItem> TPayrollRepository::ComponentProviders() {
    return Registries().ComponentProviders;
}

std::vector<TPayrollItemWarningProviderItem> TPayrollRepository::ItemWarningProviders() {
    return Registries().ItemWarningProviders;
}

std::vector<TPayrollLedgerLockCheckItem> TPayrollRepository::PayrollLedgerLockChecks() {
    return Registries().LedgerLockChecks;
}

// Replaces any earlier provider. An empty callable clears the slot, and readers such as
// WorkTimeCardWith test the slot before calling it.
void TPayrollRepository::RegisterBreastfeedingProvider(TPayrollBreastfeedingProvider AProvider) {
    Registries().Breastfeeding = std::move(AProvider);
}

void TPayrollRepository::RegisterDailyNormProvider(TPayrollDailyNormProvider AProvider) {
    Registries().DailyNorm = std::move(AProvider);
}

void TPayrollRepository::RegisterDutyMinutesProvider(TPayrollDutyMinutesProvider AProvider) {
    Registries().DutyMinutes = std::move(AProvider);
}

void TPayrollRepository::RegisterNightHoursProvider(TPayrollNightHoursProvider AProvider) {
    Registries().NightHours = std::move(AProvider);
}

// Sets the three leave rules as a group. None is checked, so an empty argument clears its slot,
// and a later call replaces all three at once.
void TPayrollRepository::RegisterLeaveRules(TPayrollLeaveContractProc AContract, TPayrollLeavePayProc APay,
                                            TPayrollLeaveEquivalentFunc AEquivalent) {
    TRegistries& registries = Registries();
    registries.LeaveContract = std::move(AContract);
    registries.LeavePay = std::move(APay);
    registries.LeaveEquivalent = std::move(AEquivalent);
}

// Returns a copy of the slot. It may be empty, so test it before calling.
TPayrollBreastfeedingProvider TPayrollRepository::BreastfeedingProvider() {
    return Registries().Breastfeeding;
}

TPayrollDailyNormProvider TPayrollRepository::DailyNormProvider() {
    return Registries().DailyNorm;
}

TPayrollDutyMinutesProvider TPayrollRepository::DutyMinutesProvider() {
    return Registries().DutyMinutes;
}

TPayrollNightHoursProvider TPayrollRepository::NightHoursProvider() {
    return Registries().NightHours;
}

TPayrollLeaveContractProc TPayrollRepository::LeaveContractRule() {
    return Registries().LeaveContract;
}

TPayrollLeavePayProc TPayrollRepository::LeavePayRule() {
    return Registries().LeavePay;
}

TPayrollLeaveEquivalentFunc TPayrollRepository::LeaveEquivalentRule() {
    return Registries().LeaveEquivalent;
}
