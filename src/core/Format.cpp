/*
 * Implements Delphi-style Format, FormatFloat, FormatCurr, FloatToStr and CurrToStr, using a comma
 * for decimals and a space for thousands. Every number first becomes a Decimal, a digit string
 * plus a power-of-ten exponent, taken either from a double at 15 significant digits or from a
 * Money value's units with four implied decimals. All rounding then works on that digit string.
 * Formatter walks a pattern once, taking arguments in order or from an explicit index, and pads
 * each conversion to a UTF-16 width. FormatDecimal splits a number pattern into up to three
 * sections, scans the chosen section into tokens, and lets SectionWriter fill them.
 */
#include "core/Format.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "core/Exception.h"
#include "core/Text.h"

namespace {

constexpr int kDoublePrecision = 15;  // significant digits Delphi takes from a floating value
// Caps the precision of the Fixed, Number and Currency styles, so "%.30f" writes 18 decimals.
constexpr int kMaxDecimals = 18;
const char kDecimalSeparator = ',';
const char kThousandSeparator = ' ';
const char kCurrencySuffix[] = " zł";

// value = 0.D1D2...Dn × 10^Exponent with D1 != 0 (Delphi's TFloatRec). Zero has no digits and no sign,
// also when a non-zero value rounds to it: a "-0,00" is never written.
struct Decimal {
    bool Negative = false;
    // The first digit is never '0', and trailing zeros are stripped. For example, 0.05 is Digits
    // "5" with Exponent -1.
    std::string Digits;
    int Exponent = 0;
};

// Trailing zeros carry no value because the exponent fixes the scale. Once no digits remain the
// value is zero, and its exponent resets to 0 so that zero has a single form.
void StripTrailingZeros(Decimal& d) {
    while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
    if (d.Digits.empty()) d.Exponent = 0;
}

// The double at `precision` significant digits (correctly rounded from its binary value).
Decimal DecimalFromDouble(double value, int precision = kDoublePrecision) {
    Decimal d;
    if (value == 0) return d;
    d.Negative = value < 0;
    char buffer[64];
    // "%.*e" with precision-1 yields `precision` significant digits. At 15 digits, 1234.5 gives
    // "1.23450000000000e+03"; dropping the point leaves the digits, the exponent becomes 3+1=4,
    // and stripping zeros leaves "12345".
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, std::fabs(value));
    const char* e = std::strchr(buffer, 'e');
    for (const char* c = buffer; c != e; ++c) {
        if (*c != '.') d.Digits += *c;
    }
    d.Exponent = std::atoi(e + 1) + 1;
    StripTrailingZeros(d);
    return d;
}

Decimal DecimalFromMoney(Money value) {
    Decimal d;
    const int64_t units = value.Units();
    d.Negative = units < 0;
    // Negating in uint64_t keeps the most negative units value from overflowing.
    const uint64_t magnitude = units < 0 ? 0 - uint64_t(units) : uint64_t(units);
    if (magnitude == 0) return d;
    d.Digits = std::to_string(magnitude);
    // Units hold four decimal places: 12345 units give Digits "12345" and Exponent 5-4=1, which is
    // 1,2345.
    d.Exponent = int(d.Digits.size()) - 4;
    StripTrailingZeros(d);
    return d;
}

// Keeps the first `keep` digits, rounding the half away from zero.
void RoundAt(Decimal& d, int keep) {
    // When keep is at or beyond the digit count, d is left unchanged.
    if (keep >= int(d.Digits.size())) return;
    // A negative keep puts the cut left of the first digit, so the value rounds to zero. For
    // example, 0.004 (Exponent -2) rounded to 0 decimals gives keep -2.
    if (keep < 0) {
        d.Digits.clear();
        d.Exponent = 0;
        d.Negative = false;
        return;
    }
    // Only the first dropped digit decides the rounding. Because the sign is held apart, a half
    // rounds away from zero.
    const bool up = d.Digits[keep] >= '5';
    d.Digits.resize(keep);
    // With no carry and no non-zero digit left, the value is zero. The sign is cleared so that
    // "-0" is never written; 0.4 at keep 0 ends here.
    if (!up && d.Digits.find_first_not_of('0') == std::string::npos) {
        d.Digits.clear();
        d.Exponent = 0;
        d.Negative = false;
        return;
    }
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.Digits[i] == '9') d.Digits[i--] = '0';
        if (i >= 0) {
            ++d.Digits[i];
        } else {
            d.Digits.insert(d.Digits.begin(), '1');
            ++d.Exponent;
        }
    }
    StripTrailingZeros(d);
}

