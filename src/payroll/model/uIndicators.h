#pragma once
// The statutory indicator catalogue (101 indicators in 12 groups) and the rules shared by every dated
// indicator value: normalisation, display text, validation and the pick of the value valid on a day.
// Numbers are written with "," as the decimal separator and " " between thousands; dates as "yyyy-mm-dd".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/Money.h"

// The exception of the indicator units; the message is a complete Polish sentence.
QUILL_DECLARE_EXCEPTION(EIndicatorError, Exception);

enum TIndicatorGroup : uint8_t {
    igMileageRates,
    igMileageLimits,
    igDomesticAllowances,
    igZusRates,
    igZusBases,
    igStatutoryInterest,
    igTaxArrearsInterest,
    igIncomeTaxRates,
    igDeductibleCosts,
    igVatThresholds,
    igMinimumWage,
    igAverageWage
};

// How an amount is read: zł, a percentage (19.52 means 19.52 %), zł per kilometre, kilometres.
enum TIndicatorUnit : uint8_t { iuAmount, iuPercent, iuRatePerKm, iuKilometers };

// Stored as ordinal + 1: 1 a catalogue value (delivered with the program), 2 a value a user typed in.
enum TIndicatorSource : uint8_t { isCatalog, isManual };

struct TIndicatorDefinition {
    std::string Code;  // upper case, letters, digits and underscores
    TIndicatorGroup Group = igMileageRates;
    std::string Name;  // Polish name shown to users and used in messages
    TIndicatorUnit UnitKind = iuAmount;
    std::string LegalBasis;
    bool Optional = false;  // no built-in value exists for it
};

struct TIndicatorValue {
    int32_t Id = 0;  // 0 until stored
    std::string Code;
    TDate ValidFrom = 0;  // first day on which the value applies
    Money Value;          // in the unit of the code; above 0 in every valid value
    TIndicatorSource Source = isCatalog;
    std::string LegalAct;   // at most 200 characters
    std::string EnteredBy;  // at most 100 characters; empty for catalogue values
    TDateTime EnteredAt = 0;
};

using TIndicatorValues = std::vector<TIndicatorValue>;

// 1990-01-01 and 2099-12-31: the first and last day a value may start on.
inline constexpr TDate MinIndicatorDate = 32874;
inline constexpr TDate MaxIndicatorDate = 73050;
inline constexpr int32_t MaxIndicatorLegalActLength = 200;
inline constexpr int32_t MaxIndicatorEnteredByLength = 100;

// The 101 definitions in catalogue order; built once, shared read-only.
const std::vector<TIndicatorDefinition>& IndicatorDefinitions();
std::vector<TIndicatorDefinition> IndicatorDefinitionsOfGroup(TIndicatorGroup group);
// Normalises the code and compares it ignoring ASCII case; false and an empty definition when the code is
// empty or not in the catalogue.
bool FindIndicatorDefinition(std::string_view code, TIndicatorDefinition& definition);
// The same search without a copy: the catalogue's definition of the code, or null.
const TIndicatorDefinition* IndicatorDefinitionOf(std::string_view code);

// Every blank removed, then trimmed, then upper case: " zus_emerytalna" gives "ZUS_EMERYTALNA".
std::string NormalizeIndicatorCode(std::string_view code);
// Code normalised, ValidFrom cut to the day, LegalAct and EnteredBy trimmed; the rest copied.
TIndicatorValue NormalizeIndicatorValue(const TIndicatorValue& value);

// "4 500,00 zł", "19,52%", "0,89 zł/km", "3 000 km".
std::string FormatIndicatorValue(TIndicatorUnit unit, Money amount);
Money IndicatorMaxValue(TIndicatorUnit unit);
// The amount in the unit of the value's definition; "#,##0.00##" without a unit for an unknown code.
std::string IndicatorValueText(const TIndicatorValue& value);
// "Składka emerytalna: 19,52% od 2025-01-01" (the code in place of the name for an unknown code).
std::string IndicatorValueDescription(const TIndicatorValue& value);
// A date as "yyyy-mm-dd", the form of every date in indicator messages.
std::string IndicatorDateText(TDateTime date);

// True when valid; otherwise false and the first failing check's message. Reads the fields unchanged.
bool ValidateIndicatorValue(const TIndicatorValue& value, std::string& message);

// Of the values of that code (ignoring case) starting on or before the day, the latest; of two with the
// same day the earlier in the list. False and an empty value when there is none.
bool FindValueValidAt(const TIndicatorValues& values, std::string_view code, TDateTime date,
                      TIndicatorValue& value);

int32_t IndicatorSourceCode(TIndicatorSource source);
// Raises EIndicatorError "Nieznane źródło wartości wskaźnika (kod %d)." for a code other than 1 or 2.
TIndicatorSource IndicatorSourceFromCode(int32_t code);
