/*
 * Implements the shared rules for indicator codes and dated values. These are the lookup of a
 * catalogue definition by normalised code through an index built on first use, per-unit display
 * text and limits, validation, and the choice of the value valid on a day. Unit formats come from
 * a table indexed by the unit enumerator, with out-of-range units read as amounts. The source
 * enumerator is converted to and from its stored integer through a TEnumCoding.
 */
#include "payroll/model/uIndicators.h"

#include <unordered_map>

#include "core/EnumCode.h"
#include "core/Format.h"
#include "core/Text.h"

namespace {

// Pattern goes to FormatCurr and Suffix is appended. MaxValue is in whole units of the amount: 100
// for a percentage means 100 %.
struct TUnitFormat {
    const char* Pattern;
    const char* Suffix;
    int64_t MaxValue;
};

// Indexed by TIndicatorUnit. The patterns are read with the Polish separators: "," and " ".
constexpr TUnitFormat kUnitFormats[] = {
    {"#,##0.00##", " zł", 100000000},
    {"0.00##", "%", 100},
    {"0.00##", " zł/km", 100},
    {"#,##0.####", " km", 100000},
};

// Used for codes without a definition: the amount pattern with no suffix.
constexpr const char* kUnknownCodePattern = "#,##0.00##";

constexpr TEnumCoding<TIndicatorSource, EIndicatorError> kSourceCoding{
    1, 2, "Nieznane źródło wartości wskaźnika (kod %d)."};

// A unit past iuKilometers, such as one cast from a bad stored byte, reads the amount row rather
// than past the end of the table.
const TUnitFormat& UnitFormat(TIndicatorUnit unit) {
    return kUnitFormats[unit <= iuKilometers ? unit : iuAmount];
}

}  // namespace

// Returns copies in catalogue order.
std::vector<TIndicatorDefinition> IndicatorDefinitionsOfGroup(TIndicatorGroup group) {
    std::vector<TIndicatorDefinition> result;
    for (const auto& definition : IndicatorDefinitions())
        if (definition.Group == group) result.push_back(definition);
    return result;
}

bool FindIndicatorDefinition(std::string_view code, TIndicatorDefinition& definition) {
    const TIndicatorDefinition* found = IndicatorDefinitionOf(code);
    definition = found ? *found : TIndicatorDefinition{};
    return found != nullptr;
}

// The static local is initialised once, and C++ makes that initialisation thread-safe. The
// pointers stay valid because the definitions are built once and shared. emplace keeps the first
// definition of a duplicated key. The lookup key goes through full normalisation, while the index
// keys are only upper-cased.
const TIndicatorDefinition* IndicatorDefinitionOf(std::string_view code) {
    // Every rate of a payroll item asks for a few dozen codes: indexed once by the upper-case code.
    static const std::unordered_map<std::string, const TIndicatorDefinition*> byCode = [] {
        std::unordered_map<std::string, const TIndicatorDefinition*> index;
        for (const auto& definition : IndicatorDefinitions())
            index.emplace(AsciiUpperCase(definition.Code), &definition);
        return index;
    }();
    const auto found = byCode.find(NormalizeIndicatorCode(code));
    return found == byCode.end() ? nullptr : found->second;
}

// Only the space character is removed before trimming, so inner blanks join words: "ZUS
// EMERYTALNA" becomes "ZUSEMERYTALNA", not an underscore form.
std::string NormalizeIndicatorCode(std::string_view code) {
    std::string withoutBlanks;
    for (char c : code)
        if (c != ' ') withoutBlanks += c;
    return AsciiUpperCase(Trim(withoutBlanks));
}

TIndicatorValue NormalizeIndicatorValue(const TIndicatorValue& value) {
    TIndicatorValue result = value;
    result.Code = NormalizeIndicatorCode(value.Code);
    result.ValidFrom = DateOf(value.ValidFrom);
    result.LegalAct = Trim(value.LegalAct);
    result.EnteredBy = Trim(value.EnteredBy);
    return result;
}