void RoundToDecimals(Decimal& d, int decimals) {
    // Exponent + decimals is the count of digits left of the cut. For 12.345 (Exponent 2) at 2
    // decimals, 4 digits are kept and the fifth digit '5' rounds up, giving "1235", which is
    // 12,35.
    RoundAt(d, d.Exponent + decimals);
}

// Positions outside Digits read as '0'. This fills out integer parts, so 1200 (Digits "12",
// Exponent 4) reads as "1200", and it pads missing decimals.
char DigitAt(const Decimal& d, int index) {
    return index >= 0 && index < int(d.Digits.size()) ? d.Digits[index] : '0';
}

// The integer digits of d ("" for a value below one).
std::string IntegerDigits(const Decimal& d) {
    std::string digits;
    for (int i = 0; i < d.Exponent; ++i) digits += DigitAt(d, i);
    return digits;
}

// A negative Exponent makes the leading indexes negative, so they read as zeros: 0.05 with count 2
// gives "05".
std::string FractionDigits(const Decimal& d, int count) {
    std::string digits;
    for (int i = 0; i < count; ++i) digits += DigitAt(d, d.Exponent + i);
    return digits;
}

// A separator goes before each digit whose remaining count is a multiple of three, so "1234567"
// becomes "1 234 567".
std::string Grouped(const std::string& digits) {
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += kThousandSeparator;
        out += digits[i];
    }
    return out;
}

// "1234,50" / "1 234,50" without the sign; d must already be rounded to `decimals`.
std::string FixedText(const Decimal& d, int decimals, bool group) {
    std::string integer = IntegerDigits(d);
    if (integer.empty()) integer = "0";
    std::string out = group ? Grouped(integer) : integer;
    if (decimals > 0) out += kDecimalSeparator + FractionDigits(d, decimals);
    return out;
}

std::string ExponentDigits(int exponent, int minDigits, bool plus) {
    std::string digits = std::to_string(std::abs(exponent));
    if (int(digits.size()) < minDigits) digits.insert(0, minDigits - digits.size(), '0');
    // ExponentDigits(3, 3, true) gives "+003", and minDigits 0 with no plus gives "3".
    return (exponent < 0 ? "-" : plus ? "+" : "") + digits;
}

// "1,23450000000000E+003": `precision` significant digits, the exponent signed with at least
// `exponentDigits` digits.
std::string ExponentText(Decimal d, int precision, int exponentDigits) {
    RoundAt(d, precision);
    // Digits missing after rounding read as '0', so 1234.5 at precision 15 gives
    // "1,23450000000000E+003". Zero writes its exponent as 0.
    std::string out(1, DigitAt(d, 0));
    if (precision > 1) out += kDecimalSeparator;
    for (int i = 1; i < precision; ++i) out += DigitAt(d, i);
    const int exponent = d.Digits.empty() ? 0 : d.Exponent - 1;
    return out + "E" + ExponentDigits(exponent, exponentDigits, true);
}

// Delphi's general format: the shortest of fixed and scientific at `precision` significant digits.
std::string GeneralText(Decimal d, int precision, int exponentDigits) {
    RoundAt(d, precision);
    if (d.Digits.empty()) return "0";
    const int length = int(d.Digits.size());
    // Scientific form is chosen when there are more integer digits than the precision, or when the
    // value is below 0.0001. For example, 0.0001 (Exponent -3) stays "0,0001", while 0.00001
    // (Exponent -4) goes scientific.
    if (d.Exponent > precision || d.Exponent < -3) {
        std::string out(1, d.Digits[0]);
        if (length > 1) out += kDecimalSeparator + d.Digits.substr(1);
        return out + "E" + ExponentDigits(d.Exponent - 1, exponentDigits, false);
    }
    // The number of decimals is the count of digits after the point. For 12.5 (Digits "125",
    // Exponent 2) that is 1, giving "12,5"; for 1200 it is max(0, 2-4)=0, giving "1200".
    return FixedText(d, std::max(0, length - d.Exponent), false);
}

