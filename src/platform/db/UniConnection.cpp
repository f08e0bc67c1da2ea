/*
 * Implements the connection declared in UniConnection.h. Connect strings are parsed into settings,
 * and an SQLite or ODBC provider is opened according to the provider name. Prepared statements are
 * cached per connection and keyed by SQL text. StatementFor gives TUniQuery a shared cache entry,
 * and the entry's Acquire/Release and TakeParams/GiveBackParams recycle statements and parameter
 * vectors up to small limits. DropStatements detaches every entry by nulling its Provider, so an
 * entry a query still holds stops pooling and its Acquire raises instead of using a closed handle.
 */
#include "platform/db/UniConnection.h"

#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "platform/db/DbStatementCache.h"
#include "platform/db/UniQuery.h"

namespace {

// When this many texts are cached, StatementFor drops the whole cache rather than evicting one
// entry.
constexpr size_t MaxCachedTexts = 512;
// Caps on idle statements and spare parameter vectors kept per text; any returned beyond these are
// destroyed.
constexpr size_t MaxIdlePerText = 4;
constexpr size_t MaxSpareParams = 4;

bool IsSqlite(std::string_view provider) {
    return SameText(provider, "SQLite");
}
bool IsSqlServer(std::string_view provider) {
    return SameText(provider, "SQL Server");
}

// The text holds a password, so the message names only where it went wrong (1-based position).
[[noreturn]] void RaiseMalformedConnectString(size_t position) {
    throw EDatabaseError(Format("Nieprawidłowy tekst połączenia (znak %d).", static_cast<int>(position + 1)));
}

// Splits "a=1;b='x;y'" into pairs; values may be quoted with ' or ".
std::vector<std::pair<std::string, std::string>> ParseConnectString(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t i = 0;
    // A segment with no '=' before the next ';' must be blank. "a=1;;b=2" passes, but "a;b=2"
    // finds semi=1 before eq=3 with "a" non-blank and raises at index 0, reported as character 1.
    while (i < text.size()) {
        size_t eq = text.find('=', i);
        size_t semi = text.find(';', i);
        if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
            if (!Trim(text.substr(i, semi == std::string_view::npos ? text.size() - i : semi - i)).empty())
                RaiseMalformedConnectString(i);
            i = semi == std::string_view::npos ? text.size() : semi + 1;
            continue;
        }
        // The key may come out empty; SetConnectString then rejects it as unknown because it has
        // no dot.
        std::string key = Trim(text.substr(i, eq - i));
        size_t v = eq + 1;
        while (v < text.size() && text[v] == ' ') ++v;
        std::string value;
        // A quoted value is taken verbatim up to the next same quote, with no escape. Anything
        // between the closing quote and the next ';' is skipped, so "k='x;y' z;m=1" yields k="x;y"
        // and m="1".
        if (v < text.size() && (text[v] == '\'' || text[v] == '"')) {
            size_t close = text.find(text[v], v + 1);
            if (close == std::string_view::npos) RaiseMalformedConnectString(v);
            value = std::string(text.substr(v + 1, close - v - 1));
            semi = text.find(';', close);
        } else {
            semi = text.find(';', v);
            value = Trim(text.substr(v, semi == std::string_view::npos ? text.size() - v : semi - v));
        }
        pairs.emplace_back(key, value);
        i = semi == std::string_view::npos ? text.size() : semi + 1;
    }
    return pairs;
}

bool KeyIs(const std::string& key, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (SameText(key, name)) return true;
    return false;
}

}  // namespace

int TConnectSettings::OptionIndex(std::string_view name) const {
    // The provider-qualified name wins. With ProviderName "SQLite", "SQLite.JournalMode" is found
    // before a bare "JournalMode".
    int index = Options.IndexOfName(ProviderName + "." + std::string(name));
    return index < 0 ? Options.IndexOfName(name) : index;
}

std::string TConnectSettings::Option(std::string_view name) const {
    int index = OptionIndex(name);
    // A missing option and an empty value both give "".
    return index < 0 ? std::string() : Options.Item(index).Value;
}

std::vector<std::string> TConnectSettings::UnknownOptions(
    std::initializer_list<std::string_view> known) const {
    std::vector<std::string> unknown;
    for (int i = 0; i < Options.Count(); ++i) {
        const TNameValueList::TItem& item = Options.Item(i);
        // Lines without '=' are not options and are never reported.
        if (!item.HasEquals) continue;
        std::string_view name = item.Name;
        // Names prefixed with this provider are checked without the prefix. Names prefixed with
        // another known provider are skipped. Any other name, dotted or not, is checked whole.
        if (StartsText(ProviderName + ".", name)) {
            name.remove_prefix(ProviderName.size() + 1);
        } else {
            auto names = UniProviderNames();
            if (std::any_of(names.begin(), names.end(),
                            [&](const std::string& p) { return StartsText(p + ".", name); }))
                continue;
        }
        if (std::none_of(known.begin(), known.end(), [&](std::string_view k) { return SameText(k, name); }))
            unknown.push_back(item.Name);
    }
    return unknown;
}

