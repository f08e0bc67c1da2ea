/*
 * Reads the payroll and civil-contract rates for a day from the indicator service, using tables
 * that pair an indicator code with the rates-struct member it fills. A required value that is
 * missing is turned into the caller's error type with a Polish message naming the indicator and
 * the day. Optional values fall back to zero. Codes() lists the codes in the same order RatesOn
 * reads them, so the first failure named matches the first missing code in that list. The tax
 * scale is built through a lookup callback that reuses the three scale values already read and
 * asks the service for any other scale code.
 */
#include "payroll/model/uIndicatorRates.h"

#include <utility>

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uAppDateText.h"
#include "payroll/model/uIndicatorService.h"
#include "payroll/model/uIndicators.h"
#include "payroll/model/uPayroll.h"

namespace {

// Lets one loop fill many Money members of a rates struct, with each pair setting the member its
// pointer names.
template <class TRates>
struct TRateField {
    const char* Code;
    // Pointer to a data member, applied as rates.*Field, so the tables stay valid for any instance
    // of TRates.
    Money TRates::*Field;
};

using TPayrollRateField = TRateField<TPayrollRates>;
using TContractRateField = TRateField<TContractRates>;

// Required before the tax scale, in reading order.
const TPayrollRateField PayrollLeadingFields[] = {
    {"ZUS_EMERYTALNA_PLATNIK", &TPayrollRates::PensionPayer},
    {"ZUS_EMERYTALNA_UBEZPIECZONY", &TPayrollRates::PensionInsured},
    {"ZUS_RENTOWA_PLATNIK", &TPayrollRates::DisabilityPayer},
    {"ZUS_RENTOWA_UBEZPIECZONY", &TPayrollRates::DisabilityInsured},
    {"ZUS_CHOROBOWA", &TPayrollRates::Sickness},
    {"ZUS_WYPADKOWA", &TPayrollRates::Accident},
    {"ZUS_FP_FS", &TPayrollRates::LaborFund},
    {"ZUS_FGSP", &TPayrollRates::Fgsp},
    {"ZUS_ZDROWOTNA", &TPayrollRates::Health},
    {"MINIMALNE_WYNAGRODZENIE", &TPayrollRates::MinimumWage},
    {"MINIMALNA_STAWKA_GODZINOWA", &TPayrollRates::MinimumHourlyRate},
    {"ZUS_LIMIT_ROCZNY", &TPayrollRates::AnnualPensionLimit},
};

// Required after the tax scale.
const TPayrollRateField PayrollTrailingFields[] = {
    {"PIT_KWOTA_ZMNIEJSZAJACA", &TPayrollRates::AnnualReducingAmount},
    {"KUP_PRACA", &TPayrollRates::StandardCosts},
    {"KUP_PRACA_PODWYZSZONE", &TPayrollRates::IncreasedCosts},
    {"KUP_PRAWA_AUTORSKIE", &TPayrollRates::CopyrightCostPercent},
    {"KUP_PRAWA_AUTORSKIE_LIMIT", &TPayrollRates::CopyrightCostLimit},
    {"PIT_ULGI_LIMIT", &TPayrollRates::ReliefLimit},
};

// A missing value reads as 0: no contribution, no deduction, no ceiling.
const TPayrollRateField PayrollOptionalFields[] = {
    {"ZASILEK_KWOTA_WOLNA_ALIMENTY", &TPayrollRates::BenefitFreeAlimony},
    {"ZASILEK_KWOTA_WOLNA_EGZEKUCJA", &TPayrollRates::BenefitFreeEnforcement},
    {"ZUS_FEP", &TPayrollRates::Fep},
    {"KUP_PRACA_ROCZNY_MAKS", &TPayrollRates::AnnualCostsLimit},
    {"KUP_PRACA_PODWYZSZONE_ROCZNY_MAKS", &TPayrollRates::AnnualIncreasedCostsLimit},
};

// Not read by RatesOn. It appears only in OptionalCodes and in the yearly SocialFundBaseWage
// lookup.
constexpr const char* SocialFundBaseCode = "ZFSS_PODSTAWA";

// All of these are required. Their order is both the reading order in the contract RatesOn and the
// order returned by Codes().
const TContractRateField ContractFields[] = {
    {"ZUS_EMERYTALNA_PLATNIK", &TContractRates::PensionPayer},
    {"ZUS_EMERYTALNA_UBEZPIECZONY", &TContractRates::PensionInsured},
    {"ZUS_RENTOWA_PLATNIK", &TContractRates::DisabilityPayer},
    {"ZUS_RENTOWA_UBEZPIECZONY", &TContractRates::DisabilityInsured},
    {"ZUS_CHOROBOWA", &TContractRates::Sickness},
    {"ZUS_WYPADKOWA", &TContractRates::Accident},
    {"ZUS_FP_FS", &TContractRates::LaborFund},
    {"ZUS_FGSP", &TContractRates::Fgsp},
    {"ZUS_ZDROWOTNA", &TContractRates::Health},
    {"MINIMALNE_WYNAGRODZENIE", &TContractRates::MinimumWage},
    {"MINIMALNA_STAWKA_GODZINOWA", &TContractRates::MinimumHourlyRate},
    {"ZUS_LIMIT_ROCZNY", &TContractRates::AnnualPensionLimit},
    {"PIT_SKALA_STAWKA_1", &TContractRates::TaxRate},
    {"PIT_KWOTA_ZMNIEJSZAJACA", &TContractRates::AnnualReducingAmount},
    {"KUP_ZLECENIE_DZIELO", &TContractRates::StandardCostPercent},
    {"KUP_PRAWA_AUTORSKIE", &TContractRates::CopyrightCostPercent},
    {"KUP_PRAWA_AUTORSKIE_LIMIT", &TContractRates::CopyrightCostLimit},
    {"PIT_ULGI_LIMIT", &TContractRates::ReliefLimit},
    {"PIT_RYCZALT_UMOWY", &TContractRates::LumpSumRate},
    {"PIT_RYCZALT_UMOWY_PROG", &TContractRates::LumpSumThreshold},
};

// Appends codes in table order, so the listed order matches the reading order.
template <class TField, size_t N>
void AppendCodes(std::vector<std::string>& codes, const TField (&fields)[N]) {
    for (const auto& field : fields) codes.emplace_back(field.Code);
}

// Names the indicator by its Polish name (the code when it is not defined) and the day.
std::string MissingValueText(const std::string& code, TDate date) {
    // Filled only when FindIndicatorDefinition returns true; otherwise the raw code is used as the
    // name.
    TIndicatorDefinition definition;
    const std::string name = FindIndicatorDefinition(code, definition) ? definition.Name : code;
    return Format("Brak wartości wskaźnika „%s” na dzień %s - uzupełnij ją w oknie „Wskaźniki”.", name,
                  AppDateText::DateText(date));
}

// The value of the day; the indicator error becomes E with the missing-value text.
template <class E>
Money RequiredValue(const TIndicatorService& service, const std::string& code, TDate date) {
    // Only EIndicatorError is translated. Other exceptions, such as database failures, propagate
    // unchanged.
    try {
        return service.GetValue(code, date);
    } catch (const EIndicatorError&) {
        // E is the caller's domain error, EPayrollError or ECivilContractError, so each
        // calculation reports the missing value in its own error type.
        throw E(MissingValueText(code, date));
    }
}

// Reads fields in table order and stops at the first missing value. Because the exception leaves
// RatesOn, the partly filled rates are never returned.
template <class E, class TRates, size_t N>
void ReadRequired(const TIndicatorService& service, TDate date, TRates& rates,
                  const TRateField<TRates> (&fields)[N]) {
    for (const auto& field : fields) rates.*field.Field = RequiredValue<E>(service, field.Code, date);
}

// Money() stands for zero here. Only a missing value is absorbed; any other exception still
// propagates.
Money OptionalValue(const TIndicatorService& service, const std::string& code, TDate date) {
    try {
        return service.GetValue(code, date);
    } catch (const EIndicatorError&) {
        return Money();
    }
}

// The three required scale values as read, every further scale code from the service when it has one.
TTaxScale TaxScaleOn(const TIndicatorService& service, const TPayrollRates& rates, TDate date) {
    // The three scale values read by RatesOn are served from memory, so the scale uses exactly the
    // same amounts as rates.TaxRate, rates.TaxRate2 and rates.TaxThreshold, without asking the
    // service again.
    const std::pair<std::string, Money> known[] = {{TaxScaleRateCode(1), rates.TaxRate},
                                                   {TaxScaleRateCode(2), rates.TaxRate2},
                                                   {TaxScaleThresholdCode(1), rates.TaxThreshold}};
    // The callback returns false when a code has no value on the day, leaving it to
    // TTaxScaleHelper to decide what an absent code means.
    return TTaxScaleHelper::FromLookup([&](const std::string& code, Money& amount) {
        for (const auto& [knownCode, value] : known)
            if (SameText(code, knownCode)) {
                amount = value;
                return true;
            }
        TIndicatorValue value;
        std::string error;
        // The error text is discarded. An absent optional scale code only makes the lookup return
        // false.
        if (!service.TryGetValue(code, date, value, error)) return false;
        amount = value.Value;
        return true;
    });
}

}  // namespace

