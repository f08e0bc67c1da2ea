#pragma once
// One value as a provider holds it for the current row, without copying: the common ground of field
// readers and TVariant conversions. Text and blob views are valid until the row moves.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/DbVariant.h"

struct TDbCell {
    enum class Kind : uint8_t { Null, Integer, Float, Money, DateTime, Text, Blob };
    Kind CellKind = Kind::Null;
    int64_t Int = 0;       // Integer; Money as units
    double Real = 0;       // Float; DateTime
    std::string_view Str;  // Text, Blob

    static TDbCell Null() { return {}; }
    static TDbCell OfInt(int64_t v) { return {Kind::Integer, v, 0, {}}; }
    static TDbCell OfFloat(double v) { return {Kind::Float, 0, v, {}}; }
    static TDbCell OfMoney(int64_t units) { return {Kind::Money, units, 0, {}}; }
    static TDbCell OfDateTime(double v) { return {Kind::DateTime, 0, v, {}}; }
    static TDbCell OfText(std::string_view v) { return {Kind::Text, 0, 0, v}; }
    static TDbCell OfBlob(std::string_view v) { return {Kind::Blob, 0, 0, v}; }
};

// Conversions shared by fields and variants. Null gives "", 0, false. Dates read from text accept the
// storage forms (see DbDateText.h); a number is a Julian day. Money from a floating value is taken to four
// decimals. A text that does not convert raises EConvertError.
std::string CellAsString(const TDbCell& c);
int32_t CellAsInteger(const TDbCell& c);
int64_t CellAsLargeInt(const TDbCell& c);
double CellAsFloat(const TDbCell& c);
Money CellAsCurrency(const TDbCell& c);
TDateTime CellAsDateTime(const TDbCell& c);
bool CellAsBoolean(const TDbCell& c);
// Integers within 32 bits become Integer, larger ones Int64; text and blob become String.
TVariant CellToVariant(const TDbCell& c);
