// The fund store's income statements: one per person and year, their review reasons, deleting one or a batch,
// and the persons who may receive a benefit in a month.
#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/benefits/uSocialFundRepository.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Currency;
using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;
using StoreQuery::TextOrNull;

namespace {

// Row reader for QueryStatements, private to this file; FiledOn keeps only the date part of the
// stored value.
TSocialIncomeStatement ReadIncomeStatement(const TUniQuery& AQuery) {
    TSocialIncomeStatement s;
    s.Id = IntField(AQuery, "id");
    s.CompanyId = IntField(AQuery, "id_firma");
    s.PersonId = IntField(AQuery, "id_umowa_wykonawca");
    s.Year = IntField(AQuery, "rok");
    s.FiledOn = DateOf(StoreQuery::DateField(AQuery, "data_zlozenia"));
    s.IncomePerPerson = MoneyField(AQuery, "dochod_na_osobe");
    s.FamilySize = IntField(AQuery, "liczba_osob");
    s.Notes = TextField(AQuery, "uwagi");
    ReadAuditAndVersion(AQuery, s);
    s.PersonName = Trim(TextField(AQuery, "nazwisko") + " " + TextField(AQuery, "imie"));
    return s;
}

}  // namespace

// ACondition is appended after WHERE as is, using aliases s and w. Unlike the grant and exemption
// queries there is no ORDER BY, so row order is whatever the store returns.
std::vector<TSocialIncomeStatement> TSocialFundRepository::QueryStatements(std::string_view ACondition,
                                                                           const TIntParams& AParams) {
    std::vector<StoreQuery::TParam> params = StoreQuery::IntParams(AParams);
    const auto q = StoreQuery::Open(
        Connection(),
        std::string("SELECT s.id, s.id_firma, s.id_umowa_wykonawca, s.rok, s.data_zlozenia, s.dochod_na_osobe, "
                    "s.liczba_osob, s.uwagi, s.utworzyl, s.data_utworzenia, s.zmienil, s.data_modyfikacji, s.wersja, "
                    "w.nazwisko, w.imie FROM zfss_oswiadczenie s JOIN umowa_wykonawca w ON w.id = "
                    "s.id_umowa_wykonawca WHERE ") +
            std::string(ACondition),
        params);
    std::vector<TSocialIncomeStatement> statements;
    for (; !q->Eof(); q->Next()) statements.push_back(ReadIncomeStatement(*q));
    return statements;
}

std::vector<TSocialIncomeStatement> TSocialFundRepository::GetStatements(int32_t ACompanyId, int32_t AYear,
                                                                         int32_t APersonId, TDate AToday) {
    TIntParams params;
    const std::string condition = CompanyRowsCondition("s", "rok", ACompanyId, AYear, APersonId, params);
    std::vector<TSocialIncomeStatement> statements = QueryStatements(condition, params);
    // Review reasons are computed only when AToday is nonzero.
    if (AToday != 0) {
        // All the company's grants, of every year, are loaded once and then matched in memory by
        // person and pay year for each statement, so the work grows with statements times grants.
        const std::vector<TSocialBenefitGrant> grants = QueryGrants("g.id_firma = :id_firma", {{"id_firma", ACompanyId}});
        for (TSocialIncomeStatement& s : statements) {
            const bool hasGrants = std::any_of(grants.begin(), grants.end(), [&](const TSocialBenefitGrant& g) {
                return g.PersonId == s.PersonId && g.PayYear == s.Year;
            });
            // The reason depends on the statement, on whether it has grants in its year, and on
            // AToday.
            s.ReviewReason = StatementReviewReason(s, hasGrants, AToday);
        }
    }
    SortByPeriodNameAndId(statements, [](const TSocialIncomeStatement& st) { return st.Year; });
    return statements;
}

// Matches person and year without a company filter; on a miss AStatement is reset to a default
// statement and false is returned.
bool TSocialFundRepository::FindStatement(int32_t APersonId, int32_t AYear, TSocialIncomeStatement& AStatement) {
    const std::vector<TSocialIncomeStatement> found =
        QueryStatements("s.id_umowa_wykonawca = :id_osoby AND s.rok = :rok", {{"id_osoby", APersonId}, {"rok", AYear}});
    AStatement = found.empty() ? TSocialIncomeStatement() : found.front();
    return !found.empty();
}

