/*
 * Checks the planning step that turns one TUniParam into an ODBC bind description, and the
 * building of an ODBC connection string, without opening a connection. PlanOf wraps a value and an
 * optional declared field type in a parameter and passes it to PlanOdbcBind. The table test then
 * compares each plan's C type, SQL type, column size, decimal digits and length indicator. The
 * connection test edits the process environment, and its KRB5CCNAME changes decide which
 * authentication branch runs.
 */
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <cstring>

#include "platform/db/DbError.h"
#include "platform/db/OdbcPlan.h"

namespace {

// The declared type is what the null rows depend on, since a null value carries no kind of its
// own.
TOdbcBind PlanOf(const TVariant& value, TFieldType type = TFieldType::ftUnknown) {
    TUniParam param("p");
    param.SetValue(value);
    param.SetDataType(type);
    return PlanOdbcBind(param);
}

TEST(OdbcPlan, BindsEachKindWithItsSqlType) {
    struct TCase {
        TVariant Value;
        TFieldType Type;
        int16_t CType, SqlType;
        uint64_t Size;
        int16_t Digits;
        int64_t Indicator;
    };
    // Size counts characters and Indicator counts bytes: "zażółć" is 6 characters but 10 UTF-8
    // bytes, because four of its letters take two bytes each. A 4001-character text moves to
    // SQL_WLONGVARCHAR, and a 16-bit integer widens to SQL_INTEGER. 5000000000 exceeds 32 bits, so
    // it goes to SQL_BIGINT. Money travels as text in DECIMAL(19,4): -12345 units is "-1.2345",
    // which is 7 bytes. A timestamp declares 23 characters with 3 fractional digits, the width of
    // "yyyy-mm-dd hh:mm:ss.fff". Nulls take their SQL type from the declared field type.
    const TCase cases[] = {
        {TVariant("zażółć"), TFieldType::ftUnknown, SQL_C_CHAR, SQL_WVARCHAR, 6, 0, 10},
        {TVariant(""), TFieldType::ftUnknown, SQL_C_CHAR, SQL_WVARCHAR, 1, 0, 0},
        {TVariant(std::string(4001, 'x')), TFieldType::ftUnknown, SQL_C_CHAR, SQL_WLONGVARCHAR, 4001, 0,
         4001},
        {TVariant(42), TFieldType::ftUnknown, SQL_C_SLONG, SQL_INTEGER, 10, 0, 4},
        {TVariant(int16_t(5)), TFieldType::ftUnknown, SQL_C_SLONG, SQL_INTEGER, 10, 0, 4},
        {TVariant(5000000000LL), TFieldType::ftUnknown, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, 8},
        {TVariant(true), TFieldType::ftUnknown, SQL_C_BIT, SQL_BIT, 1, 0, 1},
        {TVariant(Money::FromUnits(-12345)), TFieldType::ftUnknown, SQL_C_CHAR, SQL_DECIMAL, 19, 4, 7},
        {TVariant::FromDouble(1.5), TFieldType::ftUnknown, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, 8},
        {TVariant::FromDateTime(1), TFieldType::ftUnknown, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3,
         sizeof(SQL_TIMESTAMP_STRUCT)},
        {TVariant(), TFieldType::ftDateTime, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, SQL_NULL_DATA},
        {TVariant(), TFieldType::ftInteger, SQL_C_SLONG, SQL_INTEGER, 10, 0, SQL_NULL_DATA},
        {TVariant(), TFieldType::ftCurrency, SQL_C_CHAR, SQL_DECIMAL, 19, 4, SQL_NULL_DATA},
        {TVariant(), TFieldType::ftUnknown, SQL_C_CHAR, SQL_WVARCHAR, 1, 0, SQL_NULL_DATA},
    };
    for (const TCase& c : cases) {
        // Only the first 20 characters label a failing case, so the 4001-character text does not
        // flood the output.
        SCOPED_TRACE(c.Value.AsString().substr(0, 20));
        TOdbcBind b = PlanOf(c.Value, c.Type);
        EXPECT_EQ(b.CType, c.CType);
        EXPECT_EQ(b.SqlType, c.SqlType);
        EXPECT_EQ(b.ColumnSize, c.Size);
        EXPECT_EQ(b.DecimalDigits, c.Digits);
        EXPECT_EQ(b.Indicator, c.Indicator);
    }
    // Data holds the money as the decimal text sent to the driver, with four places after the
    // point.
    EXPECT_EQ(PlanOf(TVariant(Money::FromUnits(-12345))).Data, "-1.2345");
}

// A leap day at its last millisecond is where a loss of the fraction or a wrong day carry would
// show.
TEST(OdbcPlan, DateTimeIsExactToTheMillisecond) {
    TDateTime value = EncodeDateTime(2024, 2, 29, 23, 59, 59, 999);
    TOdbcBind b = PlanOf(TVariant::FromDateTime(value));
    SQL_TIMESTAMP_STRUCT ts;
    // Data holds the raw bytes of the struct, and copying them out avoids reading a string buffer
    // through a struct pointer that may be misaligned.
    std::memcpy(&ts, b.Data.data(), sizeof ts);
    EXPECT_EQ(ts.year, 2024);
    EXPECT_EQ(ts.month, 2);
    EXPECT_EQ(ts.day, 29);
    EXPECT_EQ(ts.hour, 23);
    EXPECT_EQ(ts.minute, 59);
    EXPECT_EQ(ts.second, 59);
    // ODBC counts the fraction in nanoseconds, so 999 ms is 999000000.
    EXPECT_EQ(ts.fraction, 999000000u);
}

TEST(OdbcPlan, ConnectionString) {
    TConnectSettings s;
    s.ProviderName = "SQL Server";
    s.Server = "srv\\SQLEXPRESS";
    s.Port = 1433;
    s.Database = "kadry";
    s.Username = "sa";
    s.Password = "p;w}d";
    std::string text = OdbcConnectionString(s);
    // Every value is wrapped in braces and a closing brace inside one is doubled. The password
    // p;w}d therefore becomes {p;w}}d}, and its semicolon cannot end the entry.
    EXPECT_NE(text.find(";SERVER={srv\\SQLEXPRESS};PORT=1433;DATABASE={kadry};UID={sa};PWD={p;w}}d}"),
              std::string::npos)
        << text;
    // rfind from position 0 can only match at the start, so this asserts that the text begins with
    // the driver entry.
    EXPECT_EQ(text.rfind("DRIVER={", 0), 0u);
    EXPECT_NE(text.find("ClientCharset=UTF-8"), std::string::npos);

    // Windows authentication is requested through the provider-prefixed option.
    s.Options.SetValue("SQL Server.Authentication", "auWindows");
    // With KRB5CCNAME unset, the refusal is only checked when KerberosTicketCacheExists finds no
    // cache on this machine; otherwise the branch is skipped.
    unsetenv("KRB5CCNAME");
    if (!KerberosTicketCacheExists()) {
        try {
            OdbcConnectionString(s);
            FAIL() << "Windows authentication without Kerberos must be refused";
        } catch (const EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("auWindows"), std::string::npos);
        }
    }
    // Setting the variable is enough here, even to a file that need not exist: the string then
    // asks for a trusted connection and carries no password.
    setenv("KRB5CCNAME", "FILE:/tmp/none", 1);
    text = OdbcConnectionString(s);
    EXPECT_NE(text.find("Trusted_Connection=Yes"), std::string::npos);
    EXPECT_EQ(text.find("PWD="), std::string::npos);
    // Cleared again so that later tests in the process do not inherit it.
    unsetenv("KRB5CCNAME");
}

}  // namespace
