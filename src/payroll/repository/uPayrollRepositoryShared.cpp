// Readers, orders and texts that several payroll stores share: the document number proposal, the tolerant
// reader of sum columns, the order of person names, the column lists of a statement's parameters and the
// refusal of a change to an approved list.
#include <charconv>

#include "core/Exception.h"
#include "core/Format.h"
#include "core/Text.h"
#include "payroll/repository/uPayrollRepository.h"

std::string TPayrollRepository::NextNumber(std::string_view ASql,
                                           const std::vector<StoreQuery::TParam>& AParams,
                                           std::string_view APrefix, int32_t AYear) {
    return CivilContract::NextDocumentNumber(FConnection, ASql, AParams, APrefix, AYear);
}

Money TPayrollRepository::ReadTolerantMoney(const TUniQuery& AQuery, std::string_view AName) {
    const TUniField field = AQuery.FieldByName(AName);
    if (field.IsNull()) return Money();
    const TVariant value = field.Value();
    if (value.Type() != TVarType::String) return RoundMoneyToGrosz(field.AsCurrency());
    // Some providers hand a DECIMAL sum over as text; it is written with a decimal point, never the locale's.
    const std::string text = Trim(value.StrValue());
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw EConvertError("'" + text + "' is not a valid floating point value");
    return RoundMoneyToGrosz(Money::FromDouble(number));
}

bool TPayrollRepository::NameOrderLess(std::string_view ANameA, int64_t AIdA, std::string_view ANameB,
                                       int64_t AIdB) {
    const int order = PolishCompareText(ANameA, ANameB);
    return order != 0 ? order < 0 : AIdA < AIdB;
}

std::string TPayrollRepository::ReadPersonName(const TUniQuery& AQuery) {
    return Trim(StoreQuery::TextField(AQuery, "nazwisko") + " " + StoreQuery::TextField(AQuery, "imie"));
}

std::string TPayrollRepository::ParamColumns(const std::vector<StoreQuery::TParam>& AParams, TColumnList AList) {
    std::string result;
    for (const StoreQuery::TParam& p : AParams) {
        const std::string name(p.Name);
        if (!result.empty()) result += ", ";
        result += AList == clNames ? name : AList == clValues ? ":" + name : name + " = :" + name;
    }
    return result;
}

std::string TPayrollRepository::ApprovedListText(const TPayroll& APayroll) {
    return Format("Lista płac %s jest zatwierdzona - najpierw cofnij zatwierdzenie.", APayroll.Number);
}
