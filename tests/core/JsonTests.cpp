/*
 * Tests the JSON layer. TJson keeps members in insertion order and JsonText writes it compact.
 * ParseClientJson and TryParseClientJson read client text, raising EJsonError or returning false
 * on malformed text, invalid UTF-8, trailing data or too deep nesting. A global counter of key
 * comparisons lets one test bound the cost of building wide objects, and another test checks that
 * the client parser gives exactly what TJson::parse gives.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "core/Json.h"

TEST(Json, KeepsMemberOrderAndWritesCompactUtf8) {
    TJson j;
    j["ok"] = true;
    j["dane"] = {{"nazwisko", "Żółć"}, {"a", 1}};
    EXPECT_EQ(JsonText(j), R"({"ok":true,"dane":{"nazwisko":"Żółć","a":1}})");
}

TEST(Json, ParsesClientTextAndRefusesBadInput) {
    EXPECT_EQ(ParseClientJson(R"({"login":"jan","x":[1,{"y":"]"}]})")["x"][1]["y"], "]");
    // Empty text, an unfinished object, a missing value, a trailing comma, a string with a broken
    // byte sequence and text after the value must each fail in both forms.
    for (const std::string bad : {"", "{", "{\"a\":}", "[1,]", "\"\xC3\x28\"", "{\"a\":1} x"}) {
        TJson out;
        EXPECT_FALSE(TryParseClientJson(bad, out)) << bad;
        EXPECT_THROW(ParseClientJson(bad), EJsonError);
    }
    try {
        ParseClientJson("nope");
        FAIL();
    } catch (const EJsonError& e) {
        EXPECT_STREQ(e.what(), "Nieprawidłowy format JSON.");
        EXPECT_STREQ(e.ClassName(), "EJsonError");
    }
}

// Sixty-four levels of arrays are accepted, while 100000 levels are refused.
TEST(Json, DeepNestingIsRefusedBeforeParsing) {
    const std::string ok = std::string(64, '[') + std::string(64, ']');
    TJson out;
    EXPECT_TRUE(TryParseClientJson(ok, out));
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_FALSE(TryParseClientJson(deep, out));
    // Brackets inside strings do not count.
    EXPECT_TRUE(TryParseClientJson("[\"" + std::string(1000, '[') + "\"]", out));
}

TEST(Json, InvalidUtf8InOutputIsReplacedNotRaised) {
    TJson j = std::string("a\xFF");
    EXPECT_EQ(JsonText(j), "\"a\xEF\xBF\xBD\"");
}

namespace {

// {"k0":0,"k1":1,...} with n distinct names.
std::string WideObject(int n) {
    // A comma goes before every name except the first, so the object text stays valid for any n of
    // at least 1.
    std::string text = "{";
    for (int i = 0; i < n; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

}  // namespace

// The bound is n * 2 * (bit_width(n) + 1), which is 22000 comparisons for n = 1000 and 224000 for
// n = 8000. Seeking each name in a plain list would cost about n * n / 4, that is 250000 and
// 16000000.
TEST(Json, WideObjectCostsAboutNLogNNameComparisons) {
    for (const int n : {1000, 8000}) {
        // The counter is cumulative across calls, so the cost of one parse is the difference taken
        // around it.
        const std::uint64_t before = ClientJsonKeyComparisons();
        const TJson parsed = ParseClientJson(WideObject(n));
        const std::uint64_t made = ClientJsonKeyComparisons() - before;
        ASSERT_EQ(parsed.size(), size_t(n));
        EXPECT_EQ(parsed.begin().key(), "k0");
        EXPECT_EQ(parsed.back(), n - 1);
        // A balanced index needs at most about 2 log2(n) comparisons a name; a search of the list, n / 2.
        EXPECT_GT(made, 0u) << n;
        EXPECT_LE(made, std::uint64_t(n) * 2 * (std::bit_width(unsigned(n)) + 1)) << n;
    }
}

// Each text is parsed both ways and compared both as written text and as values, so repeated names
// must agree in order and value. The cases also cover escaped names, the empty name, the largest
// unsigned 64-bit integer and negative zero.
TEST(Json, ClientParseGivesWhatTheOrderedTypeGives) {
    // Repeated names keep their first place and take the last value, at every level.
    const char* texts[] = {
        R"({"b":1,"a":2,"b":3})",
        R"({"a":{"x":1,"y":2,"x":3},"b":[{"c":1,"c":{"d":2}},[],{}],"a":{"z":0}})",
        R"({"\u0061":1,"a":2,"":3,"":"ż"})",
        R"([1,-2,18446744073709551615,2.5e-3,true,false,null,"s",{"k":[{}]}])",
        R"({"a":[],"b":{},"c":{"a":[1,{"a":2,"a":3}]}})",
        R"("tekst")",
        R"(-0)",
    };
    for (const char* text : texts) {
        const TJson expected = TJson::parse(text);
        const TJson parsed = ParseClientJson(text);
        EXPECT_EQ(JsonText(parsed), JsonText(expected)) << text;
        EXPECT_EQ(parsed, expected) << text;
    }
}