TIndicatorPayrollRates::TIndicatorPayrollRates(TIndicatorServiceFunc serviceFunc)
    : FServiceFunc(std::move(serviceFunc)) {
    // Checked once here, so the methods only need to handle the function returning nullptr, not an
    // empty function.
    if (!FServiceFunc) throw EArgumentNilException("Stawki list płac wymagają modułu Wskaźniki.");
}

// Payroll code order matches the reading order in RatesOn: the leading table, the scale's required
// codes, then the trailing table.
std::vector<std::string> TIndicatorPayrollRates::Codes() {
    std::vector<std::string> codes;
    AppendCodes(codes, PayrollLeadingFields);
    for (const auto& code : TaxScaleRequiredCodes()) codes.push_back(code);
    AppendCodes(codes, PayrollTrailingFields);
    return codes;
}

// Every scale code that is not required, then the optional fields, then the social-fund base code,
// with no duplicates of the required scale codes.
std::vector<std::string> TIndicatorPayrollRates::OptionalCodes() {
    const std::vector<std::string> required = TaxScaleRequiredCodes();
    std::vector<std::string> codes;
    for (const auto& code : TaxScaleCodes()) {
        bool isRequired = false;
        // A linear scan over the required codes using SameText, matching the comparison TaxScaleOn
        // uses.
        for (const auto& r : required) isRequired = isRequired || SameText(code, r);
        if (!isRequired) codes.push_back(code);
    }
    AppendCodes(codes, PayrollOptionalFields);
    codes.emplace_back(SocialFundBaseCode);
    return codes;
}

