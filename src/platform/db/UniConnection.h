#pragma once
// TUniConnection: the database connection of the repositories, in place of UniDAC's. A provider name
// ("SQLite" or "SQL Server"), server, port, database, user, password and provider options; connect and
// disconnect (with events), transactions, statements through TUniQuery, table and database lists, and
// SQLite collation / scalar-function registration. Used by one thread at a time; prepared statements are
// cached per connection by SQL text, so a new query per statement costs no new prepare.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/DbError.h"
#include "platform/db/DbOptions.h"
#include "platform/db/DbProvider.h"
#include "platform/db/DbVariant.h"

struct TStatementCacheEntry;
class TUniQuery;

class TUniConnection {
public:
    using TListenerId = uint64_t;

    TUniConnection();
    // Disconnects (rolling back an open transaction), then tells the free-notification listeners.
    ~TUniConnection();
    TUniConnection(const TUniConnection&) = delete;
    TUniConnection& operator=(const TUniConnection&) = delete;

    const std::string& ProviderName() const { return FSettings.ProviderName; }
    void SetProviderName(std::string_view value) { FSettings.ProviderName = value; }
    const std::string& Server() const { return FSettings.Server; }
    void SetServer(std::string_view value) { FSettings.Server = value; }
    int Port() const { return FSettings.Port; }
    void SetPort(int value) { FSettings.Port = value; }
    const std::string& Database() const { return FSettings.Database; }
    void SetDatabase(std::string_view value) { FSettings.Database = value; }
    const std::string& Username() const { return FSettings.Username; }
    void SetUsername(std::string_view value) { FSettings.Username = value; }
    const std::string& Password() const { return FSettings.Password; }
    void SetPassword(std::string_view value) { FSettings.Password = value; }
    // "<provider>.<option>=value" or "<option>=value" lines; read when connecting.
    TNameValueList& SpecificOptions() { return FSettings.Options; }
    const TNameValueList& SpecificOptions() const { return FSettings.Options; }
    // Receives the warnings of a connect (an SQLite option the provider does not know and ignores), one
    // line per connect; none when empty.
    void SetWarningHandler(TWarningFunc handler) { FWarn = std::move(handler); }
    bool LoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool value) { FLoginPrompt = value; }
    bool EnableBCD() const { return FEnableBCD; }
    void SetEnableBCD(bool value) { FEnableBCD = value; }
    // "Provider Name=SQLite;Database=/x.db;User ID=...;Password=...;Server=...;Port=...;SQLite.Option=..."
    // sets the properties it names. An unknown key raises EDatabaseError.
    void SetConnectString(std::string_view text);

    // Opens the provider (nothing when connected); raises EDatabaseError. An SQLite connection has foreign
    // keys on, a busy time-out, and the journal mode and synchronous setting its options ask for (a value
    // it does not know, or a journal mode the file cannot take, fails the connect).
    void Connect();
    // Rolls back an open transaction and closes; nothing when not connected.
    void Disconnect();
    bool Connected() const { return FProvider != nullptr; }

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // Executes with the values given to the parameters in the order they first appear; rows affected.
    int64_t ExecSQL(std::string_view sql, const std::vector<TVariant>& values = {});
    // Tables and views; the server's databases.
    std::vector<std::string> GetTableNames();
    std::vector<std::string> GetDatabaseNames();
    // SQLite only: a collation or a scalar function on this connection until it disconnects.
    void RegisterCollation(const std::string& name, TCollationFunc compare);
    void RegisterFunction(const std::string& name, int argCount, TScalarFunc function);

    // Called after every connect (true) and disconnect (false).
    TListenerId AddConnectChangeHandler(std::function<void(bool)> handler);
    void RemoveConnectChangeHandler(TListenerId id);
    // Called once when the connection is destroyed.
    TListenerId AddFreeNotification(std::function<void()> handler);
    void RemoveFreeNotification(TListenerId id);

    // The cache entry of an SQL text (made on first use); for TUniQuery. Raises when not connected. The
    // reference is valid until the next call.
    const std::shared_ptr<TStatementCacheEntry>& StatementFor(std::string_view sql);
    // Queries holding a statement; Disconnect closes them first, so none keeps the database busy.
    void QueryRunning(TUniQuery* query);
    void QueryStopped(TUniQuery* query);

private:
    template <class F>
    struct TListener {
        TListenerId Id;
        F Handler;
    };
    struct TTextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    IProviderConnection& Provider() const;
    void DropStatements();

    TConnectSettings FSettings;
    bool FLoginPrompt = false;
    bool FEnableBCD = false;
    TWarningFunc FWarn;
    std::unique_ptr<IProviderConnection> FProvider;
    std::unordered_map<std::string, std::shared_ptr<TStatementCacheEntry>, TTextHash, std::equal_to<>>
        FStatements;
    std::shared_ptr<TStatementCacheEntry> FLastEntry;  // repositories often repeat the same text
    std::vector<TUniQuery*> FRunning;
    std::vector<TListener<std::function<void(bool)>>> FConnectHandlers;
    std::vector<TListener<std::function<void()>>> FFreeHandlers;
    TListenerId FNextId = 1;
};

// The providers this layer has, in UniDAC's spelling: "SQL Server", "SQLite".
std::vector<std::string> UniProviderNames();
// Whether the provider can list servers on the network ("SQL Server" only).
bool UniProviderHasServerEnumerator(std::string_view provider);
