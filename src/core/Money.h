#pragma once
// Money: a signed count of 1/10000 złoty (Delphi Currency). Sums are exact; a product or a quotient is
// taken to four decimals half-to-even through a 128-bit intermediate, as Currency arithmetic does.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

class Money {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Money() = default;
    // Whole złoty: Money(12) is 12.0000 zł. (Currency takes integers implicitly; so do we.)
    constexpr Money(int zloty) : FUnits(int64_t(zloty) * Scale) {}
    static constexpr Money FromUnits(int64_t units) { Money m; m.FUnits = units; return m; }
    static constexpr Money FromZloty(int64_t zloty) { return FromUnits(zloty * Scale); }
    // The double taken to four decimals, half to even (Delphi's double -> Currency conversion): the
    // product value x 10000 is formed in double precision and its nearest integer taken, ties to even,
    // so 0.00005 -> 0 and 1.23445 -> 1.2344 (products exactly x.5) but 1.00005 -> 1.0001 and
    // 0.00015 -> 0.0001 (products a hair above / below the half). Raises EConvertError "Invalid
    // floating point operation" for NaN, infinity or a value outside the money range.
    static Money FromDouble(double value);
    // "1234.56", "-0.5", "1 234,56": digits with one "." or "," and optional blanks between groups.
    // Raises EConvertError "'<text>' is not a valid floating point value" when it is not a number.
    static Money Parse(std::string_view text);
    static bool TryParse(std::string_view text, Money& result);

    constexpr int64_t Units() const { return FUnits; }
    double ToDouble() const { return double(FUnits) / Scale; }
    // "1234.5600" style: the exact value with a dot and four decimals (for storage and logs).
    std::string ToInvariantString() const;
    // Trailing zeros dropped ("1234.56", "12", "-0.5"): the JSON / API number form.
    std::string ToPlainString() const;

    constexpr Money operator-() const { return FromUnits(-FUnits); }
    constexpr Money operator+(Money o) const { return FromUnits(FUnits + o.FUnits); }
    constexpr Money operator-(Money o) const { return FromUnits(FUnits - o.FUnits); }
    Money& operator+=(Money o) { FUnits += o.FUnits; return *this; }
    Money& operator-=(Money o) { FUnits -= o.FUnits; return *this; }
    Money operator*(Money o) const;         // half-to-even at four decimals
    Money operator*(int64_t factor) const { return FromUnits(FUnits * factor); }
    Money operator/(Money o) const;         // half-to-even at four decimals; raises on division by zero
    Money operator/(int64_t divisor) const; // half-to-even at four decimals; raises on division by zero
    constexpr auto operator<=>(const Money&) const = default;
    constexpr bool operator==(const Money&) const = default;

private:
    int64_t FUnits = 0;
};

// To the grosz (0.01), halves away from zero.
Money RoundMoneyToGrosz(Money amount);
// To the whole złoty, halves away from zero (tax bases and tax advances).
Money RoundMoneyToZloty(Money amount);
// To `decimals` places (0..4), halves away from zero, as SQL Server stores an amount in a DECIMAL column
// of that scale. Raises EArgumentOutOfRangeException for another count of places.
Money RoundMoneyToDecimals(Money amount, int decimals);
// a × b ÷ c on the exact 128-bit product of the unit counts, taken to four decimals half to even: one
// rounding only, where (a * b) / c would round twice. Raises EZeroDivide when c is 0.
Money MulDivMoney(Money a, Money b, Money c);
// amount × percent / 100 rounded to the grosz; a rate of 9.76 means 9.76 %.
Money ApplyPercentRate(Money amount, Money ratePercent);
Money MaxMoney(Money a, Money b);
Money MinMoney(Money a, Money b);
// "1 234 567,50 zł", "-12,30 zł", "0,00 zł".
std::string MoneyText(Money amount);
