/*
 * Converts database cell values and TVariant values to the program's scalar types. Each TVariant
 * As accessor turns the variant into a TDbCell through ToCell and reuses the same CellAs function
 * that field readers use, so a variant and a cell of the same content convert alike. Text is
 * trimmed and parsed; text that does not parse raises EConvertError through NotA, whose message
 * quotes the text and names the wanted kind.
 */
#include "platform/db/DbVariant.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/Exception.h"
#include "core/Format.h"
#include "core/Text.h"
#include "platform/db/DbCell.h"
#include "platform/db/DbDateText.h"

namespace {

[[noreturn]] void NotA(std::string_view text, const char* what) {
    throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

// Trims the text, turns every comma into a point so "1,5" reads as 1.5, and skips one leading "+",
// which from_chars does not accept. The whole text must be consumed, so "1.5x" fails.
bool TryParseDouble(std::string_view text, double& value) {
    std::string t = Trim(text);
    for (char& ch : t)
        if (ch == ',') ch = '.';
    if (t.empty()) return false;
    const char* first = t.data();
    if (*first == '+') ++first;
    auto [end, ec] = std::from_chars(first, t.data() + t.size(), value);
    return ec == std::errc() && end == t.data() + t.size();
}

// llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int64_t RoundToInt64(double v) {
    return static_cast<int64_t>(std::llround(v));
}

// Any kind not listed, Boolean among them, is read through IntValue as an Integer cell.
TDbCell ToCell(const TVariant& v) {
    switch (v.Type()) {
        case TVarType::Null:
            return TDbCell::Null();
        case TVarType::Double:
            return TDbCell::OfFloat(v.DoubleValue());
        case TVarType::Currency:
            return TDbCell::OfMoney(v.IntValue());
        case TVarType::DateTime:
            return TDbCell::OfDateTime(v.DoubleValue());
        case TVarType::String:
            return TDbCell::OfText(v.StrValue());
        default:
            return TDbCell::OfInt(v.IntValue());
    }
}

}  // namespace

std::string CellAsString(const TDbCell& c) {
    switch (c.CellKind) {
        case TDbCell::Kind::Null:
            return {};
        case TDbCell::Kind::Integer:
            return IntToStr(c.Int);
        case TDbCell::Kind::Float:
            return FloatToStr(c.Real);
        case TDbCell::Kind::Money:
            return CurrToStr(Money::FromUnits(c.Int));
        case TDbCell::Kind::DateTime:
            return DateTimeText(c.Real);
        default:
            return std::string(c.Str);
    }
}

// Money units are scaled down by Money::Scale before rounding. A DateTime is truncated toward
// zero, dropping the time of day: 45000.75 gives 45000.
int64_t CellAsLargeInt(const TDbCell& c) {
    switch (c.CellKind) {
        case TDbCell::Kind::Null:
            return 0;
        case TDbCell::Kind::Integer:
            return c.Int;
        case TDbCell::Kind::Float:
            return RoundToInt64(c.Real);
        case TDbCell::Kind::Money:
            return RoundToInt64(static_cast<double>(c.Int) / Money::Scale);
        case TDbCell::Kind::DateTime:
            return static_cast<int64_t>(std::trunc(c.Real));
        default: {
            int64_t value = 0;
            if (!TryStrToInt64(Trim(c.Str), value)) NotA(c.Str, "integer value");
            return value;
        }
    }
}

// Only a Text cell is range-checked here; a value from any other kind is narrowed by the cast.
int32_t CellAsInteger(const TDbCell& c) {
    int64_t v = CellAsLargeInt(c);
    if (c.CellKind == TDbCell::Kind::Text && (v < INT32_MIN || v > INT32_MAX)) NotA(c.Str, "integer value");
    return static_cast<int32_t>(v);
}

double CellAsFloat(const TDbCell& c) {
    switch (c.CellKind) {
        case TDbCell::Kind::Null:
            return 0;
        case TDbCell::Kind::Integer:
            return static_cast<double>(c.Int);
        case TDbCell::Kind::Money:
            return static_cast<double>(c.Int) / Money::Scale;
        case TDbCell::Kind::Float:
        case TDbCell::Kind::DateTime:
            return c.Real;
        default: {
            double value = 0;
            if (!TryParseDouble(c.Str, value)) NotA(c.Str, "floating point value");
            return value;
        }
    }
}

