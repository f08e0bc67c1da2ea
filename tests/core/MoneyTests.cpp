/*
 * Tests Money, a fixed-point amount stored as a signed 64-bit count of ten-thousandths, so
 * Money(7) is 70000 units and FromUnits takes the raw count. Two rounding rules meet here. Grosz,
 * złoty and decimal rounding and MoneyText take halves away from zero, while products, quotients,
 * MulDivMoney, FromDouble and Parse take halves to even. Parsing accepts a comma or a dot and
 * single group blanks, and failures raise the library's exception types with fixed messages.
 */
#include "core/Money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/Exception.h"

namespace {

// Shorthand for an amount given directly in ten-thousandths.
Money U(int64_t units) {
    return Money::FromUnits(units);
}

struct UnitCase {
    int64_t in;
    int64_t out;
};

// A grosz is 100 units and a złoty 10000 units. So 50 units is exactly half a grosz and goes to
// 100, 49 goes to 0, and negative halves mirror to -100.
TEST(Money, RoundToGroszAndZlotyTakeHalvesAwayFromZero) {
    const UnitCase grosz[] = {
        {49, 0},        {50, 100},        {-49, 0},         {-50, -100},        {12350, 12400},
        {12349, 12300}, {-12350, -12400}, {123400, 123400}, {-123400, -123400}, {0, 0}};
    for (const auto& c : grosz) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(RoundMoneyToGrosz(U(c.in)).Units(), c.out);
    }
    const UnitCase zloty[] = {{4999, 0},          {5000, 10000},    {-5000, -10000},
                              {-4999, 0},         {125000, 130000}, {124999, 120000},
                              {-125000, -130000}, {135000, 140000}, {70000, 70000}};
    for (const auto& c : zloty) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(RoundMoneyToZloty(U(c.in)).Units(), c.out);
    }
}

// Decimals 0..4 select a step of 10000, 1000, 100, 10 or 1 unit. At 4 decimals nothing changes,
// and any other count of decimals raises.
TEST(Money, RoundToDecimalsTakesHalvesAwayFromZeroAtTheScale) {
    struct Case {
        int decimals;
        int64_t in;
        int64_t out;
    };
    const Case cases[] = {{2, 12350, 12400},  {2, -12350, -12400}, {2, 12349, 12300}, {3, 12345, 12350},
                          {3, -12345, -12350}, {3, 12344, 12340},  {1, 12500, 13000}, {0, 15000, 20000},
                          {0, -14999, -10000}, {4, 12345, 12345},  {4, -1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.decimals) + " " + std::to_string(c.in));
        EXPECT_EQ(RoundMoneyToDecimals(U(c.in), c.decimals).Units(), c.out);
    }
    EXPECT_THROW(RoundMoneyToDecimals(U(1), 5), EArgumentOutOfRangeException);
    EXPECT_THROW(RoundMoneyToDecimals(U(1), -1), EArgumentOutOfRangeException);
}

// Each result is kept to four decimals with a single half-to-even step. For example, 1/3 is
// 0.33333, which gives 3333 units, and 2/3 is 0.66667, which gives 6667.
TEST(Money, ProductsAndQuotientsTakeHalvesToEven) {
    struct Case {
        Money result;
        int64_t units;
    };
    const Case cases[] = {
        {U(5) / 10, 0},     // 0.5 unit: to the even 0, where the grosz rounding goes away from zero
        {U(15) / 10, 2},    // 1.5 -> 2
        {U(25) / 10, 2},    // 2.5 -> 2
        {U(-15) / 10, -2},  // mirrored
        {U(-25) / 10, -2},
        {U(7) / 10, 1},  // not a half: nearest
        {U(1) * Money::FromDouble(0.5), 0},
        {U(3) * Money::FromDouble(0.5), 2},
        {Money(1) / Money(3), 3333},
        {Money(2) / Money(3), 6667},
        {Money(-2) / Money(3), -6667},
        {U(1) / Money(2), 0},                             // 0.00005 -> 0
        {U(3) / Money(2), 2},                             // 0.00015 -> 0.0002
        {Money(1234) * Money::Parse("0.0976"), 1204384},  // exact product needs no rounding
        {Money::Parse("922337203685.4775") * Money(10), 92233720368547750},  // 128-bit intermediate
        {Money::Parse("922337203685.4775") / Money::Parse("0.5"), 18446744073709550},
        {Money(7) * int64_t(3), 210000},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].result.Units(), cases[i].units);
    }
}

TEST(Money, DivisionByZeroRaises) {
    // Both the Money divisor and the int64 divisor must raise EZeroDivide with the same message.
    // The unary plus turns each lambda into a function pointer so both fit in one initialiser
    // list.
    for (auto divide : {+[] { return Money(1) / Money(0); }, +[] { return Money(1) / int64_t(0); }}) {
        try {
            divide();
            ADD_FAILURE() << "no exception";
        } catch (const EZeroDivide& e) {
            EXPECT_EQ(e.Message(), "Division by zero");
        }
    }
}

