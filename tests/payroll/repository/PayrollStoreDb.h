#pragma once
// A temporary SQLite database with the modules "Firmy", "Umowy" and "Place" created through the payroll
// repository's own CreateSchema (the process-wide registry, filled once per test program), a settable
// clock, two companies and helpers to look at rows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/DateTime.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uLogger.h"
#include "payroll/benefits/uPayrollBonusSchema.h"
#include "payroll/repository/uPayrollRepository.h"
#include "payroll/repository/uPayrollSchema.h"
#include "platform/db/DbError.h"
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

// Every module the payroll repository migrates, in the program's order.
inline void RegisterPayrollModules(TDbMigrator& AMigrator) {
    RegisterCompanyMigrations(AMigrator);
    RegisterCivilContractMigrations(AMigrator);
    RegisterPayrollMigrations(AMigrator);
    RegisterPayrollBonusMigrations(AMigrator);
}

// The program registers every module once at start; so does each test program.
inline void RegisterPayrollTestModules() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterPayrollModules(TDbMigrator::Global()); });
}

class PayrollStoreDb : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogFolder(Folder.Path);  // the schema steps' log lines stay in the temporary folder
        SetUpSqlite(Db, Folder.File("db.sqlite"));
        Db.Connect();
        Db.ExecSQL("PRAGMA synchronous = OFF");  // a throw-away file needs no flush to disk
        RegisterPayrollTestModules();
        Store = std::make_unique<TPayrollRepository>(&Db, nullptr, nullptr);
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
    // Runs the statement and answers the database's message, "" when it passed.
    std::string Refusal(const std::string& sql) {
        try {
            Exec(sql);
        } catch (const EDatabaseError& e) {
            return e.what();
        }
        return "";
    }
    // A person of company 1 and its id.
    int64_t AddPerson(const std::string& pesel = "90010112356") {
        Exec("INSERT INTO umowa_wykonawca (id_firma, imie, nazwisko, pesel, kod_kraju) VALUES (1, 'Jan', 'Nowak', '" +
             pesel + "', 'PL')");
        return Scalar("SELECT last_insert_rowid()");
    }

    TTempFolder Folder;
    TUniConnection Db;
    std::unique_ptr<TPayrollRepository> Store;
    TDateTime Time = EncodeDateTime(2025, 3, 10, 12, 30, 15, 0);
};
