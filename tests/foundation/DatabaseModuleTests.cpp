/*
 * Tests the database module: option defaults per provider, which providers are known and
 * available, the errors for unavailable ones, SQLite connections with named parameters and
 * transactions, logging of unknown SQLite options, and normalization of parameter values. It also
 * covers Polish comparison and the PL_ functions and collations reachable from SQL. Each SQLite
 * test works in its own temporary folder, removed afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/FileUtils.h"
#include "foundation/uDatabase.h"
#include "foundation/uLogger.h"

namespace {

class TempFolder {
public:
    TempFolder() {
        // mkdtemp needs a writable buffer; std::string::data gives one, and Path then holds the
        // created name.
        std::string pattern = (std::filesystem::temp_directory_path() / "quill-dm-XXXXXX").string();
        Path = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(Path); }
    std::string File(const std::string& name) const { return Path + "/" + name; }
    std::string Path;
};

TDbConnectionParams SqliteParams(const std::string& file) {
    TDbConnectionParams p;
    p.Name = "Test";
    p.Provider = "SQLite";
    p.Database = file;
    // ForceCreateDatabase lets Connect create the file; without it a missing file makes Connect
    // fail (see UnavailableProvidersReportLastError).
    p.SpecificOptions = "SQLite.ForceCreateDatabase=True\r\n";
    return p;
}

TEST(DatabaseModule, BuildSpecificOptionsDefaults) {
    struct TCase {
        const char* Provider;
        const char* Options;
        bool Windows;
        const char* Expected;
    };
    // Expected: each default appears only when the caller did not set that option, with or without
    // the provider prefix. The caller's spelling "sqlite" is kept for UseUnicode, while
    // LockingMode uses "SQLite.". Windows authentication adds auWindows for SQL Server. Compact is
    // written as SQL Server with Provider=prCompact, drops ForceCreateDatabase in either form and
    // adds no authentication. Each line ends with CRLF.
    const TCase cases[] = {
        {"SQLite", "", false, "SQLite.UseUnicode=True\r\nSQLite.LockingMode=lmNormal\r\n"},
        {"SQLite", "LockingMode=lmExclusive", false, "LockingMode=lmExclusive\r\nSQLite.UseUnicode=True\r\n"},
        {"sqlite", "", false, "sqlite.UseUnicode=True\r\nSQLite.LockingMode=lmNormal\r\n"},
        {"SQL Server", "", true, "SQL Server.Authentication=auWindows\r\n"},
        {"SQL Server", "Authentication=auServer", true, "Authentication=auServer\r\n"},
        {"SQL Server", "", false, ""},
        {"SQL Server Compact", "ForceCreateDatabase= true \r\nX=1", true,
         "X=1\r\nSQL Server.Provider=prCompact\r\n"},
        {"SQL Server Compact", "Provider=prCompact\r\nSQL Server.ForceCreateDatabase=True", false,
         "Provider=prCompact\r\n"},
        {"PostgreSQL", "useunicode=False", false, "useunicode=False\r\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Provider) + " / " + c.Options);
        TDbConnectionParams p;
        p.Provider = c.Provider;
        p.SpecificOptions = c.Options;
        p.WindowsAuthentication = c.Windows;
        EXPECT_EQ(TdmDatabase::BuildSpecificOptions(p), c.Expected);
    }
}

TEST(DatabaseModule, ProviderRules) {
    std::vector<std::string> names;
    TdmDatabase::GetProgramProviderNames(names);
    // The program's own providers, in this order.
    EXPECT_EQ(names, (std::vector<std::string>{"SQL Server Compact", "SQL Server", "SQLite"}));
    TdmDatabase::GetAllProviderNames(names);
    EXPECT_EQ(names.back(), "SQL Server Compact");
    EXPECT_TRUE(TdmDatabase::IsProviderAvailable("sqlite"));
    EXPECT_TRUE(TdmDatabase::IsProviderAvailable("SQL Server"));
    // Compact is one of the program's providers, but it is not available here.
    EXPECT_FALSE(TdmDatabase::IsProviderAvailable("SQL Server Compact"));
    EXPECT_FALSE(TdmDatabase::IsProviderAvailable("Oracle"));
    EXPECT_TRUE(TdmDatabase::IsFileProvider("SQL Server Compact"));
    EXPECT_TRUE(TdmDatabase::SupportsServerList("SQL Server"));
    EXPECT_FALSE(TdmDatabase::SupportsServerList("SQLite"));
    EXPECT_TRUE(TdmDatabase::SupportsDatabaseList("SQL Server"));
    EXPECT_FALSE(TdmDatabase::SupportsDatabaseList("PostgreSQL"));  // not available here
    EXPECT_FALSE(TdmDatabase::SupportsWindowsAuthentication("SQL Server Compact"));
    // Compact maps to SQL Server's name; other names come back as given.
    EXPECT_EQ(TdmDatabase::UniProviderName("SQL Server Compact"), "SQL Server");
    EXPECT_EQ(TdmDatabase::UniProviderName("sqlite"), "sqlite");

    std::string error;
    // The list is filled beforehand to show that a failed call empties it.
    names = {"stale"};
    EXPECT_FALSE(TdmDatabase::GetServerList("SQLite", names, error));
    EXPECT_EQ(error, "Typ bazy \"SQLite\" nie obsługuje wyszukiwania serwerów.");
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(TdmDatabase::GetServerList("Oracle", names, error));
    EXPECT_EQ(error, "Provider \"Oracle\" nie jest dostępny.");
    TDbConnectionParams p;
    p.Provider = "SQLite";
    EXPECT_FALSE(TdmDatabase::GetDatabaseList(p, names, error));
    EXPECT_EQ(error, "Dla typu bazy \"SQLite\" nie można pobrać listy baz danych.");
    p.Provider = "SQL Server";
    p.Server = "  ";
    EXPECT_FALSE(TdmDatabase::GetDatabaseList(p, names, error));
    EXPECT_EQ(error, "Podaj serwer, aby pobrać listę baz danych.");
}

TEST(DatabaseModule, UnavailableProvidersReportLastError) {
    TdmDatabase dm;
    for (const char* provider : {"Oracle", "SQL Server Compact"}) {
        TDbConnectionParams p;
        p.Provider = provider;
        p.Database = "x.sdf";
        // Connect reports failure through its result and LastError, while NewConnection throws.
        EXPECT_FALSE(dm.Connect(p));
        EXPECT_EQ(dm.LastError(), "Provider \"" + std::string(provider) +
                                      "\" nie jest dostępny. Sprawdź, czy składniki dostępu do baz danych są "
                                      "poprawnie zainstalowane.");
        EXPECT_THROW(TdmDatabase::NewConnection(p), EDatabaseError);
    }
    // With no database path, NewConnection gives Compact a message of its own.
    TDbConnectionParams compact;
    compact.Provider = "SQL Server Compact";
    try {
        TdmDatabase::NewConnection(compact);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Osobne połączenie w tle nie obsługuje bazy SQL Server Compact.");
    }
    TempFolder folder;
    TDbConnectionParams missing = SqliteParams(folder.File("none.db"));
    // Without ForceCreateDatabase the missing file is not created, and the error names it.
    missing.SpecificOptions.clear();
    EXPECT_FALSE(dm.Connect(missing));
    EXPECT_NE(dm.LastError().find("none.db"), std::string::npos);
    EXPECT_TRUE(dm.Connect(SqliteParams(folder.File("ok.db"))));
    // A successful Connect clears the earlier error.
    EXPECT_EQ(dm.LastError(), "");
}

TEST(DatabaseModule, ConnectQueriesAndTransactions) {
    TempFolder folder;
    TdmDatabase dm;
    ASSERT_TRUE(dm.Connect(SqliteParams(folder.File("a.db")))) << dm.LastError();
    TUniConnection* c = dm.UniConnection();
    // The same connection object is used again after later Connect and ConnectByString calls,
    // which is why c is read again further down.
    EXPECT_EQ(c->SpecificOptions().Value("SQLite.LockingMode"), "lmNormal");
    dm.ExecSQL("CREATE TABLE t (id INTEGER, s VARCHAR(20))");
    // An empty result gives a null value.
    EXPECT_TRUE(dm.GetValue("SELECT s FROM t").IsNull());
    dm.Commit();  // nothing open: nothing happens
    dm.StartTransaction();
    EXPECT_TRUE(dm.InTransaction());
    // Values are matched to parameters by name, not position, and the extra name "unused" is
    // ignored; uint8_t 200 is stored as 200, and one row is affected.
    EXPECT_EQ(dm.ExecSQL("INSERT INTO t VALUES (:id, :s)", {"s", "id", "unused"},
                         {TVariant("x"), TVariant(uint8_t(200)), TVariant(1)}),
              1);
    dm.Commit();
    EXPECT_FALSE(dm.InTransaction());
    EXPECT_EQ(dm.GetValue("SELECT id FROM t WHERE s = :s", {"s"}, {TVariant("x")}).AsInteger(), 200);
    // More names than values throws.
    EXPECT_THROW(dm.ExecSQL("DELETE FROM t", {"a", "b"}, {TVariant(1)}), Exception);
    auto q = dm.OpenQuery("SELECT s FROM t", {}, {});
    EXPECT_EQ(q->Fields(0).AsString(), "x");
    // A failing SELECT surfaces as EDatabaseError from OpenQuery.
    EXPECT_THROW(dm.OpenQuery("SELECT nothing FROM t", {}, {}), EDatabaseError);
    // Connect again rolls back what is open
    dm.StartTransaction();
    dm.ExecSQL("DELETE FROM t");
    // Connecting again rolled back the open DELETE, so the single row is still there.
    ASSERT_TRUE(dm.Connect(SqliteParams(folder.File("a.db"))));
    EXPECT_EQ(dm.GetValue("SELECT COUNT(*) FROM t").AsInteger(), 1);

    // An independent connection, already open, on which the PL_ functions work as well.
    auto other = TdmDatabase::NewConnection(SqliteParams(folder.File("a.db")));
    EXPECT_TRUE(other->Connected());
    EXPECT_EQ(other->ExecSQL("UPDATE t SET s = PL_UPPER(s)"), 1);

    ASSERT_TRUE(dm.ConnectByString("Provider Name=SQLite;Database=" + folder.File("a.db")));
    // ConnectByString sets the defaults on the same connection object again.
    EXPECT_EQ(c->SpecificOptions().Value("SQLite.UseUnicode"), "True");
    EXPECT_EQ(dm.GetValue("SELECT PL_LOWER(s) FROM t").AsString(), "x");
    EXPECT_FALSE(dm.ConnectByString("Provider Name=SQLite;Nonsense=1"));
    EXPECT_FALSE(dm.LastError().empty());
}

TEST(DatabaseModule, SqliteOptionsItIgnoresAreLoggedOncePerConnectAndBadValuesFailIt) {
    TempFolder folder;
    ResetLogSettings();
    SetLogFolder(folder.File("logs"));
    TDbConnectionParams params = SqliteParams(folder.File("w.db"));
    // Two prefixed names it does not know, plus JournalMode and Synchronous without a prefix,
    // which take effect.
    params.SpecificOptions +=
        "SQLite.JurnalMode=jmWAL\r\nSQLite.EncryptionKey=tajne\r\nJournalMode=jmWAL\r\nSynchronous="
        "smNormal\r\n";
    TdmDatabase dm;
    ASSERT_TRUE(dm.Connect(params)) << dm.LastError();
    ASSERT_TRUE(dm.Connect(params)) << dm.LastError();  // disconnects and connects again
    EXPECT_EQ(dm.GetValue("PRAGMA journal_mode").AsString(), "wal");
    EXPECT_EQ(dm.GetValue("PRAGMA synchronous").AsInteger(), 1);
    // Two Connect calls and this NewConnection each log the warning once, so three lines are
    // expected.
    TdmDatabase::NewConnection(params);
    const std::string log = ReadFileBytes(LogFileName());
    const std::string line =
        " [OSTRZEŻENIE] Pominięto nieznane opcje połączenia SQLite: SQLite.JurnalMode, "
        "SQLite.EncryptionKey.\r\n";
    int lines = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++lines;
    EXPECT_EQ(lines, 3) << log;
    EXPECT_EQ(log.find("tajne"), std::string::npos) << log;  // names only, never values

    // A known option with a bad value fails the connection, and the error lists the allowed
    // values.
    params.SpecificOptions += "SQLite.Synchronous=smSlow\r\n";
    EXPECT_FALSE(dm.Connect(params));
    EXPECT_EQ(
        dm.LastError(),
        "Opcja połączenia SQLite.Synchronous ma nieprawidłową wartość \"smSlow\". Dozwolone wartości: smOff, "
        "smNormal, smFull, smExtra.");
    // Resets the log folder, so the temporary folder is not used after the test.
    ResetLogSettings();
}

TEST(DatabaseModule, PolishComparisonAndFunctions) {
    EXPECT_EQ(TdmDatabase::ComparePolish("Łódź", "lodz", true, true), 0);
    EXPECT_NE(TdmDatabase::ComparePolish("a", "ą", true, false), 0);
    EXPECT_NE(TdmDatabase::ComparePolish("Ą", "ą", false, false), 0);
    EXPECT_EQ(TdmDatabase::ComparePolish("ZAŻÓŁĆ", "zażółć", true, false), 0);
    EXPECT_NE(TdmDatabase::ComparePolish("Lodz", "lodz", false, true), 0);  // accents ignored, case kept
    EXPECT_EQ(TdmDatabase::ComparePolish("łza", "lza", false, true), 0);
    // ł sorts after l, and before m on the next line.
    EXPECT_LT(TdmDatabase::ComparePolish("lz", "łz", false, false), 0);  // ł after l in Polish
    EXPECT_LT(TdmDatabase::ComparePolish("łz", "m", false, false), 0);
    // Only Polish letters lose their accents; é stays as it is.
    EXPECT_EQ(TdmDatabase::RemovePolishAccents("Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ é"),
              "Zazolc gesla jazn ACELNOSZZ é");

    TempFolder folder;
    TdmDatabase dm;
    ASSERT_TRUE(dm.Connect(SqliteParams(folder.File("p.db"))));
    // NULL stays NULL, and a number comes back as text.
    EXPECT_TRUE(dm.GetValue("SELECT PL_UPPER(NULL)").IsNull());
    EXPECT_EQ(dm.GetValue("SELECT PL_UPPER(12)").AsString(), "12");
    EXPECT_EQ(dm.GetValue("SELECT typeof(PL_UPPER(12))").AsString(), "text");
    EXPECT_EQ(dm.GetValue("SELECT PL_UNACCENT('Żółć')").AsString(), "Zolc");
    // ß is not changed by PL_UPPER.
    EXPECT_EQ(dm.GetValue("SELECT PL_UPPER('zażółć ß')").AsString(), "ZAŻÓŁĆ ß");
    EXPECT_EQ(dm.GetValue("SELECT PL_LOWER('ŁÓDŹ')").AsString(), "łódź");
    // Calling it with the wrong number of arguments is an error.
    EXPECT_THROW(dm.GetValue("SELECT PL_UPPER('a', 'b')"), EDatabaseError);

    dm.ExecSQL("CREATE TABLE n (s VARCHAR(20))");
    for (const char* s : {"lis", "Łoś", "łania", "Lama", "mak", "ćma", "cel", "Ćwierć"})
        dm.ExecSQL("INSERT INTO n VALUES (:s)", {"s"}, {TVariant(s)});
    auto order = [&](const char* collation) {
        auto q = dm.OpenQuery(std::string("SELECT s FROM n ORDER BY s COLLATE ") + collation + ", s", {}, {});
        std::string result;
        for (; !q->Eof(); q->Next()) result += q->Fields(0).AsString() + " ";
        return result;
    };
    // Expected: ć sorts right after c and ł right after l; the second key s decides ties.
    EXPECT_EQ(order("POLISH"), "cel ćma Ćwierć Lama lis łania Łoś mak ");
    EXPECT_EQ(dm.GetValue("SELECT COUNT(*) FROM n WHERE s = 'LIS' COLLATE POLISH_CI").AsInteger(), 1);
    // POLISH_CI ignores only case, so 'los' does not match Łoś; POLISH_CI_AI ignores accents too
    // and matches it.
    EXPECT_EQ(dm.GetValue("SELECT COUNT(*) FROM n WHERE s = 'los' COLLATE POLISH_CI").AsInteger(), 0);
    EXPECT_EQ(dm.GetValue("SELECT COUNT(*) FROM n WHERE s = 'los' COLLATE POLISH_CI_AI").AsInteger(), 1);
}

TEST(DatabaseModule, NormalizeParamValue) {
    struct TCase {
        TVariant In;
        TVarType Type;
        int64_t Value;
    };
    // Small integer types widen to Integer, a uint32_t above the int32 range becomes Int64, and
    // true becomes Boolean with value 1.
    const TCase cases[] = {
        {TVariant(uint8_t(200)), TVarType::Integer, 200},
        {TVariant(int8_t(-5)), TVarType::Integer, -5},
        {TVariant(int16_t(-300)), TVarType::Integer, -300},
        {TVariant(uint16_t(65535)), TVarType::Integer, 65535},
        {TVariant(uint32_t(4000000000u)), TVarType::Int64, 4000000000},
        {TVariant(7), TVarType::Integer, 7},
        {TVariant(true), TVarType::Boolean, 1},
    };
    for (const TCase& c : cases) {
        TVariant out = TdmDatabase::NormalizeParamValue(c.In);
        EXPECT_EQ(out.Type(), c.Type);
        EXPECT_EQ(out.IntValue(), c.Value);
    }
    // Text passes through unchanged, and an empty variant stays null.
    EXPECT_EQ(TdmDatabase::NormalizeParamValue(TVariant("x")), TVariant("x"));
    EXPECT_TRUE(TdmDatabase::NormalizeParamValue(TVariant()).IsNull());
}

}  // namespace
