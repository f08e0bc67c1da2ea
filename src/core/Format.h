#pragma once
// Delphi-compatible Format and number patterns under the fixed Polish format profile
// (decimal separator ",", thousands separator " ").
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/Money.h"

// One argument of Format: an integer, a floating value, money, a text or a pointer.
class FormatArg {
public:
    enum class Kind { Integer, Unsigned, Float, Money, Text, Pointer };
    FormatArg(int v) : FKind(Kind::Integer), FInt(v) {}
    FormatArg(long v) : FKind(Kind::Integer), FInt(v) {}
    FormatArg(long long v) : FKind(Kind::Integer), FInt(v) {}
    FormatArg(unsigned v) : FKind(Kind::Unsigned), FUInt(v) {}
    FormatArg(unsigned long v) : FKind(Kind::Unsigned), FUInt(v) {}
    FormatArg(unsigned long long v) : FKind(Kind::Unsigned), FUInt(v) {}
    FormatArg(double v) : FKind(Kind::Float), FFloat(v) {}
    FormatArg(Money v) : FKind(Kind::Money), FMoney(v) {}
    FormatArg(const char* v) : FKind(Kind::Text), FText(v ? v : "") {}
    FormatArg(std::string_view v) : FKind(Kind::Text), FText(v) {}
    FormatArg(const std::string& v) : FKind(Kind::Text), FText(v) {}
    FormatArg(const void* v) : FKind(Kind::Pointer), FPointer(v) {}
    FormatArg(bool) = delete;  // Delphi's Format takes no Boolean; say what you mean

    Kind GetKind() const { return FKind; }
    long long Int() const { return FInt; }
    unsigned long long UInt() const { return FUInt; }
    double Float() const { return FFloat; }
    Money MoneyValue() const { return FMoney; }
    std::string_view Text() const { return FText; }
    const void* Pointer() const { return FPointer; }

private:
    Kind FKind;
    long long FInt = 0;
    unsigned long long FUInt = 0;
    double FFloat = 0;
    Money FMoney;
    std::string_view FText;
    const void* FPointer = nullptr;
};

// Delphi's Format: %d %u %x %e %f %g %n %m %p %s and %%, with index ("%1:s"), "-", width, ".precision"
// and "*". %f %n %m use the decimal comma, %n and %m group thousands with a space, %m ends with " zł".
// Index numbers count from 0, as in Delphi. Raises EConvertError "Format '<pattern>' invalid or
// incompatible with argument" on a mismatch or a bad specifier and "No argument for format '<pattern>'"
// when the arguments run out, quoting at most the first 31 characters of the pattern, as Delphi does.
// %x and %u show a negative 32-bit value as its 32-bit two's complement; unsigned arguments stay
// unsigned under %d. A floating value is taken at 15 significant digits before it is rounded; a value
// that rounds to zero has no minus ("%.2f" of -0.001 is "0,00").
std::string FormatV(std::string_view pattern, std::initializer_list<FormatArg> args);

template <class... A>
std::string Format(std::string_view pattern, const A&... args) {
    return FormatV(pattern, {FormatArg(args)...});
}

// Delphi's FormatFloat / FormatCurr with the section syntax of "#,##0.00", "0.##", "0.00;-0.00", "0%"...:
// "0" a required digit, "#" an optional digit, "," grouping (written as a space), "." the decimal comma,
// quoted text kept, "E+00" scientific. Halves round away from zero on the decimal digits (doubles are
// taken at 15 significant digits first, as Delphi does). A value that rounds to zero is written through
// the zero section (or the first) without a minus: -0.001 under "0.00" is "0,00". An empty pattern
// gives FloatToStr / CurrToStr.
std::string FormatFloat(std::string_view pattern, double value);
std::string FormatCurr(std::string_view pattern, Money value);

// Delphi's FloatToStr (up to 15 significant digits, decimal comma, no grouping) and CurrToStr.
std::string FloatToStr(double value);
std::string CurrToStr(Money value);
