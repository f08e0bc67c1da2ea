// The bonus store's grants: granted bonuses with their type's and person's names, their saves (each
// recalculating the persons concerned in its transaction) and what a grant is worth.
#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/benefits/uPayrollBonusCalc.h"
#include "payroll/benefits/uPayrollBonusRepository.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Currency;
using StoreQuery::Date;
using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;
using StoreQuery::TextOrNull;

namespace {

constexpr const char* kGrantNotFound = "Nie znaleziono premii - mogła zostać usunięta.";

// Reads one row of QueryGrants' select, including the joined type name and person name.
TBonusGrant ReadBonusGrant(const TUniQuery& q) {
    TBonusGrant g;
    g.Id = IntField(q, "id");
    g.CompanyId = IntField(q, "id_firma");
    g.TypeId = IntField(q, "id_premia_rodzaj");
    g.PersonId = IntField(q, "id_umowa_wykonawca");
    g.ForFrom = DateOf(StoreQuery::DateField(q, "za_okres_od"));
    g.ForTo = DateOf(StoreQuery::DateField(q, "za_okres_do"));
    g.PayYear = IntField(q, "rok_wyplaty");
    g.PayMonth = IntField(q, "miesiac_wyplaty");
    g.PayrollId = IntField(q, "id_lista_plac");
    g.Amount = MoneyField(q, "kwota");
    g.Sales = MoneyField(q, "sprzedaz");
    g.Notes = TextField(q, "uwagi");
    ReadAuditAndVersion(q, g);
    g.TypeName = TextField(q, "nazwa_rodzaju");
    // Last name comes first. Trim drops the joining space when either part is empty.
    g.PersonName = Trim(TextField(q, "nazwisko") + " " + TextField(q, "imie"));
    return g;
}

}  // namespace

// ACondition is appended to the WHERE clause as given. Only integer parameters are bound, through
// IntParams, so the condition's placeholders must all be integers.
std::vector<TBonusGrant> TPayrollBonusRepository::QueryGrants(
    std::string_view ACondition, const std::vector<std::pair<std::string_view, int32_t>>& AParams) {
    std::vector<StoreQuery::TParam> params = StoreQuery::IntParams(AParams);
    const auto q = StoreQuery::Open(
        Connection(),
        "SELECT g.id, g.id_firma, g.id_premia_rodzaj, g.id_umowa_wykonawca, g.za_okres_od, g.za_okres_do, "
        "g.rok_wyplaty, g.miesiac_wyplaty, g.id_lista_plac, g.kwota, g.sprzedaz, g.uwagi, g.utworzyl, "
        "g.data_utworzenia, g.zmienil, g.data_modyfikacji, g.wersja, r.nazwa AS nazwa_rodzaju, w.nazwisko, w.imie "
        "FROM premia g JOIN premia_rodzaj r ON r.id = g.id_premia_rodzaj JOIN umowa_wykonawca w ON w.id = "
        "g.id_umowa_wykonawca WHERE " +
            std::string(ACondition),
        params);
    std::vector<TBonusGrant> result;
    for (; !q->Eof(); q->Next()) result.push_back(ReadBonusGrant(*q));
    return result;
}

std::vector<TBonusGrant> TPayrollBonusRepository::GetBonusGrants(int32_t ACompanyId, int32_t AYear, int32_t APersonId) {
    std::vector<std::pair<std::string_view, int32_t>> params;
    // CompanyRowsCondition returns the WHERE text and fills params to match. The year filter is
    // applied to the payout year column.
    const std::string condition = CompanyRowsCondition("g", "rok_wyplaty", ACompanyId, AYear, APersonId, params);
    std::vector<TBonusGrant> grants = QueryGrants(condition, params);
    FillPaidGrants(ACompanyId, grants);
    // The period key is payout year*100+month; for example, 2024 and 3 give 202403.
    SortByPeriodNameAndId(grants, [](const TBonusGrant& g) { return g.PayYear * 100 + g.PayMonth; });
    return grants;
}

