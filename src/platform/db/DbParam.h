#pragma once
// A named parameter of a query: its value and its declared type (which matters for a NULL and converts a
// number given to a date, money or Boolean parameter).
#include <string_view>

#include "platform/db/DbVariant.h"

enum class TFieldType : uint8_t {
    ftUnknown,
    ftString,
    ftWideString,
    ftWideMemo,
    ftSmallint,
    ftInteger,
    ftLargeint,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftDateTime,
};

class TUniParam {
public:
    explicit TUniParam(std::string_view name) : FName(name) {}
    std::string_view Name() const { return FName; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType value) { FDataType = value; }
    const TVariant& Value() const { return FValue; }
    bool IsNull() const { return FValue.IsNull(); }

    // Sets the value as it stands (the declared type, when set, converts it on binding).
    void SetValue(TVariant value) { FValue = std::move(value); }
    void SetString(std::string_view value) { Set(TVariant(value), TFieldType::ftWideString); }
    void SetInteger(int32_t value) { Set(TVariant(value), TFieldType::ftInteger); }
    void SetLargeInt(int64_t value) { Set(TVariant(static_cast<long long>(value)), TFieldType::ftLargeint); }
    void SetFloat(double value) { Set(TVariant::FromDouble(value), TFieldType::ftFloat); }
    void SetCurrency(Money value) { Set(TVariant(value), TFieldType::ftCurrency); }
    void SetDateTime(TDateTime value) { Set(TVariant::FromDateTime(value), TFieldType::ftDateTime); }
    void SetBoolean(bool value) { Set(TVariant(value), TFieldType::ftBoolean); }
    // NULL, keeping the declared type.
    void Clear() { FValue = TVariant(); }
    // NULL of no declared type, as a new parameter.
    void Reset() {
        if (!FValue.IsNull()) FValue = TVariant();
        if (!FConverted.IsNull()) FConverted = TVariant();
        FDataType = TFieldType::ftUnknown;
    }

    // The value as bound: a number given to a date, money or Boolean parameter becomes that kind.
    const TVariant& Bound() const;

private:
    void Set(TVariant value, TFieldType type) {
        FValue = std::move(value);
        FDataType = type;
    }
    std::string_view FName;  // points into the query's parameter scan
    TFieldType FDataType = TFieldType::ftUnknown;
    TVariant FValue;
    mutable TVariant FConverted;
};
