#pragma once
// A temporary SQLite database with the modules "Firmy" and "Uzytkownicy" migrated by a private registry,
// a settable clock, and small helpers to look at rows and to make a statement fail.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/DateTime.h"
#include "foundation/uDbMigrator.h"
#include "platform/db/TempDb.h"
#include "platform/db/UniQuery.h"
#include "users/uCompanyRepository.h"
#include "users/uUser.h"
#include "users/uUserRepository.h"

// The message of the E the call raises; "<no error>" when it returns.
template <class E>
std::string ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const E& e) {
        return e.what();
    }
    return "<no error>";
}

class UserStoreDb : public ::testing::Test {
protected:
    void SetUp() override {
        SetUpSqlite(Db, Folder.File("db.sqlite"));
        Db.Connect();
        Db.ExecSQL("PRAGMA synchronous = OFF");  // a throw-away file needs no flush to disk
        RegisterCompanyMigrations(Migrator);
        RegisterUserMigrations(Migrator);
        std::string error;
        ASSERT_TRUE(Migrator.MigrateModule(&Db, "Firmy", error)) << error;
        ASSERT_TRUE(Migrator.MigrateModule(&Db, "Uzytkownicy", error)) << error;
    }

    int64_t Scalar(const std::string& sql) {
        TUniQuery q(&Db);
        q.SetSQL(sql);
        q.Open();
        return q.Eof() ? 0 : q.Fields(0).AsLargeInt();
    }
    std::string Text(const std::string& sql) {
        TUniQuery q(&Db);
        q.SetSQL(sql);
        q.Open();
        return q.Eof() || q.Fields(0).IsNull() ? "<null>" : q.Fields(0).AsString();
    }
    void Exec(const std::string& sql) { Db.ExecSQL(sql); }
    // Every later statement of that kind on the table fails (one row at least must be touched).
    void FailOn(const std::string& event, const std::string& table) {
        Exec("CREATE TRIGGER fail_" + table + " BEFORE " + event + " ON " + table +
             " BEGIN SELECT RAISE(ABORT, 'awaria'); END");
    }
    TClock Clock() {
        return [this] { return Time; };
    }

    // A quickly checked hash of "haslo" (few iterations), so tests that save users stay fast.
    static const std::string& FastHash() {
        static const std::string hash = HashPasswordWith("haslo", TBytes(16, 7), MinPasswordIterations);
        return hash;
    }
    static TUser MakeUser(const std::string& login, bool admin = false) {
        TUser user;
        user.Login = login;
        user.PasswordHash = FastHash();
        user.IsAdmin = admin;
        return user;
    }
    static std::string Stamp(TDateTime value) { return FormatDateTime("yyyy-mm-dd hh:nn:ss", value); }

    TTempFolder Folder;
    TUniConnection Db;
    TDbMigrator Migrator;
    TDateTime Time = EncodeDateTime(2024, 3, 10, 12, 0, 0, 0);
};
