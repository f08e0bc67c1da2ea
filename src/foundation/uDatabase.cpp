/*
 * Wraps one owned database connection for the program. Connect and ConnectByString close any
 * previous session, check the provider, apply parameters and connect, then add Polish collations
 * and text functions when the provider is SQLite. Queries are made on that connection, bound by
 * parameter name, and then opened or executed. Static helpers list providers, servers and
 * databases, build provider-specific options and make separate connections. Connect failures go to
 * FLastError with a false result, while queries and NewConnection raise. Polish comparison uses
 * one ICU collator per mode, falling back to UTF-16 code unit order when ICU fails.
 */
#include "foundation/uDatabase.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <filesystem>

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uLogger.h"
#include "foundation/uSqlCompact.h"
#include "foundation/uSqlServerBrowser.h"

namespace {

// The wait, in milliseconds, given to the SQL Server instance search.
constexpr int ServerSearchTimeoutMs = 2000;
constexpr int PolishLocaleId = 1045;

bool IsOneOf(std::string_view provider, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (SameText(provider, name)) return true;
    return false;
}

// Providers refused for server search even if the layer offered an enumerator for them.
bool IsNoServerSearchProvider(std::string_view provider) {
    return IsOneOf(provider, {"PostgreSQL", "MySQL", "ASE", "Redshift"});
}

std::string NotAvailableText(std::string_view provider) {
    return Format("Provider \"%s\" nie jest dostępny.", provider);
}

// The text of Connect and NewConnection: the sentence and a hint about the installation.
std::string NotAvailableMessage(std::string_view provider) {
    return NotAvailableText(provider) +
           " Sprawdź, czy składniki dostępu do baz danych są poprawnie zainstalowane.";
}

// The database that a list request connects to; an empty result clears the database given in the
// parameters.
std::string DefaultDatabaseOf(std::string_view provider) {
    if (SameText(provider, "SQL Server")) return "master";
    if (IsOneOf(provider, {"PostgreSQL", "Redshift"})) return "postgres";
    return {};
}

// Sorted, duplicate-free, ignoring case.
std::vector<std::string> SortedUnique(std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    auto last = std::unique(names.begin(), names.end(),
                            [](const std::string& a, const std::string& b) { return SameText(a, b); });
    names.erase(last, names.end());
    return names;
}

// The full name wins whenever it is present, even with an empty value; only "True" in any ASCII
// case, with blanks trimmed, counts.
bool OptionIsTrue(const TNameValueList& options, std::string_view full, std::string_view shortName) {
    std::string value = options.Has(full) ? options.Value(full) : options.Value(shortName);
    return SameText(Trim(value), "True");
}

// ---- Polish comparison ------------------------------------------------------------------------------

// One ICU collator per mode, made once; ICU collators are safe for concurrent comparisons.
const UCollator* PolishCollator(bool ignoreCase, bool ignoreAccents) {
    auto make = [](UColAttributeValue strength, bool caseLevel) {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* collator = ucol_open("pl", &status);
        if (U_FAILURE(status)) return static_cast<UCollator*>(nullptr);
        ucol_setStrength(collator, strength);
        if (caseLevel) ucol_setAttribute(collator, UCOL_CASE_LEVEL, UCOL_ON, &status);
        return collator;
    };
    static const UCollator* const collators[4] = {
        make(UCOL_TERTIARY, false),   // both flags off
        make(UCOL_SECONDARY, false),  // ignore case
        make(UCOL_PRIMARY, true),     // ignore accents, keep case
        make(UCOL_PRIMARY, false),    // ignore both
    };
    return collators[(ignoreCase ? 1 : 0) + (ignoreAccents ? 2 : 0)];
}

// Compares UTF-16 code units; the sign of the result gives the order, and its size has no meaning.
int OrdinalUtf16Compare(std::string_view a, std::string_view b) {
    std::u16string wa = Utf8ToUtf16(a), wb = Utf8ToUtf16(b);
    return wa.compare(wb);
}

// A missing or null argument gives SQL null; otherwise the argument's text is mapped.
TVariant TextFunctionResult(const std::vector<TVariant>& args, std::string (*map)(std::string_view)) {
    if (args.empty() || args[0].IsNull()) return TVariant();
    return TVariant(map(args[0].AsString()));
}

std::string RemoveAccentsOf(std::string_view text) {
    return TdmDatabase::RemovePolishAccents(text);
}
// The database layer's warnings (an SQLite option it ignores) go to the log.
void LogConnectionWarnings(TUniConnection& connection) {
    connection.SetWarningHandler([](const std::string& text) { LogWarning(text); });
}

std::string UpperOf(std::string_view text) {
    return UpperCaseByCodePoint(text);
}
std::string LowerOf(std::string_view text) {
    return LowerCaseByCodePoint(text);
}

}  // namespace

