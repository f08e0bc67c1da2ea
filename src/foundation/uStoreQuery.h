#pragma once
// Statement helpers of the repositories: a new query per statement, a parameter set only when the text
// has one of that name, texts as text, integers and flags as integers, a date-time typed as such and
// bound as NULL when it is 0, and money as a currency amount at its column's scale; the ...OrNull forms
// also send an empty text or an integer 0 as NULL. Field readers give the empty text, 0 or false for
// NULL.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "platform/db/UniQuery.h"

namespace StoreQuery {

struct TParam {
    enum class TKind : uint8_t { Text, NullableText, Integer, NullableInteger, DateTime, Currency };
    std::string_view Name;
    TKind Kind;
    std::string TextValue;
    int64_t IntValue = 0;
    TDateTime DateValue = 0;
    Money MoneyValue = Money();
};

inline TParam Text(std::string_view name, std::string_view value) {
    return {name, TParam::TKind::Text, std::string(value)};
}
// The empty text is written as NULL.
inline TParam TextOrNull(std::string_view name, std::string_view value) {
    return {name, TParam::TKind::NullableText, std::string(value)};
}
inline TParam Int(std::string_view name, int64_t value) {
    return {name, TParam::TKind::Integer, {}, value};
}
// 0 is written as NULL.
inline TParam IntOrNull(std::string_view name, int64_t value) {
    return {name, TParam::TKind::NullableInteger, {}, value};
}
inline TParam Flag(std::string_view name, bool value) {
    return Int(name, value ? 1 : 0);
}
inline TParam Date(std::string_view name, TDateTime value) {
    return {name, TParam::TKind::DateTime, {}, 0, value};
}
// An amount for a DECIMAL(p, scale) column, rounded to that scale halves away from zero before binding:
// SQL Server rounds so when it stores the value and SQLite keeps what it is given, so both dialects hold
// the same amount. Every stored amount goes through here.
inline TParam Currency(std::string_view name, Money value, int scale = 2) {
    return {name, TParam::TKind::Currency, {}, 0, 0, RoundMoneyToDecimals(value, scale)};
}

// Named integer values of a condition (the stores' lookups by id, company, person and year) as parameters.
inline std::vector<TParam> IntParams(const std::vector<std::pair<std::string_view, int32_t>>& values) {
    std::vector<TParam> params;
    params.reserve(values.size());
    for (const auto& [name, value] : values) params.push_back(Int(name, value));
    return params;
}

// The condition "AColumn >= :AParam" of a date window whose bound is a Date parameter. On SQLite a date cell
// holds a text or, written by another program, a Julian day number, and a number sorts before any text:
// there a number is compared with the bound's Julian day instead, so that no form of a date on or after
// the bound is lost. A window's other end, "AColumn < :AParam", needs no such care: every number passes it,
// and the reader's own test of the days still decides.
std::string DateOnOrAfterSql(bool ASqlServer, std::string_view AColumn, std::string_view AParam);

// The SQL of a window of whole days AFirst..ALast over rows whose days run AFromColumn..AToColumn, and the
// parameters "okres_od" and "okres_do" it names appended to AParams: a superset of the rows that share a
// day with the window, whatever form their dates are stored in (a day before the first at the start, so
// that a time in that day's last half millisecond, which reads as the first day, passes too; before the
// day after the last at the end). The reader's test of the days decides.
std::string DayWindowSql(bool ASqlServer, std::string_view AFromColumn, std::string_view AToColumn);
std::vector<TParam> DayWindowParams(std::vector<TParam> AParams, TDate AFirst, TDate ALast);

// Rows read "ORDER BY <date column>, ..." put in the order of their dates as read: on SQLite a date another
// program stored as a Julian day number sorts before every text, whatever its day. AKey gives a row's key
// (a tuple of the statement's order, negated where it is descending); rows of equal keys keep their order.
template <class TRow, class TKey>
void OrderAsRead(std::vector<TRow>& ARows, TKey AKey) {
    const auto before = [&](const TRow& A, const TRow& B) { return AKey(A) < AKey(B); };
    // Mostly in order already (every date a text): then nothing is moved.
    if (!std::is_sorted(ARows.begin(), ARows.end(), before))
        std::stable_sort(ARows.begin(), ARows.end(), before);
}

// A query over the connection with the text and the parameters; the caller opens or executes it.
std::unique_ptr<TUniQuery> NewQuery(TUniConnection* connection, std::string_view sql,
                                    const std::vector<TParam>& params = {});
// Opened and standing on its first row.
std::unique_ptr<TUniQuery> Open(TUniConnection* connection, std::string_view sql,
                                const std::vector<TParam>& params = {});
// Executed; the rows affected.
int64_t Exec(TUniConnection* connection, std::string_view sql, const std::vector<TParam>& params = {});
// The first field of the first row as an integer; 0 for no row or NULL.
int64_t Scalar(TUniConnection* connection, std::string_view sql, const std::vector<TParam>& params = {});
// Runs an insert and answers the new row's id: on SQL Server the statement carries " OUTPUT INSERTED.id"
// and its row gives the id; elsewhere "SELECT last_insert_rowid()" runs on the same query object.
int32_t InsertReturningId(TUniConnection* connection, bool sqlServer, std::string_view sql,
                          const std::vector<TParam>& params = {});

// Field readers: NULL gives the empty text, 0 or false.
std::string TextField(const TUniQuery& query, std::string_view name);
int32_t IntField(const TUniQuery& query, std::string_view name);
bool FlagField(const TUniQuery& query, std::string_view name);  // true when not 0
TDateTime DateField(const TUniQuery& query, std::string_view name);
Money MoneyField(const TUniQuery& query, std::string_view name);

// Lower-case hexadecimal of `count` random bytes, and of the SHA-256 of a text's UTF-8 bytes.
std::string RandomHex(int count);
std::string Sha256Hex(std::string_view text);

}  // namespace StoreQuery
