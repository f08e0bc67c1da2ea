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
    // The name must outlive the parameter (a query's names live in its statement's parameter scan).
    explicit TUniParam(std::string_view name) : FName(name) {}
    std::string_view Name() const { return FName; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType value) { FDataType = value; }
    const TVariant& Value() const { return FValue; }
    bool IsNull() const { return FValue.IsNull(); }

    // Sets the value as it stands (the declared type, when set, converts it on binding).
    void SetValue(TVariant value) { FValue = std::move(value); }
    // The typed setters change the value in place (no allocation once a text has had room).
    void SetString(std::string_view value) { Typed(TFieldType::ftWideString).AssignString(value); }
    void SetInteger(int32_t value) { Typed(TFieldType::ftInteger).AssignInteger(value); }
    void SetLargeInt(int64_t value) { Typed(TFieldType::ftLargeint).AssignLargeInt(value); }
    void SetFloat(double value) { Typed(TFieldType::ftFloat).AssignDouble(value); }
    void SetCurrency(Money value) { Typed(TFieldType::ftCurrency).AssignCurrency(value); }
    void SetDateTime(TDateTime value) { Typed(TFieldType::ftDateTime).AssignDateTime(value); }
    void SetBoolean(bool value) { Typed(TFieldType::ftBoolean).AssignBoolean(value); }
    // NULL, keeping the declared type.
    void Clear() { FValue.Clear(); }
    // NULL of no declared type, as a new parameter.
    void Reset() {
        FValue.Clear();
        FDataType = TFieldType::ftUnknown;
    }

    // The value as bound: a number given to a date, money or Boolean parameter becomes that kind (made in
    // AScratch, which the result then refers to).
    const TVariant& Bound(TVariant& AScratch) const {
        return NeedsConversion() ? Converted(AScratch) : FValue;
    }

private:
    TVariant& Typed(TFieldType type) {
        FDataType = type;
        return FValue;
    }
    bool NeedsConversion() const {
        bool number = FValue.IsInteger() || FValue.Type() == TVarType::Double;
        return number && (FDataType == TFieldType::ftDate || FDataType == TFieldType::ftDateTime ||
                          FDataType == TFieldType::ftCurrency || FDataType == TFieldType::ftBCD ||
                          FDataType == TFieldType::ftBoolean);
    }
    const TVariant& Converted(TVariant& AScratch) const;

    std::string_view FName;
    TFieldType FDataType = TFieldType::ftUnknown;
    TVariant FValue;
};