std::string WithSign(const Decimal& d, std::string text) {
    // The sign is added after formatting. Zero never has Negative set, so it gets no sign.
    return d.Negative ? "-" + text : text;
}

// Reached only for non-finite values. NaN is tested first because comparing it with 0 is false.
std::string SpecialText(double value) {
    if (std::isnan(value)) return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// ---- Format ----

enum class FloatStyle { Exponent, Fixed, General, Number, Currency };

std::string FloatStyleText(const FormatArg& arg, FloatStyle style, int precision) {
    Decimal d;
    if (arg.GetKind() == FormatArg::Kind::Money) {
        d = DecimalFromMoney(arg.MoneyValue());
    } else {
        if (!std::isfinite(arg.Float())) return SpecialText(arg.Float());
        d = DecimalFromDouble(arg.Float());
    }
    const bool fixedStyle =
        style == FloatStyle::Fixed || style == FloatStyle::Number || style == FloatStyle::Currency;
    if (fixedStyle) {
        // The default precision is 2. For 1234.5, "%f" gives "1234,50", "%n" gives "1 234,50" and
        // "%m" gives "1 234,50 zł".
        const int decimals = std::min(precision < 0 ? 2 : precision, kMaxDecimals);
        // Values with more than 15 integer digits are written in scientific form even in a fixed
        // style, so 1e20 gives "1,00000000000000E+020".
        if (d.Exponent > kDoublePrecision) return WithSign(d, ExponentText(d, kDoublePrecision, 3));
        RoundToDecimals(d, decimals);
        const std::string text = WithSign(d, FixedText(d, decimals, style != FloatStyle::Fixed));
        return style == FloatStyle::Currency ? text + kCurrencySuffix : text;
    }
    // Exponent and General treat precision as significant digits, clamped to 1..15, so ".0"
    // behaves as 1.
    const int digits = precision < 0 ? kDoublePrecision : std::clamp(precision, 1, kDoublePrecision);
    return WithSign(d,
                    style == FloatStyle::Exponent ? ExponentText(d, digits, 3) : GeneralText(d, digits, 3));
}

// An integer argument as the unsigned value Delphi shows for %u and %x: a negative 32-bit value as its
// 32-bit two's complement, a wider one as 64-bit.
uint64_t UnsignedBits(const FormatArg& arg) {
    if (arg.GetKind() == FormatArg::Kind::Unsigned) return arg.UInt();
    const long long v = arg.Int();
    // -1 becomes 4294967295 (FFFFFFFF). Values below INT32_MIN keep all 64 bits.
    if (v < 0 && v >= INT32_MIN) return uint32_t(int32_t(v));
    return uint64_t(v);
}

// Precision is a minimum digit count, so "%.4d" of 42 gives "0042"; the default -1 pads nothing.
std::string ZeroPadded(std::string digits, int precision) {
    if (int(digits.size()) < precision) digits.insert(0, precision - digits.size(), '0');
    return digits;
}

class Formatter {
public:
    // FArgs points into the initializer_list, which lives only for the FormatV call, so a
    // Formatter must not outlive that call.
    Formatter(std::string_view pattern, std::initializer_list<FormatArg> args)
        : FPattern(pattern), FArgs(args.begin()), FCount(args.size()) {}

    std::string Run() {
        // Text between specifiers is copied unchanged, and at npos substr takes the rest of the
        // pattern. A lone "%" at the end reaches Specifier past the end and raises Invalid.
        for (size_t i = 0; i < FPattern.size();) {
            const size_t percent = FPattern.find('%', i);
            FOut.append(FPattern.substr(i, percent - i));
            if (percent == std::string_view::npos) break;
            i = Specifier(percent + 1);
        }
        return FOut;
    }

private:
    [[noreturn]] void Invalid() const {
        throw EConvertError("Format '" + Shown() + "' invalid or incompatible with argument");
    }
    [[noreturn]] void Missing() const { throw EConvertError("No argument for format '" + Shown() + "'"); }
    // Delphi quotes at most the first 31 characters of the pattern.
    std::string Shown() const { return Utf16Left(FPattern, 31); }

    const FormatArg& NextArg() {
        // Missing is raised when the pattern asks for more arguments than were given. Arguments
        // left unused are ignored.
        if (FNext >= FCount) Missing();
        return FArgs[FNext++];
    }

    bool IsKind(const FormatArg& arg, FormatArg::Kind kind) const { return arg.GetKind() == kind; }

    bool IsIntegral(const FormatArg& arg) const {
        return IsKind(arg, FormatArg::Kind::Integer) || IsKind(arg, FormatArg::Kind::Unsigned);
    }

    // Digits or "*" (taken from the next argument, which must be an integer); nothing when neither is
    // there. Clamped so that a runaway width cannot allocate gigabytes.
    std::optional<int> Number(size_t& i) {
        // kLimit is 1 048 576 for both digit runs and "*", so "%99999999d" pads to at most that
        // width.
        constexpr long long kLimit = 1 << 20;
        if (i < FPattern.size() && FPattern[i] == '*') {
            ++i;
            const FormatArg& arg = NextArg();
            if (!IsIntegral(arg)) Invalid();
            const long long v = IsKind(arg, FormatArg::Kind::Integer)
                                    ? arg.Int()
                                    : (long long)std::min(arg.UInt(), 1ull << 40);
            return int(std::clamp(v, -kLimit, kLimit));
        }
        if (i >= FPattern.size() || FPattern[i] < '0' || FPattern[i] > '9') return std::nullopt;
        long long value = 0;
        for (; i < FPattern.size() && FPattern[i] >= '0' && FPattern[i] <= '9'; ++i) {
            value = std::min(value * 10 + (FPattern[i] - '0'), kLimit);
        }
        return int(value);
    }

    // "%" [index ":"] ["-"] [width] ["." precision] type; returns the position after it.
    size_t Specifier(size_t i) {
        // "%%" writes one percent sign and uses no argument.
        if (i < FPattern.size() && FPattern[i] == '%') {
            FOut += '%';
            return i + 1;
        }
        std::optional<int> width = Number(i);
        // A number followed by ":" selects a 0-based argument index, and later specifiers continue
        // after it; the width is then read afresh. Format("%1:s %0:s %s", a, b) gives "b a b".
        if (width && i < FPattern.size() && FPattern[i] == ':') {
            if (*width < 0) Invalid();
            FNext = size_t(*width);
            width.reset();
            ++i;
        }
        bool left = false;
        // A "-" is recognised only before the width, so "%5-d" reaches Convert with '-' and raises
        // Invalid.
        if (!width) {
            if (i < FPattern.size() && FPattern[i] == '-') {
                left = true;
                ++i;
            }
            width = Number(i);
        }
        int precision = -1;  // the type's default
        if (i < FPattern.size() && FPattern[i] == '.') {
            ++i;
            // A "." with no digits means precision 0. A negative "*" precision becomes -1, which
            // is the type's default.
            precision = std::max(Number(i).value_or(0), -1);
        }
        if (i >= FPattern.size()) Invalid();
        const std::string text = Convert(FPattern[i], precision);
        // The width is compared with the text's Utf16Length rather than its byte size. Padding
        // goes on the left unless "-" was given, and text longer than the width is never cut.
        const int padding = width.value_or(0) - Utf16Length(text);
        if (padding > 0 && !left) FOut.append(padding, ' ');
        FOut += text;
        if (padding > 0 && left) FOut.append(padding, ' ');
        return i + 1;
    }

    std::string Convert(char type, int precision) {
        const char upper = type >= 'a' && type <= 'z' ? char(type - 'a' + 'A') : type;
        // An unknown type letter is rejected before any argument is consumed.
        if (std::string_view("DUXEFGNMPS").find(upper) == std::string_view::npos) Invalid();
        const FormatArg& arg = NextArg();
        switch (upper) {
            case 'D':
                return DecimalText(arg, precision);
            case 'U':
                if (!IsIntegral(arg)) Invalid();
                return ZeroPadded(std::to_string(UnsignedBits(arg)), precision);
            case 'X':
                if (!IsIntegral(arg)) Invalid();
                return IntToHex(UnsignedBits(arg), precision);
            case 'E':
                return Float(arg, FloatStyle::Exponent, precision);
            case 'F':
                return Float(arg, FloatStyle::Fixed, precision);
            case 'G':
                return Float(arg, FloatStyle::General, precision);
            case 'N':
                return Float(arg, FloatStyle::Number, precision);
            case 'M':
                return Float(arg, FloatStyle::Currency, precision);
            case 'P':
                if (!IsKind(arg, FormatArg::Kind::Pointer)) Invalid();
                return IntToHex(reinterpret_cast<uintptr_t>(arg.Pointer()), 8);
            case 'S':
                if (!IsKind(arg, FormatArg::Kind::Text)) Invalid();
                // For strings, precision is a maximum length and is applied through Utf16Left.
                return precision >= 0 ? Utf16Left(arg.Text(), precision) : std::string(arg.Text());
            default:
                Invalid();
        }
    }

    std::string DecimalText(const FormatArg& arg, int precision) {
        if (IsKind(arg, FormatArg::Kind::Unsigned)) return ZeroPadded(std::to_string(arg.UInt()), precision);
        if (!IsKind(arg, FormatArg::Kind::Integer)) Invalid();
        const long long v = arg.Int();
        // The padding applies to the magnitude after the sign, so "%.3d" of -5 gives "-005".
        const uint64_t magnitude = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
        return (v < 0 ? "-" : "") + ZeroPadded(std::to_string(magnitude), precision);
    }

    std::string Float(const FormatArg& arg, FloatStyle style, int precision) {
        // Only Float and Money arguments are accepted, so an integer passed to "%f" raises
        // Invalid.
        if (!IsKind(arg, FormatArg::Kind::Float) && !IsKind(arg, FormatArg::Kind::Money)) Invalid();
        return FloatStyleText(arg, style, precision);
    }

    std::string_view FPattern;
    const FormatArg* FArgs;
    size_t FCount;
    size_t FNext = 0;
    std::string FOut;
};

// ---- FormatFloat / FormatCurr ----

// One section of a number pattern, scanned once.
struct Section {
    enum class Kind { Literal, IntegerDigit, FractionDigit, DecimalPoint, Exponent };
    struct Token {
        Kind What;
        std::string Text;   // the literal
        bool Plus = false;  // exponent: "E+" shows the sign of a positive exponent
        int Digits = 0;     // exponent: minimum digits
    };
    std::vector<Token> Tokens;
    int IntegerDigits = 0;      // "0"/"#" before the decimal point
    // In "#0#" this is 1, so SectionWriter pads the integer part to at least 3-1=2 digits.
    int FirstIntegerZero = -1;  // index of the first "0" among them
    int FractionDigits = 0;     // "0"/"#" after it
    // In "0.0#0#" this is 3: the third fraction place is the last "0".
    int RequiredFractions = 0;  // up to and including the last "0" after it
    bool Thousands = false;
    bool Scientific = false;
};

// The sections of a pattern split at ";" outside quotes.
std::vector<std::string_view> SplitSections(std::string_view pattern) {
    std::vector<std::string_view> sections;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';' && sections.size() < 2) {
            sections.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(pattern.substr(start));
    return sections;
}

void AddLiteral(Section& s, std::string_view text) {
    // Consecutive literal characters merge into a single token.
    if (!s.Tokens.empty() && s.Tokens.back().What == Section::Kind::Literal) {
        s.Tokens.back().Text += text;
    } else {
        s.Tokens.push_back({Section::Kind::Literal, std::string(text)});
    }
}

Section ScanSection(std::string_view text) {
    Section s;
    bool afterPoint = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            // A quote with no closing partner makes the rest of the section literal.
            const size_t end = std::min(text.find(c, i + 1), text.size());
            AddLiteral(s, text.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '0' || c == '#') {
            if (afterPoint) {
                s.Tokens.push_back({Section::Kind::FractionDigit, {}});
                if (c == '0') s.RequiredFractions = s.FractionDigits + 1;
                ++s.FractionDigits;
            } else {
                s.Tokens.push_back({Section::Kind::IntegerDigit, {}});
                if (c == '0' && s.FirstIntegerZero < 0) s.FirstIntegerZero = s.IntegerDigits;
                ++s.IntegerDigits;
            }
        } else if (c == '.') {
            // A second "." is dropped.
            if (!afterPoint) s.Tokens.push_back({Section::Kind::DecimalPoint, {}});
            afterPoint = true;
        } else if (c == ',') {
            // A "," anywhere before the point turns grouping on and writes nothing itself; a ","
            // after the point is dropped.
            if (!afterPoint) s.Thousands = true;
        } else if ((c == 'E' || c == 'e') && i + 1 < text.size() &&
                   (text[i + 1] == '+' || text[i + 1] == '-')) {
            Section::Token token{Section::Kind::Exponent, std::string(1, c), text[i + 1] == '+'};
            // The "0"s after "E+" or "E-" set the minimum exponent digits, and --i offsets the
            // loop's ++i. An "E" not followed by a sign is a literal.
            for (i += 2; i < text.size() && text[i] == '0'; ++i) ++token.Digits;
            --i;
            s.Tokens.push_back(token);
            s.Scientific = true;
        } else {
            AddLiteral(s, text.substr(i, 1));
        }
    }
    return s;
}

