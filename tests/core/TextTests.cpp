/*
 * Tests the text helpers over UTF-8 strings. They cover conversion to and from UTF-16 with
 * replacement of broken input, validation, lengths and cuts counted in UTF-16 units, and trimming.
 * They also cover ASCII-only and ICU-based Polish case mapping, accent removal, Polish collation
 * and sort keys, splitting and replacing, and integer and hexadecimal conversion with their error
 * messages. MessageOf turns a raised exception into its message so the exact wording can be
 * compared.
 */
#include "core/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/Exception.h"

namespace {

using namespace std::string_literals;

const char kEmoji[] = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair in UTF-16

// The message of the E that `run` raises, or "no exception".
template <class E, class F>
std::string MessageOf(F run) {
    // Only E is caught, so an exception of any other type escapes and fails the test instead of
    // being counted.
    try {
        run();
    } catch (const E& e) {
        return e.Message();
    }
    return "no exception";
}

// Broken UTF-8 becomes replacement characters, one for each bad byte in the overlong and surrogate
// cases. A lone high surrogate in UTF-16 likewise becomes a single replacement sequence before the
// "x".
TEST(Utf16Test, ConvertsBothWaysAndReplacesBrokenInput) {
    const std::string text = std::string("Łódź ") + kEmoji;
    EXPECT_EQ(Utf8ToUtf16(text), u"Łódź \U0001F600");
    EXPECT_EQ(Utf16ToUtf8(u"Łódź \U0001F600"), text);
    EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD");                    // truncated sequence
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");            // overlong form
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD83D)) + u"x"), "\xEF\xBF\xBDx");
}

// Every input that IsValidUtf8 reports as false also makes CheckUtf8 raise EEncodingError.
TEST(Utf16Test, ValidatesUtf8) {
    EXPECT_TRUE(IsValidUtf8(std::string("zażółć ") + kEmoji));
    for (const char* bad : {"\xFF", "\xC3", "\xE0\x80\x80", "\xF4\x90\x80\x80", "ok\xC3("}) {
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
        EXPECT_THROW(CheckUtf8(bad), EEncodingError);
    }
    EXPECT_EQ(MessageOf<EEncodingError>([] { CheckUtf8("\xFF"); }), "Nieprawidłowy tekst UTF-8.");
}

// Counts are in UTF-16 code units, so the emoji counts as two. Utf16Left(text, 3) would end
// between the two halves of the pair, so it stops before the pair and gives "ąb".
TEST(Utf16Test, LengthsAndCutsCountUtf16UnitsAndKeepPairsWhole) {
    const std::string text = std::string("ąb") + kEmoji + "c";  // units: ą b hi lo c
    EXPECT_EQ(Utf16Length(text), 5);
    EXPECT_EQ(Utf16Length("zażółć"), 6);
    EXPECT_EQ(Utf16Length(""), 0);

    struct CutCase {
        int Count;
        std::string Expected;
    };
    for (const CutCase& c : {CutCase{0, ""}, CutCase{1, "ą"}, CutCase{2, "ąb"}, CutCase{3, "ąb"},
                             CutCase{4, "ąb" + std::string(kEmoji)}, CutCase{99, text}, CutCase{-1, ""}}) {
        EXPECT_EQ(Utf16Left(text, c.Count), c.Expected) << c.Count;
    }

    struct CopyCase {
        int Index, Count;
        std::string Expected;
    };
    // Utf16Copy starts at a 1-based index. A range that begins on the second half of a pair skips
    // it, so index 4 gives only "c", and one that ends on the first half drops it, so 2, 2 gives
    // "b". An index past the end or a zero count gives an empty string.
    for (const CopyCase& c :
         {CopyCase{1, 2, "ąb"}, CopyCase{2, 3, "b" + std::string(kEmoji)}, CopyCase{3, 2, kEmoji},
          CopyCase{4, 2, "c"}, CopyCase{2, 2, "b"}, CopyCase{0, 1, "ą"}, CopyCase{5, 10, "c"},
          CopyCase{6, 1, ""}, CopyCase{1, 0, ""}}) {
        EXPECT_EQ(Utf16Copy(text, c.Index, c.Count), c.Expected) << c.Index << "," << c.Count;
    }
}

TEST(TrimTest, RemovesBlanksAndControlCharactersOnly) {
    // The s suffix keeps the trailing NUL inside the string, so the test shows that Trim removes
    // it too.
    const std::string padded = std::string("\t\r\n\x01 ") + "\xC2\xA0zażółć\xC2\xA0" + " \x1F\0"s;
    EXPECT_EQ(Trim(padded), "\xC2\xA0zażółć\xC2\xA0");  // a no-break space (U+00A0) stays, as in Delphi
    EXPECT_EQ(TrimLeft("  a b  "), "a b  ");
    EXPECT_EQ(TrimRight("  a b \n"), "  a b");
    EXPECT_EQ(Trim(" \t "), "");
}

