// The "SQL Server" provider: unixODBC with the FreeTDS driver. ":name" parameters are rewritten to "?"
// (a name may repeat); result sets are read whole when opened, as one connection serves one cursor at a time.
#include <algorithm>

#include <sql.h>
#include <sqlext.h>

#include "core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/DbProvider.h"
#include "platform/db/OdbcPlan.h"

namespace {

// Joins every diagnostic record of the handle into one line, reading records from number 1 until
// SQLGetDiagRec stops returning SQL_SUCCESS. A message already contained in the text is skipped,
// and when no record is read a generic message is used.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::string text;
    SQLCHAR state[6];
    SQLCHAR message[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT i = 1;
         SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length) == SQL_SUCCESS;
         ++i) {
        std::string line = reinterpret_cast<char*>(message);
        if (text.find(line) != std::string::npos) continue;  // drivers repeat themselves
        if (!text.empty()) text += " ";
        text += line;
    }
    return text.empty() ? "Błąd ODBC." : text;
}

// SQL_NO_DATA passes as success here, so a caller that must treat it as failure maps it first, as
// OpenOdbcDriver does.
void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA)
        throw EDatabaseError(Diagnostics(type, handle));
}

// Holds the environment and connection handles that the connection and every statement it prepares
// share through TOdbcDbcPtr. The destructor disconnects only after a successful connect, then
// frees the handles in reverse order of allocation.
struct TOdbcDbc {
    SQLHENV Env = SQL_NULL_HENV;
    SQLHDBC Dbc = SQL_NULL_HDBC;
    bool Connected = false;
    ~TOdbcDbc() {
        if (Connected) SQLDisconnect(Dbc);
        if (Dbc) SQLFreeHandle(SQL_HANDLE_DBC, Dbc);
        if (Env) SQLFreeHandle(SQL_HANDLE_ENV, Env);
    }
};
using TOdbcDbcPtr = std::shared_ptr<TOdbcDbc>;

// One fetched value, owning its text.
struct TOdbcValue {
    TDbCell::Kind Kind = TDbCell::Kind::Null;
    int64_t Int = 0;
    double Real = 0;
    std::string Str;
};

// All integer kinds, bit included, are fetched widened to 64 bits, floats as double and date types
// as a timestamp struct; binaries come as raw bytes and every other type as text.
SQLSMALLINT FetchTypeOf(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_BIT:
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
            return SQL_C_SBIGINT;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return SQL_C_DOUBLE;
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIMESTAMP:
        case SQL_DATETIME:
            return SQL_C_TYPE_TIMESTAMP;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return SQL_C_BINARY;
        default:
            return SQL_C_CHAR;  // texts and decimals (decimals become money below)
    }
}

// SQL Server's date types hold up to 100 ns; the instant is rounded to the millisecond, half up, as a
// text of it reads (DbDateText.h), so a time in a day's last half millisecond is the next day here too.
// The very last instant a type holds stays on 9999-12-31.
TDateTime TimestampToDateTime(const SQL_TIMESTAMP_STRUCT& ts) {
    // start is the whole-second instant. The fraction is in nanoseconds: at 23:59:59 with
    // 999600000 ns, ms becomes 1000, which carries into the next day. The minimum keeps start + ms
    // from passing 9999-12-31 23:59:59.999.
    const int64_t start =
        DateTimeToMSecs(EncodeDateTime(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second, 0));
    const int64_t ms =
        std::min<int64_t>((static_cast<int64_t>(ts.fraction) + 500000) / 1000000,
                          DateTimeToMSecs(EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)) - start);
    return MSecsToDateTime(start + ms);
}

// Prepared ODBC statement that binds parameters by position and buffers the whole result at Open.
// Next and Cell then walk the buffered rows without calling the driver.
class TOdbcStatement final : public IProviderStatement {
public:
    TOdbcStatement(TOdbcDbcPtr dbc, std::string_view sql, const TSqlParamScan& scan)
        : FDbc(std::move(dbc)), FPositions(scan.Positions) {
        Check(SQLAllocHandle(SQL_HANDLE_STMT, FDbc->Dbc, &FStmt), SQL_HANDLE_DBC, FDbc->Dbc);
        // SQL with no names and no positions is prepared as given; otherwise the rewritten
        // positional text is prepared.
        std::string text =
            scan.Names.empty() && scan.Positions.empty() ? std::string(sql) : scan.PositionalSql;
        SQLRETURN rc =
            SQLPrepare(FStmt, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
            std::string message = Diagnostics(SQL_HANDLE_STMT, FStmt);
            SQLFreeHandle(SQL_HANDLE_STMT, FStmt);  // no destructor runs for a constructor that throws
            throw EDatabaseError(message);
        }
    }
    ~TOdbcStatement() override { SQLFreeHandle(SQL_HANDLE_STMT, FStmt); }