// Writes a rounded value through a scanned section.
class SectionWriter {
public:
    SectionWriter(const Section& section, const Decimal& d, int exponent)
        : FSection(section), FExponent(exponent), FFraction(FractionDigits(d, section.FractionDigits)) {
        FInteger = IntegerDigits(d);
        const int required =
            section.FirstIntegerZero < 0 ? 0 : section.IntegerDigits - section.FirstIntegerZero;
        // Pads to the required zeros, so "000" with the value 5 gives "005".
        if (int(FInteger.size()) < required) FInteger.insert(0, required - FInteger.size(), '0');
        // Trailing zeros in optional "#" places are dropped: "0.##" gives "1,5" for 1.5 and "1"
        // for 1, while "0.0#" gives "1,0" for 1.
        while (int(FFraction.size()) > section.RequiredFractions && FFraction.back() == '0')
            FFraction.pop_back();
    }

    std::string Write() {
        int integerSlot = 0, fractionSlot = 0;
        for (const Section::Token& token : FSection.Tokens) {
            switch (token.What) {
                case Section::Kind::Literal:
                    FOut += token.Text;
                    break;
                case Section::Kind::IntegerDigit:
                    IntegerPlaceholder(integerSlot++);
                    break;
                case Section::Kind::DecimalPoint:
                    FlushExcessIntegerDigits();
                    // The separator is written only when fraction digits remain.
                    if (!FFraction.empty()) FOut += kDecimalSeparator;
                    break;
                case Section::Kind::FractionDigit:
                    FlushExcessIntegerDigits();
                    if (fractionSlot < int(FFraction.size())) FOut += FFraction[fractionSlot];
                    ++fractionSlot;
                    break;
                case Section::Kind::Exponent:
                    FOut += token.Text + ExponentDigits(FExponent, token.Digits, token.Plus);
                    break;
            }
        }
        // A section with no digit placeholder still writes the integer digits, after all its
        // tokens.
        FlushExcessIntegerDigits();
        return FOut;
    }

private:
    // The integer digits beyond the placeholders all go out at the first one.
    void FlushExcessIntegerDigits() {
        if (FFlushed) return;
        FFlushed = true;
        // With "#0" and 12345, there are 5 digits and 2 placeholders, so "123" goes out at the
        // first placeholder and "4" and "5" fill the two slots.
        const int excess = int(FInteger.size()) - FSection.IntegerDigits;
        for (int i = 0; i < excess; ++i) EmitIntegerDigit(i);
    }

