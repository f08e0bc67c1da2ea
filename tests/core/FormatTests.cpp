/*
 * Checks Format, FormatFloat, FormatCurr, FloatToStr and CurrToStr under the Polish profile: a
 * decimal comma, a space between thousands and the suffix zł for currency. Money holds four
 * decimal places as a 64-bit count of units, so 12345 units are 1,2345, and its patterns round
 * exactly on that decimal value. Each table runs in a loop that names the failing case and goes on
 * with the rest.
 */
#include "core/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/Exception.h"

namespace {

// Builds Money from ten-thousandths, the units FromUnits takes.
Money Units(int64_t units) {
    return Money::FromUnits(units);
}

struct FormatCase {
    const char* Name;
    std::function<std::string()> Run;
    const char* Expected;
};

TEST(FormatTest, FormatsLikeDelphi) {
    // Captured by reference in the star-width case, so the width comes from a run-time value.
    const int n = 5;
    // Notable rules: %d precision pads zeros after the sign; %u and %x read an int as 32 bits and
    // a wider value as 64, in upper-case hex; %s width and precision count UTF-16 units, so żółw
    // cut to three is żół; after an indexed %1:s a plain %s takes the next argument, giving b c a;
    // a negative star width is ignored; %f and %m round halves away from zero and drop the minus
    // when the result is zero.
    const FormatCase cases[] = {
        {"plain text and %%", [] { return Format("100%% gotowe"); }, "100% gotowe"},
        {"d", [] { return Format("użytkownik %d", 42); }, "użytkownik 42"},
        {"d negative", [] { return Format("%d", -7); }, "-7"},
        {"d precision pads zeros", [] { return Format("%.3d", 5); }, "005"},
        {"d precision after the sign", [] { return Format("%.3d", -5); }, "-005"},
        {"d width right-justifies", [] { return Format("[%4d]", 12); }, "[  12]"},
        {"d width left-justifies", [] { return Format("[%-4d]", 12); }, "[12  ]"},
        {"d unsigned", [] { return Format("%d", 18446744073709551615ull); }, "18446744073709551615"},
        {"d 64-bit", [] { return Format("%d", -9223372036854775807ll - 1); }, "-9223372036854775808"},
        {"u negative int", [] { return Format("%u", -1); }, "4294967295"},
        {"x upper-case", [] { return Format("%x", 255); }, "FF"},
        {"x precision pads zeros", [] { return Format("%.8x", 0xBEEF); }, "0000BEEF"},
        {"x negative int is 32-bit", [] { return Format("%x", -1); }, "FFFFFFFF"},
        {"x wide negative is 64-bit", [] { return Format("%x", -4294967296ll); }, "FFFFFFFF00000000"},
        {"s", [] { return Format("Login \"%s\" ma już inny użytkownik.", "jan"); },
         "Login \"jan\" ma już inny użytkownik."},
        {"s precision cuts UTF-16 units", [] { return Format("%.3s", "żółw"); }, "żół"},
        {"s width counts UTF-16 units", [] { return Format("[%5s]", "łąk"); }, "[  łąk]"},
        {"s width left", [] { return Format("[%-5s]", "łąk"); }, "[łąk  ]"},
        {"index", [] { return Format("%1:s %0:s", "a", "b"); }, "b a"},
        {"index then sequence", [] { return Format("%1:s %s %0:s", "a", "b", "c"); }, "b c a"},
        {"star width and precision", [] { return Format("[%*.*f]", 8, 1, 2.25); }, "[     2,3]"},
        {"star width", [&] { return Format("[%*d]", n, 1); }, "[    1]"},
        {"star left-justified", [] { return Format("[%-*d]", 3, 7); }, "[7  ]"},
        {"star negative width ignored", [] { return Format("[%*d]", -3, 7); }, "[7]"},
        {"star precision of a text", [] { return Format("[%.*s]", 2, "abc"); }, "[ab]"},
        {"index with left and width", [] { return Format("[%1:-3s]", "a", "b"); }, "[b  ]"},
        {"width and precision of a text", [] { return Format("[%5.2s]", "abc"); }, "[   ab]"},
        {"f default two decimals", [] { return Format("%f", 1234.5); }, "1234,50"},
        {"f precision", [] { return Format("%.3f", 2.0 / 3); }, "0,667"},
        {"f zero precision", [] { return Format("%.0f", 2.5); }, "3"},
        {"f halves away from zero", [] { return Format("%.2f", -1.005); }, "-1,01"},
        {"f rounding to zero has no minus", [] { return Format("%.2f", -0.001); }, "0,00"},
        {"m rounding to zero has no minus", [] { return Format("%m", Units(-49)); }, "0,00 zł"},
        {"f money exact", [] { return Format("%.2f", Units(12345)); }, "1,23"},
        {"f money half", [] { return Format("%.2f", Units(12350)); }, "1,24"},
        {"f money large exact", [] { return Format("%.4f", Units(922337203685477580LL)); },
         "92233720368547,7580"},
        {"n groups thousands", [] { return Format("%n", 1234567.891); }, "1 234 567,89"},
        {"n precision zero", [] { return Format("%.0n", -1234.5); }, "-1 235"},
        {"m currency", [] { return Format("%m", Units(12345000)); }, "1 234,50 zł"},
        {"m negative", [] { return Format("%m", -1234.5); }, "-1 234,50 zł"},
        {"m zero", [] { return Format("%m", 0.0); }, "0,00 zł"},
        {"e default", [] { return Format("%e", 1234.5); }, "1,23450000000000E+003"},
        {"e precision", [] { return Format("%.3e", -0.000123456); }, "-1,23E-004"},
        {"g general", [] { return Format("%g", 0.5); }, "0,5"},
        {"g precision", [] { return Format("%.3g", 1234.5); }, "1,23E003"},
        {"g integral", [] { return Format("%g", 100.0); }, "100"},
        {"f NaN", [] { return Format("%f", std::nan("")); }, "NAN"},
        {"p", [] { return Format("%p", reinterpret_cast<const void*>(0xABCDEF)); }, "00ABCDEF"},
        {"upper-case type", [] { return Format("%S=%D", "a", 1); }, "a=1"},
        {"extra arguments ignored", [] { return Format("%d", 1, 2); }, "1"},
    };
    // More rules from the table: %f defaults to two decimals, %n groups thousands, %m adds zł, %e
    // prints fifteen significant digits with a three-digit exponent, %.3g of 1234.5 prints
    // 1,23E003, NaN prints NAN, %p prints eight hex digits, upper-case type letters act as
    // lower-case ones, and extra arguments are ignored.
    for (const FormatCase& c : cases) EXPECT_EQ(c.Run(), c.Expected) << c.Name;
}

TEST(FormatTest, RaisesDelphiErrorOnMismatch) {
    struct ErrorCase {
        const char* Name;
        std::function<std::string()> Run;
        const char* Message;
    };
    // A specifier whose type the argument cannot take, including Money under %d, a text for a star
    // or an unknown letter, raises EConvertError with the invalid-or-incompatible message; too few
    // arguments give the no-argument message. The quoted pattern is cut to 31 characters counted
    // in UTF-16 units, so ł and ę count once and the long case stops at wnios.
    const ErrorCase cases[] = {
        {"s of an int", [] { return Format("%s", 1); }, "Format '%s' invalid or incompatible with argument"},
        {"d of a double", [] { return Format("a %d", 1.5); },
         "Format 'a %d' invalid or incompatible with argument"},
        {"d of money", [] { return Format("%d", Money(1)); },
         "Format '%d' invalid or incompatible with argument"},
        {"f of an int", [] { return Format("%f", 1); }, "Format '%f' invalid or incompatible with argument"},
        {"x of text", [] { return Format("%x", "a"); }, "Format '%x' invalid or incompatible with argument"},
        {"p of an int", [] { return Format("%p", 1); }, "Format '%p' invalid or incompatible with argument"},
        {"star of text", [] { return Format("%*d", "a", 1); },
         "Format '%*d' invalid or incompatible with argument"},
        {"unknown type", [] { return Format("%k", 1); }, "Format '%k' invalid or incompatible with argument"},
        {"unknown type without arguments", [] { return Format("%k"); },
         "Format '%k' invalid or incompatible with argument"},
        {"lone percent at the end", [] { return Format("50%", 1); },
         "Format '50%' invalid or incompatible with argument"},
        {"missing argument", [] { return Format("%d %d", 1); }, "No argument for format '%d %d'"},
        {"index past the arguments", [] { return Format("%2:s", "a", "b"); },
         "No argument for format '%2:s'"},
        {"long pattern quoted to 31 characters",
         [] { return Format("Wniosek %s nakłada się na wniosek %s", "a"); },
         "No argument for format 'Wniosek %s nakłada się na wnios'"},
    };
    for (const ErrorCase& c : cases) {
        try {
            c.Run();
            ADD_FAILURE() << c.Name << ": no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.Message) << c.Name;
        }
    }
}

struct PatternCase {
    const char* Pattern;
    double Value;
    const char* Expected;
};

// FormatFloat patterns: 0 forces a digit, # shows one only when needed, a comma groups thousands
// and the point prints as a decimal comma. Halves round away from zero, so 1.005 and 2.675 give
// 1,01 and 2,68 although their doubles lie just below the half. Sections split by ; serve
// positive, negative and zero; the zero section takes values that round to zero, and an empty
// negative section falls back to the first with a minus. % stays literal, E- leaves a positive
// exponent unsigned, and an empty pattern prints the general form.
TEST(FormatFloatTest, PatternsOverDoubles) {
    const PatternCase cases[] = {
        {"0.##", 8, "8"},
        {"0.##", 7.5, "7,5"},
        {"0.##", 500.0 / 60, "8,33"},
        {"0.##", 0.125, "0,13"},
        {"0.##", 0.004, "0"},
        {"0.00", 1.005, "1,01"},
        {"0.00", 2.675, "2,68"},
        {"0.00", -2.5, "-2,50"},
        {"0.00", -0.001, "0,00"},  // rounds to zero: no minus
        {"#,##0.00", -0.004999, "0,00"},
        {"0.00;(0.00)", -0.001, "0,00"},
        {"0", 0.5, "1"},
        {"0", -0.5, "-1"},
        {"0", 1e15, "1000000000000000"},
        {"#,##0.00", 1234567.891, "1 234 567,89"},
        {"#,##0.00", 999.995, "1 000,00"},
        {"#,##0.00", 0, "0,00"},
        {"#,##0.00", -1234.5, "-1 234,50"},
        {"#,##0.00##", 1234.56789, "1 234,5679"},
        {"#,##0.00##", 1234.5, "1 234,50"},
        {"0.00##", 19.52, "19,52"},
        {"0.00##", 0.12345, "0,1235"},
        {"#,##0.####", 100000, "100 000"},
        {"#.##", 0.5, ",5"},
        {"#", 0, ""},
        {"000", 7, "007"},
        {"0000.0", 12.34, "0012,3"},
        {"0%", 19, "19%"},
        {"0' zł'", 5, "5 zł"},
        {"\"ok \"0.0", 1.25, "ok 1,3"},
        {"0.00;(0.00)", -3.5, "(3,50)"},
        {"0.00;(0.00);'zero'", 0, "zero"},
        {"0.00;;'zero'", -1, "-1,00"},
        {"0.00;(0.00);'zero'", -0.001, "zero"},
        {"0.00;(0.00);'zero'", 0.001, "zero"},
        {"0.00E+00", 1234.5, "1,23E+03"},
        {"0.00E+00", 0.00012345, "1,23E-04"},
        {"0.00E-00", 1234.5, "1,23E03"},
        {"00.0E+0", 1234.5, "12,3E+2"},
        {"", 1.5, "1,5"},
    };
    for (const PatternCase& c : cases) {
        EXPECT_EQ(FormatFloat(c.Pattern, c.Value), c.Expected) << c.Pattern << " of " << c.Value;
    }
}

// Money patterns round on the exact four-place value: 10050 units are 1,0050 and give 1,01, 10049
// give 1,00, and -49 give 0,00 with no minus while -50 give -0,01. Both ends of the 64-bit range
// format without overflow, their last places ,5807 and ,5808 rounding to ,58.
TEST(FormatFloatTest, PatternsOverMoneyAreExact) {
    struct MoneyCase {
        const char* Pattern;
        int64_t Units;
        const char* Expected;
    };
    const MoneyCase cases[] = {
        {"#,##0.00", 12345678900, "1 234 567,89"},
        {"#,##0.00", 10050, "1,01"},  // 1.005 exactly: the half goes away from zero
        {"#,##0.00", -10050, "-1,01"},
        {"#,##0.00", 10049, "1,00"},
        {"#,##0.00", 0, "0,00"},
        {"#,##0.00", 9223372036854775807LL, "922 337 203 685 477,58"},
        {"#,##0.00", -9223372036854775807LL - 1, "-922 337 203 685 477,58"},
        {"0.##", 815000, "81,5"},
        {"0.##", 800000, "80"},
        {"#,##0.00##", 12345, "1,2345"},
        {"0.00;-0.00;'-'", 0, "-"},
        {"#,##0.00", -49, "0,00"},  // rounds to zero: no minus, as MoneyText
        {"#,##0.00", -50, "-0,01"},
    };
    for (const MoneyCase& c : cases) {
        EXPECT_EQ(FormatCurr(c.Pattern, Units(c.Units)), c.Expected) << c.Pattern << " of " << c.Units;
    }
}

// FloatToStr keeps fifteen significant digits, so 0.1 + 0.2 prints 0,3 and a third prints fifteen
// threes. A sixteen-digit integer part switches to exponent form, as 1E15 shows, and so does
// 0.00001 while 0.0001 stays plain; negative zero prints 0 and infinities print INF and -INF. The
// Pattern field stays empty, since FloatToStr takes none.
TEST(FloatToStrTest, FifteenSignificantDigitsWithDecimalComma) {
    const PatternCase cases[] = {
        {"", 0, "0"},
        {"", -0.0, "0"},
        {"", 1.5, "1,5"},
        {"", -2, "-2"},
        {"", 0.1 + 0.2, "0,3"},
        {"", 1.0 / 3, "0,333333333333333"},
        {"", 123456789012345, "123456789012345"},
        {"", 1e15, "1E15"},
        {"", 0.0001, "0,0001"},
        {"", 0.00001, "1E-5"},
        {"", -1.25e-7, "-1,25E-7"},
        {"", std::numeric_limits<double>::infinity(), "INF"},
        {"", -std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const PatternCase& c : cases) EXPECT_EQ(FloatToStr(c.Value), c.Expected) << c.Value;
}

// CurrToStr prints all four places exactly, dropping trailing zeros and the comma when nothing is
// left, with no thousands grouping.
TEST(CurrToStrTest, ExactWithoutTrailingZeros) {
    EXPECT_EQ(CurrToStr(Units(12345000)), "1234,5");
    EXPECT_EQ(CurrToStr(Units(-1)), "-0,0001");
    EXPECT_EQ(CurrToStr(Units(0)), "0");
    EXPECT_EQ(CurrToStr(Units(120000)), "12");
    EXPECT_EQ(CurrToStr(Units(9223372036854775807LL)), "922337203685477,5807");
}

}  // namespace
