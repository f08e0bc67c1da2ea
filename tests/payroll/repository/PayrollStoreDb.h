#pragma once
// The person register's test database with module "Place" added through the payroll repository's own
// CreateSchema (the process-wide registry, filled once per test program); the payroll repository shares the
// settable clock.
#include <mutex>

#include "payroll/benefits/uPayrollBonusSchema.h"
#include "payroll/contracts/CivilContractStoreDb.h"
#include "payroll/repository/uPayrollRepository.h"
#include "payroll/repository/uPayrollSchema.h"
#include "platform/db/DbError.h"

// Every module the payroll repository migrates, in the program's order.
inline void RegisterPayrollModules(TDbMigrator& AMigrator) {
    RegisterCompanyMigrations(AMigrator);
    RegisterCivilContractMigrations(AMigrator);
    RegisterPayrollMigrations(AMigrator);
    RegisterPayrollBonusMigrations(AMigrator);
}

class PayrollStoreDb : public CivilContractStoreDb {
protected:
    void SetUp() override {
        CivilContractStoreDb::SetUp();
        static std::once_flag once;
        std::call_once(once, [] {
            RegisterPayrollMigrations(TDbMigrator::Global());
            RegisterPayrollBonusMigrations(TDbMigrator::Global());
        });
        Payroll = std::make_unique<TPayrollRepository>(&Db, nullptr, nullptr);
        Payroll->SetClock([this] { return Time; });
        Payroll->CreateSchema();
    }
    void TearDown() override {
        Payroll.reset();
        CivilContractStoreDb::TearDown();
    }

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

    std::unique_ptr<TPayrollRepository> Payroll;
};