    void IntegerPlaceholder(int slot) {
        FlushExcessIntegerDigits();
        // Placeholders align with the right end of the digits. A negative index is a "#" with
        // nothing to show.
        const int index = int(FInteger.size()) - (FSection.IntegerDigits - slot);
        if (index >= 0) EmitIntegerDigit(index);
    }

    void EmitIntegerDigit(int index) {
        FOut += FInteger[index];
        const int remaining = int(FInteger.size()) - index - 1;
        // A separator follows a digit when the number of digits still to come is a positive
        // multiple of three. Scientific sections never group.
        if (FSection.Thousands && !FSection.Scientific && remaining > 0 && remaining % 3 == 0) {
            FOut += kThousandSeparator;
        }
    }

    const Section& FSection;
    int FExponent;
    std::string FInteger;
    std::string FFraction;
    std::string FOut;
    bool FFlushed = false;
};

// The section for a value: the first for a positive one, the second for a negative one, the third for
// zero, each falling back to the first when absent or empty. `own` tells whether it was the value's own.
Section ChooseSection(const std::vector<std::string_view>& sections, const Decimal& d, bool& own) {
    // Zero picks the third section (index 2), a negative value the second, and anything else the
    // first.
    const size_t chosen = d.Digits.empty() ? 2 : d.Negative ? 1 : 0;
    own = chosen < sections.size() && !sections[chosen].empty();
    // With no separate negative section, own is false and FormatDecimal adds the "-" itself.
    return ScanSection(sections[own ? chosen : 0]);
}

