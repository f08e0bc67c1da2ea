/*
 * Checks that log entries reach an SQLite table through TDbLogConnection. Each test gets a fresh
 * database file in its own temporary folder, holding a dziennik table, and the log settings are
 * reset and pointed at that folder and connection; TearDown resets them again before the folder is
 * removed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "foundation/uLogDatabase.h"
#include "platform/db/UniQuery.h"
#include "platform/system/WindowsEnvironment.h"

namespace {

class LogDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quill-log-XXXXXX").string();
        Folder = mkdtemp(pattern.data());
        Db.SetProviderName("SQLite");
        Db.SetDatabase(Folder + "/log.db");
        Db.SpecificOptions().SetValue("ForceCreateDatabase", "True");
        Db.Connect();
        // The columns the logger fills: time, level, program, computer, Windows user and text,
        // with id left to SQLite's autoincrement.
        Db.ExecSQL(
            "CREATE TABLE dziennik (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, czas TIMESTAMP NOT NULL, "
            "poziom "
            "VARCHAR(20) NOT NULL, program VARCHAR(100), komputer VARCHAR(100), uzytkownik_windows "
            "VARCHAR(100), "
            "tresc TEXT)");
        // Settings are reset first so that nothing left by another test, such as a table name,
        // stays in force.
        ResetLogSettings();
        SetLogFolder(Folder);
        // The connection keeps a pointer to Db, a member of this fixture; ResetLogSettings in
        // TearDown drops it before Db is destroyed.
        SetLogConnection(std::make_shared<TDbLogConnection>(&Db));
    }
    void TearDown() override {
        ResetLogSettings();
        std::filesystem::remove_all(Folder);
    }
    // Counts the rows over Db itself, so Db must be connected when it is called.
    int Rows() {
        TUniQuery q(&Db);
        q.SetSQL("SELECT COUNT(*) FROM dziennik");
        q.Open();
        return q.Fields(0).AsInteger();
    }
    std::string Folder;
    TUniConnection Db;
};

TEST_F(LogDatabase, WritesOneRowPerEntry) {
    TDateTime before = Now();
    ASSERT_TRUE(LogWarning("Uwaga: zażółć")) << LogLastError();
    TUniQuery q(&Db);
    q.SetSQL("SELECT czas, poziom, tresc, program, komputer, uzytkownik_windows FROM dziennik");
    q.Open();
    EXPECT_EQ(q.FieldByName("poziom").AsString(), "OSTRZEŻENIE");
    EXPECT_EQ(q.FieldByName("tresc").AsString(), "Uwaga: zażółć");
    // Only that some program name was stored is checked, not which.
    EXPECT_FALSE(q.FieldByName("program").AsString().empty());
    // Who wrote it and where, as Windows would name them even where the variables are not set.
    const std::string computer = WindowsEnvironmentValue(TWindowsVariable::ComputerName);
    const std::string user = WindowsEnvironmentValue(TWindowsVariable::UserName);
    EXPECT_FALSE(computer.empty());
    EXPECT_FALSE(user.empty());
    EXPECT_EQ(q.FieldByName("komputer").AsString(), computer);
    EXPECT_EQ(q.FieldByName("uzytkownik_windows").AsString(), user);
    // Compared in milliseconds, the stored time must be no earlier than the moment just before the
    // call.
    EXPECT_GE(DateTimeToMSecs(q.FieldByName("czas").AsDateTime()), DateTimeToMSecs(before));
}

// A schema-qualified name is taken, a name starting with a digit is refused by the logger's own
// name check, and a valid name of a missing table fails in the database with a message starting
// with the database prefix.
TEST_F(LogDatabase, TableNameRulesAndFailures) {
    SetLogTableName("main.dziennik");
    EXPECT_TRUE(LogInfo("a")) << LogLastError();
    SetLogTableName("1dziennik");
    EXPECT_FALSE(LogInfo("b"));
    EXPECT_EQ(LogLastError(), "Baza danych: nieprawidłowa nazwa tabeli logu \"1dziennik\".");
    SetLogTableName("brak");
    EXPECT_FALSE(LogInfo("c"));
    EXPECT_EQ(LogLastError().rfind("Baza danych: ", 0), 0u);
    Db.Disconnect();
    SetLogTableName("dziennik");
    EXPECT_FALSE(LogInfo("d"));
    EXPECT_EQ(LogLastError(), "Baza danych: brak połączenia.");
    // Rows needs the connection back; only the entry "a" was inserted, hence one row.
    Db.Connect();
    EXPECT_EQ(Rows(), 1);
}

}  // namespace