// An Integer is taken as whole currency through FromZloty, while a Money cell already holds units.
// A text that fails to parse reports "floating point value".
Money CellAsCurrency(const TDbCell& c) {
    switch (c.CellKind) {
        case TDbCell::Kind::Null:
            return Money();
        case TDbCell::Kind::Integer:
            return Money::FromZloty(c.Int);
        case TDbCell::Kind::Money:
            return Money::FromUnits(c.Int);
        case TDbCell::Kind::Float:
        case TDbCell::Kind::DateTime:
            return Money::FromDouble(c.Real);
        default: {
            Money value;
            if (!Money::TryParse(Trim(c.Str), value)) NotA(c.Str, "floating point value");
            return value;
        }
    }
}

// Integer and Float cells are read as Julian day numbers, so 2415018.5 is day 0 of TDateTime.
// Values that fall outside the storable range raise an error.
TDateTime CellAsDateTime(const TDbCell& c) {
    switch (c.CellKind) {
        case TDbCell::Kind::Null:
            return 0;
        case TDbCell::Kind::DateTime:
            return c.Real;
        case TDbCell::Kind::Integer:
        case TDbCell::Kind::Float: {
            TDateTime value = 0;
            const double julianDay = c.CellKind == TDbCell::Kind::Integer ? static_cast<double>(c.Int) : c.Real;
            if (!TryJulianDayToDateTime(julianDay, value)) NotA(CellAsString(c), "date and time");
            return value;
        }
        case TDbCell::Kind::Money:
            // NotA never returns, so control cannot fall into the text case.
            NotA(CellAsString(c), "date and time");
        default: {
            TDateTime value = 0;
            if (!TryParseStorageDateTime(c.Str, value)) NotA(c.Str, "date and time");
            return value;
        }
    }
}

// For text, "True" or "False" are matched ignoring case after trimming; otherwise the text must be
// a number, and any nonzero value is true, so "0,0" gives false.
bool CellAsBoolean(const TDbCell& c) {
    switch (c.CellKind) {
        case TDbCell::Kind::Null:
            return false;
        case TDbCell::Kind::Integer:
        case TDbCell::Kind::Money:
            return c.Int != 0;
        case TDbCell::Kind::Float:
        case TDbCell::Kind::DateTime:
            return c.Real != 0;
        default: {
            std::string t = Trim(c.Str);
            if (SameText(t, "True")) return true;
            if (SameText(t, "False")) return false;
            double value = 0;
            if (!TryParseDouble(t, value)) NotA(c.Str, "Boolean value");
            return value != 0;
        }
    }
}

// Integers that fit in 32 bits become int32 variants, while larger ones such as 3000000000 become
// 64-bit variants.
TVariant CellToVariant(const TDbCell& c) {
    switch (c.CellKind) {
        case TDbCell::Kind::Null:
            return TVariant();
        case TDbCell::Kind::Integer:
            if (c.Int >= INT32_MIN && c.Int <= INT32_MAX) return TVariant(static_cast<int32_t>(c.Int));
            return TVariant(static_cast<long long>(c.Int));
        case TDbCell::Kind::Float:
            return TVariant::FromDouble(c.Real);
        case TDbCell::Kind::Money:
            return TVariant(Money::FromUnits(c.Int));
        case TDbCell::Kind::DateTime:
            return TVariant::FromDateTime(c.Real);
        default:
            return TVariant(c.Str);
    }
}

TVariant TVariant::FromDouble(double v) {
    TVariant r;
    r.FType = TVarType::Double;
    r.FDouble = v;
    return r;
}

// Builds the value as a Double and changes only its type tag.
TVariant TVariant::FromDateTime(TDateTime v) {
    TVariant r = FromDouble(v);
    r.FType = TVarType::DateTime;
    return r;
}

std::string TVariant::AsString() const {
    // A Boolean would otherwise go through ToCell's default as an Integer cell and print as a
    // number.
    if (FType == TVarType::Boolean) return FInt ? "True" : "False";
    return CellAsString(ToCell(*this));
}
int32_t TVariant::AsInteger() const {
    return CellAsInteger(ToCell(*this));
}
int64_t TVariant::AsLargeInt() const {
    return CellAsLargeInt(ToCell(*this));
}
double TVariant::AsFloat() const {
    return CellAsFloat(ToCell(*this));
}
Money TVariant::AsCurrency() const {
    return CellAsCurrency(ToCell(*this));
}
TDateTime TVariant::AsDateTime() const {
    return CellAsDateTime(ToCell(*this));
}
bool TVariant::AsBoolean() const {
    return CellAsBoolean(ToCell(*this));
}

// All stored fields are compared, whatever the type, and two NaN doubles count as equal, so a
// variant holding NaN equals itself.
bool TVariant::operator==(const TVariant& other) const {
    return FType == other.FType && FInt == other.FInt && FStr == other.FStr &&
           (FDouble == other.FDouble || (std::isnan(FDouble) && std::isnan(other.FDouble)));
}