void TSocialFundRepository::SaveStatement(TSocialIncomeStatement& AStatement, const std::string& AUser) {
    TSocialIncomeStatement s = AStatement.Normalized();
    const TPayrollValidationResult check = ValidateSocialIncomeStatement(s);
    if (!check.Valid) throw EPayrollError(check.Message);
    RequirePersonInCompany(s.CompanyId, s.PersonId);
    TSocialIncomeStatement other;
    // One statement per person and year: a new one (id 0) for a pair that already has a statement
    // is rejected, while resaving the same row passes.
    if (FindStatement(s.PersonId, s.Year, other) && other.Id != s.Id)
        throw EPayrollError(
            Format("Oświadczenie osoby na %d r. już jest - popraw je zamiast dodawać nowe.", s.Year));
    // Existing statements are reread by id; another company's row is rejected like a missing one,
    // and a version mismatch names the user who changed it.
    if (s.Id != 0) {
        const std::vector<TSocialIncomeStatement> stored = QueryStatements("s.id = :id", {{"id", s.Id}});
        // A statement of another company is not this company's to change: as if it did not exist.
        if (stored.empty() || stored.front().CompanyId != s.CompanyId)
            throw EPayrollError("Nie znaleziono oświadczenia - mogło zostać usunięte.");
        if (stored.front().Version != s.Version)
            throw EPayrollConflictError(Format(
                "Oświadczenie zmienił w międzyczasie inny użytkownik (%s) - zamknij okno i otwórz je ponownie.",
                stored.front().ModifiedBy));
    }

    const TDateTime stamp = Stamp();
    const std::string user = Trim(AUser);
    // Statement writes run without InTransaction and trigger no payroll recalculation.
    std::vector<StoreQuery::TParam> params = {
        Int("id_umowa_wykonawca", s.PersonId), Int("rok", s.Year), StoreQuery::Date("data_zlozenia", s.FiledOn),
        Currency("dochod_na_osobe", s.IncomePerPerson), Int("liczba_osob", s.FamilySize),
        TextOrNull("uwagi", s.Notes), TextOrNull("zmienil", user), StoreQuery::Date("data_modyfikacji", stamp)};
    if (s.Id != 0) {
        params.push_back(Int("id", s.Id));
        params.push_back(Int("wersja", s.Version));
        // The wersja filter rejects the update when the row changed after the check above; Exec
        // then returns 0.
        if (StoreQuery::Exec(Connection(),
                             "UPDATE zfss_oswiadczenie SET id_umowa_wykonawca = :id_umowa_wykonawca, rok = :rok, "
                             "data_zlozenia = :data_zlozenia, dochod_na_osobe = :dochod_na_osobe, liczba_osob = "
                             ":liczba_osob, uwagi = :uwagi, zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, "
                             "wersja = wersja + 1 WHERE id = :id AND wersja = :wersja",
                             params) == 0)
            throw EPayrollConflictError(
                "Oświadczenie zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je ponownie.");
    } else {
        params.push_back(Int("id_firma", s.CompanyId));
        params.push_back(TextOrNull("utworzyl", user));
        params.push_back(StoreQuery::Date("data_utworzenia", stamp));
        // The generated id is not kept; the reread below finds the new row by person and year
        // instead.
        InsertedId(std::string("INSERT INTO zfss_oswiadczenie (id_firma, id_umowa_wykonawca, rok, data_zlozenia, "
                               "dochod_na_osobe, liczba_osob, uwagi, utworzyl, data_utworzenia, zmienil, "
                               "data_modyfikacji, wersja)") +
                       std::string(IdentityOutputClause()) +
                       " VALUES (:id_firma, :id_umowa_wykonawca, :rok, :data_zlozenia, :dochod_na_osobe, :liczba_osob, "
                       ":uwagi, :utworzyl, :data_utworzenia, :zmienil, :data_modyfikacji, 0)",
                   params);
    }
    // AStatement is refilled from the store, so it carries the new id and version.
    if (!FindStatement(s.PersonId, s.Year, AStatement)) throw EPayrollError("Nie odczytano zapisanego oświadczenia.");
}

// A missing id returns without error; the delete itself filters on id only.
void TSocialFundRepository::DeleteStatement(int32_t AId) {
    if (QueryStatements("s.id = :id", {{"id", AId}}).empty()) return;
    StoreQuery::Exec(Connection(), "DELETE FROM zfss_oswiadczenie WHERE id = :id", {Int("id", AId)});
}

// Loads the company's statements with year and person both passed as 0 and keeps those given a
// nonempty review reason for AToday.
std::vector<TSocialIncomeStatement> TSocialFundRepository::StatementsForReview(int32_t ACompanyId, TDate AToday) {
    std::vector<TSocialIncomeStatement> review;
    for (const TSocialIncomeStatement& s : GetStatements(ACompanyId, 0, 0, AToday))
        if (!s.ReviewReason.empty()) review.push_back(s);
    return review;
}

// All deletes run in one transaction. The id_firma filter means an id of another company, or one
// already gone, removes nothing and adds nothing to the count, e.g. ids {3, 3, 8} with 8 in
// another company return 1.
int32_t TSocialFundRepository::DeleteStatements(int32_t ACompanyId, const std::vector<int32_t>& AIds) {
    int32_t deleted = 0;
    InTransaction([&] {
        for (const int32_t id : AIds)
            deleted += static_cast<int32_t>(
                StoreQuery::Exec(Connection(), "DELETE FROM zfss_oswiadczenie WHERE id = :id AND id_firma = :id_firma",
                                 {Int("id", id), Int("id_firma", ACompanyId)}));
    });
    return deleted;
}

// Collects each person whose contract has a period in the month, once, then keeps the company
// employees from GetEmployees whose id was collected, so the result follows that list's order and
// holds only persons it returns.
TContractPersons TSocialFundRepository::Employees(int32_t ACompanyId, int32_t AYear, int32_t AMonth) {
    std::vector<int32_t> ids;
    for (const TEmploymentContract& contract : Payroll().GetContracts(ACompanyId, 0)) {
        TDate first = 0;
        TDate last = 0;
        // first and last only receive the period; the check keeps each person id once even with
        // several contracts in the month.
        if (contract.PeriodInMonth(AYear, AMonth, first, last) && !IntegerArrayContains(ids, contract.PersonId))
            ids.push_back(contract.PersonId);
    }
    TContractPersons result;
    for (const TContractPerson& person : Payroll().GetEmployees(ACompanyId, true))
        if (IntegerArrayContains(ids, person.Id)) result.push_back(person);
    return result;
}
