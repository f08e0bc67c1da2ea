/*
 * Answers indicator lookups from the repository and keeps the stored catalogue in step with the
 * built-in values and an optional host-supplied catalogue file. Every list is matched on one key,
 * the normalised code plus the day (KeyOf), so the merge, the missing-row filter and the
 * correction finder agree on what counts as the same value. UpdateFromCatalog reads the file once.
 * It then inserts the catalogue values whose key no stored row holds, and rewrites the stored
 * catalogue rows whose amount or legal act the file changes. Manual rows block insertion of their
 * key, but no step here rewrites them. Contribution figures pull each rate through GetValue, so
 * any missing value aborts the whole computation with EIndicatorError.
 */
#include "payroll/model/uIndicatorService.h"

#include <map>
#include <set>
#include <utility>

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uLogger.h"
#include "payroll/model/uIndicatorDefaults.h"
#include "payroll/model/uIndicatorRepository.h"

namespace {

using TValueKey = std::pair<std::string, int64_t>;

// The time of day is dropped and the code normalised. Two values of one code on the same day
// therefore collide, as do " zus_emerytalna" and "ZUS_EMERYTALNA".
TValueKey KeyOf(const TIndicatorValue& value) {
    return {NormalizeIndicatorCode(value.Code), static_cast<int64_t>(DateOf(value.ValidFrom))};
}

std::set<TValueKey> KeysOf(const TIndicatorValues& values) {
    std::set<TValueKey> keys;
    for (const auto& value : values) keys.insert(KeyOf(value));
    return keys;
}

// Keeps the input order. Values whose key is not in the set are all kept, duplicates included.
TIndicatorValues WithoutKeys(const TIndicatorValues& values, const std::set<TValueKey>& keys) {
    TIndicatorValues result;
    for (const auto& value : values)
        if (!keys.count(KeyOf(value))) result.push_back(value);
    return result;
}

// The file values that differ from the stored catalogue row of their code and day.
TIndicatorValues Corrections(const TIndicatorValues& file, const TIndicatorValues& stored) {
    // Only catalogue rows are indexed, so a manual row is never a correction target. emplace keeps
    // the first stored row of a duplicated key. The pointers stay valid because `stored` outlives
    // the map.
    std::map<TValueKey, const TIndicatorValue*> catalogRows;
    for (const auto& row : stored)
        if (row.Source == isCatalog) catalogRows.emplace(KeyOf(row), &row);
    TIndicatorValues result;
    for (const auto& value : file) {
        const auto it = catalogRows.find(KeyOf(value));
        // A file value with no stored catalogue row is not a correction. It reaches the store
        // through the missing-values path instead.
        if (it == catalogRows.end()) continue;
        // The amount is compared exactly, the legal act after trimming, so whitespace alone never
        // triggers a rewrite. If the file holds a key twice, each differing copy is pushed.
        if (it->second->Value != value.Value || Trim(it->second->LegalAct) != Trim(value.LegalAct))
            result.push_back(value);
    }
    return result;
}

// The rate is in percent. A base of 1000,25 at 19.52 gives 195,2488 before rounding and 195,25
// after.
Money Contribution(Money base, Money ratePercent) {
    return TIndicatorService::RoundToGrosz(base * ratePercent / 100);
}

}  // namespace

// indexed keeps the file's last value of a key because operator[] overwrites. output records the
// file keys already emitted. Base values whose key the file lacks are all kept, duplicates too.
// Base [A1, B1, A1'] with file [A2, C] gives [A2, B1, C].
TIndicatorValues MergeCatalogValues(const TIndicatorValues& base, const TIndicatorValues& file) {
    std::map<TValueKey, const TIndicatorValue*> indexed;
    for (const auto& value : file) indexed[KeyOf(value)] = &value;
    std::set<TValueKey> output;
    TIndicatorValues result;
    for (const auto& value : base) {
        const TValueKey key = KeyOf(value);
        const auto it = indexed.find(key);
        if (it == indexed.end())
            result.push_back(value);
        else if (output.insert(key).second)
            result.push_back(*it->second);
    }
    for (const auto& value : file)
        if (output.insert(KeyOf(value)).second) result.push_back(value);
    return result;
}

// FClock starts as the system clock. Today still falls back to ::Now if a caller later sets an
// empty clock.
TIndicatorService::TIndicatorService(TIndicatorRepository* repository)
    : FRepository(repository), FClock(SystemClock()) {
    if (!repository) throw EArgumentNilException("Usługa wskaźników wymaga repozytorium.");
}

