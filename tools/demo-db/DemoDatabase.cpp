#include "DemoDatabase.h"

#include "foundation/uDatabase.h"
#include "host/uModuleRegistration.h"
#include "payroll/model/uIndicatorRepository.h"
#include "payroll/model/uIndicatorService.h"
#include "users/uCompanyRepository.h"
#include "users/uUserRepository.h"

namespace {

void Connect(TdmDatabase& ADatabase, const std::string& AFile) {
    TDbConnectionParams params;
    params.Name = "Demo";
    params.Provider = "SQLite";
    params.Database = AFile;
    params.SpecificOptions = "SQLite.ForceCreateDatabase=True\r\n";
    if (!ADatabase.Connect(params))
        throw Exception("Nie można otworzyć bazy demonstracyjnej " + AFile + ": " + ADatabase.LastError());
}

bool EnsureCompany(TUniConnection* AConnection) {
    TCompanyRepository companies(AConnection);
    companies.CreateSchema();
    TCompany company;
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

// The user is added once; a later run with another password changes only the password.
void EnsureUser(TUniConnection* AConnection, const std::string& APassword, TDemoDatabaseResult& AResult) {
    TUserRepository users(AConnection);
    users.CreateSchema();
    TUser user;
    if (users.FindByLogin(DemoLogin, user)) {
        if (!user.CheckPassword(APassword)) {
            users.ChangePassword(user.Id, APassword);
            AResult.PasswordChanged = true;
        }
        return;
    }
    user.Clear();
    user.Login = DemoLogin;
    user.FullName = "Użytkownik demonstracyjny";
    user.IsAdmin = true;
    user.SetPassword(APassword);
    users.Save(user);
    AResult.UserAdded = true;
}

int EnsureIndicators(TUniConnection* AConnection) {
    TIndicatorRepository repository(AConnection);
    repository.CreateSchema();
    TIndicatorService service(&repository);
    const TIndicatorUpdateResult update = service.UpdateFromCatalog();
    if (!update.Error.empty()) throw Exception("Aktualizacja wskaźników: " + update.Error);
    return update.Added;
}

}  // namespace

TDemoDatabaseResult FillDemoDatabase(const std::string& ADatabaseFile, const std::string& APassword) {
    RegisterAllModules();
    TdmDatabase database;
    Connect(database, ADatabaseFile);
    TDemoDatabaseResult result;
    result.CompanyAdded = EnsureCompany(database.UniConnection());
    EnsureUser(database.UniConnection(), APassword, result);
    result.IndicatorsAdded = EnsureIndicators(database.UniConnection());
    return result;
}
