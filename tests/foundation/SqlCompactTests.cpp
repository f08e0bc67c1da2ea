/*
 * Checks the SQL Server Compact helpers on a platform where the Compact runtime cannot be found.
 * Detection reports it as unusable, database creation validates the name and refuses an existing
 * file before failing on the missing runtime, and option parsing recognizes the Compact provider.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/uSqlCompact.h"
#include "platform/db/TempDb.h"

namespace {

TEST(SqlCompact, NotUsableOnThisPlatform) {
    EXPECT_FALSE(IsSqlCompactUsable());
    EXPECT_EQ(FindSqlCompactRuntimeFolder(), "");
    std::string error;
    EXPECT_FALSE(EnsureSqlCompactRuntime(error));
    EXPECT_EQ(error,
              "Brak bibliotek SQL Server Compact 4.0 (katalog SQLCompact\\amd64 obok programu) i SQL Server "
              "Compact "
              "nie jest zainstalowany.");
}

// The checks run in order: a blank name, then an existing file (left untouched at 4 bytes), then
// the missing runtime. No file is created in the last case.
TEST(SqlCompact, CreateDatabaseChecksTheNameFirst) {
    std::string error;
    EXPECT_FALSE(CreateSqlCompactDatabase("  ", error, 1045));
    EXPECT_EQ(error, "Podaj plik bazy danych SQL Server Compact.");
    const TTempFolder folder;
    const std::string existing = folder.File("existing.sdf");
    std::ofstream(existing) << "keep";
    EXPECT_FALSE(CreateSqlCompactDatabase(existing, error, 1045));
    EXPECT_EQ(error, "Plik bazy danych " + existing + " już istnieje.");
    EXPECT_EQ(std::filesystem::file_size(existing), 4u);
    std::filesystem::remove(existing);
    EXPECT_FALSE(CreateSqlCompactDatabase(existing, error, 1045));
    EXPECT_NE(error.find("Brak bibliotek SQL Server Compact 4.0"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(existing));
}

// The provider value is trimmed and compared case-insensitively, with or without the "SQL Server."
// prefix. A bare Provider=prCompact line counts even next to a prefixed prAuto, while any other
// prefix such as "X." is ignored.
TEST(SqlCompact, OptionsNameCompact) {
    struct TCase {
        const char* Options;
        bool Compact;
    };
    const TCase cases[] = {
        {"Provider=  prCompact ", true},
        {"SQL Server.Provider=PRCOMPACT", true},
        {"", false},
        {"SQL Server.Provider=prAuto\r\nProvider=prCompact", true},
        {"SQL Server.Provider=prAuto", false},
        {"X.Provider=prCompact", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsSqlCompactOptions(TNameValueList(c.Options)), c.Compact) << c.Options;
}

}  // namespace
