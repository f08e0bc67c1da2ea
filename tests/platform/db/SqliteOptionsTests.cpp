// The SQLite options a connections file may carry: journal mode and synchronous read back from the open
// connection, refused values, WAL kept by the file, and the warning about options the provider ignores.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "TempDb.h"
#include "platform/db/UniQuery.h"

namespace {

std::string Scalar(TUniConnection& db, const std::string& sql) {
    TUniQuery q(&db);
    q.SetSQL(sql);
    q.Open();
    return q.Fields(0).AsString();
}

// A connection to a new file in the folder with the option lines given (CR LF or LF separated).
void SetUpWithOptions(TUniConnection& db, const std::string& file, const std::string& options) {
    SetUpSqlite(db, file);
    db.SpecificOptions().SetText(db.SpecificOptions().Text() + options);
}

TEST(SqliteOptions, JournalModeAndSynchronousFollowTheOptionsWritten) {
    struct Case {
        const char* Options;
        const char* JournalMode;
        const char* Synchronous;  // 0 off, 1 normal, 2 full, 3 extra
    };
    const Case cases[] = {
        {"", "delete", "2"},  // SQLite's defaults: rollback journal, full
        {"SQLite.LockingMode=lmNormal\nSQLite.UseUnicode=True", "delete", "2"},
        {"SQLite.JournalMode=jmWAL", "wal", "2"},
        {"journalmode= jmwal ", "wal", "2"},
        {"JournalMode=JMTRUNCATE", "truncate", "2"},
        {"SQLite.JournalMode=jmPersist", "persist", "2"},
        {"JournalMode=jmMemory", "memory", "2"},
        {"JournalMode=jmOff", "off", "2"},
        {"JournalMode=jmDelete", "delete", "2"},
        {"SQLite.Synchronous=smOff", "delete", "0"},
        {"Synchronous=smNormal", "delete", "1"},
        {"sqlite.synchronous=\tSMFULL", "delete", "2"},
        {"Synchronous=smExtra", "delete", "3"},
        // the full name wins over the short one, wherever it stands
        {"JournalMode=jmTruncate\nSQLite.JournalMode=jmWAL\nSynchronous=smOff\nSQLite.Synchronous=smNormal",
         "wal", "1"},
        {"LockingMode=lmExclusive\nJournalMode=jmWAL\nSynchronous=smNormal", "wal", "1"},
    };
    TTempFolder folder;
    int n = 0;
    for (const Case& c : cases) {
        TUniConnection db;
        SetUpWithOptions(db, folder.File("c" + std::to_string(n++) + ".db"), c.Options);
        db.Connect();
        EXPECT_EQ(Scalar(db, "PRAGMA journal_mode"), c.JournalMode) << c.Options;
        EXPECT_EQ(Scalar(db, "PRAGMA synchronous"), c.Synchronous) << c.Options;
        // the connection works in that mode, foreign keys included
        db.ExecSQL("CREATE TABLE p (id INTEGER PRIMARY KEY)");
        db.ExecSQL("CREATE TABLE c (p_id INTEGER REFERENCES p (id))");
        EXPECT_THROW(db.ExecSQL("INSERT INTO c VALUES (1)"), EDatabaseError) << c.Options;
    }

    // The connect string carries them as well.
    TUniConnection db;
    db.SetConnectString(
        "Provider Name=SQLite;Database=" + folder.File("s.db") +
        ";SQLite.ForceCreateDatabase=True;SQLite.JournalMode=jmWAL;SQLite.Synchronous=smNormal");
    db.Connect();
    EXPECT_EQ(Scalar(db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Scalar(db, "PRAGMA synchronous"), "1");
}

TEST(SqliteOptions, AValueOutsideTheListFailsTheConnectBeforeTheFileIsTouched) {
    const std::string journalModes =
        "Dozwolone wartości: jmDelete, jmTruncate, jmPersist, jmMemory, jmWAL, jmOff.";
    const std::string synchronousModes = "Dozwolone wartości: smOff, smNormal, smFull, smExtra.";
    struct Case {
        const char* Options;
        std::string Message;
    };
    const Case cases[] = {
        {"SQLite.JournalMode=WAL",
         "Opcja połączenia SQLite.JournalMode ma nieprawidłową wartość \"WAL\". " + journalModes},
        {"journalmode= jmWAL2 ",
         "Opcja połączenia journalmode ma nieprawidłową wartość \"jmWAL2\". " + journalModes},
        {"JournalMode=", "Opcja połączenia JournalMode ma nieprawidłową wartość \"\". " + journalModes},
        {"SQLite.Synchronous=1",
         "Opcja połączenia SQLite.Synchronous ma nieprawidłową wartość \"1\". " + synchronousModes},
        {"JournalMode=jmWAL\nSynchronous=smNormalny",
         "Opcja połączenia Synchronous ma nieprawidłową wartość \"smNormalny\". " + synchronousModes},
        // the full name is the one in force, so its value is the one refused
        {"JournalMode=jmWAL\nSQLite.JournalMode=jmWal1",
         "Opcja połączenia SQLite.JournalMode ma nieprawidłową wartość \"jmWal1\". " + journalModes},
    };
    TTempFolder folder;
    for (const Case& c : cases) {
        TUniConnection db;
        SetUpWithOptions(db, folder.File("refused.db"), c.Options);
        try {
            db.Connect();
            ADD_FAILURE() << c.Options;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.what(), c.Message);
        }
        EXPECT_FALSE(db.Connected());
        EXPECT_FALSE(std::filesystem::exists(folder.File("refused.db"))) << c.Options;
    }
}

TEST(SqliteOptions, AJournalModeTheDatabaseCannotTakeFailsTheConnect) {
    TUniConnection db;
    db.SetProviderName("SQLite");
    db.SetDatabase(":memory:");
    db.SpecificOptions().SetValue("SQLite.JournalMode", "jmWAL");
    try {
        db.Connect();
        ADD_FAILURE() << "connected";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(),
                     "Nie można przełączyć dziennika bazy SQLite w tryb jmWAL: baza pozostaje w trybie "
                     "jmMemory.");
    }
    EXPECT_FALSE(db.Connected());
}