std::unique_ptr<IProviderStatement> TStatementCacheEntry::Acquire() {
    // The most recently released statement is reused first; a new one is prepared only when none
    // is idle.
    if (!Idle.empty()) {
        auto statement = std::move(Idle.back());
        Idle.pop_back();
        return statement;
    }
    if (!Provider) throw EDatabaseError("Brak połączenia z bazą danych.");
    return Provider->Prepare(Sql, Scan);
}

void TStatementCacheEntry::Release(std::unique_ptr<IProviderStatement> statement) {
    if (!statement) return;
    // Reset runs even when the statement is then discarded because the pool is full or detached.
    statement->Reset();
    if (Provider && Idle.size() < MaxIdlePerText) Idle.push_back(std::move(statement));
}

std::vector<TUniParam> TStatementCacheEntry::TakeParams() {
    std::vector<TUniParam> params;
    // A spare vector was already reset and was built from this entry's Scan.Names, so it matches
    // the SQL's parameters.
    if (!SpareParams.empty()) {
        params = std::move(SpareParams.back());
        SpareParams.pop_back();
        return params;
    }
    params.reserve(Scan.Names.size());
    for (const std::string& name : Scan.Names) params.emplace_back(name);
    return params;
}

void TStatementCacheEntry::GiveBackParams(std::vector<TUniParam>& params) {
    if (Provider && !params.empty() && SpareParams.size() < MaxSpareParams) {
        for (TUniParam& param : params) param.Reset();
        SpareParams.push_back(std::move(params));
    }
    // The caller's vector is always left empty, whether or not it was pooled.
    params.clear();
}

TUniConnection::TUniConnection() = default;

TUniConnection::~TUniConnection() {
    // A destructor must not throw, so disconnect errors are swallowed. The handler list is copied
    // so a handler may remove itself.
    try {
        Disconnect();
    } catch (...) {
    }
    auto handlers = FFreeHandlers;
    for (auto& listener : handlers) listener.Handler();
}

void TUniConnection::SetConnectString(std::string_view text) {
    // Keys are applied in order, so a repeated key keeps its last value. A non-numeric Port
    // becomes 0, and a key with a dot is stored verbatim as a provider option.
    for (auto& [key, value] : ParseConnectString(text)) {
        if (KeyIs(key, {"Provider Name", "ProviderName"}))
            FSettings.ProviderName = value;
        else if (KeyIs(key, {"Server", "Data Source", "Host"}))
            FSettings.Server = value;
        else if (KeyIs(key, {"Port"}))
            FSettings.Port = StrToIntDef(value, 0);
        else if (KeyIs(key, {"Database", "Initial Catalog"}))
            FSettings.Database = value;
        else if (KeyIs(key, {"User ID", "Username", "User Name", "UID"}))
            FSettings.Username = value;
        else if (KeyIs(key, {"Password", "PWD"}))
            FSettings.Password = value;
        else if (KeyIs(key, {"Login Prompt", "LoginPrompt"}))
            FLoginPrompt = SameText(value, "True");
        else if (key.find('.') != std::string::npos)
            FSettings.Options.SetValue(key, value);
        else
            throw EDatabaseError(Format("Nieznany parametr połączenia \"%s\".", key));
    }
}

void TUniConnection::Connect() {
    if (Connected()) return;
    // The Compact test comes before the general SQL Server branch so that option is refused
    // instead of opening ODBC.
    if (IsSqlite(FSettings.ProviderName))
        FProvider = OpenSqliteProvider(FSettings, FWarn);
    else if (IsSqlServer(FSettings.ProviderName) && SameText(Trim(FSettings.Option("Provider")), "prCompact"))
        throw EDatabaseError("SQL Server Compact nie jest dostępny na tym systemie.");
    else if (IsSqlServer(FSettings.ProviderName))
        FProvider = OpenOdbcProvider(FSettings);
    else
        throw EDatabaseError(Format("Nieznany dostawca bazy danych \"%s\".", FSettings.ProviderName));
    // Handlers run after FProvider is set, so Connected() is already true inside them.
    auto handlers = FConnectHandlers;
    for (auto& listener : handlers) listener.Handler(true);
}

