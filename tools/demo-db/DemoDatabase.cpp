/*
 * Builds or tops up a demo database so that any number of runs leave one consistent set of
 * records. FillDemoDatabase connects and then calls the Ensure steps in order: company, demo user,
 * indicators, and the employee with his supervisor only when both of their passwords are given.
 * Each step first looks up its record and adds it only when it is missing. An existing account
 * only gets a missing e-mail address and a password that differs. Every change is recorded in
 * TDemoDatabaseResult, which DemoAccountChangeText renders per account. The employee step depends
 * on the company id and on the demo user's id, used as the acting user.
 */
#include "DemoDatabase.h"

#include <memory>

#include "core/Text.h"
#include "foundation/uDatabase.h"
#include "host/uModuleRegistration.h"
#include "leave/uLeaveApproverRepository.h"
#include "leave/uLeavePayrollAdapter.h"
#include "leave/uLeaveRequestSchema.h"
#include "leave/uLeaveRights.h"
#include "payroll/model/uIndicatorRates.h"
#include "payroll/model/uIndicatorRepository.h"
#include "payroll/model/uIndicatorService.h"
#include "payroll/repository/uPayrollRepository.h"
#include "users/uCompanyRepository.h"
#include "users/uUserRepository.h"

namespace {

void Connect(TdmDatabase& ADatabase, const std::string& AFile) {
    TDbConnectionParams params;
    params.Name = "Demo";
    params.Provider = "SQLite";
    params.Database = AFile;
    // The forced-create option lets a missing file be made instead of failing to open.
    params.SpecificOptions = "SQLite.ForceCreateDatabase=True\r\n";
    // A failed connection raises an Exception carrying the driver's last error.
    if (!ADatabase.Connect(params))
        throw Exception("Nie można otworzyć bazy demonstracyjnej " + AFile + ": " + ADatabase.LastError());
}

bool EnsureCompany(TUniConnection* AConnection, TCompany& company) {
    TCompanyRepository companies(AConnection);
    // The schema is created before the lookup so that a brand-new file has the table to search.
    companies.CreateSchema();
    // The company is found by NIP, and either branch leaves company filled, so the caller always
    // gets its Id. The function returns true only when the company was added.
    if (companies.FindByNip(DemoCompanyNip, company)) return false;
    company.Kind = ckBusiness;
    company.ShortName = "Demo";
    company.Name = "Demo Sp. z o.o.";
    company.Nip = DemoCompanyNip;
    company.Email = "biuro@demo.example";
    company.AddressLine1 = "ul. Przykładowa 1";
    company.AddressLine2 = "00-001 Warszawa";
    companies.Save(company);
    return true;
}

constexpr const char* DemoEmail = "demo@firma.test";
constexpr const char* DemoEmployeeEmail = "jan.kowalski@firma.test";
constexpr const char* DemoSupervisorEmail = "anna.nowak@firma.test";

// A demo made before the accounts had addresses gets them; an address already there, perhaps a real
// mailbox put in to try the mail, stays. Saves the whole loaded user: call it before a password change.
void EnsureEmail(TUserRepository& AUsers, TUser& AUser, const char* AAddress, TDemoAccountChange& AChange) {
    // Whitespace counts as no address, so only an empty or blank one is replaced.
    if (!Trim(AUser.Email).empty()) return;
    AUser.Email = AAddress;
    AUsers.Save(AUser);
    AChange.EmailAdded = AAddress;
}

// True when the stored user's password had to change.
bool RefreshPassword(TUserRepository& AUsers, const TUser& AUser, const std::string& APassword) {
    // The stored hash is checked against the wanted password. A rerun with the same password
    // writes nothing and reports no change.
    if (AUser.CheckPassword(APassword)) return false;
    AUsers.ChangePassword(AUser.Id, APassword);
    return true;
}

// The user is added once; a later run with another password changes only the password.
int32_t EnsureUser(TUniConnection* AConnection, const std::string& APassword, TDemoDatabaseResult& AResult) {
    TUserRepository users(AConnection);
    users.CreateSchema();
    TUser user;
    if (users.FindByLogin(DemoLogin, user)) {
        EnsureEmail(users, user, DemoEmail, AResult.User);
        AResult.User.PasswordChanged = RefreshPassword(users, user, APassword);
        return user.Id;
    }
    user.Clear();
    user.Login = DemoLogin;
    user.FullName = "Użytkownik demonstracyjny";
    user.Email = DemoEmail;
    user.IsAdmin = true;
    user.SetPassword(APassword);
    // A new demo user is an administrator. PasswordChanged stays false because the account is
    // reported only as added.
    users.Save(user);
    AResult.User.Added = true;
    return user.Id;
}

int EnsureIndicators(TUniConnection* AConnection) {
    TIndicatorRepository repository(AConnection);
    repository.CreateSchema();
    TIndicatorService service(&repository);
    const TIndicatorUpdateResult update = service.UpdateFromCatalog();
    // A non-empty error from the catalog update aborts the whole fill. Otherwise the number of
    // indicators added is returned for the report.
    if (!update.Error.empty()) throw Exception("Aktualizacja wskaźników: " + update.Error);
    return update.Added;
}

constexpr const char* DemoEmployeePesel = "90010112356";

int32_t EnsurePerson(TPayrollRepository& APayroll, int32_t ACompanyId) {
    // The person is matched by PESEL among the company's employees. A match returns the existing
    // id and nothing is saved.
    for (const TContractPerson& person : APayroll.GetEmployees(ACompanyId, true))
        if (person.Pesel == DemoEmployeePesel) return person.Id;
    TContractPerson person;
    person.CompanyId = ACompanyId;
    person.FirstName = "Jan";
    person.LastName = "Kowalski";
    person.Pesel = DemoEmployeePesel;
    person.Street = "Przykładowa";
    person.HouseNumber = "2";
    person.City = "Warszawa";
    person.PostalCode = "00-001";
    person.Email = DemoEmployeeEmail;
    person.Active = true;
    APayroll.Persons().SavePerson(person, DemoLogin);
    // The id is read after SavePerson, which records DemoLogin as the author.
    return person.Id;
}

// An open-ended full-time contract; the leave entitlement of each year follows from it.
TDate EnsureContract(TPayrollRepository& APayroll, int32_t ACompanyId, int32_t APersonId) {
    const std::vector<TEmploymentContract> stored = APayroll.GetContracts(ACompanyId, APersonId);
    // Any stored contract stops a new one from being made, and the start date of the last one in
    // the list is returned.
    if (!stored.empty()) return stored.back().StartDate;
    TEmploymentContract contract = TEmploymentContract::Make(ACompanyId, APersonId, EncodeDate(2020, 1, 1));
    contract.Number = "UP/1/2020";
    contract.Position = "Specjalista";
    contract.MonthlySalary = Money::Parse("7000");
    APayroll.SaveContract(contract, DemoLogin);
    return contract.StartDate;
}

int32_t EnsureSupervisor(TUserRepository& AUsers, int32_t ACompanyId, const std::string& APassword,
                         TDemoAccountChange& AChange) {
    TUser user;
    if (AUsers.FindByLogin(DemoSupervisorLogin, user)) {
        EnsureEmail(AUsers, user, DemoSupervisorEmail, AChange);
        AChange.PasswordChanged = RefreshPassword(AUsers, user, APassword);
        return user.Id;
    }
    user.Clear();
    user.Login = DemoSupervisorLogin;
    user.FullName = "Anna Nowak";
    user.Email = DemoSupervisorEmail;
    // The supervisor is tied to the demo company and gets only view and edit on the leave approval
    // function, not administrator rights.
    user.CompanyIds = {ACompanyId};
    user.Permissions = {{std::string(LeaveApprovalFunction), {upView, upEdit}}};
    user.SetPassword(APassword);
    AUsers.Save(user);
    AChange.Added = true;
    return user.Id;
}

// The employee with his account and supervisor, written as the leave administration writes them.
void EnsureEmployee(TUniConnection* AConnection, int32_t ACompanyId, int32_t AActorId,
                    const TDemoPasswords& APasswords, TDemoDatabaseResult& AResult) {
    TIndicatorRepository indicatorRepository(AConnection);
    TIndicatorService indicators(&indicatorRepository);
    // The lambda refers to the local indicators. The rate objects given to payroll can therefore
    // only be used while this function runs, which holds because payroll is local too.
    const TIndicatorServiceFunc service = [&indicators] { return &indicators; };
    TPayrollRepository payroll(AConnection, std::make_shared<TIndicatorPayrollRates>(service),
                               std::make_shared<TIndicatorContractRates>(service));
    payroll.CreateSchema();
    // The leave request tables are migrated before the approver repository uses them.
    MigrateLeaveRequestSchema(AConnection);
    TUserRepository users(AConnection);
    TLeaveApproverRepository approvers(std::make_shared<TLeavePayrollAdapter>(&payroll), &users);

    const int32_t person = EnsurePerson(payroll, ACompanyId);
    const TDate hired = EnsureContract(payroll, ACompanyId, person);
    // Zero means no account is linked to the person yet. It is then created the way the leave
    // administration does it, with the demo user as actor.
    int32_t employee = approvers.UserOfPerson(ACompanyId, person);
    if (employee == 0) {
        TLeaveEmployeeAccount account = approvers.NewEmployeeAccount(ACompanyId, person);
        account.Login = DemoEmployeeLogin;
        account.Password = APasswords.Employee;
        employee = approvers.CreateEmployeeAccount(account, AActorId).Id;
        AResult.Employee.Added = true;
    }
    TUser user;
    if (!users.FindById(employee, user)) throw Exception("Nie odczytano konta pracownika demonstracyjnego.");
    EnsureEmail(users, user, DemoEmployeeEmail, AResult.Employee);
    // The printed password works as it is: the demo asks for no change at the first sign-in.
    if (user.MustChangePassword || !user.CheckPassword(APasswords.Employee)) {
        users.ChangePassword(employee, APasswords.Employee);
        // A newly created account may still have its password rewritten here, but it is reported
        // only as added.
        AResult.Employee.PasswordChanged = !AResult.Employee.Added;
    }

    const int32_t supervisor = EnsureSupervisor(users, ACompanyId, APasswords.Supervisor, AResult.Supervisor);
    // The approver is looked up as of the hire date and set only when it differs, so reruns leave
    // the assignment unchanged.
    if (approvers.ApproverOf(ACompanyId, person, hired) != supervisor)
        approvers.SetApprover(ACompanyId, person, supervisor, hired, AActorId);
}

}  // namespace

