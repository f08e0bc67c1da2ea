#pragma once
// TdmDatabase: the database module. It owns the process's connection, opens it from a named connection of
// the connections file, knows the providers and their option defaults, registers the Polish collations and
// text functions on every SQLite connection, and offers thin transaction and query helpers and the server
// and database lists used when a connection is set up. No locks: one thread at a time.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uDbConnectionConfig.h"
#include "platform/db/UniConnection.h"
#include "platform/db/UniQuery.h"

class TdmDatabase {
public:
    TdmDatabase();
    // Disconnects, rolling back an open transaction.
    ~TdmDatabase();
    TdmDatabase(const TdmDatabase&) = delete;
    TdmDatabase& operator=(const TdmDatabase&) = delete;

    // The one connection, owned by the module; repositories receive this pointer.
    TUniConnection* UniConnection() const { return FConnection.get(); }
    // The message of the last failed Connect / ConnectByString; empty after a successful one.
    const std::string& LastError() const { return FLastError; }

    // Opens the connection for AParams. False with LastError for a provider that is not available, a
    // failed SQL Server Compact check or a failure while connecting.
    bool Connect(const TDbConnectionParams& AParams);
    // Opens the connection from a connect string ("Provider Name=SQLite;Database=..."); false with LastError.
    bool ConnectByString(std::string_view AConnectString);
    void Disconnect();
    bool IsConnected() const { return FConnection->Connected(); }

    void StartTransaction() { FConnection->StartTransaction(); }
    void Commit();    // only when a transaction is open
    void Rollback();  // only when a transaction is open
    bool InTransaction() const { return FConnection->InTransaction(); }

    // A new query on the connection; the caller owns it.
    std::unique_ptr<TUniQuery> NewQuery(std::string_view ASQL) const;
    // New query, parameters bound by name, opened. Raises Exception "Liczba nazw parametrów różni się od
    // liczby wartości." when the lists differ in length; database errors propagate.
    std::unique_ptr<TUniQuery> OpenQuery(std::string_view ASQL, const std::vector<std::string>& ANames,
                                         const std::vector<TVariant>& AValues) const;
    // Executes; the number of rows affected.
    int ExecSQL(std::string_view ASQL, const std::vector<std::string>& ANames = {},
                const std::vector<TVariant>& AValues = {}) const;
    // The first field of the first row, or Null when there is no row.
    TVariant GetValue(std::string_view ASQL, const std::vector<std::string>& ANames = {},
                      const std::vector<TVariant>& AValues = {}) const;

    // A separate connected connection for the same parameters; the caller owns it. Raises EDatabaseError
    // for SQL Server Compact and for a provider that is not available; connect errors propagate.
    static std::unique_ptr<TUniConnection> NewConnection(const TDbConnectionParams& AParams);

    static void GetProviderNames(std::vector<std::string>& AList);
    // "SQL Server Compact", "SQL Server", "SQLite".
    static void GetProgramProviderNames(std::vector<std::string>& AList);
    static void GetAllProviderNames(std::vector<std::string>& AList);
    static bool IsProviderAvailable(std::string_view AProvider);
    static bool IsFileProvider(std::string_view AProvider);
    static bool SupportsServerList(std::string_view AProvider);
    // The servers found on the network; false with AError (and an empty list) when not possible.
    static bool GetServerList(std::string_view AProvider, std::vector<std::string>& AList,
                              std::string& AError);
    static bool SupportsDatabaseList(std::string_view AProvider);
    static bool GetDatabaseList(const TDbConnectionParams& AParams, std::vector<std::string>& AList,
                                std::string& AError);
    static bool SupportsWindowsAuthentication(std::string_view AProvider);
    static bool SupportsUnicodeOption(std::string_view AProvider);
    static bool IsSqlCompactProvider(std::string_view AProvider);
    // "SQL Server" for "SQL Server Compact", any other name unchanged.
    static std::string UniProviderName(std::string_view AProvider);
    // The provider options to give the connection: the user's lines and the defaults, each ended by CR LF.
    static std::string BuildSpecificOptions(const TDbConnectionParams& AParams);
    // 8- and 16-bit integers become 32-bit, a 32-bit unsigned becomes 64-bit; other values unchanged.
    static TVariant NormalizeParamValue(const TVariant& AValue);
    // The 18 Polish letters with diacritics replaced by their base letters; the length is kept.
    static std::string RemovePolishAccents(std::string_view AText);
    // Polish linguistic comparison: -1, 0 or 1.
    static int ComparePolish(std::string_view AText1, std::string_view AText2, bool AIgnoreCase,
                             bool AIgnoreAccents);
    // "POLISH", "POLISH_CI", "POLISH_CI_AI" on that SQLite connection.
    static void RegisterSQLitePolishCollations(TUniConnection* AConnection);
    // "PL_UPPER", "PL_LOWER", "PL_UNACCENT" (one argument each) on that SQLite connection.
    static void RegisterSQLitePolishFunctions(TUniConnection* AConnection);

private:
    static void ApplyConnectionParams(TUniConnection& AConnection, const TDbConnectionParams& AParams);
    bool CheckSqlCompactDatabase(const TDbConnectionParams& AParams);
    static void RegisterSQLiteExtensions(TUniConnection& AConnection);
    static void BindParams(TUniQuery& AQuery, const std::vector<std::string>& ANames,
                           const std::vector<TVariant>& AValues);
    void InitializeCom();
    // Runs ABefore, connects and registers the SQLite extensions; any exception becomes LastError.
    bool ConnectGuarded(const std::function<void()>& ABefore);

    std::unique_ptr<TUniConnection> FConnection;
    std::string FLastError;
    bool FComInitialized = false;
};