TDate TIndicatorService::Today() const {
    return DateOf(FClock ? FClock() : ::Now());
}

// The store is asked with the catalogue's own spelling of the code, so callers may pass any case
// or stray blanks. The error names the indicator by its Polish name, not the code passed in.
bool TIndicatorService::TryGetValue(std::string_view code, TDate date, TIndicatorValue& value,
                                    std::string& error) const {
    error.clear();
    const TIndicatorDefinition* definition = IndicatorDefinitionOf(code);
    if (!definition) {
        value = TIndicatorValue{};
        error = Format("Nieznany wskaźnik \"%s\".", code);
        return false;
    }
    if (FRepository->FindValidAt(definition->Code, date, value)) return true;
    error = Format("Brak wartości wskaźnika \"%s\" obowiązującej w dniu %s - %s", definition->Name,
                   IndicatorDateText(date), "zaktualizuj wskaźniki lub wpisz wartość ręcznie.");
    return false;
}

// Wraps TryGetValue so a missing value or an unknown code becomes an exception carrying the same
// message.
Money TIndicatorService::GetValue(std::string_view code, TDate date) const {
    TIndicatorValue value;
    std::string error;
    if (!TryGetValue(code, date, value, error)) throw EIndicatorError(error);
    return value.Value;
}

// The hold refers to *FRepository, so it must end before the repository does.
std::unique_ptr<TIndicatorRepository::THold> TIndicatorService::HoldValues(bool fresh) const {
    return std::make_unique<TIndicatorRepository::THold>(*FRepository, fresh);
}

// The result is ordered by the group's definitions first, then by the store's row order within
// each code. The cost is definitions times stored rows. Stored values of other groups are
// excluded.
TIndicatorValues TIndicatorService::GetGroupValues(TIndicatorGroup group) const {
    const TIndicatorValues stored = FRepository->GetValues();
    TIndicatorValues result;
    for (const auto& definition : IndicatorDefinitionsOfGroup(group))
        for (const auto& value : stored)
            if (SameText(value.Code, definition.Code)) result.push_back(value);
    return result;
}

// Codes with no value on the day are simply omitted, so the result can be shorter than the group.
TIndicatorValues TIndicatorService::GetValidValues(TIndicatorGroup group, TDate date) const {
    const TIndicatorValues values = GetGroupValues(group);
    TIndicatorValues result;
    for (const auto& definition : IndicatorDefinitionsOfGroup(group)) {
        TIndicatorValue value;
        if (FindValueValidAt(values, definition.Code, date, value)) result.push_back(value);
    }
    return result;
}

// Only std::exception is caught and turned into a warning; anything else propagates. A function
// that is not set yields an empty file without a warning.
TIndicatorCatalogFile TIndicatorService::ServerValues() const {
    if (!FServerCatalog) return {};
    try {
        return FServerCatalog();
    } catch (const std::exception& e) {
        TIndicatorCatalogFile file;
        file.Warnings.push_back(std::string("nie odczytano pliku wskaźników ZEQ: ") + e.what());
        return file;
    }
}

// The catalogue function is called on every use; nothing is cached.
TIndicatorValues TIndicatorService::CatalogValues() const {
    return MergeCatalogValues(BuiltInIndicatorValues(), ServerValues().Values);
}

// Manual rows count as present, so a manual value for a code and day suppresses the catalogue
// value of that key.
TIndicatorValues TIndicatorService::MissingCatalogValues() const {
    return WithoutKeys(CatalogValues(), KeysOf(FRepository->GetValues()));
}

// Only file values can be corrections, never built-in ones. An empty file therefore returns at
// once without reading the store.
TIndicatorValues TIndicatorService::CatalogCorrections() const {
    const TIndicatorCatalogFile file = ServerValues();
    if (file.Values.empty()) return {};
    return Corrections(file.Values, FRepository->GetValues());
}