bool TPayrollBonusRepository::FindBonusGrant(int32_t AId, TBonusGrant& AGrant) {
    // The lookup is by id alone; the company is taken from the row found.
    std::vector<TBonusGrant> grants = QueryGrants("g.id = :id", {{"id", AId}});
    if (grants.empty()) {
        // On a miss AGrant is reset to an empty grant, so the caller never keeps stale data.
        AGrant = TBonusGrant();
        return false;
    }
    FillPaidGrants(grants.front().CompanyId, grants);
    AGrant = std::move(grants.front());
    return true;
}

void TPayrollBonusRepository::SaveBonusGrant(TBonusGrant& AGrant, const std::string& AUser) {
    // The method works on a normalized copy, and AGrant is replaced only at the end after a
    // successful save.
    TBonusGrant grant = AGrant.Normalized();
    const TPayrollValidationResult check = ValidateBonusGrant(grant);
    if (!check.Valid) throw EPayrollError(check.Message);
    TBonusType type;
    // The type must exist and belong to the grant's own company.
    if (!FindBonusType(grant.TypeId, type) || type.CompanyId != grant.CompanyId)
        throw EPayrollError("Nie znaleziono rodzaju premii firmy.");
    RequirePersonInCompany(grant.CompanyId, grant.PersonId);
    std::vector<int32_t> persons = {grant.PersonId};
    if (grant.Id != 0) {
        TBonusGrant stored;
        // Another company's row is not this record's to change, whatever id it was given.
        if (!FindBonusGrant(grant.Id, stored) || stored.CompanyId != grant.CompanyId)
            throw EPayrollError(kGrantNotFound);
        // Optimistic locking: the caller's version must equal the stored one. WriteBonusGrant
        // checks it again in SQL for saves that race past this point.
        if (stored.Version != grant.Version)
            throw EPayrollConflictError(Format(
                "Premię zmienił w międzyczasie inny użytkownik (%s) - zamknij okno i otwórz je ponownie.",
                stored.ModifiedBy));
        // A grant already on an approved list cannot be changed.
        RequireNotOnApprovedList(pckBonusGrant, grant.Id, "Premia");
        // When the grant moves to another person, both the new and the old person are
        // recalculated.
        if (stored.PersonId != grant.PersonId) persons.push_back(stored.PersonId);
    }
    ResolvePayrollTarget(grant.CompanyId, grant.PersonId, grant.PayrollId, grant.PayYear, grant.PayMonth, "Premię");
    // One stamp taken before the transaction is written as the modification date, and as the
    // creation date on insert.
    const TDateTime stamp = Stamp();
    // The write and the recalculation run in one transaction, so the stored grant and the
    // recalculated items change together.
    InTransaction([&] {
        WriteBonusGrant(grant, AUser, stamp);
        RecalculatePersons(persons);
    });
    // The grant is reread so AGrant carries the new id, the raised version and the joined names.
    if (!FindBonusGrant(grant.Id, AGrant)) throw EPayrollError("Nie odczytano zapisanej premii.");
}

