#pragma once
// The progressive income-tax scale built from the indicator rates PIT_SKALA_STAWKA_1..4 and thresholds
// PIT_SKALA_PROG, PIT_SKALA_PROG_2, PIT_SKALA_PROG_3, and the tax computed on it. Pure computation.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Exception.h"
#include "core/Money.h"

QUILL_DECLARE_EXCEPTION(ETaxScaleError, Exception);

struct TTaxScaleBracket {
    Money LowerLimit;
    Money UpperLimit;  // 0: no upper limit
    Money Rate;        // a percentage: 12 means 12 %
};

// Brackets in ascending order: the first starts at 0, each next where the previous ends, only the last is
// open-ended; at most four. No bracket: no scale could be built.
struct TTaxScale {
    std::vector<TTaxScaleBracket> Brackets;
};

inline constexpr int32_t MaxTaxScaleBrackets = 4;

// "PIT_SKALA_STAWKA_<n>" for n 1..4; otherwise ETaxScaleError.
std::string TaxScaleRateCode(int32_t n);
// "PIT_SKALA_PROG" for 1, "PIT_SKALA_PROG_<n>" for 2 and 3; otherwise ETaxScaleError.
std::string TaxScaleThresholdCode(int32_t n);
// Rate 1, threshold 1, rate 2, threshold 2, rate 3, threshold 3, rate 4.
std::vector<std::string> TaxScaleCodes();
// Rate 1, threshold 1, rate 2.
std::vector<std::string> TaxScaleRequiredCodes();

// Answers the amount of a code, or false when it has none.
using TTaxScaleLookup = std::function<bool(const std::string& code, Money& amount)>;

struct TTaxScaleHelper {
    // The scale of the rates and thresholds the lookup gives; empty without a lookup or a first rate. A
    // threshold counts only with its next rate; one not above the previous adds no bracket, though its
    // rate replaces the current one.
    static TTaxScale FromLookup(const TTaxScaleLookup& lookup);
    // Raises ETaxScaleError unless there are 1 to 4 rates and exactly one threshold fewer.
    static TTaxScale Make(const std::vector<Money>& rates, const std::vector<Money>& thresholds);
    static int32_t Count(const TTaxScale& scale);
    static bool IsEmpty(const TTaxScale& scale);
    // The first bracket's upper limit; 0 for an empty scale.
    static Money FirstThreshold(const TTaxScale& scale);
    // Tax on `amount` placed on top of `incomeBefore` (a negative one counts as 0), summed in floating
    // point and taken to four decimals, halves to even; not rounded to the grosz.
    static Money Tax(const TTaxScale& scale, Money incomeBefore, Money amount);
    // The part of `amount` on top of `incomeBefore` that lies above the first threshold; 0 for a scale of
    // fewer than two brackets.
    static Money AboveFirstThreshold(const TTaxScale& scale, Money incomeBefore, Money amount);
};