void TUniConnection::Disconnect() {
    if (!Connected()) return;
    // The rollback happens before running queries are closed and statements dropped.
    if (FProvider->InTransaction()) {
        try {
            FProvider->Rollback();
        } catch (const EDatabaseError&) {
            // closing the handle ends the transaction anyway
        }
    }
    // The list is copied so iteration stays valid if Close removes the query through QueryStopped.
    auto running = FRunning;
    for (TUniQuery* query : running) query->Close();
    DropStatements();
    // Listeners are told false only after the provider is destroyed.
    FProvider.reset();
    auto handlers = FConnectHandlers;
    for (auto& listener : handlers) listener.Handler(false);
}

IProviderConnection& TUniConnection::Provider() const {
    if (!FProvider) throw EDatabaseError("Brak połączenia z bazą danych.");
    return *FProvider;
}

void TUniConnection::DropStatements() {
    // Entries still held by queries outlive the map, so each one is emptied and detached rather
    // than only forgotten.
    for (auto& [sql, entry] : FStatements) {
        entry->Idle.clear();
        entry->SpareParams.clear();
        entry->Provider = nullptr;
    }
    FStatements.clear();
    FLastEntry.reset();
}

void TUniConnection::StartTransaction() {
    Provider().StartTransaction();
}
void TUniConnection::Commit() {
    Provider().Commit();
}
void TUniConnection::Rollback() {
    Provider().Rollback();
}
bool TUniConnection::InTransaction() const {
    return FProvider && FProvider->InTransaction();
}

int64_t TUniConnection::ExecSQL(std::string_view sql, const std::vector<TVariant>& values) {
    TUniQuery query(this);
    query.SetSQL(sql);
    // Extra values are ignored, and parameters beyond the given values keep whatever they had. For
    // example, 3 values with 2 parameters drops the third.
    for (size_t i = 0; i < values.size() && i < static_cast<size_t>(query.ParamCount()); ++i)
        query.Params(static_cast<int>(i)).SetValue(values[i]);
    query.ExecSQL();
    return query.RowsAffected();
}

std::vector<std::string> TUniConnection::GetTableNames() {
    return Provider().TableNames();
}
std::vector<std::string> TUniConnection::GetDatabaseNames() {
    return Provider().DatabaseNames();
}

void TUniConnection::RegisterCollation(const std::string& name, TCollationFunc compare) {
    Provider().CreateCollation(name, std::move(compare));
}

void TUniConnection::RegisterFunction(const std::string& name, int argCount, TScalarFunc function) {
    Provider().CreateFunction(name, argCount, std::move(function));
}

TUniConnection::TListenerId TUniConnection::AddConnectChangeHandler(std::function<void(bool)> handler) {
    FConnectHandlers.push_back({FNextId, std::move(handler)});
    // One counter serves both listener lists, so ids are unique across them and never reused.
    return FNextId++;
}

void TUniConnection::RemoveConnectChangeHandler(TListenerId id) {
    std::erase_if(FConnectHandlers, [id](const auto& l) { return l.Id == id; });
}

TUniConnection::TListenerId TUniConnection::AddFreeNotification(std::function<void()> handler) {
    FFreeHandlers.push_back({FNextId, std::move(handler)});
    return FNextId++;
}

void TUniConnection::RemoveFreeNotification(TListenerId id) {
    std::erase_if(FFreeHandlers, [id](const auto& l) { return l.Id == id; });
}

const std::shared_ptr<TStatementCacheEntry>& TUniConnection::StatementFor(std::string_view sql) {
    // Provider() comes first, so a disconnected connection raises even when the text matches the
    // last entry.
    IProviderConnection& provider = Provider();
    if (FLastEntry && FLastEntry->Sql == sql) return FLastEntry;
    auto found = FStatements.find(sql);
    if (found != FStatements.end()) return FLastEntry = found->second;
    // Reaching the cap clears every entry; queries holding one keep it but it no longer pools.
    if (FStatements.size() >= MaxCachedTexts) DropStatements();
    auto entry = std::make_shared<TStatementCacheEntry>(sql, &provider);
    FStatements.emplace(entry->Sql, entry);
    return FLastEntry = std::move(entry);
}

void TUniConnection::QueryRunning(TUniQuery* query) {
    // Registering a query that is already running has no effect.
    if (std::find(FRunning.begin(), FRunning.end(), query) == FRunning.end()) FRunning.push_back(query);
}

void TUniConnection::QueryStopped(TUniQuery* query) {
    std::erase(FRunning, query);
}

std::vector<std::string> UniProviderNames() {
    return {"SQL Server", "SQLite"};
}

bool UniProviderHasServerEnumerator(std::string_view provider) {
    return IsSqlServer(provider);
}