// Delphi's FloatToTextFmt over a decimal value; `significant` caps the digits a double can give. A value
// that rounds to zero is written through the zero section, without a sign.
std::string FormatDecimal(std::string_view pattern, Decimal d, int significant) {
    const std::vector<std::string_view> sections = SplitSections(pattern);
    bool own = false;
    Section section = ChooseSection(sections, d, own);
    int exponent = 0;
    if (section.Scientific) {
        // Scientific sections keep as many significant digits as they have placeholders, at least
        // 1 and at most `significant`. IntegerDigits digits then stand before the point. For
        // 1234.5 with "0.00E+00", 3 digits "123" are kept, the exponent is 4-1=3, and the result
        // is "1,23E+03".
        RoundAt(d, std::min(std::max(section.IntegerDigits + section.FractionDigits, 1), significant));
        exponent = d.Digits.empty() ? 0 : d.Exponent - section.IntegerDigits;
        d.Exponent = d.Digits.empty() ? 0 : section.IntegerDigits;
    } else if (!d.Digits.empty()) {
        RoundToDecimals(d, section.FractionDigits);
        // When rounding produces zero, the section is chosen again so that the zero section
        // applies. With "0.00;(0.00);zero", -0.004 gives "zero".
        if (d.Digits.empty()) section = ChooseSection(sections, d, own);
    }
    const std::string text = SectionWriter(section, d, exponent).Write();
    // The sign is added only when the value fell back to another section; a value's own negative
    // section writes its own marks.
    return d.Negative && !own ? "-" + text : text;
}

}  // namespace

