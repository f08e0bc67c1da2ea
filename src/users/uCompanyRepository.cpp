#include "users/uCompanyRepository.h"

#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "platform/db/DbError.h"
#include "users/uStoreQuery.h"

using namespace StoreQuery;

namespace {

constexpr const char* SelectCompanies =
    "SELECT id, rodzaj, nazwa_skrocona, nazwa, nip, email, imie, nazwisko, data_urodzenia, telefon, "
    "adres_linia1, "
    "adres_linia2, data_utworzenia, data_modyfikacji, regon, data_rozpoczecia, bdo, koresp_adres_linia1, "
    "koresp_adres_linia2, wojewodztwo, powiat, gmina, nazwa_skrocona_zus FROM firma";

// The written columns in the order of the insert; data_utworzenia is left out of an update.
const std::vector<std::string>& WrittenColumns() {
    static const std::vector<std::string> columns{"rodzaj",
                                                  "nazwa_skrocona",
                                                  "nazwa",
                                                  "nip",
                                                  "email",
                                                  "imie",
                                                  "nazwisko",
                                                  "data_urodzenia",
                                                  "telefon",
                                                  "adres_linia1",
                                                  "adres_linia2",
                                                  "data_utworzenia",
                                                  "data_modyfikacji",
                                                  "regon",
                                                  "data_rozpoczecia",
                                                  "bdo",
                                                  "koresp_adres_linia1",
                                                  "koresp_adres_linia2",
                                                  "wojewodztwo",
                                                  "powiat",
                                                  "gmina",
                                                  "nazwa_skrocona_zus"};
    return columns;
}

std::string ParamList(const std::vector<std::string>& AColumns) {
    std::vector<std::string> params;
    for (const std::string& c : AColumns) params.push_back(":" + c);
    return JoinStrings(params, ", ");
}

std::string UnsupportedProviderMessage(std::string_view AProvider) {
    return Format("Firmy są obsługiwane w bazach SQL Server i SQLite (wybrano: %s).", AProvider);
}

TCompany CompanyFromRow(const TUniQuery& q) {
    TCompany c;
    c.Id = IntField(q, "id");
    c.Kind = CompanyKindFromCode(IntField(q, "rodzaj"));
    c.ShortName = TextField(q, "nazwa_skrocona");
    c.Name = TextField(q, "nazwa");
    c.Nip = TextField(q, "nip");
    c.Email = TextField(q, "email");
    c.FirstName = TextField(q, "imie");
    c.LastName = TextField(q, "nazwisko");
    c.BirthDate = DateField(q, "data_urodzenia");
    c.Phone = TextField(q, "telefon");
    c.AddressLine1 = TextField(q, "adres_linia1");
    c.AddressLine2 = TextField(q, "adres_linia2");
    c.CreatedAt = DateField(q, "data_utworzenia");
    c.ModifiedAt = DateField(q, "data_modyfikacji");
    c.Regon = TextField(q, "regon");
    c.StartDate = DateOf(DateField(q, "data_rozpoczecia"));
    c.Bdo = TextField(q, "bdo");
    c.CorrAddressLine1 = TextField(q, "koresp_adres_linia1");
    c.CorrAddressLine2 = TextField(q, "koresp_adres_linia2");
    c.Voivodeship = TextField(q, "wojewodztwo");
    c.County = TextField(q, "powiat");
    c.Commune = TextField(q, "gmina");
    c.ZusShortName = TextField(q, "nazwa_skrocona_zus");
    return c;
}

bool FirstCompany(TUniQuery& AQuery, TCompany& ACompany) {
    ACompany = TCompany{};
    if (AQuery.Eof()) return false;
    ACompany = CompanyFromRow(AQuery);
    return true;
}

// Empty texts and zero dates are written as NULL; the start date as a whole day.
std::vector<TParam> CompanyParams(const TCompany& c) {
    return {Int("rodzaj", CompanyKindCode(c.Kind)),
            TextOrNull("nazwa_skrocona", c.ShortName),
            TextOrNull("nazwa", c.Name),
            TextOrNull("nip", c.Nip),
            TextOrNull("email", c.Email),
            TextOrNull("imie", c.FirstName),
            TextOrNull("nazwisko", c.LastName),
            Date("data_urodzenia", c.BirthDate),
            TextOrNull("telefon", c.Phone),
            TextOrNull("adres_linia1", c.AddressLine1),
            TextOrNull("adres_linia2", c.AddressLine2),
            Date("data_utworzenia", c.CreatedAt),
            Date("data_modyfikacji", c.ModifiedAt),
            TextOrNull("regon", c.Regon),
            Date("data_rozpoczecia", DateOf(c.StartDate)),
            TextOrNull("bdo", c.Bdo),
            TextOrNull("koresp_adres_linia1", c.CorrAddressLine1),
            TextOrNull("koresp_adres_linia2", c.CorrAddressLine2),
            TextOrNull("wojewodztwo", c.Voivodeship),
            TextOrNull("powiat", c.County),
            TextOrNull("gmina", c.Commune),
            TextOrNull("nazwa_skrocona_zus", c.ZusShortName),
            Int("id", c.Id)};
}

std::string UpdateSql() {
    std::vector<std::string> sets;
    for (const std::string& column : WrittenColumns())
        if (column != "data_utworzenia") sets.push_back(column + " = :" + column);
    return "UPDATE firma SET " + JoinStrings(sets, ", ") + " WHERE id = :id";
}

// ---- schema -------------------------------------------------------------------------------------------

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

std::string ColumnType(const TUniConnection* AConnection, const TCompanyColumn& AColumn) {
    return AColumn.Length == 0 ? SqlDateTimeType(AConnection) : SqlStringType(AConnection, AColumn.Length);
}

std::vector<std::string> CreateFirmaStatements(const TUniConnection* AConnection) {
    const std::string provider = AConnection ? AConnection->ProviderName() : std::string();
    if (!TCompanyRepository::IsSupportedProvider(provider))
        throw ECompanyError(UnsupportedProviderMessage(provider));
    std::string sql = "CREATE TABLE firma (id " + SqlIdentityPrimaryKey(AConnection, false) + ", " +
                      "rodzaj SMALLINT DEFAULT 1 NOT NULL, " + "nazwa_skrocona " +
                      SqlStringType(AConnection, 100) + " NOT NULL, " + "nazwa " +
                      SqlStringType(AConnection, 512) + " NOT NULL, ";
    for (const TCompanyColumn& column : CompanyColumns)
        if (column.Step == 1) sql += std::string(column.Name) + " " + ColumnType(AConnection, column) + ", ";
    sql += "CONSTRAINT ck_firma_rodzaj CHECK (rodzaj BETWEEN 1 AND 2), ";
    sql += "CONSTRAINT ck_firma_identyfikator CHECK ((rodzaj = 1 AND nip IS NOT NULL) OR ";
    sql += "(rodzaj = 2 AND email IS NOT NULL)))";
    return {sql, "CREATE UNIQUE INDEX uq_firma_nip ON firma (nip) WHERE nip IS NOT NULL",
            "CREATE UNIQUE INDEX uq_firma_email ON firma (email) WHERE rodzaj = 2"};
}

std::vector<std::string> AddColumnStatements(const TUniConnection* AConnection, int AVersion) {
    std::vector<std::string> statements;
    const std::string add =
        std::string("ALTER TABLE firma ADD ") + (IsSqlServerConnection(AConnection) ? "" : "COLUMN ");
    for (const TCompanyColumn& column : CompanyColumns)
        if (column.Step == AVersion)
            statements.push_back(add + column.Name + " " + ColumnType(AConnection, column));
    return statements;
}

TDbMigrationProc RunStepSql(int AVersion) {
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

std::string CompanyInsertSql(TCompanySqlDialect ADialect) {
    std::vector<std::string> columns = WrittenColumns();
    return "INSERT INTO firma (" + JoinStrings(columns, ", ") + ")" +
           (ADialect == cpdSqlServer ? " OUTPUT INSERTED.id" : "") + " VALUES (" + ParamList(columns) + ")";
}

void RegisterCompanyMigrations(TDbMigrator& AMigrator) {
    const char* descriptions[] = {"Tabela firm",
                                  "REGON firmy",
                                  "Data rozpoczęcia działalności firmy",
                                  "Numer rejestrowy BDO firmy",
                                  "Adres do korespondencji firmy",
                                  "Województwo, powiat i gmina firmy",
                                  "Nazwa skrócona płatnika w ZUS"};
    for (int version = 1; version <= 7; ++version)
        AMigrator.AddProc("Firmy", version, descriptions[version - 1], RunStepSql(version));
}

// ---- the repository -----------------------------------------------------------------------------------

TCompanyRepository::TCompanyRepository(TUniConnection* AConnection) : FConnection(AConnection) {
    if (!AConnection) throw EArgumentNilException("Repozytorium firm wymaga połączenia z bazą danych.");
    if (!IsSupportedProvider(AConnection->ProviderName()))
        throw ECompanyError(UnsupportedProviderMessage(AConnection->ProviderName()));
    FDialect = SameText(AConnection->ProviderName(), "SQL Server") ? cpdSqlServer : cpdSQLite;
}

bool TCompanyRepository::IsSupportedProvider(std::string_view AProviderName) {
    return SameText(AProviderName, "SQL Server") || SameText(AProviderName, "SQLite");
}

bool TCompanyRepository::SchemaExists() {
    return TableExists(FConnection, "firma");
}

void TCompanyRepository::CreateSchema() {
    std::string error;
    if (!TDbMigrator::Global().MigrateModule(FConnection, "Firmy", error)) throw ECompanyError(error);
}

TCompanyList TCompanyRepository::GetCompanies() {
    TCompanyList companies;
    {
        auto q = Open(FConnection, SelectCompanies);
        for (; !q->Eof(); q->Next()) companies.push_back(CompanyFromRow(*q));
    }
    std::sort(companies.begin(), companies.end(), [](const TCompany& a, const TCompany& b) {
        const int order = PolishCompareText(a.ShortName, b.ShortName);
        return order != 0 ? order < 0 : a.Id < b.Id;
    });
    return companies;
}

bool TCompanyRepository::FindById(int32_t AId, TCompany& ACompany) {
    auto q = Open(FConnection, std::string(SelectCompanies) + " WHERE id = :id", {Int("id", AId)});
    return FirstCompany(*q, ACompany);
}

bool TCompanyRepository::FindByNip(std::string_view ANip, TCompany& ACompany) {
    const std::string digits = Company::DigitsOnly(ANip);
    if (digits.empty()) {
        ACompany = TCompany{};
        return false;
    }
    auto q = Open(FConnection, std::string(SelectCompanies) + " WHERE nip = :nip", {Text("nip", digits)});
    return FirstCompany(*q, ACompany);
}

int32_t TCompanyRepository::CompanyCount() {
    return static_cast<int32_t>(Scalar(FConnection, "SELECT COUNT(*) FROM firma"));
}

std::vector<std::string> TCompanyRepository::GetNips() {
    std::vector<std::string> nips;
    auto q = Open(FConnection, "SELECT nip FROM firma WHERE rodzaj = 1 AND nip IS NOT NULL ORDER BY nip");
    for (; !q->Eof(); q->Next()) nips.push_back(TextField(*q, "nip"));
    return nips;
}

void TCompanyRepository::CheckUnique(const TCompany& ACompany) {
    for (const TCompany& other : GetCompanies()) {
        if (other.Id == ACompany.Id) continue;
        if (!ACompany.Nip.empty() && ACompany.Nip == other.Nip)
            throw ECompanyError(
                Format("Firma z NIP %s już istnieje (%s).", ACompany.FormattedNip(), other.ShortName));
        if (ACompany.Kind == ckRevenueRecords && other.Kind == ckRevenueRecords &&
            PolishSameText(ACompany.Email, other.Email))
            throw ECompanyError(Format("Ewidencja przychodów dla adresu %s już istnieje (%s).",
                                       ACompany.Email, other.ShortName));
    }
}

int32_t TCompanyRepository::Insert(const TCompany& ACompany) {
    auto q = NewQuery(FConnection, CompanyInsertSql(FDialect));
    SetParams(*q, CompanyParams(ACompany));
    if (FDialect == cpdSqlServer) {
        q->Open();
        return q->Fields(0).AsInteger();
    }
    q->ExecSQL();
    q->SetSQL("SELECT last_insert_rowid()");
    q->Open();
    return q->Fields(0).AsInteger();
}

void TCompanyRepository::Update(const TCompany& ACompany) {
    auto q = NewQuery(FConnection, UpdateSql());
    SetParams(*q, CompanyParams(ACompany));
    q->ExecSQL();
    if (q->RowsAffected() == 0)
        throw ECompanyError(
            Format("Firma o identyfikatorze %d nie istnieje - mogła zostać usunięta.", ACompany.Id));
}

void TCompanyRepository::Save(TCompany& ACompany) {
    TCompany company = ACompany.Normalized();
    const TCompanyValidationResult validation = ValidateCompany(company);
    if (validation.HasError()) throw ECompanyError(validation.Message);
    TCompany stored;
    if (company.Id != 0) {
        if (!FindById(company.Id, stored))
            throw ECompanyError(
                Format("Firma o identyfikatorze %d nie istnieje - mogła zostać usunięta.", company.Id));
        if (stored.Kind != company.Kind)
            throw ECompanyError(Format("Nie można zmienić rodzaju firmy %s (%s).", stored.ShortName,
                                       CompanyKindText(stored.Kind)));
    }
    CheckUnique(company);
    const TDateTime now = ::Now();
    company.CreatedAt = company.Id != 0 ? stored.CreatedAt : now;
    company.ModifiedAt = now;
    if (company.Id != 0)
        Update(company);
    else
        company.Id = Insert(company);
    if (!FindById(company.Id, ACompany)) ACompany = company;
}

void TCompanyRepository::Delete(int32_t AId) {
    TCompany company;
    if (!FindById(AId, company)) throw ECompanyError(Format("Firma o identyfikatorze %d nie istnieje.", AId));
    try {
        Exec(FConnection, "DELETE FROM firma WHERE id = :id", {Int("id", AId)});
    } catch (const EDatabaseError& e) {
        throw ECompanyError(
            std::string("Nie można usunąć firmy, która ma dane w programie (np. ustawienia podatkowe). ") +
            e.what());
    }
}
