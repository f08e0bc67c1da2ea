/*
 * Turns a parameter value into the type codes, sizes and raw bytes that SQLBindParameter takes,
 * and builds the FreeTDS connection string from the connection settings. PlanOdbcBind chooses a
 * plan by the value's variant kind. When the value is Null, it uses the parameter's declared field
 * type instead, so the server still gets a typed NULL. Integer, double and timestamp payloads are
 * copied byte for byte into the plan's Data string, which the driver reads at execution. The
 * connection string braces every value taken from the settings and picks Kerberos or SQL login
 * from the Authentication option.
 */
#include "platform/db/OdbcPlan.h"

#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "core/Text.h"
#include "platform/db/DbError.h"

const char* const OdbcTableNamesSql = "SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES ORDER BY TABLE_NAME";
const char* const OdbcDatabaseNamesSql = "SELECT name FROM sys.databases ORDER BY name";

namespace {

// Column size above which a text is bound as SQL_WLONGVARCHAR rather than a sized NVARCHAR,
// counted in UTF-16 units by PlanOdbcBind.
constexpr uint64_t MaxNVarChar = 4000;  // longer texts go as NVARCHAR(MAX)
// Used as the DRIVER when this file exists; otherwise the connection string names the driver
// FreeTDS.
constexpr const char* FreeTdsLibrary = "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so";

// Copies the object representation of value, in host byte order, into a string of sizeof(T) bytes;
// an int64_t gives 8 bytes, a SQL_TIMESTAMP_STRUCT its whole size.
template <class T>
std::string RawBytes(const T& value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

TOdbcBind Plan(int16_t cType, int16_t sqlType, uint64_t size, int16_t digits, std::string data) {
    TOdbcBind bind{cType, sqlType, size, digits, std::move(data), 0};
    // Indicator starts as the byte length of Data, so a 5-byte text binds with indicator 5;
    // NullPlan overwrites it afterwards.
    bind.Indicator = static_cast<int64_t>(bind.Data.size());
    return bind;
}

// The declared field type picks the SQL type of a NULL, for example INTEGER for ftSmallint; the
// data stays empty and only the indicator marks the value.
TOdbcBind NullPlan(TFieldType type) {
    TOdbcBind bind;
    switch (type) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
            bind = Plan(SQL_C_SLONG, SQL_INTEGER, 10, 0, {});
            break;
        case TFieldType::ftLargeint:
            bind = Plan(SQL_C_SBIGINT, SQL_BIGINT, 19, 0, {});
            break;
        case TFieldType::ftBoolean:
            bind = Plan(SQL_C_BIT, SQL_BIT, 1, 0, {});
            break;
        case TFieldType::ftFloat:
            bind = Plan(SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, {});
            break;
        case TFieldType::ftCurrency:
        case TFieldType::ftBCD:
            // Money goes as decimal text with 19 digits, 4 of them after the point, like the
            // Currency plan in PlanOdbcBind.
            bind = Plan(SQL_C_CHAR, SQL_DECIMAL, 19, 4, {});
            break;
        case TFieldType::ftDate:
        case TFieldType::ftDateTime:
            bind = Plan(SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, {});
            break;
        case TFieldType::ftWideMemo:
            bind = Plan(SQL_C_CHAR, SQL_WLONGVARCHAR, 0, 0, {});
            break;
        default:
            // Every other declared type, strings included, binds as a one-unit NVARCHAR null.
            bind = Plan(SQL_C_CHAR, SQL_WVARCHAR, 1, 0, {});
            break;
    }
    bind.Indicator = SQL_NULL_DATA;
    return bind;
}

// Splits a TDateTime into timestamp fields through whole milliseconds. Division truncates toward
// zero, so a negative count moves to the previous day with a positive rest: ms = -1 gives days -1
// and rest 86399999, which is 23:59:59.999.
SQL_TIMESTAMP_STRUCT Timestamp(TDateTime value) {
    int64_t ms = DateTimeToMSecs(value);
    int64_t days = ms / 86400000, rest = ms % 86400000;
    if (rest < 0) rest += 86400000, --days;
    int y = 0, m = 0, d = 0;
    DecodeDate(static_cast<double>(days), y, m, d);
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = static_cast<SQLSMALLINT>(y);
    ts.month = static_cast<SQLUSMALLINT>(m);
    ts.day = static_cast<SQLUSMALLINT>(d);
    ts.hour = static_cast<SQLUSMALLINT>(rest / 3600000);
    ts.minute = static_cast<SQLUSMALLINT>(rest / 60000 % 60);
    ts.second = static_cast<SQLUSMALLINT>(rest / 1000 % 60);
    // ODBC's fraction is in nanoseconds, so 250 ms becomes 250000000.
    ts.fraction = static_cast<SQLUINTEGER>(rest % 1000) * 1000000u;
    return ts;
}

// An ODBC attribute value in braces, so that ";" and "=" inside it are kept.
std::string Braced(std::string_view value) {
    // A closing brace inside the value is doubled: a}b becomes {a}}b}.
    return "{" + StringReplaceAll(value, "}", "}}") + "}";
}

}  // namespace

