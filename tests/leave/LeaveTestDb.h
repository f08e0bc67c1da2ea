#pragma once
// A temporary SQLite database with the leave tables, migrated through a private registry: the real
// "Firmy" and "Uzytkownicy", stand-in "Umowy" (the person register columns the leave statements read) and
// "Place" (the payroll fake's absences), and "MervishWnioski". Helpers seed companies, persons, users with
// rights, and the approval rows, in the order the foreign keys ask for.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uLogger.h"
#include "foundation/uStoreQuery.h"
#include "leave/LeavePayrollFake.h"
#include "leave/uLeaveRequest.h"
#include "leave/uLeaveRequestSchema.h"
#include "platform/db/TempDb.h"
#include "platform/db/UniQuery.h"
#include "users/uCompanyRepository.h"
#include "users/uUser.h"
#include "users/uUserRepository.h"

namespace LeaveTest {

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

// The stand-ins for the modules of the person register and the payroll repository.
inline void RegisterStandInPayrollModules(TDbMigrator& AMigrator) {
    const std::string persons =
        "CREATE TABLE umowa_wykonawca (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, id_firma INTEGER NOT "
        "NULL, "
        "nazwisko VARCHAR(100), imie VARCHAR(100), email VARCHAR(100))";
    AMigrator.Add("Umowy", 1, "Osoby (zastępstwo w testach)", {persons}, {persons});
    // With the payroll table's indexes, so that the windowed reads find their rows as they would there.
    const std::vector<std::string> absences{
        TLeavePayrollFake::AbsenceTableSql(),
        "CREATE INDEX ix_nieobecnosc_wykonawca ON nieobecnosc (id_umowa_wykonawca, data_od)",
        "CREATE INDEX ix_nieobecnosc_firma ON nieobecnosc (id_firma, data_od)"};
    AMigrator.Add("Place", 1, "Nieobecności (zastępstwo w testach)", absences, absences);
}

class TLeaveDb {
public:
    // With AMigrate false the registry is ready but nothing is migrated.
    explicit TLeaveDb(bool AMigrate = true) {
        SetLogFolder(FFolder.Path);  // the schema steps' log lines stay in the temporary folder
        SetUpSqlite(Connection, FFolder.File("leave.db"));
        Connection.Connect();
        Connection.ExecSQL("PRAGMA synchronous = OFF");  // a throw-away file needs no flush to disk
        RegisterCompanyMigrations(Migrator);
        RegisterUserMigrations(Migrator);
        RegisterStandInPayrollModules(Migrator);
        RegisterLeaveRequestModule(Migrator);
        if (AMigrate) MigrateLeaveRequestSchema(&Connection, Migrator);
        Payroll = std::make_shared<TLeavePayrollFake>(&Connection);
    }
    ~TLeaveDb() { Connection.Disconnect(); }

    std::string Text(const std::string& sql) {
        TUniQuery query(&Connection);
        query.SetSQL(sql);
        query.Open();
        return query.Eof() || query.Fields(0).IsNull() ? "<null>" : query.Fields(0).AsString();
    }
    int64_t Scalar(const std::string& sql) { return StoreQuery::Scalar(&Connection, sql); }
    void Exec(const std::string& sql) { Connection.ExecSQL(sql); }