    void Execute(const std::vector<TUniParam>& values) override {
        Run(values);
        SQLLEN rows = 0;
        SQLRowCount(FStmt, &rows);
        // A negative count, which the driver reports when it cannot tell, reads as 0.
        FRows = rows < 0 ? 0 : rows;
        // Later result sets are drained before the cursor is closed.
        while (SQLMoreResults(FStmt) == SQL_SUCCESS) {
        }
        SQLFreeStmt(FStmt, SQL_CLOSE);
    }

    bool Open(const std::vector<TUniParam>& values) override {
        Run(values);
        SQLSMALLINT columns = 0;
        SQLNumResultCols(FStmt, &columns);
        while (columns == 0 && SQLMoreResults(FStmt) == SQL_SUCCESS) SQLNumResultCols(FStmt, &columns);
        ReadColumns(columns);
        FRowsData.clear();
        // Every row is fetched now, so the connection's one cursor is free again when Open
        // returns.
        while (columns > 0 && Fetch()) {
        }
        SQLFreeStmt(FStmt, SQL_CLOSE);
        FRow = 0;
        return !FRowsData.empty();
    }
    // After the last row FRow stays past the end, and from then on Cell returns Null.
    bool Next() override { return ++FRow < FRowsData.size(); }
    TDbCell Cell(int index) const override {
        if (FRow >= FRowsData.size()) return TDbCell::Null();
        const TOdbcValue& v = FRowsData[FRow][index];
        TDbCell cell{v.Kind, v.Int, v.Real, {}};
        cell.Str = v.Str;
        return cell;
    }
    std::string ColumnTable(int index) const override {
        return TextAttribute(index, SQL_DESC_BASE_TABLE_NAME);
    }
    std::string ColumnOrigin(int index) const override {
        return TextAttribute(index, SQL_DESC_BASE_COLUMN_NAME);
    }
    int64_t RowsAffected() const override { return FRows; }
    void Reset() override {
        SQLFreeStmt(FStmt, SQL_CLOSE);  // a run that failed half-way may have left its cursor open
        FRowsData.clear();
        FRow = 0;
    }

private:
    // A text the driver describes the result column by; empty when it says nothing.
    std::string TextAttribute(int index, SQLUSMALLINT field) const {
        SQLCHAR text[256];
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLColAttribute(FStmt, static_cast<SQLUSMALLINT>(index + 1), field, text,
                                             sizeof text, &length, nullptr);
        if ((rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) || length <= 0) return {};
        // If the driver reports more than the buffer held, at most 255 bytes are kept, leaving out
        // the terminator.
        return std::string(reinterpret_cast<const char*>(text),
                           std::min(static_cast<size_t>(length), sizeof text - 1));
    }

    // The plans are rebuilt from the current values on every run. SQL_RESET_PARAMS first drops the
    // previous bindings, which pointed into the old FBinds.
    void Run(const std::vector<TUniParam>& values) {
        SQLFreeStmt(FStmt, SQL_RESET_PARAMS);
        FBinds.clear();
        FBinds.reserve(FPositions.size());
        // values.at throws std::out_of_range if a position lies past the supplied list.
        for (int index : FPositions) FBinds.push_back(PlanOdbcBind(values.at(index)));
        FIndicators.assign(FBinds.size(), 0);  // sized once: the driver keeps pointers into it
        // Each binding hands the driver pointers into FBinds[i].Data and FIndicators[i], so
        // neither vector may reallocate before SQLExecute.
        for (size_t i = 0; i < FBinds.size(); ++i) {
            TOdbcBind& b = FBinds[i];
            FIndicators[i] = static_cast<SQLLEN>(b.Indicator);
            Check(
                SQLBindParameter(FStmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, b.CType, b.SqlType,
                                 b.ColumnSize, b.DecimalDigits, b.Data.empty() ? nullptr : b.Data.data(),
                                 static_cast<SQLLEN>(b.Data.size()), &FIndicators[i]),
                SQL_HANDLE_STMT, FStmt);
        }
        Check(SQLExecute(FStmt), SQL_HANDLE_STMT, FStmt);
    }

