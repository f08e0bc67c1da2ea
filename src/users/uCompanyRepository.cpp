/*
 * Reads and writes company records in the firma table. Every SELECT, INSERT and UPDATE is built
 * from one column list, so the column order always matches CompanyParams and CompanyFromRow. The
 * constructor fixes the dialect from the connection's provider, and the dialect decides how Insert
 * gets the new id back. Save is the write path for a company: it normalises and validates,
 * compares with the stored row, runs CheckUnique against every company, stamps the times, then
 * updates or inserts and rereads the row. Delete checks that the company exists first and rewraps
 * database errors as ECompanyError.
 */
#include "users/uCompanyRepository.h"

#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "foundation/uStoreQuery.h"
#include "platform/db/DbError.h"

using namespace StoreQuery;

namespace {

// The columns of firma after id, in table order: the select list and the insert list.
constexpr const char* CompanyColumnList =
    "rodzaj, nazwa_skrocona, nazwa, nip, email, imie, nazwisko, data_urodzenia, telefon, adres_linia1, "
    "adres_linia2, data_utworzenia, data_modyfikacji, regon, data_rozpoczecia, bdo, koresp_adres_linia1, "
    "koresp_adres_linia2, wojewodztwo, powiat, gmina, nazwa_skrocona_zus";

// Shared by GetCompanies, FindById and FindByNip; the two finders append their WHERE clauses to
// it.
const std::string SelectCompanies = std::string("SELECT id, ") + CompanyColumnList + " FROM firma";

std::vector<std::string> WrittenColumns() {
    std::vector<std::string> columns;
    // Splitting the same list keeps the written columns in step with the select list. Trimming
    // drops the space after each comma.
    for (const std::string& part : SplitString(CompanyColumnList, ',')) columns.push_back(Trim(part));
    return columns;
}

std::string ParamList(const std::vector<std::string>& AColumns) {
    std::vector<std::string> params;
    // Each parameter takes its column's name. Example: rodzaj, nazwa becomes :rodzaj, :nazwa.
    for (const std::string& c : AColumns) params.push_back(":" + c);
    return JoinStrings(params, ", ");
}

TCompany CompanyFromRow(const TUniQuery& q) {
    TCompany c;
    c.Id = IntField(q, "id");
    // A stored code other than 1 or 2 raises here, which stops the read of a whole list.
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
    // Cut to the day, as Save writes it, so a start date read back carries no time of day.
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
    // Reset first so that a false result always leaves a zeroed company. Only the first row is
    // read.
    ACompany = TCompany{};
    if (AQuery.Eof()) return false;
    ACompany = CompanyFromRow(AQuery);
    return true;
}

// Empty texts and zero dates are written as NULL; the start date as a whole day.
std::vector<TParam> CompanyParams(const TCompany& c) {
    // The order follows the column list, with id last; the UPDATE's WHERE clause uses id.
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

}  // namespace

std::string CompanyInsertSql(TCompanySqlDialect ADialect) {
    // On SQL Server, OUTPUT INSERTED.id goes between the column list and VALUES so the statement
    // returns the new id. SQLite gets the plain insert.
    return std::string("INSERT INTO firma (") + CompanyColumnList + ")" +
           (ADialect == cpdSqlServer ? " OUTPUT INSERTED.id" : "") + " VALUES (" +
           ParamList(WrittenColumns()) + ")";
}

std::string CompanyProviderRefusal(std::string_view AProviderName) {
    return Format("Firmy są obsługiwane w bazach SQL Server i SQLite (wybrano: %s).", AProviderName);
}

// ---- the repository -----------------------------------------------------------------------------------

TCompanyRepository::TCompanyRepository(TUniConnection* AConnection) : FConnection(AConnection) {
    // Checked before the connection is used; its provider name is read next.
    if (!AConnection) throw EArgumentNilException("Repozytorium firm wymaga połączenia z bazą danych.");
    if (!IsSupportedProvider(AConnection->ProviderName()))
        throw ECompanyError(CompanyProviderRefusal(AConnection->ProviderName()));
    // IsSupportedProvider has already passed, so any provider other than SQL Server is SQLite
    // here.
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
        // The inner block ends the query before sorting begins.
        auto q = Open(FConnection, SelectCompanies);
        for (; !q->Eof(); q->Next()) companies.push_back(CompanyFromRow(*q));
    }
    std::sort(companies.begin(), companies.end(), [](const TCompany& a, const TCompany& b) {
        const int order = PolishCompareText(a.ShortName, b.ShortName);
        // Equal short names fall back to the id, so the order is the same on every call.
        return order != 0 ? order < 0 : a.Id < b.Id;
    });
    return companies;
}

