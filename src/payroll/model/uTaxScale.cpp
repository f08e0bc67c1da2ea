/*
 * Builds a progressive tax scale from numbered rate and threshold codes, and computes tax on it.
 * FromLookup asks a lookup for the first rate, then for each threshold with the rate that follows
 * it, closing a bracket at each threshold that rises above the previous bound. Make passes fixed
 * vectors through the same path with a lambda lookup. Tax and AboveFirstThreshold place an amount
 * on top of earlier income and read it against the brackets.
 */
#include "payroll/model/uTaxScale.h"

#include "core/Format.h"

namespace {

// Thresholds sit between brackets, so there is always one fewer threshold than brackets.
constexpr int32_t kMaxThresholds = MaxTaxScaleBrackets - 1;

}  // namespace

std::string TaxScaleRateCode(int32_t n) {
    if (n < 1 || n > MaxTaxScaleBrackets)
        throw ETaxScaleError(
            Format("Skala podatkowa ma najwyżej %d przedziały (przedział %d).", MaxTaxScaleBrackets, n));
    return Format("PIT_SKALA_STAWKA_%d", n);
}

std::string TaxScaleThresholdCode(int32_t n) {
    if (n < 1 || n > kMaxThresholds)
        throw ETaxScaleError(Format("Próg skali podatkowej %d poza zakresem (1 - %d).", n, kMaxThresholds));
    // The first threshold's code has no numeric suffix.
    return n == 1 ? std::string("PIT_SKALA_PROG") : Format("PIT_SKALA_PROG_%d", n);
}

std::vector<std::string> TaxScaleCodes() {
    std::vector<std::string> codes;
    // Rate i and threshold i are interleaved, and the last rate closes the list.
    for (int32_t i = 1; i <= kMaxThresholds; ++i) {
        codes.push_back(TaxScaleRateCode(i));
        codes.push_back(TaxScaleThresholdCode(i));
    }
    codes.push_back(TaxScaleRateCode(MaxTaxScaleBrackets));
    return codes;
}

std::vector<std::string> TaxScaleRequiredCodes() {
    return {TaxScaleRateCode(1), TaxScaleThresholdCode(1), TaxScaleRateCode(2)};
}

TTaxScale TTaxScaleHelper::FromLookup(const TTaxScaleLookup& lookup) {
    TTaxScale scale;
    Money rate;
    // Without a lookup or a first rate the scale stays empty.
    if (!lookup || !lookup(TaxScaleRateCode(1), rate)) return scale;
    Money lower;
    for (int32_t i = 1; i <= kMaxThresholds; ++i) {
        Money threshold, nextRate;
        // Reading stops at the first missing threshold or following rate, and the rate in hand
        // then serves the open last bracket.
        if (!lookup(TaxScaleThresholdCode(i), threshold) || !lookup(TaxScaleRateCode(i + 1), nextRate)) break;
        // Example: thresholds 100 and 100 with rates 12, 20 and 32 give [0, 100) at 12 and [100,
        // open) at 32.
        if (lower < threshold) {
            scale.Brackets.push_back({lower, threshold, rate});
            lower = threshold;
        }
        rate = nextRate;
    }
    scale.Brackets.push_back({lower, Money(), rate});
    return scale;
}

TTaxScale TTaxScaleHelper::Make(const std::vector<Money>& rates, const std::vector<Money>& thresholds) {
    const auto rateCount = static_cast<int32_t>(rates.size());
    const auto thresholdCount = static_cast<int32_t>(thresholds.size());
    if (rateCount < 1 || rateCount != thresholdCount + 1 || rateCount > MaxTaxScaleBrackets)
        throw ETaxScaleError(
            Format("Skala podatkowa: stawek %d, progów %d (stawek o jedną więcej niż progów, najwyżej %d).",
                   rateCount, thresholdCount, MaxTaxScaleBrackets));
    // The lambda answers only the codes for the given counts, so FromLookup stops after the last
    // supplied pair.
    return FromLookup([&](const std::string& code, Money& amount) {
        for (int32_t i = 1; i <= rateCount; ++i) {
            if (code == TaxScaleRateCode(i)) {
                amount = rates[i - 1];
                return true;
            }
        }
        for (int32_t j = 1; j <= thresholdCount; ++j) {
            if (code == TaxScaleThresholdCode(j)) {
                amount = thresholds[j - 1];
                return true;
            }
        }
        return false;
    });
}

int32_t TTaxScaleHelper::Count(const TTaxScale& scale) {
    return static_cast<int32_t>(scale.Brackets.size());
}

bool TTaxScaleHelper::IsEmpty(const TTaxScale& scale) {
    return scale.Brackets.empty();
}

Money TTaxScaleHelper::FirstThreshold(const TTaxScale& scale) {
    return scale.Brackets.empty() ? Money() : scale.Brackets.front().UpperLimit;
}

Money TTaxScaleHelper::Tax(const TTaxScale& scale, Money incomeBefore, Money amount) {
    if (amount <= Money() || IsEmpty(scale)) return Money();
    const Money start = MaxMoney(incomeBefore, Money());
    const Money end = start + amount;
    double tax = 0;
    for (const auto& bracket : scale.Brackets) {
        // Each bracket taxes the overlap of [start, end) with its range. Example: brackets [0,
        // 100) at 12 and [100, open) at 32, with 80 before and 50 added, give 20 × 12 % + 30 × 32
        // % = 2.4 + 9.6 = 12.
        const Money lo = MaxMoney(bracket.LowerLimit, start);
        Money hi = end;
        if (bracket.UpperLimit != Money() && bracket.UpperLimit < end) hi = bracket.UpperLimit;
        if (hi > lo) tax += (hi - lo).ToDouble() * bracket.Rate.ToDouble() / 100;
    }
    return Money::FromDouble(tax);
}

Money TTaxScaleHelper::AboveFirstThreshold(const TTaxScale& scale, Money incomeBefore, Money amount) {
    if (amount <= Money() || Count(scale) < 2) return Money();
    // room is what is left below the first threshold after earlier income, never negative. With
    // threshold 100, 80 before and 50 added, room is 20 and 30 lies above.
    const Money room = MaxMoney(FirstThreshold(scale) - MaxMoney(incomeBefore, Money()), Money());
    return amount - MinMoney(amount, room);
}