// The login prompt is off so credentials come only from the parameters, and the layer's warnings
// go to the log.
TdmDatabase::TdmDatabase() : FConnection(std::make_unique<TUniConnection>()) {
    FConnection->SetLoginPrompt(false);
    LogConnectionWarnings(*FConnection);
}

// Errors while closing are swallowed so destruction never throws.
TdmDatabase::~TdmDatabase() {
    try {
        Disconnect();
    } catch (...) {
    }
    // COM needs no clean-up on this platform.
}

void TdmDatabase::InitializeCom() {
    // No COM on this platform; the flag keeps the module's flow.
    FComInitialized = true;
}

// The old session is closed first, rolling back any open transaction, and every failure leaves its
// sentence in FLastError. The Compact check runs before the parameters are applied, since it may
// create the database file.
bool TdmDatabase::Connect(const TDbConnectionParams& AParams) {
    FLastError.clear();
    Disconnect();
    InitializeCom();
    if (!IsProviderAvailable(AParams.Provider)) {
        FLastError = NotAvailableMessage(AParams.Provider);
        return false;
    }
    if (IsSqlCompactProvider(AParams.Provider) && !CheckSqlCompactDatabase(AParams)) return false;
    ApplyConnectionParams(*FConnection, AParams);
    return ConnectGuarded([] {});
}

// ABefore runs inside the guard, so errors while applying a connect string are reported like
// connect errors. Extensions are registered only after a successful connect.
bool TdmDatabase::ConnectGuarded(const std::function<void()>& ABefore) {
    try {
        ABefore();
        FConnection->Connect();
        if (FConnection->Connected()) RegisterSQLiteExtensions(*FConnection);
        return FConnection->Connected();
    } catch (const std::exception& e) {
        FLastError = e.what();
        return false;
    }
}

bool TdmDatabase::ConnectByString(std::string_view AConnectString) {
    FLastError.clear();
    Disconnect();
    InitializeCom();
    return ConnectGuarded([&] {
        FConnection->SetConnectString(AConnectString);
        // The provider is read from the string just set; UseUnicode is forced only when the string
        // does not mention it in any ASCII case.
        std::string provider = FConnection->ProviderName();
        if (SupportsUnicodeOption(provider) && !ContainsText(AConnectString, "UseUnicode"))
            FConnection->SpecificOptions().SetValue(provider + ".UseUnicode", "True");
    });
}

void TdmDatabase::Disconnect() {
    // Does nothing without a session. An open transaction is rolled back first, so its uncommitted
    // work is discarded before disconnecting.
    if (!FConnection->Connected()) return;
    if (FConnection->InTransaction()) FConnection->Rollback();
    FConnection->Disconnect();
}

void TdmDatabase::Commit() {
    if (FConnection->InTransaction()) FConnection->Commit();
}

void TdmDatabase::Rollback() {
    if (FConnection->InTransaction()) FConnection->Rollback();
}