// Only A-Z and a-z change case. SameText, CompareText, StartsText, EndsText and ContainsText
// compare the same way, so Polish letters that differ only in case count as unequal. EndsText
// takes the suffix as its first argument.
TEST(AsciiCaseTest, MapsOnlyAsciiLetters) {
    EXPECT_EQ(AsciiUpperCase("zażółć Gęślą"), "ZAżółć GęśLą");
    EXPECT_EQ(AsciiLowerCase("ŻÓŁW Abc"), "ŻÓŁw abc");
    EXPECT_TRUE(SameText("Admin", "aDMIN"));
    EXPECT_FALSE(SameText("ŁÓDŹ", "łódź"));
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_GT(CompareText("abc", "AB"), 0);
    EXPECT_EQ(CompareText("AbC", "aBc"), 0);
    EXPECT_TRUE(StartsText("HTTP", "https://x"));
    EXPECT_TRUE(EndsText(".LOG", "serwer.log"));
    EXPECT_FALSE(EndsText("serwer.log", "log"));
    EXPECT_TRUE(ContainsText("Zwolnienie Lekarskie", "LEKAR"));
    EXPECT_FALSE(ContainsText("abc", "abd"));
}

// These helpers use ICU full case mapping, which can change the length. Case folding gives the
// same result for both cases.
TEST(PolishCaseTest, MapsPolishLettersThroughIcu) {
    EXPECT_EQ(PolishUpperCase("zażółć gęślą jaźń"), "ZAŻÓŁĆ GĘŚLĄ JAŹŃ");
    EXPECT_EQ(PolishLowerCase("ZAŻÓŁĆ GĘŚLĄ JAŹŃ"), "zażółć gęślą jaźń");
    EXPECT_EQ(PolishUpperCase("straße"), "STRASSE");  // full mapping may change the length
    EXPECT_EQ(PolishCaseFold("ŁUKASZ"), PolishCaseFold("łukasz"));
    EXPECT_TRUE(PolishSameText("Żaneta Łęcka", "ŻANETA ŁĘCKA"));
    EXPECT_FALSE(PolishSameText("Łęcka", "Lecka"));
}

TEST(PolishCaseTest, CodePointMappingKeepsTheLength) {
    EXPECT_EQ(UpperCaseByCodePoint("straße żółw"), "STRAßE ŻÓŁW");
    EXPECT_EQ(LowerCaseByCodePoint("ŻÓŁW İ"), "żółw i");
    EXPECT_EQ(UpperCaseByCodePoint(kEmoji), kEmoji);
}

// Ł has no combining accent to strip, yet it still maps to L.
TEST(RemoveAccentsTest, StripsDiacriticsIncludingStrokedL) {
    EXPECT_EQ(RemoveAccents("Łódź, Żółć, gęślą jaźń"), "Lodz, Zolc, gesla jazn");
    EXPECT_EQ(RemoveAccents("Crème brûlée Ångström"), "Creme brulee Angstrom");
    EXPECT_EQ(RemoveAccents("plain ASCII"), "plain ASCII");
}

// PolishCompare puts each Polish letter right after its base letter and tells case apart.
// PolishCompareText ignores case but not accents, and Ł sorts after every L word.
TEST(PolishCollationTest, SortsInPolishOrder) {
    std::vector<std::string> words = {"b", "ą", "M", "a", "Ł", "L", "ź", "ż", "z", "ć", "c", "ś", "s"};
    std::sort(words.begin(), words.end(), [](auto& x, auto& y) { return PolishCompare(x, y) < 0; });
    EXPECT_EQ(words,
              (std::vector<std::string>{"a", "ą", "b", "c", "ć", "L", "Ł", "M", "s", "ś", "z", "ź", "ż"}));

    EXPECT_NE(PolishCompare("łąka", "Łąka"), 0);
    EXPECT_EQ(PolishCompareText("łąka", "ŁĄKA"), 0);
    EXPECT_GT(PolishCompareText("Łąka", "Lzy"), 0);  // "Ł" is a letter of its own after "L"
    EXPECT_LT(PolishCompareText("Łąka", "mak"), 0);
    EXPECT_NE(PolishCompareText("laka", "łąka"), 0);
}

TEST(PolishCollationTest, SortKeysOrderLikeTheComparison) {
    const std::vector<std::string> words = {"Żaneta", "zenon", "Łukasz", "lucyna",
                                            "Ćma",    "cela",  "ADAM",   "ąb"};
    for (const std::string& a : words) {
        for (const std::string& b : words) {
            // For every ordered pair, the sign of a byte comparison of the two sort keys must
            // equal PolishCompareText's result, so the keys can stand in for the comparison when
            // sorting.
            const int byKey = PolishSortKey(a).compare(PolishSortKey(b));
            const int byCompare = PolishCompareText(a, b);
            EXPECT_EQ((byKey > 0) - (byKey < 0), byCompare) << a << " vs " << b;
        }
    }
    EXPECT_EQ(PolishSortKey("ŁUKASZ"), PolishSortKey("łukasz"));
}