    int32_t AddCompany(const std::string& name) {
        const std::string nip = std::to_string(1000000000 + ++FCompanies);
        return StoreQuery::InsertReturningId(
            &Connection, false, "INSERT INTO firma (nazwa_skrocona, nazwa, nip) VALUES (:n, :n, :nip)",
            {StoreQuery::Text("n", name), StoreQuery::Text("nip", nip)});
    }
    // A person of the register, known to the payroll fake too; with AContract an employment contract from
    // 2020-01-01.
    int32_t AddPerson(int32_t ACompanyId, const std::string& ALastName, const std::string& AFirstName,
                      bool AContract = true) {
        TContractPerson person;
        person.CompanyId = ACompanyId;
        person.LastName = ALastName;
        person.FirstName = AFirstName;
        person.Active = true;
        person.Id = StoreQuery::InsertReturningId(
            &Connection, false, "INSERT INTO umowa_wykonawca (id_firma, nazwisko, imie) VALUES (:f, :n, :i)",
            {StoreQuery::Int("f", ACompanyId), StoreQuery::TextOrNull("n", ALastName),
             StoreQuery::TextOrNull("i", AFirstName)});
        Payroll->Persons[person.Id] = person;
        if (AContract) {
            TEmploymentContract contract =
                TEmploymentContract::Make(ACompanyId, person.Id, EncodeDate(2020, 1, 1));
            contract.Id = static_cast<int32_t>(Payroll->Contracts.size()) + 1;
            Payroll->Contracts.push_back(contract);
        }
        return person.Id;
    }
    // A program user saved through the user repository (a quickly checked hash), with the given rights.
    int32_t AddUser(const std::string& ALogin, const std::string& AFullName, bool AActive = true,
                    bool AAdmin = false, const TFunctionPermissions& APermissions = {},
                    const TUserRoleIds& ACompanies = {}) {
        TUser user;
        user.Login = ALogin;
        user.FullName = AFullName;
        user.PasswordHash = FastHash();
        user.IsActive = AActive;
        user.IsAdmin = AAdmin;
        user.Permissions = APermissions;
        user.CompanyIds = ACompanies;
        Users.Save(user);
        return user.Id;
    }
    void Link(int32_t ACompanyId, int32_t APersonId, int32_t AUserId) {
        Insert(
            "INSERT INTO mervish_pracownik_uzytkownik (id_firma, id_umowa_wykonawca, id_uzytkownik) VALUES "
            "(:f, :p, :u)",
            {StoreQuery::Int("f", ACompanyId), StoreQuery::Int("p", APersonId),
             StoreQuery::Int("u", AUserId)});
    }
    // AUserId 0: from that day the person has no supervisor.
    void Supervisor(int32_t ACompanyId, int32_t APersonId, int32_t AUserId, TDate AFrom) {
        Insert(
            "INSERT INTO mervish_akceptujacy (id_firma, id_umowa_wykonawca, id_uzytkownik_akceptujacy, "
            "obowiazuje_od) VALUES (:f, :p, :u, :od)",
            {StoreQuery::Int("f", ACompanyId), StoreQuery::Int("p", APersonId),
             StoreQuery::IntOrNull("u", AUserId), StoreQuery::Date("od", AFrom)});
    }
    void Standing(int32_t ACompanyId, int32_t AUserId, int32_t ASubstituteId) {
        Insert(
            "INSERT INTO mervish_zastepca_staly (id_firma, id_uzytkownik, id_uzytkownik_zastepca) VALUES "
            "(:f, :u, :z)",
            {StoreQuery::Int("f", ACompanyId), StoreQuery::Int("u", AUserId),
             StoreQuery::Int("z", ASubstituteId)});
    }
    // ATo 0: without end.
    int32_t Substitution(int32_t ACompanyId, int32_t AUserId, int32_t ASubstituteId, TDate AFrom, TDate ATo) {
        return Insert(
            "INSERT INTO mervish_zastepstwo (id_firma, id_uzytkownik_zastepowany, id_uzytkownik_zastepca, "
            "data_od, "
            "data_do) VALUES (:f, :u, :z, :od, :do)",
            {StoreQuery::Int("f", ACompanyId), StoreQuery::Int("u", AUserId),
             StoreQuery::Int("z", ASubstituteId), StoreQuery::Date("od", AFrom),
             StoreQuery::Date("do", ATo == 0 ? LeaveLastDate : ATo)});
    }
    void Settings(int32_t ACompanyId, int32_t ADefaultApprover, int32_t AEscalationDays = 2) {
        Insert(
            "INSERT INTO mervish_wnioski_ustawienia (id_firma, id_uzytkownik_domyslny, dni_eskalacji) VALUES "
            "(:f, :u, :e)",
            {StoreQuery::Int("f", ACompanyId), StoreQuery::IntOrNull("u", ADefaultApprover),
             StoreQuery::Int("e", AEscalationDays)});
    }
    // An absence of the person in the payroll data.
    void Absence(int32_t ACompanyId, int32_t APersonId, TDate AFrom, TDate ATo) {
        TAbsence absence = TAbsence::Make(ACompanyId, APersonId, akLeave, AFrom, ATo);
        Payroll->SaveAbsence(absence, "test");
    }

    TUniConnection Connection;
    TDbMigrator Migrator;
    TUserRepository Users{&Connection};
    std::shared_ptr<TLeavePayrollFake> Payroll;

private:
    int32_t Insert(std::string_view ASql, const std::vector<StoreQuery::TParam>& AParams) {
        return StoreQuery::InsertReturningId(&Connection, false, ASql, AParams);
    }
    static const std::string& FastHash() {
        static const std::string hash = HashPasswordWith("haslo", TBytes(16, 7), MinPasswordIterations);
        return hash;
    }

    TTempFolder FFolder;  // removed after the destructor has closed the connection
    int FCompanies = 0;
};

}  // namespace LeaveTest