// Compact is mapped to the SQL Server provider, and BCD is switched on only for it. Windows
// authentication clears the user name and password.
void TdmDatabase::ApplyConnectionParams(TUniConnection& AConnection, const TDbConnectionParams& AParams) {
    AConnection.SetProviderName(UniProviderName(AParams.Provider));
    AConnection.SetServer(AParams.Server);
    AConnection.SetPort(AParams.Port);
    AConnection.SetDatabase(AParams.Database);
    AConnection.SetUsername(AParams.WindowsAuthentication ? std::string() : AParams.UserName);
    AConnection.SetPassword(AParams.WindowsAuthentication ? std::string() : AParams.Password);
    AConnection.SpecificOptions().SetText(BuildSpecificOptions(AParams));
    AConnection.SetEnableBCD(IsSqlCompactProvider(AParams.Provider));
}

// Checks in order: a blank path, the Compact runtime, and whether the file exists. A missing file
// is created only when ForceCreateDatabase is true under either its full or short name.
bool TdmDatabase::CheckSqlCompactDatabase(const TDbConnectionParams& AParams) {
    if (Trim(AParams.Database).empty()) {
        FLastError = "Podaj plik bazy danych SQL Server Compact (.sdf).";
        return false;
    }
    if (!EnsureSqlCompactRuntime(FLastError)) return false;
    std::error_code ec;
    if (std::filesystem::exists(AParams.Database, ec)) return true;
    if (OptionIsTrue(TNameValueList(AParams.SpecificOptions), "SQL Server.ForceCreateDatabase",
                     "ForceCreateDatabase"))
        return CreateSqlCompactDatabase(AParams.Database, FLastError, PolishLocaleId);
    FLastError = Format("Nie znaleziono pliku bazy danych %s.", AParams.Database);
    return false;
}

// Options the caller wrote win; a default is added only when neither the full nor the short name
// is present. Example: SQLite with no options gains UseUnicode True and LockingMode lmNormal. For
// Compact, ForceCreateDatabase is removed, since only CheckSqlCompactDatabase uses it.
std::string TdmDatabase::BuildSpecificOptions(const TDbConnectionParams& AParams) {
    TNameValueList options(AParams.SpecificOptions);
    const std::string& provider = AParams.Provider;
    auto hasEither = [&](std::string_view full, std::string_view shortName) {
        return options.Has(full) || options.Has(shortName);
    };
    if (SupportsUnicodeOption(provider) && !hasEither(provider + ".UseUnicode", "UseUnicode"))
        options.SetValue(provider + ".UseUnicode", "True");
    if (SameText(provider, "SQLite") && !hasEither("SQLite.LockingMode", "LockingMode"))
        options.SetValue("SQLite.LockingMode", "lmNormal");
    if (AParams.WindowsAuthentication && SupportsWindowsAuthentication(provider) &&
        !hasEither("SQL Server.Authentication", "Authentication"))
        options.SetValue("SQL Server.Authentication", "auWindows");
    if (IsSqlCompactProvider(provider)) {
        if (!hasEither("SQL Server.Provider", "Provider"))
            options.SetValue("SQL Server.Provider", "prCompact");
        for (const char* name : {"SQL Server.ForceCreateDatabase", "ForceCreateDatabase"}) {
            int index = options.IndexOfName(name);
            if (index >= 0) options.Delete(index);
        }
    }
    return options.Text();
}

void TdmDatabase::RegisterSQLiteExtensions(TUniConnection& AConnection) {
    if (!SameText(AConnection.ProviderName(), "SQLite")) return;
    RegisterSQLitePolishCollations(&AConnection);
    RegisterSQLitePolishFunctions(&AConnection);
}

// The query runs on this object's connection, so it must be freed before this object.
std::unique_ptr<TUniQuery> TdmDatabase::NewQuery(std::string_view ASQL) const {
    auto query = std::make_unique<TUniQuery>(FConnection.get());
    query->SetSQL(ASQL);
    return query;
}

