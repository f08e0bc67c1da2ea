#pragma once
// The companies of the shared database (table firma, schema module "Firmy"), on SQL Server and SQLite
// only. Used on one thread at a time; the connection is not owned.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uDbMigrator.h"
#include "platform/db/UniConnection.h"
#include "users/uCompany.h"

// How a new id is read back: OUTPUT INSERTED.id on SQL Server, last_insert_rowid() on SQLite.
enum TCompanySqlDialect : uint8_t { cpdSqlServer, cpdSQLite };

class TCompanyRepository {
public:
    // Raises EArgumentNilException "Repozytorium firm wymaga połączenia z bazą danych." for a nil
    // connection and ECompanyError for a provider other than SQL Server or SQLite.
    explicit TCompanyRepository(TUniConnection* AConnection);

    static bool IsSupportedProvider(std::string_view AProviderName);
    TCompanySqlDialect Dialect() const { return FDialect; }

    bool SchemaExists();
    // Migrates "Firmy" with the process-wide registry; raises ECompanyError with its error text.
    void CreateSchema();

    // Every company by short name under the Polish collation ignoring case, equal names by id.
    TCompanyList GetCompanies();
    // False with a zeroed company when none matches.
    bool FindById(int32_t AId, TCompany& ACompany);
    // By the digits of the argument; no digits answer false without asking the database.
    bool FindByNip(std::string_view ANip, TCompany& ACompany);
    int32_t CompanyCount();
    // The NIPs of all businesses in ascending order.
    std::vector<std::string> GetNips();
    // Validates, refuses a changed kind, a NIP taken by another company and an e-mail taken by another
    // revenue-records company (ECompanyError, nothing written), then inserts or updates; ACompany comes
    // back as stored. No transaction: the unique indexes stay the last guard.
    void Save(TCompany& ACompany);
    // ECompanyError for an unknown id or a company other tables still refer to.
    void Delete(int32_t AId);

private:
    void CheckUnique(const TCompany& ACompany);
    int32_t Insert(const TCompany& ACompany);
    void Update(const TCompany& ACompany);

    TUniConnection* FConnection;
    TCompanySqlDialect FDialect;
};

// Registers the module "Firmy" (seven steps).
void RegisterCompanyMigrations(TDbMigrator& AMigrator);
// The statements of a step (1 to 7) for the connection's provider; step 1 on a provider other than SQL
// Server or SQLite raises the constructor's ECompanyError.
std::vector<std::string> CompanySchemaStepSql(const TUniConnection* AConnection, int AVersion);
// "Firmy są obsługiwane w bazach SQL Server i SQLite (wybrano: <provider>)."
std::string CompanyProviderRefusal(std::string_view AProviderName);
// The insert of a new company in the dialect.
std::string CompanyInsertSql(TCompanySqlDialect ADialect);
