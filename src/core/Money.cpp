#include "core/Money.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/Exception.h"
#include "core/Format.h"
#include "core/Text.h"

namespace {

constexpr const char* DivisionByZeroText = "Division by zero";

// n / d to the nearest integer, an exact half to the even one. d must not be 0.
int64_t DivideHalfEven(__int128 n, __int128 d) {
    __int128 q = n / d;
    const __int128 r = n % d;
    if (r != 0) {
        const __int128 twice = r < 0 ? -2 * r : 2 * r;
        const __int128 divisor = d < 0 ? -d : d;
        if (twice > divisor || (twice == divisor && (q & 1) != 0)) q += (n < 0) != (d < 0) ? -1 : 1;
    }
    return int64_t(q);
}

// The nearest whole number, an exact half to the even one, whatever the FPU rounding mode is.
double RoundHalfEven(double x) {
    double result = std::floor(x);
    const double fraction = x - result;  // exact for every finite double
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(result, 2.0) != 0)) result += 1;
    return result;
}

// v to a multiple of step, halves away from zero (the remainder of truncating division keeps v's sign).
Money RoundAwayFromZero(Money amount, int64_t step) {
    const int64_t v = amount.Units();
    const int64_t r = v % step;
    const int64_t base = v - r;
    if (r >= step / 2) return Money::FromUnits(base + step);
    if (r <= -step / 2) return Money::FromUnits(base - step);
    return Money::FromUnits(base);
}

uint64_t Magnitude(int64_t v) {
    return v < 0 ? 0 - uint64_t(v) : uint64_t(v);
}

std::string FourDecimals(uint64_t fraction) {
    std::string digits = std::to_string(fraction);
    return std::string(4 - digits.size(), '0') + digits;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A group separator inside the integer digits: a space or a no-break space (U+00A0).
size_t GroupBlankLength(std::string_view rest) {
    if (!rest.empty() && rest[0] == ' ') return 1;
    if (rest.size() >= 2 && rest[0] == '\xC2' && rest[1] == '\xA0') return 2;
    return 0;
}

// The digits of a number text read apart: value = digits x 10^(exponent - fractionDigits).
struct DecimalText {
    bool negative = false;
    std::string digits;
    int fractionDigits = 0;
    int exponent = 0;
};

// [+|-] digits (a blank allowed between two digits) [("."|",") digits] [("e"|"E") [+|-] digits],
// at least one mantissa digit; nothing else.
bool ReadDecimalText(std::string_view s, DecimalText& out) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) out.negative = s[i++] == '-';
    while (i < s.size()) {
        if (IsDigit(s[i])) {
            out.digits += s[i++];
            continue;
        }
        const size_t blank = GroupBlankLength(s.substr(i));
        if (blank == 0 || out.digits.empty() || i + blank >= s.size() || !IsDigit(s[i + blank])) break;
        i += blank;
    }
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            out.digits += s[i++];
            ++out.fractionDigits;
        }
    }
    if (out.digits.empty()) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negativeExponent = s[i++] == '-';
        if (i == s.size() || !IsDigit(s[i])) return false;
        for (; i < s.size() && IsDigit(s[i]); ++i)
            out.exponent = std::min(out.exponent * 10 + (s[i] - '0'), 100000);
        if (negativeExponent) out.exponent = -out.exponent;
    }
    return i == s.size();
}

// The text's exact value in units, half to even beyond the fourth decimal; false when it does not fit.
bool DecimalToUnits(const DecimalText& d, int64_t& units) {
    std::string digits = d.digits.substr(std::min(d.digits.find_first_not_of('0'), d.digits.size()));
    const int shift = d.exponent - d.fractionDigits + 4;  // power of ten to apply to the digits
    int dropped = shift < 0 ? -shift : 0;
    if (shift > 0) {
        if (digits.empty()) return units = 0, true;
        if (digits.size() + shift > 19) return false;
        digits.append(shift, '0');
    }
    if (size_t(dropped) > digits.size()) return units = 0, true;  // below a tenth of a unit
    const std::string kept = digits.substr(0, digits.size() - dropped);
    const std::string rest = digits.substr(kept.size());
    if (kept.size() > 19) return false;
    unsigned __int128 value = 0;
    for (char c : kept) value = value * 10 + unsigned(c - '0');
    if (!rest.empty() &&
        (rest[0] > '5' ||
         (rest[0] == '5' && (rest.find_first_not_of('0', 1) != std::string::npos || (value & 1) != 0))))
        ++value;
    if (value > uint64_t(std::numeric_limits<int64_t>::max())) return false;
    units = d.negative ? -int64_t(value) : int64_t(value);
    return true;
}

}  // namespace