void TdmDatabase::BindParams(TUniQuery& AQuery, const std::vector<std::string>& ANames,
                             const std::vector<TVariant>& AValues) {
    // Mismatched lists raise, and names the query does not contain are skipped without notice. For
    // a Compact connection with parameters, the query is prepared with DescribeParams before
    // values are set.
    if (ANames.size() != AValues.size())
        throw Exception("Liczba nazw parametrów różni się od liczby wartości.");
    if (AQuery.ParamCount() > 0 && AQuery.Connection() &&
        IsSqlCompactOptions(AQuery.Connection()->SpecificOptions())) {
        AQuery.SpecificOptions().SetValue("SQL Server.DescribeParams", "True");
        AQuery.Prepare();
    }
    for (size_t i = 0; i < ANames.size(); ++i)
        if (TUniParam* param = AQuery.FindParam(ANames[i])) param->SetValue(NormalizeParamValue(AValues[i]));
}

std::unique_ptr<TUniQuery> TdmDatabase::OpenQuery(std::string_view ASQL,
                                                  const std::vector<std::string>& ANames,
                                                  const std::vector<TVariant>& AValues) const {
    auto query = NewQuery(ASQL);
    BindParams(*query, ANames, AValues);
    query->Open();
    return query;
}

int TdmDatabase::ExecSQL(std::string_view ASQL, const std::vector<std::string>& ANames,
                         const std::vector<TVariant>& AValues) const {
    auto query = NewQuery(ASQL);
    BindParams(*query, ANames, AValues);
    query->ExecSQL();
    return static_cast<int>(query->RowsAffected());
}

// The first column of the first row, or null when no row comes back.
TVariant TdmDatabase::GetValue(std::string_view ASQL, const std::vector<std::string>& ANames,
                               const std::vector<TVariant>& AValues) const {
    auto query = OpenQuery(ASQL, ANames, AValues);
    return query->Eof() ? TVariant() : query->Fields(0).Value();
}

// Unlike Connect, failures raise. A Compact provider is always refused, and the caller owns the
// returned connection.
std::unique_ptr<TUniConnection> TdmDatabase::NewConnection(const TDbConnectionParams& AParams) {
    if (IsSqlCompactProvider(AParams.Provider))
        throw EDatabaseError("Osobne połączenie w tle nie obsługuje bazy SQL Server Compact.");
    if (!IsProviderAvailable(AParams.Provider)) throw EDatabaseError(NotAvailableMessage(AParams.Provider));
    auto connection = std::make_unique<TUniConnection>();
    connection->SetLoginPrompt(false);
    LogConnectionWarnings(*connection);
    ApplyConnectionParams(*connection, AParams);
    connection->Connect();
    RegisterSQLiteExtensions(*connection);
    return connection;
}

void TdmDatabase::GetProviderNames(std::vector<std::string>& AList) {
    AList = UniProviderNames();
}

void TdmDatabase::GetProgramProviderNames(std::vector<std::string>& AList) {
    AList = {"SQL Server Compact", "SQL Server", "SQLite"};
}

// Compact is added when the layer's list does not already contain it.
void TdmDatabase::GetAllProviderNames(std::vector<std::string>& AList) {
    GetProviderNames(AList);
    if (std::none_of(AList.begin(), AList.end(),
                     [](const std::string& n) { return IsSqlCompactProvider(n); }))
        AList.push_back("SQL Server Compact");
}

bool TdmDatabase::IsProviderAvailable(std::string_view AProvider) {
    // Compact counts as available only when SQL Server is available and its runtime is usable;
    // other names are matched ignoring ASCII case.
    if (IsSqlCompactProvider(AProvider)) return IsProviderAvailable("SQL Server") && IsSqlCompactUsable();
    std::vector<std::string> names = UniProviderNames();
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return SameText(n, AProvider); });
}

bool TdmDatabase::IsFileProvider(std::string_view AProvider) {
    return IsOneOf(AProvider, {"SQLite", "Access", "DBF", "Excel", "SQL Server Compact"});
}