TPayrollRates TIndicatorPayrollRates::RatesOn(TDateTime date) {
    // The service is fetched on every call, so a service that becomes available or is replaced is
    // seen by the next calculation.
    const TIndicatorService* service = FServiceFunc();
    if (!service)
        throw EPayrollError("Brak modułu Wskaźniki - nie można wyliczyć składek i zaliczki na liście płac.");
    TPayrollRates rates;
    // DateOf drops the time part, so every lookup uses the calendar day.
    rates.Date = DateOf(date);
    const TDate day = rates.Date;
    ReadRequired<EPayrollError>(*service, day, rates, PayrollLeadingFields);
    // These three must be read before TaxScaleOn, because its lookup returns them from rates.
    rates.TaxRate = RequiredValue<EPayrollError>(*service, TaxScaleRateCode(1), day);
    rates.TaxRate2 = RequiredValue<EPayrollError>(*service, TaxScaleRateCode(2), day);
    rates.TaxThreshold = RequiredValue<EPayrollError>(*service, TaxScaleThresholdCode(1), day);
    rates.TaxScale = TaxScaleOn(*service, rates, day);
    ReadRequired<EPayrollError>(*service, day, rates, PayrollTrailingFields);
    // Always set, independent of any indicator value.
    rates.HealthLimit2021 = true;
    // Missing optional values become 0, and a missing code is not reported.
    for (const auto& field : PayrollOptionalFields) rates.*field.Field = OptionalValue(*service, field.Code, day);
    return rates;
}

TRatesHold TIndicatorPayrollRates::HoldRates(bool fresh) {
    const TIndicatorService* service = FServiceFunc();
    // Without a service, the hold is an empty TRatesHold built from nullptr.
    return service ? TRatesHold(service->HoldValues(fresh)) : nullptr;
}

uint64_t TIndicatorPayrollRates::ValuesWritten() {
    const TIndicatorService* service = FServiceFunc();
    // Returns the write count of the service's repository, or 0 when there is no service.
    return service ? service->Repository()->Writes() : 0;
}

// For example, year 2026 looks up the value on 2026-12-31, finds the entry valid from 2026-01-01
// and returns 7848.60. Year 2027, with no newer entry, finds the same entry, but its ValidFrom
// year 2026 differs from 2027, so the result is 0.
Money TIndicatorPayrollRates::SocialFundBaseWage(int32_t year) {
    // Years outside the range return 0 before EncodeDate is reached.
    if (year < 1900 || year > 2099) return Money();
    try {
        const TIndicatorService* service = FServiceFunc();
        if (!service) return Money();
        TIndicatorValue value;
        std::string error;
        if (!service->TryGetValue(SocialFundBaseCode, EncodeDate(year, 12, 31), value, error)) return Money();
        // A base announced in an earlier year is not this year's.
        return YearOf(value.ValidFrom) == year ? value.Value : Money();
    } catch (const std::exception&) {
        return Money();
    }
}

TIndicatorContractRates::TIndicatorContractRates(TIndicatorServiceFunc serviceFunc)
    : FServiceFunc(std::move(serviceFunc)) {
    // The same empty-function check as the payroll provider, with its own message.
    if (!FServiceFunc) throw EArgumentNilException("Stawki umów wymagają modułu Wskaźniki.");
}

std::vector<std::string> TIndicatorContractRates::Codes() {
    std::vector<std::string> codes;
    AppendCodes(codes, ContractFields);
    return codes;
}

// Unlike the payroll rates, every field is required and no tax scale is built. The first missing
// value raises ECivilContractError.
TContractRates TIndicatorContractRates::RatesOn(TDateTime date) {
    const TIndicatorService* service = FServiceFunc();
    if (!service)
        throw ECivilContractError("Brak modułu Wskaźniki - nie można wyliczyć składek i podatku rachunku.");
    TContractRates rates;
    rates.Date = DateOf(date);
    ReadRequired<ECivilContractError>(*service, rates.Date, rates, ContractFields);
    return rates;
}