std::string FormatIndicatorValue(TIndicatorUnit unit, Money amount) {
    const TUnitFormat& format = UnitFormat(unit);
    return FormatCurr(format.Pattern, amount) + format.Suffix;
}

// For iuPercent the limit is 100, that is 100 %. For amounts it is 100000000 zł.
Money IndicatorMaxValue(TIndicatorUnit unit) {
    return Money::FromZloty(UnitFormat(unit).MaxValue);
}

std::string IndicatorValueText(const TIndicatorValue& value) {
    TIndicatorDefinition definition;
    if (FindIndicatorDefinition(value.Code, definition))
        return FormatIndicatorValue(definition.UnitKind, value.Value);
    return FormatCurr(kUnknownCodePattern, value.Value);
}

std::string IndicatorValueDescription(const TIndicatorValue& value) {
    TIndicatorDefinition definition;
    const std::string name = FindIndicatorDefinition(value.Code, definition) ? definition.Name : value.Code;
    return Format("%s: %s od %s", name, IndicatorValueText(value), IndicatorDateText(value.ValidFrom));
}

std::string IndicatorDateText(TDateTime date) {
    return FormatDateTime("yyyy-mm-dd", date);
}

// The checks run in order and the first failure wins, so an unknown code with a zero amount
// reports the code, not the amount. The upper limit is inclusive. Lengths are counted in UTF-16
// units, so a Polish letter counts once.
bool ValidateIndicatorValue(const TIndicatorValue& value, std::string& message) {
    message.clear();
    TIndicatorDefinition definition;
    if (value.Code.empty())
        message = "Wybierz wskaźnik.";
    else if (!FindIndicatorDefinition(value.Code, definition))
        message = Format("Nieznany wskaźnik \"%s\".", value.Code);
    else if (DateOf(value.ValidFrom) < MinIndicatorDate || DateOf(value.ValidFrom) > MaxIndicatorDate)
        message = Format("Podaj datę, od której obowiązuje wartość (%s - %s).",
                         IndicatorDateText(MinIndicatorDate), IndicatorDateText(MaxIndicatorDate));
    else if (value.Value <= Money())
        message = Format("Wartość wskaźnika \"%s\" musi być większa od zera.", definition.Name);
    else if (value.Value > IndicatorMaxValue(definition.UnitKind))
        message = Format("Wartość wskaźnika \"%s\" nie może przekraczać %s.", definition.Name,
                         FormatIndicatorValue(definition.UnitKind, IndicatorMaxValue(definition.UnitKind)));
    else if (Utf16Length(value.LegalAct) > MaxIndicatorLegalActLength)
        message = Format("Akt prawny może mieć najwyżej %d znaków.", MaxIndicatorLegalActLength);
    else if (Utf16Length(value.EnteredBy) > MaxIndicatorEnteredByLength)
        message = Format("Nazwa użytkownika może mieć najwyżej %d znaków.", MaxIndicatorEnteredByLength);
    return message.empty();
}

// Only a strictly later start replaces the current best, so on equal days the earlier list entry
// wins. Days are compared without time. Given starts on day 10 and day 20 and asked for day 15,
// the day-10 value is returned.
bool FindValueValidAt(const TIndicatorValues& values, std::string_view code, TDateTime date,
                      TIndicatorValue& value) {
    value = TIndicatorValue{};
    const std::string normalized = NormalizeIndicatorCode(code);
    const TDate day = DateOf(date);
    const TIndicatorValue* best = nullptr;
    for (const auto& candidate : values) {
        if (!SameText(candidate.Code, normalized)) continue;
        const TDate from = DateOf(candidate.ValidFrom);
        if (from > day) continue;
        if (!best || from > DateOf(best->ValidFrom)) best = &candidate;
    }
    if (best) value = *best;
    return best != nullptr;
}

int32_t IndicatorSourceCode(TIndicatorSource source) {
    return kSourceCoding.Code(source);
}

TIndicatorSource IndicatorSourceFromCode(int32_t code) {
    return kSourceCoding.FromCode(code);
}
