#pragma once
// TVariant: the value of a query parameter, of a scalar-function argument and of a field read as a whole
// (Delphi Variant, the kinds the database code uses). A double is never taken implicitly: a date-time and a
// plain floating value are both doubles, so say which one you mean (FromDateTime / FromDouble).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/DateTime.h"
#include "core/Money.h"

enum class TVarType : uint8_t {
    Null,
    Boolean,
    ShortInt,  // 8-bit signed
    Byte,      // 8-bit unsigned
    SmallInt,  // 16-bit signed
    Word,      // 16-bit unsigned
    Integer,   // 32-bit signed
    LongWord,  // 32-bit unsigned
    Int64,
    Double,
    Currency,
    DateTime,
    String,
};

class TVariant {
public:
    TVariant() = default;  // Null
    TVariant(bool v) : FType(TVarType::Boolean), FInt(v ? 1 : 0) {}
    TVariant(int8_t v) : FType(TVarType::ShortInt), FInt(v) {}
    TVariant(uint8_t v) : FType(TVarType::Byte), FInt(v) {}
    TVariant(int16_t v) : FType(TVarType::SmallInt), FInt(v) {}
    TVariant(uint16_t v) : FType(TVarType::Word), FInt(v) {}
    TVariant(int32_t v) : FType(TVarType::Integer), FInt(v) {}
    TVariant(uint32_t v) : FType(TVarType::LongWord), FInt(v) {}
    TVariant(long v) : FType(TVarType::Int64), FInt(v) {}
    TVariant(long long v) : FType(TVarType::Int64), FInt(v) {}
    TVariant(Money v) : FType(TVarType::Currency), FInt(v.Units()) {}
    TVariant(std::string v) : FType(TVarType::String), FStr(std::move(v)) {}
    TVariant(std::string_view v) : FType(TVarType::String), FStr(v) {}
    TVariant(const char* v) : FType(TVarType::String), FStr(v ? v : "") {}
    TVariant(double) = delete;
    TVariant(char) = delete;
    TVariant(unsigned long) = delete;
    static TVariant Null() { return TVariant(); }
    static TVariant FromDouble(double v);
    static TVariant FromDateTime(TDateTime v);

    TVarType Type() const { return FType; }
    bool IsNull() const { return FType == TVarType::Null; }
    bool IsInteger() const { return FType >= TVarType::ShortInt && FType <= TVarType::Int64; }
    // Raw payloads: integer kinds and Boolean in IntValue, Currency as units, Double / DateTime in
    // DoubleValue, String in StrValue.
    int64_t IntValue() const { return FInt; }
    double DoubleValue() const { return FDouble; }
    const std::string& StrValue() const { return FStr; }

    // Delphi-style conversions. Null reads as "", 0, false; a text that does not convert raises
    // EConvertError.
    std::string AsString() const;
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    Money AsCurrency() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;

    bool operator==(const TVariant& other) const;

    // In-place changes that keep the text's storage, so a value set again and again does not allocate.
    void AssignString(std::string_view v) {
        Reassign(TVarType::String, 0, 0);
        FStr.append(v.data(), v.size());  // cheaper than assign, which allows for overlap
    }
    void AssignInteger(int32_t v) { Reassign(TVarType::Integer, v, 0); }
    void AssignLargeInt(int64_t v) { Reassign(TVarType::Int64, v, 0); }
    void AssignBoolean(bool v) { Reassign(TVarType::Boolean, v ? 1 : 0, 0); }
    void AssignCurrency(Money v) { Reassign(TVarType::Currency, v.Units(), 0); }
    void AssignDouble(double v) { Reassign(TVarType::Double, 0, v); }
    void AssignDateTime(TDateTime v) { Reassign(TVarType::DateTime, 0, v); }
    // Null; a long text's storage is given back, a short one kept.
    void Clear() {
        Reassign(TVarType::Null, 0, 0);
        if (FStr.capacity() > KeptCapacity) std::string().swap(FStr);
    }

private:
    static constexpr size_t KeptCapacity = 1024;
    void Reassign(TVarType type, int64_t i, double d) {
        FType = type;
        FInt = i;
        FDouble = d;
        FStr.clear();
    }
    TVarType FType = TVarType::Null;
    int64_t FInt = 0;
    double FDouble = 0;
    std::string FStr;
};