TEST(SqliteOptions, AWalDatabaseStaysInWalWhenReopenedWithoutTheOption) {
    TTempFolder folder;
    const std::string file = folder.File("wal.db");
    TUniConnection db;
    SetUpWithOptions(db, file, "SQLite.JournalMode=jmWAL");
    db.Connect();
    db.ExecSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, s VARCHAR(10))");
    db.ExecSQL("INSERT INTO t VALUES (1, 'a')");
    db.Disconnect();

    db.SpecificOptions().Clear();
    db.SpecificOptions().SetValue("SQLite.LockingMode", "lmNormal");
    db.Connect();
    EXPECT_EQ(Scalar(db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Scalar(db, "PRAGMA synchronous"), "2");  // not kept: each connection sets its own

    // Another program reads the committed rows while this connection holds a write transaction open,
    // which only WAL allows; the cached statements keep working across it.
    db.StartTransaction();
    db.ExecSQL("INSERT INTO t VALUES (2, 'b')");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT COUNT(*) FROM t", -1, &count, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 1);
    sqlite3_finalize(count);
    sqlite3_close_v2(other);
    db.Commit();
    for (int id = 3; id <= 5; ++id) db.ExecSQL("INSERT INTO t VALUES (:id, 'c')", {TVariant(id)});
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM t"), "5");
}

TEST(SqliteOptions, OptionsTheProviderDoesNotKnowAreWarnedOncePerConnect) {
    TTempFolder folder;
    std::vector<std::string> warnings;
    TUniConnection db;
    db.SetWarningHandler([&](const std::string& line) { warnings.push_back(line); });
    SetUpWithOptions(
        db, folder.File("w.db"),
        "SQLite.UseUnicode=True\nSQLite.LockingMode=lmNormal\nBusyTimeout=1000\nSQLite.JurnalMode=jmWAL\n"
        "EncryptionKey=tajne\nSQL "
        "Server.Authentication=auWindows\nSynchronous=smNormal\nSQLlite.Direct=True\n"
        "a line without an equals sign");
    db.Connect();
    const std::string expected =
        "Pominięto nieznane opcje połączenia SQLite: SQLite.JurnalMode, EncryptionKey, SQLlite.Direct.";
    EXPECT_EQ(warnings, std::vector<std::string>{expected});
    EXPECT_EQ(Scalar(db, "PRAGMA journal_mode"), "delete");  // the misspelt option changed nothing
    db.Disconnect();
    db.Connect();
    EXPECT_EQ(warnings, (std::vector<std::string>{expected, expected}));
    db.Disconnect();

    // Warned before anything can fail, so a misspelt option shows beside the error it causes.
    warnings.clear();
    TUniConnection missing;
    missing.SetWarningHandler([&](const std::string& line) { warnings.push_back(line); });
    missing.SetProviderName("SQLite");
    missing.SetDatabase(folder.File("missing.db"));
    missing.SpecificOptions().SetValue("SQLite.ForceCreateDatabse", "True");
    EXPECT_THROW(missing.Connect(), EDatabaseError);
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "Pominięto nieznane opcje połączenia SQLite: SQLite.ForceCreateDatabse."});

    // Only known options: nothing to say. No handler: nothing is said.
    warnings.clear();
    TUniConnection known;
    known.SetWarningHandler([&](const std::string& line) { warnings.push_back(line); });
    SetUpWithOptions(known, folder.File("k.db"),
                     "UseUnicode=True\nLockingMode=lmNormal\nSQLite.Synchronous=smFull");
    known.Connect();
    EXPECT_TRUE(warnings.empty());
    TUniConnection silent;
    SetUpWithOptions(silent, folder.File("s.db"), "Bogus=1");
    EXPECT_NO_THROW(silent.Connect());
}

}  // namespace