    // Records each column's name and SQL type; the type later decides in GetValue how that
    // column's values are fetched.
    void ReadColumns(SQLSMALLINT columns) {
        FColumnNames.assign(columns, {});
        FTypes.assign(columns, 0);
        for (SQLSMALLINT i = 0; i < columns; ++i) {
            SQLCHAR name[256];
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            Check(SQLDescribeCol(FStmt, i + 1, name, sizeof name, &nameLength, &type, &size, &digits,
                                 &nullable),
                  SQL_HANDLE_STMT, FStmt);
            FColumnNames[i] = reinterpret_cast<char*>(name);
            FTypes[i] = type;
        }
    }

    // Returns false at the end of the result. Columns are read with SQLGetData in ascending order,
    // the order ODBC allows for unbound columns.
    bool Fetch() {
        SQLRETURN rc = SQLFetch(FStmt);
        if (rc == SQL_NO_DATA) return false;
        Check(rc, SQL_HANDLE_STMT, FStmt);
        std::vector<TOdbcValue> row(FColumnNames.size());
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = GetValue(static_cast<SQLUSMALLINT>(i + 1), FTypes[i]);
        FRowsData.push_back(std::move(row));
        return true;
    }

    // Fixed-size kinds are read with one SQLGetData call each; texts, decimals and binaries go
    // through ReadLong. A DECIMAL or NUMERIC text that parses as Money becomes a Money cell
    // holding units; otherwise it stays text. A NULL replaces the whole value, so Kind ends as
    // Null.
    TOdbcValue GetValue(SQLUSMALLINT column, SQLSMALLINT sqlType) {
        TOdbcValue v;
        SQLLEN indicator = 0;
        SQLSMALLINT cType = FetchTypeOf(sqlType);
        if (cType == SQL_C_SBIGINT) {
            Check(SQLGetData(FStmt, column, cType, &v.Int, 0, &indicator), SQL_HANDLE_STMT, FStmt);
            v.Kind = TDbCell::Kind::Integer;
        } else if (cType == SQL_C_DOUBLE) {
            Check(SQLGetData(FStmt, column, cType, &v.Real, 0, &indicator), SQL_HANDLE_STMT, FStmt);
            v.Kind = TDbCell::Kind::Float;
        } else if (cType == SQL_C_TYPE_TIMESTAMP) {
            SQL_TIMESTAMP_STRUCT ts{};
            Check(SQLGetData(FStmt, column, cType, &ts, sizeof ts, &indicator), SQL_HANDLE_STMT, FStmt);
            v.Kind = TDbCell::Kind::DateTime;
            if (indicator != SQL_NULL_DATA) v.Real = TimestampToDateTime(ts);
        } else {
            indicator = ReadLong(column, cType, v.Str);
            v.Kind = cType == SQL_C_BINARY ? TDbCell::Kind::Blob : TDbCell::Kind::Text;
            Money money;
            if ((sqlType == SQL_DECIMAL || sqlType == SQL_NUMERIC) && Money::TryParse(v.Str, money)) {
                v.Kind = TDbCell::Kind::Money;
                v.Int = money.Units();
            }
        }
        if (indicator == SQL_NULL_DATA) v = TOdbcValue();
        return v;
    }

    // Text or bytes of any length, read in pieces.
    SQLLEN ReadLong(SQLUSMALLINT column, SQLSMALLINT cType, std::string& out) {
        // A text piece carries a terminator, so at most 4095 text bytes arrive per call.
        char buffer[4096];
        SQLLEN indicator = 0;
        for (;;) {
            SQLRETURN rc = SQLGetData(FStmt, column, cType, buffer, sizeof buffer, &indicator);
            if (rc == SQL_NO_DATA) break;
            Check(rc, SQL_HANDLE_STMT, FStmt);
            if (indicator == SQL_NULL_DATA) return indicator;
            size_t room = sizeof buffer - (cType == SQL_C_CHAR ? 1 : 0);
            // When the total is unknown or bigger than the room, the buffer was filled. For 10000
            // text bytes, the first two calls yield 4095 bytes each and the third yields the
            // remaining 1810.
            size_t got = indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) > room
                             ? room
                             : static_cast<size_t>(indicator);
            out.append(buffer, got);
            // SQL_SUCCESS marks the last piece; SQL_SUCCESS_WITH_INFO means more data follows.
            if (rc == SQL_SUCCESS) break;
        }
        return indicator;
    }

    TOdbcDbcPtr FDbc;
    SQLHSTMT FStmt = SQL_NULL_HSTMT;
    std::vector<int> FPositions;
    std::vector<TOdbcBind> FBinds;
    std::vector<SQLLEN> FIndicators;
    std::vector<SQLSMALLINT> FTypes;
    std::vector<std::vector<TOdbcValue>> FRowsData;
    size_t FRow = 0;
    // Rows affected by the last Execute.
    int64_t FRows = 0;
};