// The double is multiplied by 10000 and that double product is rounded, so representation error
// decides the result. 0.00015 scales to just under 1.5 and gives 1, while 1.00005 scales to just
// over 10000.5 and gives 10001. NaN, infinity and ±1e15 raise EConvertError, because 1e15 scales
// to 1e19, beyond the int64 range.
TEST(Money, FromDoubleRoundsTheScaledDoubleHalfToEven) {
    struct Case {
        double value;
        int64_t units;
    };
    const Case cases[] = {
        // clang-format off
        {0.00005, 0},          // the product is exactly 0.5: to the even 0
        {-0.00005, 0},
        {0.00025, 2},
        {1.23445, 12344},      // product exactly 12344.5
        {1.00005, 10001},      // product 10000.500000000002
        {0.00015, 1},          // product 1.4999999999999998
        {1234.5678, 12345678},
        {0.1 + 0.2, 3000},
        {-97.6, -976000},
        {0.00004999, 0},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Money::FromDouble(c.value).Units(), c.units);
    }
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e15, -1e15})
        EXPECT_THROW(Money::FromDouble(bad), EConvertError) << bad;
}

// Parsing works on the exact decimal text and rounds once to four decimals, halves to even. For
// example, -1.23455 is -12345.5 units and goes to the even -12346, while 0.000051 is above half a
// unit and gives 1. An exponent, blanks at the ends, a leading plus and single group separators
// (space or no-break space) are accepted.
TEST(Money, ParseAcceptsBothSeparatorsAndGroupBlanks) {
    struct Case {
        const char* text;
        int64_t units;
    };
    const Case cases[] = {
        {"1234.56", 12345600},
        {"-0,5", -5000},
        {"1 234,56", 12345600},
        {"  12  ", 120000},
        {"+3", 30000},
        {"1\xC2\xA0"
         "234,5",
         12345000},
        {"12 345 678.9", 123456789000},
        {".5", 5000},
        {"5.", 50000},
        {"0.00005", 0},
        {"0.00015", 2},
        {"-1.23455", -12346},
        {"0.000051", 1},
        {"1e3", 10000000},
        {"2.5E-4", 2},
        {"000012.3400", 123400},
        {"-922337203685477.5807", -9223372036854775807},
        {"0.000000000000000000000000000001", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Money m;
        ASSERT_TRUE(Money::TryParse(c.text, m));
        EXPECT_EQ(m.Units(), c.units);
        EXPECT_EQ(Money::Parse(c.text), m);
    }
}

// Rejected forms include doubled or misplaced group blanks, a blank after the sign, more than one
// separator, unfinished exponents, suffixes, hexadecimal and underscore forms, and values beyond
// 922337203685477.5807.
TEST(Money, ParseRejectsWhatIsNotANumber) {
    const char* bad[] = {"",      "   ",   "abc",    "-",      ".",
                         "1,2,3", "1.2.3", "1  234", "1 ,5",   "12a",
                         "- 1",   "1e",    "1e+",    "1,5 zł", "922337203685477.5808",
                         "1e20",  "0x10",  "1_000"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        Money m = Money(7);
        EXPECT_FALSE(Money::TryParse(text, m));
        EXPECT_EQ(m, Money(7));  // left untouched
    }
    try {
        Money::Parse("12,3x");
        ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'12,3x' is not a valid floating point value");
    }
}

// The invariant form shows four decimals after a dot. The plain form drops trailing zeros, and the
// dot too when nothing is left after it. Both forms parse back to the same units, except for the
// minimum, which the loop skips.
TEST(Money, InvariantAndPlainTexts) {
    struct Case {
        int64_t units;
        const char* invariant;
        const char* plain;
    };
    const Case cases[] = {
        {12345600, "1234.5600", "1234.56"},
        {120000, "12.0000", "12"},
        {-5000, "-0.5000", "-0.5"},
        {0, "0.0000", "0"},
        {-1, "-0.0001", "-0.0001"},
        {1000000, "100.0000", "100"},
        {std::numeric_limits<int64_t>::min(), "-922337203685477.5808", "-922337203685477.5808"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        EXPECT_EQ(U(c.units).ToInvariantString(), c.invariant);
        EXPECT_EQ(U(c.units).ToPlainString(), c.plain);
        if (c.units != std::numeric_limits<int64_t>::min()) {
            EXPECT_EQ(Money::Parse(c.invariant), U(c.units));
            EXPECT_EQ(Money::Parse(c.plain), U(c.units));
        }
    }
}

// The product of amount and rate is rounded to four decimals, divided by 100 and rounded again,
// then rounded to the grosz with halves away from zero. For 33.33 at 12.34 the product is
// 411.2922, and a hundredth of it is 4.112922, which rounds to 4.1129 and then to 4.11.
TEST(Money, ApplyPercentRateRoundsTheProductThenTheHundredthThenTheGrosz) {
    struct Case {
        const char* amount;
        const char* rate;
        const char* result;
    };
    const Case cases[] = {
        {"1000.00", "9.76", "97.60"},
        {"1234.56", "9.76", "120.49"},  // 120.493056 before the grosz rounding
        {"33.33", "12.34", "4.11"},
        {"-1234.56", "9.76", "-120.49"},  // mirrored
        {"1234.56", "-9.76", "-120.49"},
        {"1234.56", "0", "0"},
        {"1.2350", "100", "1.24"},  // the amount rounded to the grosz
        {"1.2349", "100", "1.23"},
        {"0.005", "1", "0"},        // 0.00005 goes to the even unit 0
        {"4.9495", "0.1", "0.01"},  // each step rounds: 0.00494950 -> 0.0049(50) -> 0.0050 -> 0.01
        {"-4.9495", "0.1", "-0.01"},
        {"2.5", "2", "0.05"},
        {"123456789.12", "19", "23456789.93"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.amount) + " at " + c.rate);
        EXPECT_EQ(ApplyPercentRate(Money::Parse(c.amount), Money::Parse(c.rate)), Money::Parse(c.result));
    }
}

// MulDivMoney rounds a * b / c once, on the exact value. Money(710) * 12 / 100 is exactly 85.2,
// which is 852000 units.
TEST(Money, MulDivRoundsOnceHalfToEvenOnTheExactProduct) {
    struct Case {
        Money a, b, c;
        int64_t units;
    };
    const Case cases[] = {
        {U(1), Money::Parse("0.5"), Money::Parse("0.5"), 1},  // (a * b) / c would lose the unit: 0.00005 -> 0
        {U(1), Money(1), Money(2), 0},                        // 0.5 unit: to the even 0
        {U(3), Money(1), Money(2), 2},                        // 1.5 -> 2
        {U(5), Money(1), Money(2), 2},                        // 2.5 -> 2
        {U(-3), Money(1), Money(2), -2},                      // mirrored
        {U(3), Money(1), Money(-2), -2},
        {U(7), Money(1), Money(3), 2},                        // not a half: nearest
        {Money(710), Money(12), Money(100), 852000},          // a tax base at 12 %
        {Money::Parse("112.60"), Money(710), Money::Parse("887.40"), 900902},  // 90.090151... -> 90.0902
        {Money::Parse("922337203685.4775"), Money(100000), Money(100000), 9223372036854775},  // 128 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.ToPlainString() + " * " + c.b.ToPlainString() + " / " + c.c.ToPlainString());
        EXPECT_EQ(MulDivMoney(c.a, c.b, c.c).Units(), c.units);
    }
    // A zero divisor raises EZeroDivide, just as the division operators do.
    EXPECT_THROW(MulDivMoney(Money(1), Money(1), Money()), EZeroDivide);
}

TEST(Money, MaxAndMinPickTheLargerAndTheSmaller) {
    EXPECT_EQ(MaxMoney(Money(-3), Money(2)), Money(2));
    EXPECT_EQ(MaxMoney(Money(5), Money(2)), Money(5));
    EXPECT_EQ(MinMoney(Money(-3), Money(2)), Money(-3));
    EXPECT_EQ(MinMoney(Money(5), Money(2)), Money(2));
}

// The amount is rounded to the grosz with halves away from zero, grouped in thousands with spaces,
// and written with a decimal comma and the "zł" suffix. For example, 9999950 units is 999.995 and
// becomes 1 000,00 zł. Both int64 extremes round to a fraction of 58.
TEST(Money, MoneyTextGroupsThousandsAndRoundsHalvesAwayFromZero) {
    struct Case {
        int64_t units;
        const char* text;
    };
    const Case cases[] = {
        {0, "0,00 zł"},
        {12345675000, "1 234 567,50 zł"},
        {-123000, "-12,30 zł"},
        {9999900, "999,99 zł"},
        {10000000, "1 000,00 zł"},
        {1000000000, "100 000,00 zł"},
        {-12345678900, "-1 234 567,89 zł"},
        {50, "0,01 zł"},  // half a grosz: away from zero
        {-50, "-0,01 zł"},
        {49, "0,00 zł"},
        {-49, "0,00 zł"},  // rounds to zero: no sign
        {9999950, "1 000,00 zł"},
        {std::numeric_limits<int64_t>::max(), "922 337 203 685 477,58 zł"},
        {std::numeric_limits<int64_t>::min(), "-922 337 203 685 477,58 zł"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        EXPECT_EQ(MoneyText(U(c.units)), c.text);
    }
}

}  // namespace