std::string DemoAccountChangeText(const TDemoAccountChange& AChange) {
    // Added takes precedence over the other flags. For example, EmailAdded "a@b" with
    // PasswordChanged gives "z adresem e-mail a@b i nowym hasłem".
    if (AChange.Added) return "dodany";
    std::string text;
    if (!AChange.EmailAdded.empty()) text = "z adresem e-mail " + AChange.EmailAdded;
    if (AChange.PasswordChanged) text += text.empty() ? "z nowym hasłem" : " i nowym hasłem";
    return text.empty() ? "bez zmian" : text;
}

TDemoDatabaseResult FillDemoDatabase(const std::string& ADatabaseFile, const TDemoPasswords& APasswords) {
    RegisterAllModules();
    TdmDatabase database;
    Connect(database, ADatabaseFile);
    TDemoDatabaseResult result;
    TCompany company;
    result.CompanyAdded = EnsureCompany(database.UniConnection(), company);
    // The demo user's id becomes the actor for the employee account and the approver assignment.
    const int32_t demo = EnsureUser(database.UniConnection(), APasswords.Demo, result);
    result.IndicatorsAdded = EnsureIndicators(database.UniConnection());
    // If either password is empty, no employee, contract, leave schema or supervisor is touched.
    if (!APasswords.Employee.empty() && !APasswords.Supervisor.empty())
        EnsureEmployee(database.UniConnection(), company.Id, demo, APasswords, result);
    return result;
}