std::string FormatV(std::string_view pattern, std::initializer_list<FormatArg> args) {
    return Formatter(pattern, args).Run();
}

std::string FormatFloat(std::string_view pattern, double value) {
    if (!std::isfinite(value)) return SpecialText(value);
    // An empty pattern falls back to FloatToStr's general format.
    if (pattern.empty()) return FloatToStr(value);
    return FormatDecimal(pattern, DecimalFromDouble(value), kDoublePrecision);
}

std::string FormatCurr(std::string_view pattern, Money value) {
    if (pattern.empty()) return CurrToStr(value);
    // 19 digits cover any int64 units value, so Money is never rounded by significance.
    return FormatDecimal(pattern, DecimalFromMoney(value), 19);
}

std::string FloatToStr(double value) {
    if (!std::isfinite(value)) return SpecialText(value);
    const Decimal d = DecimalFromDouble(value);
    // No minimum exponent digits and no "+" sign, so 1e20 gives "1E20" and 0.00001 gives "1E-5".
    return WithSign(d, GeneralText(d, kDoublePrecision, 0));
}

std::string CurrToStr(Money value) {
    const Decimal d = DecimalFromMoney(value);
    // All stored decimals are shown without trailing zeros: 12345 units give "1,2345", 15000 give
    // "1,5" and 10000 give "1".
    return WithSign(d, FixedText(d, std::max(0, int(d.Digits.size()) - d.Exponent), false));
}