void TPayrollBonusRepository::WriteBonusGrant(TBonusGrant& AGrant, const std::string& AUser, TDateTime AStamp) {
    const std::string user = Trim(AUser);
    std::vector<StoreQuery::TParam> params = {
        Int("id_premia_rodzaj", AGrant.TypeId),     Int("id_umowa_wykonawca", AGrant.PersonId),
        Date("za_okres_od", AGrant.ForFrom),        Date("za_okres_do", AGrant.ForTo),
        Int("rok_wyplaty", AGrant.PayYear),         Int("miesiac_wyplaty", AGrant.PayMonth),
        Int("id_lista_plac", AGrant.PayrollId),     Currency("kwota", AGrant.Amount),
        Currency("sprzedaz", AGrant.Sales),         TextOrNull("uwagi", AGrant.Notes),
        TextOrNull("zmienil", user),                Date("data_modyfikacji", AStamp)};
    // A nonzero id updates the existing row; zero inserts a new one.
    if (AGrant.Id != 0) {
        params.push_back(Int("id", AGrant.Id));
        params.push_back(Int("wersja", AGrant.Version));
        // Matching on wersja makes the update touch nothing when someone saved in between. A
        // successful update raises the version by one.
        const int64_t changed = StoreQuery::Exec(
            Connection(),
            "UPDATE premia SET id_premia_rodzaj = :id_premia_rodzaj, id_umowa_wykonawca = :id_umowa_wykonawca, "
            "za_okres_od = :za_okres_od, za_okres_do = :za_okres_do, rok_wyplaty = :rok_wyplaty, miesiac_wyplaty = "
            ":miesiac_wyplaty, id_lista_plac = :id_lista_plac, kwota = :kwota, sprzedaz = :sprzedaz, uwagi = :uwagi, "
            "zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, wersja = wersja + 1 WHERE id = :id AND wersja "
            "= :wersja",
            params);
        // Zero rows mean the row is gone or its version moved, and both are reported as a
        // conflict.
        if (changed == 0)
            throw EPayrollConflictError("Premię zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je "
                                        "ponownie.");
        return;
    }
    // Company and creator are bound only on insert, so an update never moves a row to another
    // company.
    params.push_back(Int("id_firma", AGrant.CompanyId));
    params.push_back(TextOrNull("utworzyl", user));
    params.push_back(Date("data_utworzenia", AStamp));
    // New rows start at version 0. IdentityOutputClause sits between the column list and VALUES,
    // and InsertedId returns the new id into AGrant.
    AGrant.Id = InsertedId(
        "INSERT INTO premia (id_firma, id_premia_rodzaj, id_umowa_wykonawca, za_okres_od, za_okres_do, rok_wyplaty, "
        "miesiac_wyplaty, id_lista_plac, kwota, sprzedaz, uwagi, utworzyl, data_utworzenia, zmienil, "
        "data_modyfikacji, wersja)" +
            std::string(IdentityOutputClause()) +
            " VALUES (:id_firma, :id_premia_rodzaj, :id_umowa_wykonawca, :za_okres_od, :za_okres_do, :rok_wyplaty, "
            ":miesiac_wyplaty, :id_lista_plac, :kwota, :sprzedaz, :uwagi, :utworzyl, :data_utworzenia, :zmienil, "
            ":data_modyfikacji, 0)",
        params);
}

int32_t TPayrollBonusRepository::GrantToGroup(const TBonusGrant& AGrant, const std::vector<int32_t>& APersonIds,
                                              const std::string& AUser) {
    int32_t saved = 0;
    InTransaction([&] {
        for (const int32_t person : APersonIds) {
            // Each copy gets id 0 and version 0, so SaveBonusGrant inserts a fresh row for that
            // person with its own checks.
            TBonusGrant copy = AGrant;
            copy.Id = 0;
            copy.Version = 0;
            copy.PersonId = person;
            SaveBonusGrant(copy, AUser);
            // The count rises only after a successful save. An exception leaves the loop and is
            // passed on, so no count is returned then.
            ++saved;
        }
    });
    return saved;
}

void TPayrollBonusRepository::DeleteBonusGrant(int32_t AId) {
    TBonusGrant grant;
    // A missing id is ignored, so deleting twice does nothing.
    if (!FindBonusGrant(AId, grant)) return;
    RequireNotOnApprovedList(pckBonusGrant, AId, "Premia");
    InTransaction([&] {
        StoreQuery::Exec(Connection(), "DELETE FROM premia WHERE id = :id", {Int("id", AId)});
        // The person's items are recalculated in the same transaction as the delete.
        RecalculatePersons({grant.PersonId});
    });
}

TBonusComputation TPayrollBonusRepository::GrantComputation(const TBonusGrant& AGrant) {
    TBonusComputation cleared;
    // Threshold -1 marks a computation that could not be made, with every other field at its
    // default.
    cleared.Threshold = -1;
    TBonusType type;
    if (!FindBonusType(AGrant.TypeId, type)) return cleared;
    TEmploymentContract contract;
    // The contract is looked up on the last day of the grant's period.
    if (!GrantContract(AGrant.PersonId, AGrant.ForTo, contract)) return cleared;
    return ComputeBonusGrant(Payroll(), type, AGrant, contract, Payroll().AbsenceDays(AGrant.PersonId));
}

Money TPayrollBonusRepository::GrantAmount(const TBonusGrant& AGrant) {
    // Gives the default Money when the type or the contract is missing.
    return GrantComputation(AGrant).Amount;
}