// One snapshot of the stored rows feeds both steps. Missing keys have no stored row and
// corrections need a stored catalogue row, so the inserted and rewritten sets never overlap.
TIndicatorUpdateResult TIndicatorService::UpdateFromCatalog() {
    TIndicatorUpdateResult result;
    try {
        const TIndicatorCatalogFile file = ServerValues();
        // File warnings are logged but do not stop the update. The source appears in parentheses
        // only when it is non-empty.
        if (!file.Warnings.empty())
            LogWarning("Plik wskaźników ZEQ" +
                       (file.Source.empty() ? std::string() : " (" + file.Source + ")") + ": " +
                       JoinStrings(file.Warnings, "; "));
        const TIndicatorValues stored = FRepository->GetValues();
        const TIndicatorValues missing =
            WithoutKeys(MergeCatalogValues(BuiltInIndicatorValues(), file.Values), KeysOf(stored));
        // Missing counts the candidates and Added what the store reports inserting, so the two may
        // differ. If a later step throws, Missing stays set while Added may stay 0.
        result.Missing = static_cast<int32_t>(missing.size());
        result.Added = FRepository->SaveCatalogValues(missing);
        result.Corrected = FRepository->UpdateCatalogValues(Corrections(file.Values, stored));
        result.Executed = true;
        // Nothing is logged when the store was already current.
        if (result.Added > 0 || result.Corrected > 0) LogInfo(UpdateResultText(result));
    } catch (const std::exception& e) {
        // Executed is true on failure too; callers tell the two outcomes apart by Error.
        result.Executed = true;
        result.Error = e.what();
        LogError("Aktualizacja wskaźników: " + result.Error);
    }
    return result;
}

// Works on a copy, so the caller's value changes only if SaveManual returns. Afterwards it
// receives whatever the store wrote into the copy. Source and EnteredBy are always overwritten,
// whatever the caller set.
void TIndicatorService::SaveManualValue(TIndicatorValue& value) {
    TIndicatorValue copy = value;
    copy.Source = isManual;
    copy.EnteredBy = FCurrentUser;
    FRepository->SaveManual(copy);
    value = copy;
    LogInfo("Wskaźniki: zapisano wartość ręczną - " + IndicatorValueDescription(value));
}

// The row is read before deletion so its description can still be logged. If it is not found,
// Delete still runs and nothing is logged.
void TIndicatorService::DeleteManualValue(int32_t id) {
    TIndicatorValue stored;
    const bool found = FRepository->FindById(id, stored);
    FRepository->Delete(id);
    if (found) LogInfo("Wskaźniki: usunięto wartość ręczną - " + IndicatorValueDescription(stored));
}

// Rounds the units to a multiple of 100, one grosz. 1.005 is 10050 units: 10000 remains after
// truncation, the remainder 50 is at least 50, so the result is 10100. Working on the magnitude
// gives negatives the same treatment.
Money TIndicatorService::RoundToGrosz(Money value) {
    const int64_t units = value.Units();
    const int64_t magnitude = units < 0 ? -units : units;
    int64_t rounded = magnitude / 100 * 100;
    if (magnitude - rounded >= 50) rounded += 100;
    return Money::FromUnits(units < 0 ? -rounded : rounded);
}

// Date is stored cut to the day, while the lookups use the date as passed. Each GetValue may
// throw, and no partial result is returned then. Sickness stays zero unless asked for.
TZusContributions TIndicatorService::ComputeZusContributions(TDate date, bool preferential,
                                                             bool withSickness) const {
    TZusContributions result;
    result.Date = DateOf(date);
    result.Preferential = preferential;
    result.WithSickness = withSickness;
    result.Base = GetValue(preferential ? "ZUS_PODSTAWA_PREFERENCYJNA" : "ZUS_PODSTAWA", date);
    result.Pension = Contribution(result.Base, GetValue("ZUS_EMERYTALNA", date));
    result.Disability = Contribution(result.Base, GetValue("ZUS_RENTOWA", date));
    if (withSickness) result.Sickness = Contribution(result.Base, GetValue("ZUS_CHOROBOWA", date));
    result.Accident = Contribution(result.Base, GetValue("ZUS_WYPADKOWA", date));
    // The labour-fund rate is read only when the base reaches the minimum wage. Below it, a
    // missing rate cannot fail the computation and LaborFund stays zero.
    if (result.Base >= GetValue("MINIMALNE_WYNAGRODZENIE", date))
        result.LaborFund = Contribution(result.Base, GetValue("ZUS_FP_FS", date));
    return result;
}

// An error wins over the counts. The corrected count is shown only when it is non-zero.
std::string TIndicatorService::UpdateResultText(const TIndicatorUpdateResult& result) {
    if (!result.Error.empty()) return "Wskaźniki: " + result.Error;
    if (result.Added == 0 && result.Corrected == 0) return "Wskaźniki są aktualne.";
    if (result.Corrected == 0) return Format("Wskaźniki: zapisano nowych wartości %d.", result.Added);
    return Format("Wskaźniki: zapisano nowych wartości %d, poprawiono według danych ZEQ %d.", result.Added,
                  result.Corrected);
}
