// The schema module "Firmy": the table firma and the six steps that add its later columns.
#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "users/uCompanyRepository.h"

namespace {

// One column of the table after nazwa. A Length of 0 selects the date-time type; any other value
// selects a string of that length.
struct TCompanyColumn {
    const char* Name;
    int Length;  // 0 = date-time
    int Step;
};

// The columns after nazwa, in table order, with the step that adds them.
const TCompanyColumn CompanyColumns[] = {{"nip", 10, 1},
                                         {"email", 255, 1},
                                         {"imie", 100, 1},
                                         {"nazwisko", 100, 1},
                                         {"data_urodzenia", 0, 1},
                                         {"telefon", 16, 1},
                                         {"adres_linia1", 512, 1},
                                         {"adres_linia2", 512, 1},
                                         {"data_utworzenia", 0, 1},
                                         {"data_modyfikacji", 0, 1},
                                         {"regon", 14, 2},
                                         {"data_rozpoczecia", 0, 3},
                                         {"bdo", 9, 4},
                                         {"koresp_adres_linia1", 512, 5},
                                         {"koresp_adres_linia2", 512, 5},
                                         {"wojewodztwo", 36, 6},
                                         {"powiat", 36, 6},
                                         {"gmina", 36, 6},
                                         {"nazwa_skrocona_zus", 31, 7}};

// The SQL type text comes from the dialect helpers for the connection's provider.
std::string ColumnType(const TUniConnection* AConnection, const TCompanyColumn& AColumn) {
    return AColumn.Length == 0 ? SqlDateTimeType(AConnection) : SqlStringType(AConnection, AColumn.Length);
}

std::vector<std::string> CreateFirmaStatements(const TUniConnection* AConnection) {
    // A null connection reads as an empty provider name and is refused like an unsupported
    // provider.
    const std::string provider = AConnection ? AConnection->ProviderName() : std::string();
    if (!TCompanyRepository::IsSupportedProvider(provider))
        throw ECompanyError(CompanyProviderRefusal(provider));
    std::string sql = "CREATE TABLE firma (id " + SqlIdentityPrimaryKey(AConnection, false) + ", " +
                      "rodzaj SMALLINT DEFAULT 1 NOT NULL, " + "nazwa_skrocona " +
                      SqlStringType(AConnection, 100) + " NOT NULL, " + "nazwa " +
                      SqlStringType(AConnection, 512) + " NOT NULL, ";
    // Columns of step 1 go straight into CREATE TABLE; later steps add the rest with ALTER TABLE.
    for (const TCompanyColumn& column : CompanyColumns)
        if (column.Step == 1) sql += std::string(column.Name) + " " + ColumnType(AConnection, column) + ", ";
    sql += "CONSTRAINT ck_firma_rodzaj CHECK (rodzaj BETWEEN 1 AND 2), ";
    // A business must have a NIP and a revenue-records company an e-mail. These are the same
    // requirements ValidateCompany checks.
    sql += "CONSTRAINT ck_firma_identyfikator CHECK ((rodzaj = 1 AND nip IS NOT NULL) OR ";
    sql += "(rodzaj = 2 AND email IS NOT NULL)))";
    // Both indexes are filtered: NULL NIPs never collide, and e-mails must be unique only among
    // revenue-records companies (rodzaj = 2).
    return {sql, "CREATE UNIQUE INDEX uq_firma_nip ON firma (nip) WHERE nip IS NOT NULL",
            "CREATE UNIQUE INDEX uq_firma_email ON firma (email) WHERE rodzaj = 2"};
}

std::vector<std::string> AddColumnStatements(const TUniConnection* AConnection, int AVersion) {
    std::vector<std::string> statements;
    // SQL Server writes ALTER TABLE firma ADD name; SQLite needs ADD COLUMN.
    const std::string add =
        std::string("ALTER TABLE firma ADD ") + (IsSqlServerConnection(AConnection) ? "" : "COLUMN ");
    // Example: step 5 yields two statements, one for each correspondence line. A step number with
    // no columns yields none. The provider is checked only in step 1.
    for (const TCompanyColumn& column : CompanyColumns)
        if (column.Step == AVersion)
            statements.push_back(add + column.Name + " " + ColumnType(AConnection, column));
    return statements;
}

TDbMigrationProc RunStepSql(int AVersion) {
    // The version is captured by value. The statements are built when the step runs, for the
    // connection it is given.
    return [AVersion](TUniConnection* AConnection) {
        for (const std::string& sql : CompanySchemaStepSql(AConnection, AVersion))
            ExecParamSQL(AConnection, sql);
    };
}

}  // namespace

std::vector<std::string> CompanySchemaStepSql(const TUniConnection* AConnection, int AVersion) {
    if (AVersion == 1) return CreateFirmaStatements(AConnection);
    return AddColumnStatements(AConnection, AVersion);
}

void RegisterCompanyMigrations(TDbMigrator& AMigrator) {
    const char* descriptions[] = {"Tabela firm",
                                  "REGON firmy",
                                  "Data rozpoczęcia działalności firmy",
                                  "Numer rejestrowy BDO firmy",
                                  "Adres do korespondencji firmy",
                                  "Województwo, powiat i gmina firmy",
                                  "Nazwa skrócona płatnika w ZUS"};
    // descriptions is indexed from zero, so version 1 takes the first text. A new step needs both
    // a description and columns tagged with its number.
    for (int version = 1; version <= 7; ++version)
        AMigrator.AddProc("Firmy", version, descriptions[version - 1], RunStepSql(version));
}
