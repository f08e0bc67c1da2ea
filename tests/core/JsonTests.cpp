#include <gtest/gtest.h>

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