// All four tests must pass; GetServerList repeats them to word its refusal.
bool TdmDatabase::SupportsServerList(std::string_view AProvider) {
    return IsProviderAvailable(AProvider) && !IsFileProvider(AProvider) &&
           !IsNoServerSearchProvider(AProvider) && UniProviderHasServerEnumerator(AProvider);
}

bool TdmDatabase::GetServerList(std::string_view AProvider, std::vector<std::string>& AList,
                                std::string& AError) {
    // Both outputs are cleared first. On success the instance names come back sorted and free of
    // case-insensitive duplicates.
    AError.clear();
    AList.clear();
    if (!IsProviderAvailable(AProvider)) {
        AError = NotAvailableText(AProvider);
        return false;
    }
    if (IsFileProvider(AProvider) || IsNoServerSearchProvider(AProvider) ||
        !UniProviderHasServerEnumerator(AProvider)) {
        AError = Format("Typ bazy \"%s\" nie obsługuje wyszukiwania serwerów.", AProvider);
        return false;
    }
    try {
        std::vector<std::string> found;
        ListSqlServerInstances(found, ServerSearchTimeoutMs);  // the only provider with an enumerator
        AList = SortedUnique(std::move(found));
        return true;
    } catch (const std::exception& e) {
        std::string message = e.what();
        // An error text containing "6118" gets its own sentence telling the user to enter the
        // server by hand; other errors are prefixed as they are.
        if (message.find("6118") != std::string::npos)
            AError =
                "Nie można wyszukać serwerów: w sieci nie działa usługa przeglądania komputerów Windows "
                "(błąd "
                "6118). Wpisz nazwę lub adres serwera ręcznie.";
        else
            AError = "Wyszukiwanie serwerów nie powiodło się: " + message;
        return false;
    }
}

bool TdmDatabase::SupportsDatabaseList(std::string_view AProvider) {
    return IsOneOf(AProvider, {"SQL Server", "PostgreSQL", "MySQL", "Redshift", "ASE"}) &&
           IsProviderAvailable(AProvider);
}

bool TdmDatabase::GetDatabaseList(const TDbConnectionParams& AParams, std::vector<std::string>& AList,
                                  std::string& AError) {
    AError.clear();
    AList.clear();
    if (!SupportsDatabaseList(AParams.Provider)) {
        AError = Format("Dla typu bazy \"%s\" nie można pobrać listy baz danych.", AParams.Provider);
        return false;
    }
    if (Trim(AParams.Server).empty()) {
        AError = "Podaj serwer, aby pobrać listę baz danych.";
        return false;
    }
    // A temporary connection to the provider's default database is used, so the database named in
    // the parameters need not exist; it lives only within this call.
    try {
        TUniConnection connection;
        connection.SetLoginPrompt(false);
        LogConnectionWarnings(connection);
        ApplyConnectionParams(connection, AParams);  // never Compact here, so the name stays as written
        connection.SetDatabase(DefaultDatabaseOf(AParams.Provider));
        connection.Connect();
        AList = SortedUnique(connection.GetDatabaseNames());
        return true;
    } catch (const std::exception& e) {
        AError = std::string("Nie można pobrać listy baz danych: ") + e.what();
        return false;
    }
}

bool TdmDatabase::SupportsWindowsAuthentication(std::string_view AProvider) {
    return SameText(AProvider, "SQL Server");
}

bool TdmDatabase::SupportsUnicodeOption(std::string_view AProvider) {
    return IsOneOf(AProvider, {"SQLite", "InterBase", "PostgreSQL", "MySQL", "Oracle", "ODBC", "Access",
                               "DBF", "Excel", "Advantage", "ASE", "DB2", "MongoDB"});
}

bool TdmDatabase::IsSqlCompactProvider(std::string_view AProvider) {
    return SameText(AProvider, "SQL Server Compact");
}

