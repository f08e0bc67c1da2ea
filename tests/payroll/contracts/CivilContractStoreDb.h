#pragma once
// A temporary SQLite database with the modules "Firmy" and "Umowy" created through the person register's
// own CreateSchema (the process-wide registry, filled once per test program), a settable clock, two
// companies and helpers to look at rows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/DateTime.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uLogger.h"
#include "payroll/contracts/uCivilContractRepository.h"
#include "platform/db/TempDb.h"
#include "platform/db/UniQuery.h"
#include "users/uCompanyRepository.h"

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

// The program registers every module once at start; so does each test program, for the two modules the
// person register migrates.
inline void RegisterCivilContractTestModules() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!TDbMigrator::Global().HasModule("Firmy")) RegisterCompanyMigrations(TDbMigrator::Global());
        RegisterCivilContractMigrations(TDbMigrator::Global());
    });
}

class CivilContractStoreDb : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogFolder(Folder.Path);  // the schema steps' log lines stay in the temporary folder
        SetUpSqlite(Db, Folder.File("db.sqlite"));
        Db.Connect();
        Db.ExecSQL("PRAGMA synchronous = OFF");  // a throw-away file needs no flush to disk
        RegisterCivilContractTestModules();
        Store = std::make_unique<TCivilContractRepository>(&Db, nullptr);
        Store->SetClock([this] { return Time; });
        Store->CreateSchema();
        Exec("INSERT INTO firma (rodzaj, nazwa_skrocona, nazwa, nip) VALUES (1, 'Alfa', 'Alfa sp. z o.o.', "
             "'5260001246')");
        Exec("INSERT INTO firma (rodzaj, nazwa_skrocona, nazwa, nip) VALUES (1, 'Beta', 'Beta sp. z o.o.', "
             "'7740001454')");
    }
    void TearDown() override {
        Store.reset();
        Db.Disconnect();
    }

    int64_t Scalar(const std::string& sql) {
        TUniQuery q(&Db);
        q.SetSQL(sql);
        q.Open();
        return q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsLargeInt();
    }
    // The first field of the first row as text; "<null>" for NULL or no row.
    std::string Text(const std::string& sql) {
        TUniQuery q(&Db);
        q.SetSQL(sql);
        q.Open();
        return q.Eof() || q.Fields(0).IsNull() ? "<null>" : q.Fields(0).AsString();
    }
    void Exec(const std::string& sql) { Db.ExecSQL(sql); }
    // Every later statement of that kind on the table fails.
    void FailOn(const std::string& event, const std::string& table) {
        Exec("CREATE TRIGGER fail_" + table + " BEFORE " + event + " ON " + table +
             " BEGIN SELECT RAISE(ABORT, 'awaria'); END");
    }
    static std::string Stamp(TDateTime value) { return FormatDateTime("yyyy-mm-dd hh:nn:ss", value); }

    // A valid person of company 1 that the store accepts.
    static TContractPerson Nowak() {
        TContractPerson p;
        p.CompanyId = 1;
        p.FirstName = " Jan ";
        p.LastName = "Nowak";
        p.Pesel = "900101-12356";
        p.City = "Warszawa";
        p.Street = "Prosta";
        p.HouseNumber = "1";
        p.PostalCode = "00-950";
        p.Active = true;
        return p;
    }
    TContractPerson Saved(TContractPerson p, const std::string& user = "anna") {
        Store->SavePerson(p, user);
        return p;
    }

    TTempFolder Folder;
    TUniConnection Db;
    std::unique_ptr<TCivilContractRepository> Store;
    TDateTime Time = EncodeDateTime(2025, 3, 10, 12, 30, 15, 0);
};