bool TCompanyRepository::FindById(int32_t AId, TCompany& ACompany) {
    auto q = Open(FConnection, SelectCompanies + " WHERE id = :id", {Int("id", AId)});
    return FirstCompany(*q, ACompany);
}

bool TCompanyRepository::FindByNip(std::string_view ANip, TCompany& ACompany) {
    const std::string digits = Company::DigitsOnly(ANip);
    // Save stores NIPs as digits only, so a text with no digits could never match. It is answered
    // without a query.
    if (digits.empty()) {
        ACompany = TCompany{};
        return false;
    }
    auto q = Open(FConnection, SelectCompanies + " WHERE nip = :nip", {Text("nip", digits)});
    return FirstCompany(*q, ACompany);
}

int32_t TCompanyRepository::CompanyCount() {
    return static_cast<int32_t>(Scalar(FConnection, "SELECT COUNT(*) FROM firma"));
}

std::vector<std::string> TCompanyRepository::GetNips() {
    std::vector<std::string> nips;
    // rodzaj = 1 is the code of ckBusiness, so a revenue-records company is left out even when it
    // has a NIP.
    auto q = Open(FConnection, "SELECT nip FROM firma WHERE rodzaj = 1 AND nip IS NOT NULL ORDER BY nip");
    for (; !q->Eof(); q->Next()) nips.push_back(TextField(*q, "nip"));
    return nips;
}

void TCompanyRepository::CheckUnique(const TCompany& ACompany) {
    // Loads every company and compares them in memory, so the cost grows with the table. A write
    // by someone else between this check and the insert or update is caught only by the unique
    // indexes.
    for (const TCompany& other : GetCompanies()) {
        // A company is never a duplicate of itself; a new company has id 0.
        if (other.Id == ACompany.Id) continue;
        // The NIP rule applies across both kinds. An empty NIP never clashes.
        if (!ACompany.Nip.empty() && ACompany.Nip == other.Nip)
            throw ECompanyError(
                Format("Firma z NIP %s już istnieje (%s).", ACompany.FormattedNip(), other.ShortName));
        // E-mails clash only between two revenue-records companies. They are compared with the
        // Polish case-insensitive rule.
        if (ACompany.Kind == ckRevenueRecords && other.Kind == ckRevenueRecords &&
            PolishSameText(ACompany.Email, other.Email))
            throw ECompanyError(Format("Ewidencja przychodów dla adresu %s już istnieje (%s).",
                                       ACompany.Email, other.ShortName));
    }
}

int32_t TCompanyRepository::Insert(const TCompany& ACompany) {
    // The flag tells the helper whether the statement returns the id itself (SQL Server) or the id
    // must be read back afterwards.
    return InsertReturningId(FConnection, FDialect == cpdSqlServer, CompanyInsertSql(FDialect),
                             CompanyParams(ACompany));
}

void TCompanyRepository::Update(const TCompany& ACompany) {
    // Zero changed rows means the row vanished after Save looked it up.
    if (Exec(FConnection, UpdateSql(), CompanyParams(ACompany)) == 0)
        throw ECompanyError(
            Format("Firma o identyfikatorze %d nie istnieje - mogła zostać usunięta.", ACompany.Id));
}

void TCompanyRepository::Save(TCompany& ACompany) {
    TCompany company = ACompany.Normalized();
    // ValidateCompany normalises again; normalising an already normalised copy changes nothing.
    const TCompanyValidationResult validation = ValidateCompany(company);
    if (validation.HasError()) throw ECompanyError(validation.Message);
    TCompany stored;
    // stored is filled only for an existing company; it supplies that company's creation time
    // below.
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
    // A new company gets the same instant as both its creation and modification time.
    company.CreatedAt = company.Id != 0 ? stored.CreatedAt : now;
    company.ModifiedAt = now;
    if (company.Id != 0)
        Update(company);
    else
        company.Id = Insert(company);
    // Rereading returns the row as the database holds it. If the row cannot be found, the written
    // copy is returned instead.
    if (!FindById(company.Id, ACompany)) ACompany = company;
}

void TCompanyRepository::Delete(int32_t AId) {
    TCompany company;
    // The existence check gives an unknown id its own message, instead of a delete that quietly
    // removes nothing.
    if (!FindById(AId, company)) throw ECompanyError(Format("Firma o identyfikatorze %d nie istnieje.", AId));
    try {
        Exec(FConnection, "DELETE FROM firma WHERE id = :id", {Int("id", AId)});
    } catch (const EDatabaseError& e) {
        throw ECompanyError(
            std::string("Nie można usunąć firmy, która ma dane w programie (np. ustawienia podatkowe). ") +
            e.what());
    }
}
