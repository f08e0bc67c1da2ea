/*
 * Builds and runs parameterised statements on a TUniConnection and reads fields with NULL turned
 * into defaults. NewQuery sets the SQL and binds each TParam whose name the text contains through
 * Bind, which picks the typed setter and clears the parameter for the kinds that stand for NULL.
 * Open, Exec, Scalar and InsertReturningId all build on NewQuery. DateOnOrAfterSql, DayWindowSql
 * and DayWindowParams produce the SQL and the two bounds of a day window, and the SQL and the
 * bounds must be used together.
 */
#include "foundation/uStoreQuery.h"

#include "core/Text.h"
#include "foundation/uFileEncryption.h"
#include "platform/crypto/Crypto.h"

namespace StoreQuery {

namespace {

void Bind(TUniParam& param, const TParam& value) {
    switch (value.Kind) {
        case TParam::TKind::Text:
            param.SetString(value.TextValue);
            break;
        case TParam::TKind::NullableText:
            param.SetString(value.TextValue);
            // The text is set before clearing, so the parameter is typed as text even when it is
            // bound as NULL.
            if (value.TextValue.empty()) param.Clear();
            break;
        case TParam::TKind::Integer:
        case TParam::TKind::NullableInteger:
            // Values within the 32-bit range bind as integers and others as large integers;
            // 3000000000, for example, goes through SetLargeInt.
            if (value.IntValue >= INT32_MIN && value.IntValue <= INT32_MAX)
                param.SetInteger(static_cast<int32_t>(value.IntValue));
            else
                param.SetLargeInt(value.IntValue);
            // Only the OrNull kind turns 0 into NULL; Int("id", 0) binds a real 0.
            if (value.Kind == TParam::TKind::NullableInteger && value.IntValue == 0) param.Clear();
            break;
        case TParam::TKind::DateTime:
            param.SetDateTime(value.DateValue);
            // A date-time of 0 is bound as NULL for every Date parameter.
            if (value.DateValue == 0) param.Clear();
            break;
        case TParam::TKind::Currency:
            param.SetCurrency(value.MoneyValue);
            break;
    }
}

}  // namespace

std::string DateOnOrAfterSql(bool ASqlServer, std::string_view AColumn, std::string_view AParam) {
    const std::string column(AColumn), param = ":" + std::string(AParam);
    // On SQL Server only the plain comparison is produced.
    if (ASqlServer) return column + " >= " + param;
    // A number is below the empty text as below any text: a text row that fails the first comparison pays
    // one more, never a function call.
    return "(" + column + " >= " + param + " OR (" + column + " < '' AND " + column + " >= julianday(" +
           param + ")))";
}

std::string DayWindowSql(bool ASqlServer, std::string_view AFromColumn, std::string_view AToColumn) {
    // A row overlaps the window when it ends on or after okres_od and starts before okres_do;
    // these names must match the ones DayWindowParams appends.
    return DateOnOrAfterSql(ASqlServer, AToColumn, "okres_od") + " AND " + std::string(AFromColumn) +
           " < :okres_do";
}

std::vector<TParam> DayWindowParams(std::vector<TParam> AParams, TDate AFirst, TDate ALast) {
    // Example: AFirst on day 100 and ALast on day 102 give okres_od = day 99 and okres_do = day
    // 103.
    AParams.push_back(Date("okres_od", DateOf(AFirst) - 1));
    AParams.push_back(Date("okres_do", DateOf(ALast) + 1));
    return AParams;
}

std::unique_ptr<TUniQuery> NewQuery(TUniConnection* connection, std::string_view sql,
                                    const std::vector<TParam>& params) {
    auto query = std::make_unique<TUniQuery>(connection);
    query->SetSQL(sql);
    for (const TParam& p : params)
        if (TUniParam* param = query->FindParam(p.Name)) Bind(*param, p);
    return query;
}

std::unique_ptr<TUniQuery> Open(TUniConnection* connection, std::string_view sql,
                                const std::vector<TParam>& params) {
    auto query = NewQuery(connection, sql, params);
    query->Open();
    return query;
}

int64_t Exec(TUniConnection* connection, std::string_view sql, const std::vector<TParam>& params) {
    auto query = NewQuery(connection, sql, params);
    query->ExecSQL();
    return query->RowsAffected();
}

int64_t Scalar(TUniConnection* connection, std::string_view sql, const std::vector<TParam>& params) {
    auto query = Open(connection, sql, params);
    // 0 stands for both no row and NULL, so a caller cannot tell either from a stored 0.
    if (query->Eof() || query->Fields(0).IsNull()) return 0;
    return query->Fields(0).AsLargeInt();
}

int32_t InsertReturningId(TUniConnection* connection, bool sqlServer, std::string_view sql,
                          const std::vector<TParam>& params) {
    auto query = NewQuery(connection, sql, params);
    if (sqlServer) {
        query->Open();
    } else {
        // last_insert_rowid is read through the same query object, and so over the same connection
        // that ran the insert.
        query->ExecSQL();
        query->SetSQL("SELECT last_insert_rowid()");
        query->Open();
    }
    // On SQL Server the opened OUTPUT row holds the id.
    return query->Fields(0).AsInteger();
}

std::string TextField(const TUniQuery& query, std::string_view name) {
    const TUniField field = query.FieldByName(name);
    return field.IsNull() ? std::string() : field.AsString();
}

int32_t IntField(const TUniQuery& query, std::string_view name) {
    const TUniField field = query.FieldByName(name);
    return field.IsNull() ? 0 : field.AsInteger();
}

bool FlagField(const TUniQuery& query, std::string_view name) {
    return IntField(query, name) != 0;
}

TDateTime DateField(const TUniQuery& query, std::string_view name) {
    const TUniField field = query.FieldByName(name);
    return field.IsNull() ? 0 : field.AsDateTime();
}

Money MoneyField(const TUniQuery& query, std::string_view name) {
    const TUniField field = query.FieldByName(name);
    return field.IsNull() ? Money() : field.AsCurrency();
}

std::string RandomHex(int count) {
    return BytesToHex(TFileEncryption::RandomBytes(count));
}

std::string Sha256Hex(std::string_view text) {
    return BytesToHex(Crypto::Sha256(text));
}

}  // namespace StoreQuery
