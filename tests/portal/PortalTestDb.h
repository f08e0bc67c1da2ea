#pragma once
// A temporary SQLite database for the session store's tests, with the store's schema module and a
// minimal stand-in for the user module registered once per test program, and a clock the test sets.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "core/DateTime.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uLogger.h"
#include "platform/db/TempDb.h"
#include "platform/db/UniConnection.h"
#include "platform/db/UniQuery.h"
#include "portal/uMervishPortalRepository.h"
#include "users/uUser.h"
#include "users/uUserRepository.h"

namespace PortalTest {

// The program registers every module once at start; so does each test program, for the two modules the
// store migrates.
inline void RegisterModules() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterUserMigrations(TDbMigrator::Global());
        RegisterMervishPortalMigrations(TDbMigrator::Global());
    });
}

class TPortalDb {
public:
    TPortalDb() {
        SetLogFolder(FFolder.Path);  // the schema steps' log lines stay in the temporary folder
        SetUpSqlite(Connection, FFolder.File("portal.db"));
        Connection.Connect();
        RegisterModules();
    }
    ~TPortalDb() { Connection.Disconnect(); }

    // The first field of the first row as text ("" for NULL or no row).
    std::string Text(const std::string& sql) {
        TUniQuery query(&Connection);
        query.SetSQL(sql);
        query.Open();
        return query.IsEmpty() ? "" : query.Fields(0).AsString();
    }
    int Count(const std::string& table) { return std::stoi(Text("SELECT COUNT(*) FROM " + table)); }

    TUniConnection Connection;
    TDateTime Now = EncodeDateTime(2026, 3, 14, 8, 0, 0, 0);
    TClock Clock() {
        return [this] { return Now; };
    }

private:
    TTempFolder FFolder;  // removed after the destructor has closed the connection
};

// A store over a fresh database with its schema, and helpers to make users and read times.
class TStoreTest : public ::testing::Test {
protected:
    TStoreTest() : Store(&Db.Connection, Db.Clock()) { Store.CreateSchema(); }

    static TUser User(int32_t id, const std::string& login, const std::string& hash = "hash-1") {
        TUser user;
        user.Id = id;
        user.Login = login;
        user.PasswordHash = hash;
        return user;
    }
    static TDateTime At(int day, int hour, int minute, int second = 0) {
        return EncodeDateTime(2026, 3, day, hour, minute, second, 0);
    }
    static std::string Text(TDateTime value) { return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value); }

    TPortalDb Db;
    TMervishPortalRepository Store;
};

}  // namespace PortalTest