// Connection over the shared handles. A transaction switches autocommit off at StartTransaction,
// and End switches it back on after SQLEndTran.
class TOdbcConnection final : public IProviderConnection {
public:
    explicit TOdbcConnection(TOdbcDbcPtr dbc) : FDbc(std::move(dbc)) {}

    std::unique_ptr<IProviderStatement> Prepare(std::string_view sql, const TSqlParamScan& scan) override {
        return std::make_unique<TOdbcStatement>(FDbc, sql, scan);
    }
    void StartTransaction() override {
        // Starting a second transaction inside an open one is refused.
        if (FInTransaction) throw EDatabaseError("Transakcja jest już rozpoczęta.");
        SetAutoCommit(false);
        FInTransaction = true;
    }
    void Commit() override { End(SQL_COMMIT); }
    void Rollback() override { End(SQL_ROLLBACK); }
    bool InTransaction() const override { return FInTransaction; }
    std::vector<std::string> TableNames() override { return Column(OdbcTableNamesSql); }
    std::vector<std::string> DatabaseNames() override { return Column(OdbcDatabaseNamesSql); }
    void CreateCollation(const std::string&, TCollationFunc) override { NotSqlite(); }
    void CreateFunction(const std::string&, int, TScalarFunc) override { NotSqlite(); }

private:
    [[noreturn]] static void NotSqlite() {
        throw EDatabaseError("Porównania i funkcje użytkownika rejestruje się tylko w bazie SQLite.");
    }
    void SetAutoCommit(bool on) {
        Check(SQLSetConnectAttr(FDbc->Dbc, SQL_ATTR_AUTOCOMMIT,
                                reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0),
              SQL_HANDLE_DBC, FDbc->Dbc);
    }
    // Raises if no transaction is open. If SQLEndTran fails, the transaction stays marked open;
    // FInTransaction is cleared before autocommit is restored, so a failure there leaves the
    // connection marked as outside a transaction.
    void End(SQLSMALLINT completion) {
        if (!FInTransaction) throw EDatabaseError("Brak otwartej transakcji.");
        Check(SQLEndTran(SQL_HANDLE_DBC, FDbc->Dbc, completion), SQL_HANDLE_DBC, FDbc->Dbc);
        FInTransaction = false;
        SetAutoCommit(true);
    }
    // Runs a parameterless query and collects the first column of every row as text.
    std::vector<std::string> Column(const char* sql) {
        std::vector<std::string> result;
        TOdbcStatement stmt(FDbc, sql, {});
        for (bool row = stmt.Open({}); row; row = stmt.Next()) result.push_back(CellAsString(stmt.Cell(0)));
        return result;
    }

    TOdbcDbcPtr FDbc;
    bool FInTransaction = false;
};

}  // namespace

std::unique_ptr<IProviderConnection> OpenOdbcProvider(const TConnectSettings& settings) {
    return OpenOdbcDriver(OdbcConnectionString(settings));
}

// The handles are allocated into the shared holder before connecting, so if any step throws, the
// holder's destructor frees whatever was allocated. Connected stays false until the connect
// succeeds.
std::unique_ptr<IProviderConnection> OpenOdbcDriver(const std::string& connectString) {
    // The string is copied because SQLDriverConnect takes a non-const buffer.
    std::string connect = connectString;
    auto dbc = std::make_shared<TOdbcDbc>();
    if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &dbc->Env) != SQL_SUCCESS)
        throw EDatabaseError("Nie można zainicjować ODBC.");
    // The ODBC 3 version is set on the environment before a connection handle is allocated from
    // it.
    SQLSetEnvAttr(dbc->Env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    Check(SQLAllocHandle(SQL_HANDLE_DBC, dbc->Env, &dbc->Dbc), SQL_HANDLE_ENV, dbc->Env);
    SQLRETURN rc = SQLDriverConnect(dbc->Dbc, nullptr, reinterpret_cast<SQLCHAR*>(connect.data()), SQL_NTS,
                                    nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // SQL_NO_DATA, which Check would accept, counts as a failed connect.
    Check(rc == SQL_NO_DATA ? SQL_ERROR : rc, SQL_HANDLE_DBC, dbc->Dbc);
    dbc->Connected = true;
    return std::make_unique<TOdbcConnection>(dbc);
}
