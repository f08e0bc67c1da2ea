#pragma once
// What a provider (SQLite, ODBC) gives the connection and query classes. Internal to the layer.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DbCell.h"
#include "platform/db/DbOptions.h"
#include "platform/db/DbParam.h"
#include "platform/db/DbSqlParams.h"
#include "platform/db/DbVariant.h"

using TCollationFunc = std::function<int(std::string_view, std::string_view)>;
using TScalarFunc = std::function<TVariant(const std::vector<TVariant>&)>;
// Receives a line for the log from the layer, which never writes the log itself; must not raise.
using TWarningFunc = std::function<void(const std::string&)>;

struct TConnectSettings {
    std::string ProviderName;
    std::string Server;
    int Port = 0;
    std::string Database;
    std::string Username;
    std::string Password;
    TNameValueList Options;
    // The value of "<provider>.<name>", else of "<name>"; empty when neither is set.
    std::string Option(std::string_view name) const;
    // The line of "<provider>.<name>", else of "<name>"; -1 when neither is set.
    int OptionIndex(std::string_view name) const;
    // The names, as written, of the option lines that are none of `known` (under the full or the short
    // name) and not meant for another provider of the layer ("SQL Server.Authentication").
    std::vector<std::string> UnknownOptions(std::initializer_list<std::string_view> known) const;
};

// One prepared statement. Values are given in the order of the scan's Names.
class IProviderStatement {
public:
    virtual ~IProviderStatement() = default;
    // Runs the statement to its end.
    virtual void Execute(const std::vector<TUniParam>& values) = 0;
    // Runs it and stands on the first row; false when there is none.
    virtual bool Open(const std::vector<TUniParam>& values) = 0;
    // Moves to the next row; false past the last one.
    virtual bool Next() = 0;
    // The columns of the result, known once a run has begun (after Open).
    int ColumnCount() const { return static_cast<int>(FColumnNames.size()); }
    std::string_view ColumnName(int index) const { return FColumnNames[index]; }
    const std::vector<std::string>& ColumnNames() const { return FColumnNames; }
    // The value of the current row; valid until the row moves.
    virtual TDbCell Cell(int index) const = 0;
    // The table and the column of the table that a result column reads; empty where the provider cannot
    // tell (an expression, a driver that does not say). Asked only to name a value that does not convert.
    virtual std::string ColumnTable(int /*index*/) const { return {}; }
    virtual std::string ColumnOrigin(int /*index*/) const { return {}; }
    virtual int64_t RowsAffected() const = 0;
    // Ends a run: frees the rows and whatever the run holds in the database.
    virtual void Reset() = 0;

protected:
    std::vector<std::string> FColumnNames;  // filled by the provider
};

class IProviderConnection {
public:
    virtual ~IProviderConnection() = default;
    virtual std::unique_ptr<IProviderStatement> Prepare(std::string_view sql, const TSqlParamScan& scan) = 0;
    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
    virtual std::vector<std::string> TableNames() = 0;
    virtual std::vector<std::string> DatabaseNames() = 0;
    virtual void CreateCollation(const std::string& name, TCollationFunc compare) = 0;
    virtual void CreateFunction(const std::string& name, int argCount, TScalarFunc function) = 0;
};

// Warns (once, one line) of the options it ignores because it does not know them.
std::unique_ptr<IProviderConnection> OpenSqliteProvider(const TConnectSettings& settings,
                                                        const TWarningFunc& warn);
std::unique_ptr<IProviderConnection> OpenOdbcProvider(const TConnectSettings& settings);
// The ODBC provider over any driver, from a complete ODBC connection string (tests drive it through
// another driver, as no SQL Server runs here).
std::unique_ptr<IProviderConnection> OpenOdbcDriver(const std::string& connectString);