Money Money::FromDouble(double value) {
    // As the desktop programs convert a double to Currency: the product with 10000 is formed in double
    // precision and then taken to the nearest integer, ties to even. The product's own rounding decides
    // a value that lies a hair from a half: 0.00005 -> 0.0000 and 1.23445 -> 1.2344 (their products are
    // exactly x.5), while 1.00005 -> 1.0001 (its product lies above the half).
    const double scaled = value * double(Scale);
    constexpr double Limit = 9223372036854775808.0;  // 2^63
    if (!std::isfinite(scaled) || scaled >= Limit || scaled < -Limit)
        throw EConvertError("Invalid floating point operation");
    return FromUnits(int64_t(RoundHalfEven(scaled)));
}

bool Money::TryParse(std::string_view text, Money& result) {
    DecimalText decimal;
    int64_t units = 0;
    if (!ReadDecimalText(Trim(text), decimal) || !DecimalToUnits(decimal, units)) return false;
    result = FromUnits(units);
    return true;
}

Money Money::Parse(std::string_view text) {
    Money result;
    if (!TryParse(text, result))
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return result;
}

std::string Money::ToInvariantString() const {
    const uint64_t magnitude = Magnitude(FUnits);
    return (FUnits < 0 ? "-" : "") + std::to_string(magnitude / Scale) + "." +
           FourDecimals(magnitude % Scale);
}

std::string Money::ToPlainString() const {
    std::string text = ToInvariantString();
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

Money Money::operator*(Money o) const {
    return FromUnits(DivideHalfEven(__int128(FUnits) * o.FUnits, Scale));
}

Money Money::operator/(Money o) const {
    if (o.FUnits == 0) throw EZeroDivide(DivisionByZeroText);
    return FromUnits(DivideHalfEven(__int128(FUnits) * Scale, o.FUnits));
}

Money Money::operator/(int64_t divisor) const {
    if (divisor == 0) throw EZeroDivide(DivisionByZeroText);
    return FromUnits(DivideHalfEven(FUnits, divisor));
}

Money MulDivMoney(Money a, Money b, Money c) {
    if (c.Units() == 0) throw EZeroDivide(DivisionByZeroText);
    return Money::FromUnits(DivideHalfEven(__int128(a.Units()) * b.Units(), c.Units()));
}

Money RoundMoneyToGrosz(Money amount) {
    return RoundAwayFromZero(amount, 100);
}

Money RoundMoneyToZloty(Money amount) {
    return RoundAwayFromZero(amount, Money::Scale);
}

Money RoundMoneyToDecimals(Money amount, int decimals) {
    if (decimals < 0 || decimals > 4) throw EArgumentOutOfRangeException("Argument out of range");
    int64_t step = 1;
    for (int i = decimals; i < 4; ++i) step *= 10;
    return step == 1 ? amount : RoundAwayFromZero(amount, step);
}

Money ApplyPercentRate(Money amount, Money ratePercent) {
    const Money product = amount * ratePercent;
    // The hundredth is taken in double precision on the unit count: a true half (a count ending in 50)
    // is exactly x.5 there and goes to the even unit before the grosz rounding.
    const double hundredth = RoundHalfEven(double(product.Units()) / 100.0);
    return RoundMoneyToGrosz(Money::FromUnits(int64_t(hundredth)));
}

Money MaxMoney(Money a, Money b) {
    return b > a ? b : a;
}

Money MinMoney(Money a, Money b) {
    return b < a ? b : a;
}

std::string MoneyText(Money amount) {
    // Halves of a grosz go away from zero; an amount that rounds to zero is written without a sign.
    return FormatCurr("#,##0.00", amount) + " zł";
}
