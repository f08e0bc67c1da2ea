/*
 * Tests the progressive tax scale: building brackets from a code lookup or from rate and threshold
 * lists, the codes it reads, and the tax and above-first-threshold amounts for an income slice.
 * Scales are checked through a bracket string. Errors are checked through the message of the
 * thrown ETaxScaleError.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/model/uTaxScale.h"

namespace {

// Lets cases give amounts as text, so four-decimal values like 0.0005 can be written exactly.
Money M(const char* text) {
    return Money::Parse(text);
}

// Writes each bracket as "(lower upper rate)". In the expectations the last bracket always shows
// an upper limit of 0, which means it has no ceiling.
std::string Describe(const TTaxScale& scale) {
    std::string text;
    for (const auto& b : scale.Brackets)
        text += Format("(%s %s %s)", b.LowerLimit.ToPlainString(), b.UpperLimit.ToPlainString(),
                       b.Rate.ToPlainString());
    return text;
}

// The map is captured by value, so the lookup stays valid after the caller's map is gone. A code
// missing from the map returns false and leaves the amount untouched.
TTaxScaleLookup MapLookup(std::map<std::string, Money> amounts) {
    return [amounts](const std::string& code, Money& amount) {
        auto it = amounts.find(code);
        if (it == amounts.end()) return false;
        amount = it->second;
        return true;
    };
}

// Only ETaxScaleError is caught; any other exception escapes and fails the test. "no error" tells
// a call that did not throw.
template <class F>
std::string ErrorOf(F call) {
    try {
        call();
    } catch (const ETaxScaleError& e) {
        return e.Message();
    }
    return "no error";
}

TEST(TaxScale, Codes) {
    EXPECT_EQ(TaxScaleRateCode(1), "PIT_SKALA_STAWKA_1");
    EXPECT_EQ(TaxScaleRateCode(4), "PIT_SKALA_STAWKA_4");
    // The first threshold has no numeric suffix, while the second and third end in _2 and _3.
    EXPECT_EQ(TaxScaleThresholdCode(1), "PIT_SKALA_PROG");
    EXPECT_EQ(TaxScaleThresholdCode(3), "PIT_SKALA_PROG_3");
    EXPECT_EQ(JoinStrings(TaxScaleCodes(), " "),
              "PIT_SKALA_STAWKA_1 PIT_SKALA_PROG PIT_SKALA_STAWKA_2 PIT_SKALA_PROG_2 PIT_SKALA_STAWKA_3 "
              "PIT_SKALA_PROG_3 PIT_SKALA_STAWKA_4");
    // Only the first rate, the first threshold and the second rate are required, which is the
    // smallest two-bracket scale.
    EXPECT_EQ(JoinStrings(TaxScaleRequiredCodes(), " "),
              "PIT_SKALA_STAWKA_1 PIT_SKALA_PROG PIT_SKALA_STAWKA_2");
    EXPECT_EQ(ErrorOf([] { TaxScaleRateCode(0); }),
              "Skala podatkowa ma najwyżej 4 przedziały (przedział 0).");
    EXPECT_EQ(ErrorOf([] { TaxScaleRateCode(5); }),
              "Skala podatkowa ma najwyżej 4 przedziały (przedział 5).");
    EXPECT_EQ(ErrorOf([] { TaxScaleThresholdCode(0); }), "Próg skali podatkowej 0 poza zakresem (1 - 3).");
    EXPECT_EQ(ErrorOf([] { TaxScaleThresholdCode(4); }), "Próg skali podatkowej 4 poza zakresem (1 - 3).");
}

// Building stops at the first missing rate. A threshold without its following rate adds nothing. A
// threshold not above the previous one does not add a bracket but changes the open bracket's rate:
// 12, 120000, 32, 100000, 36 ends with (120000 0 36). A first threshold of 0 leaves only the
// second rate.
TEST(TaxScale, BuiltFromLookup) {
    struct Case {
        const char* name;
        std::map<std::string, Money> amounts;
        const char* brackets;
    } cases[] = {
        {"two rates, one threshold",
         {{"PIT_SKALA_STAWKA_1", 12}, {"PIT_SKALA_PROG", 120000}, {"PIT_SKALA_STAWKA_2", 32}},
         "(0 120000 12)(120000 0 32)"},
        {"no first rate", {{"PIT_SKALA_PROG", 120000}, {"PIT_SKALA_STAWKA_2", 32}}, ""},
        {"first rate alone", {{"PIT_SKALA_STAWKA_1", 12}, {"PIT_SKALA_PROG", 120000}}, "(0 0 12)"},
        {"second threshold without its rate",
         {{"PIT_SKALA_STAWKA_1", 12},
          {"PIT_SKALA_PROG", 120000},
          {"PIT_SKALA_STAWKA_2", 32},
          {"PIT_SKALA_PROG_2", 200000}},
         "(0 120000 12)(120000 0 32)"},
        {"threshold not above the previous one still changes the rate",
         {{"PIT_SKALA_STAWKA_1", 12},
          {"PIT_SKALA_PROG", 120000},
          {"PIT_SKALA_STAWKA_2", 32},
          {"PIT_SKALA_PROG_2", 100000},
          {"PIT_SKALA_STAWKA_3", 36}},
         "(0 120000 12)(120000 0 36)"},
        {"first threshold of 0",
         {{"PIT_SKALA_STAWKA_1", 12}, {"PIT_SKALA_PROG", 0}, {"PIT_SKALA_STAWKA_2", 32}},
         "(0 0 32)"},
        {"four brackets",
         {{"PIT_SKALA_STAWKA_1", 10},
          {"PIT_SKALA_PROG", 1000},
          {"PIT_SKALA_STAWKA_2", 20},
          {"PIT_SKALA_PROG_2", 2000},
          {"PIT_SKALA_STAWKA_3", 30},
          {"PIT_SKALA_PROG_3", 3000},
          {"PIT_SKALA_STAWKA_4", 40}},
         "(0 1000 10)(1000 2000 20)(2000 3000 30)(3000 0 40)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Describe(TTaxScaleHelper::FromLookup(MapLookup(c.amounts))), c.brackets);
    }
    // Without a lookup function the scale is empty rather than an error.
    EXPECT_TRUE(TTaxScaleHelper::IsEmpty(TTaxScaleHelper::FromLookup(nullptr)));
}

TEST(TaxScale, MadeFromRatesAndThresholds) {
    const TTaxScale scale = TTaxScaleHelper::Make({12, 32}, {120000});
    EXPECT_EQ(Describe(scale), "(0 120000 12)(120000 0 32)");
    EXPECT_EQ(TTaxScaleHelper::Count(scale), 2);
    EXPECT_FALSE(TTaxScaleHelper::IsEmpty(scale));
    EXPECT_EQ(TTaxScaleHelper::FirstThreshold(scale), Money(120000));
    // Make merges a non-rising threshold the same way the lookup does: 100000 after 120000 only
    // swaps rate 32 for 36.
    EXPECT_EQ(Describe(TTaxScaleHelper::Make({12, 32, 36}, {120000, 100000})), "(0 120000 12)(120000 0 36)");
    EXPECT_EQ(Describe(TTaxScaleHelper::Make({12}, {})), "(0 0 12)");
    EXPECT_EQ(TTaxScaleHelper::FirstThreshold(TTaxScale{}), Money());

    // Make throws unless there is exactly one more rate than thresholds and at most 4 rates, so
    // empty lists are rejected too.
    struct Case {
        std::vector<Money> rates, thresholds;
        const char* message;
    } cases[] = {
        {{12, 32},
         {100000, 120000},
         "Skala podatkowa: stawek 2, progów 2 (stawek o jedną więcej niż progów, najwyżej 4)."},
        {{}, {}, "Skala podatkowa: stawek 0, progów 0 (stawek o jedną więcej niż progów, najwyżej 4)."},
        {{1, 2, 3, 4, 5},
         {1, 2, 3, 4},
         "Skala podatkowa: stawek 5, progów 4 (stawek o jedną więcej niż progów, najwyżej 4)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf([&] { TTaxScaleHelper::Make(c.rates, c.thresholds); }), c.message);
}

// Tax charges the slice from before to before+amount against the brackets. For 100000+30000,
// 20000×12% plus 10000×32% gives 2400+3200=5600, and the 10000 past 120000 is the part above the
// first threshold.
TEST(TaxScale, TaxAndPartAboveFirstThreshold) {
    const TTaxScale scale = TTaxScaleHelper::Make({12, 32}, {120000});
    const TTaxScale flat = TTaxScaleHelper::Make({12}, {});
    const TTaxScale four = TTaxScaleHelper::Make({10, 20, 30, 40}, {1000, 2000, 3000});
    struct Case {
        const TTaxScale* scale;
        const char *before, *amount, *tax, *above;
    } cases[] = {
        {&scale, "100000", "30000", "5600", "10000"},
        {&scale, "130000", "30000", "9600", "30000"},
        {&scale, "0", "120000", "14400", "0"},
        {&scale, "-5000", "1000", "120", "0"},  // a negative income before counts from 0
        {&scale, "100000", "0", "0", "0"},
        {&scale, "100000", "-10", "0", "0"},
        {&scale, "0", "0.0005", "0.0001", "0"},  // four decimals kept, no grosz rounding
        {&scale, "0", "0.01", "0.0012", "0"},
        {&flat, "500000", "1000", "120", "0"},
        {&four, "500", "3000", "750", "2500"},  // 500×10% + 1000×20% + 1000×30% + 500×40%
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " + " + c.amount);
        EXPECT_EQ(TTaxScaleHelper::Tax(*c.scale, M(c.before), M(c.amount)), M(c.tax));
        EXPECT_EQ(TTaxScaleHelper::AboveFirstThreshold(*c.scale, M(c.before), M(c.amount)), M(c.above));
    }
    // An empty scale yields zero tax instead of throwing.
    EXPECT_EQ(TTaxScaleHelper::Tax(TTaxScale{}, 0, 1000), Money());
}

}  // namespace