// Eight threads each make 2000 comparisons on the shared collator. Each thread counts into its own
// slot of failures, so the test itself needs no lock.
TEST(PolishCollationTest, SharedCollatorIsUsableFromManyThreads) {
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 2000; ++i) {
                if (PolishCompare("Łódź", "Lublin") <= 0 || PolishCompareText("ŻUK", "żuk") != 0)
                    ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(8, 0));
}

// A trailing separator yields a final empty part, but an empty input gives no parts at all.
// Replacement runs left to right without overlap, so "aaa" with "aa" becomes "ba", and an empty
// pattern leaves the text unchanged.
TEST(SplitJoinTest, KeepsEmptyPartsAndRoundTrips) {
    EXPECT_EQ(SplitString("a,,b,", ','), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(SplitString("abc", ','), (std::vector<std::string>{"abc"}));
    EXPECT_TRUE(SplitString("", ',').empty());
    EXPECT_EQ(JoinStrings({"a", "", "b"}, ", "), "a, , b");
    EXPECT_EQ(JoinStrings({}, ","), "");
    EXPECT_EQ(StringReplaceAll("a-b--c", "-", "--"), "a--b----c");
    EXPECT_EQ(StringReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(StringReplaceAll("abc", "", "x"), "abc");
}

// Leading spaces are skipped, but a tab or anything after the digits fails. "$" and "0x" mark
// hexadecimal, which may fill all 32 bits, so $FFFFFFFF reads as -1 while $100000000 overflows.
// Decimal values must fit in int. StrToIntDef returns the default exactly where TryStrToInt fails.
TEST(StrToIntTest, FollowsDelphiRules) {
    struct Case {
        const char* Text;
        bool Ok;
        int Value;
    };
    const Case cases[] = {
        {"42", true, 42},
        {"  -42", true, -42},
        {"+7", true, 7},
        {"007", true, 7},
        {"$FF", true, 255},
        {"0x1f", true, 31},
        {"-$10", true, -16},
        {"$FFFFFFFF", true, -1},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"$100000000", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"12 ", false, 0},
        {"1.0", false, 0},
        {"\t1", false, 0},
        {"12a", false, 0},
        {"$G1", false, 0},
    };
    for (const Case& c : cases) {
        int value = 0;
        EXPECT_EQ(TryStrToInt(c.Text, value), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(value, c.Value) << c.Text;
        }
        EXPECT_EQ(StrToIntDef(c.Text, -99), c.Ok ? c.Value : -99) << c.Text;
    }
    EXPECT_EQ(MessageOf<EConvertError>([] { StrToInt("12a"); }), "'12a' is not a valid integer value");
}

// The same rules apply over int64, where hexadecimal fills 64 bits, so sixteen F digits read as
// -1.
TEST(StrToIntTest, SixtyFourBitRange) {
    int64_t value = 0;
    EXPECT_TRUE(TryStrToInt64("-9223372036854775808", value));
    EXPECT_EQ(value, INT64_MIN);
    EXPECT_TRUE(TryStrToInt64("3000000000", value));
    EXPECT_EQ(value, 3000000000);
    EXPECT_FALSE(TryStrToInt64("9223372036854775808", value));
    EXPECT_EQ(StrToInt64Def("$FFFFFFFFFFFFFFFF", 0), -1);
    EXPECT_EQ(StrToInt64Def("x", 5), 5);
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
}

// IntToHex pads to the given width but does not cut a longer value. BytesToHex writes lower case
// unless asked for upper. HexToBytes accepts either case and refuses an odd length, a non-hex
// digit or a sign, all with the same message.
TEST(HexTest, EncodesAndDecodes) {
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(0x1234567, 2), "1234567");
    EXPECT_EQ(IntToHex(0, 0), "0");
    const std::vector<uint8_t> bytes = {0x00, 0xAB, 0x7F, 0xFF};
    EXPECT_EQ(BytesToHex(bytes), "00ab7fff");
    EXPECT_EQ(BytesToHex(bytes, true), "00AB7FFF");
    EXPECT_EQ(HexToBytes("00ab7FFF"), bytes);
    EXPECT_TRUE(HexToBytes("").empty());
    for (const char* bad : {"abc", "0g", "+1"}) {
        EXPECT_EQ(MessageOf<EConvertError>([&] { HexToBytes(bad); }), "Nieprawidłowy zapis szesnastkowy.")
            << bad;
    }
}

}  // namespace