std::string TdmDatabase::UniProviderName(std::string_view AProvider) {
    return IsSqlCompactProvider(AProvider) ? std::string("SQL Server") : std::string(AProvider);
}

// ShortInt, Byte, SmallInt and Word become 32-bit integers, and LongWord becomes a 64-bit one,
// whose range holds every LongWord value; other types pass through.
TVariant TdmDatabase::NormalizeParamValue(const TVariant& AValue) {
    switch (AValue.Type()) {
        case TVarType::ShortInt:
        case TVarType::Byte:
        case TVarType::SmallInt:
        case TVarType::Word:
            return TVariant(static_cast<int32_t>(AValue.IntValue()));
        case TVarType::LongWord:
            return TVariant(static_cast<long long>(AValue.IntValue()));
        default:
            return AValue;
    }
}

// Maps each UTF-16 code unit found in the first list to the letter at the same position in the
// second. Example: "Łódź" gives "Lodz"; other accented letters stay as they are.
std::string TdmDatabase::RemovePolishAccents(std::string_view AText) {
    static const std::u16string accented = u"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ";
    static const std::u16string plain = u"acelnoszzACELNOSZZ";
    std::u16string text = Utf8ToUtf16(AText);
    for (char16_t& ch : text) {
        size_t at = accented.find(ch);
        if (at != std::u16string::npos) ch = plain[at];
    }
    return Utf16ToUtf8(text);
}

// With accents ignored, both texts are stripped first and then collated; a null collator or an ICU
// error falls back to code unit order. Example: ("Łódź", "lodz", true, true) strips to "Lodz" and
// "lodz", equal at primary strength, so the result is 0.
int TdmDatabase::ComparePolish(std::string_view AText1, std::string_view AText2, bool AIgnoreCase,
                               bool AIgnoreAccents) {
    std::string plain1, plain2;  // copies only when accents are removed (collations compare often)
    if (AIgnoreAccents) {
        plain1 = RemovePolishAccents(AText1);
        plain2 = RemovePolishAccents(AText2);
        AText1 = plain1;
        AText2 = plain2;
    }
    std::string_view a = AText1, b = AText2;
    const UCollator* collator = PolishCollator(AIgnoreCase, AIgnoreAccents);
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result = UCOL_EQUAL;
    if (collator)
        result = ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                  static_cast<int32_t>(b.size()), &status);
    if (!collator || U_FAILURE(status)) return OrdinalUtf16Compare(a, b);
    // ICU's result is turned into -1, 0 or 1.
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

// Three collations for SQL: POLISH respects case and accents, POLISH_CI ignores case, and
// POLISH_CI_AI ignores both.
void TdmDatabase::RegisterSQLitePolishCollations(TUniConnection* AConnection) {
    AConnection->RegisterCollation(
        "POLISH", [](std::string_view a, std::string_view b) { return ComparePolish(a, b, false, false); });
    AConnection->RegisterCollation(
        "POLISH_CI", [](std::string_view a, std::string_view b) { return ComparePolish(a, b, true, false); });
    AConnection->RegisterCollation("POLISH_CI_AI", [](std::string_view a, std::string_view b) {
        return ComparePolish(a, b, true, true);
    });
}

// Each function takes one argument. PL_UPPER and PL_LOWER map code point by code point, and
// PL_UNACCENT strips only Polish accents.
void TdmDatabase::RegisterSQLitePolishFunctions(TUniConnection* AConnection) {
    AConnection->RegisterFunction("PL_UPPER", 1,
                                  [](const auto& args) { return TextFunctionResult(args, UpperOf); });
    AConnection->RegisterFunction("PL_LOWER", 1,
                                  [](const auto& args) { return TextFunctionResult(args, LowerOf); });
    AConnection->RegisterFunction("PL_UNACCENT", 1,
                                  [](const auto& args) { return TextFunctionResult(args, RemoveAccentsOf); });
}