TOdbcBind PlanOdbcBind(const TUniParam& param) {
    // scratch lives for the whole call, so a converted value that Bound leaves in it stays valid
    // while v is read.
    TVariant scratch;
    const TVariant& v = param.Bound(scratch);
    switch (v.Type()) {
        case TVarType::Null:
            return NullPlan(param.DataType());
        case TVarType::Boolean:
            return Plan(SQL_C_BIT, SQL_BIT, 1, 0, std::string(1, v.IntValue() ? 1 : 0));
        // LongWord values can exceed 2^31-1, so they go as BIGINT together with Int64.
        case TVarType::LongWord:
        case TVarType::Int64:
            return Plan(SQL_C_SBIGINT, SQL_BIGINT, 19, 0, RawBytes<int64_t>(v.IntValue()));
        case TVarType::Double:
            return Plan(SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, RawBytes(v.DoubleValue()));
        case TVarType::Currency:
            // Currency units become invariant decimal text, bound as SQL_C_CHAR into
            // DECIMAL(19,4).
            return Plan(SQL_C_CHAR, SQL_DECIMAL, 19, 4, Money::FromUnits(v.IntValue()).ToInvariantString());
        case TVarType::DateTime:
            return Plan(SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3,
                        RawBytes(Timestamp(v.DoubleValue())));
        case TVarType::String: {
            // The column size is the text's UTF-16 length, with a minimum of 1. The UTF-8 bytes
            // themselves are sent as SQL_C_CHAR, and the connection string declares them as
            // ClientCharset=UTF-8.
            uint64_t units = std::max(1, Utf16Length(v.StrValue()));
            // A text of 4001 UTF-16 units goes as SQL_WLONGVARCHAR; one of 4000 units still goes
            // as a sized NVARCHAR.
            if (units > MaxNVarChar) return Plan(SQL_C_CHAR, SQL_WLONGVARCHAR, units, 0, v.StrValue());
            return Plan(SQL_C_CHAR, SQL_WVARCHAR, units, 0, v.StrValue());
        }
        // The remaining kinds are ShortInt, Byte, SmallInt, Word and Integer, and all of them fit
        // 32 bits, so they bind as INTEGER.
        default:
            return Plan(SQL_C_SLONG, SQL_INTEGER, 10, 0,
                        RawBytes<int32_t>(static_cast<int32_t>(v.IntValue())));
    }
}

bool KerberosTicketCacheExists() {
    // A non-empty KRB5CCNAME counts as a ticket cache without checking its target; otherwise the
    // per-user default file is looked for.
    const char* cache = std::getenv("KRB5CCNAME");
    if (cache && *cache) return true;
    std::error_code ec;
    // An error while checking the file reads as no cache, because ec keeps exists from throwing.
    return std::filesystem::exists("/tmp/krb5cc_" + std::to_string(getuid()), ec);
}

std::string OdbcConnectionString(const TConnectSettings& s) {
    std::error_code ec;
    std::string driver = std::filesystem::exists(FreeTdsLibrary, ec) ? FreeTdsLibrary : "FreeTDS";
    std::string text = "DRIVER=" + Braced(driver) + ";SERVER=" + Braced(s.Server);
    if (s.Port > 0) text += ";PORT=" + std::to_string(s.Port);
    if (!s.Database.empty()) text += ";DATABASE=" + Braced(s.Database);
    // Only auWindows, in any case and with blanks around it, selects Windows authentication; any
    // other or missing value logs in with the SQL user name and password.
    if (SameText(Trim(s.Option("Authentication")), "auWindows")) {
        if (!KerberosTicketCacheExists())
            throw EDatabaseError(
                "Logowanie kontem Windows (auWindows) nie jest dostępne na tym systemie: brak biletu "
                "Kerberos. "
                "Podaj login i hasło SQL Server.");
        text += ";Trusted_Connection=Yes";
    } else {
        text += ";UID=" + Braced(s.Username) + ";PWD=" + Braced(s.Password);
    }
    return text + ";ClientCharset=UTF-8";
}
