// The fund store's grant writes: saving one grant or a group (all or none), deleting one, each with the
// persons concerned recalculated in the same transaction.
#include "payroll/benefits/uSocialFundRepository.h"

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Currency;
using StoreQuery::Date;
using StoreQuery::Int;
using StoreQuery::TextOrNull;

namespace {

// Shared message for a grant id that does not resolve to a row of the same company, so an id from
// another company reads the same as a deleted grant.
constexpr const char* kGrantNotFound = "Nie znaleziono świadczenia - mogło zostać usunięte.";

}  // namespace

// The method works on a normalized copy and writes into AGrant only at the end, by rereading the
// stored row, so a check that throws leaves the caller's record as it was. An id of 0 means
// insert; any other id means an update guarded by the version the caller read.
void TSocialFundRepository::SaveGrant(TSocialBenefitGrant& AGrant, const std::string& AUser) {
    TSocialBenefitGrant g = AGrant.Normalized();
    const TPayrollValidationResult check = ValidateSocialBenefitGrant(g);
    if (!check.Valid) throw EPayrollError(check.Message);
    // The benefit type must exist and belong to the grant's own company; a type id of another
    // company is rejected the same way as a missing one.
    TSocialBenefitType type;
    if (!FindBenefitType(g.BenefitTypeId, type) || type.CompanyId != g.CompanyId)
        throw EPayrollError("Nie znaleziono rodzaju świadczenia firmy.");

    // Persons whose payroll is recalculated after the write; it always starts with the person the
    // grant now belongs to.
    std::vector<int32_t> persons = {g.PersonId};
    if (g.Id != 0) {
        TSocialBenefitGrant stored;
        // Another company's row is not this record's to change, whatever id it was given.
        if (!FindGrant(g.Id, stored) || stored.CompanyId != g.CompanyId) throw EPayrollError(kGrantNotFound);
        // This early check names the user who changed the row. The UPDATE still filters on wersja
        // because another save can land between this read and the write.
        if (stored.Version != g.Version)
            throw EPayrollConflictError(
                Format("Świadczenie zmienił w międzyczasie inny użytkownik (%s) - zamknij okno i otwórz je "
                       "ponownie.",
                       stored.ModifiedBy));
        // Only existing grants go through this check; a new grant has no id to look up yet.
        RequireNotOnApprovedList(g.Id);
        // A grant moved to another person affects both payrolls, e.g. stored person 7 and new
        // person 9 give persons {9, 7}.
        if (stored.PersonId != g.PersonId) persons.push_back(stored.PersonId);
    }
    // These period and employment checks run after the version check, so a stale record fails with
    // a conflict before its target month is examined.
    ResolvePayrollTarget(g.CompanyId, g.PersonId, g.PayrollId, g.PayYear, g.PayMonth);
    RequireFundYear(g.CompanyId, g.PayYear, "świadczenie z funduszu");
    RequireEmploymentInMonth(g.CompanyId, g.PersonId, g.PayYear, g.PayMonth);

    // One stamp and one trimmed user are taken for the whole save, so an insert gets identical
    // created and modified values.
    const TDateTime stamp = Stamp();
    const std::string user = Trim(AUser);
    // The row write and the recalculation of every affected person run inside one InTransaction
    // call, matching the same-transaction rule of this file.
    InTransaction([&] {
        // Parameters shared by both statements; the update adds id and version, and the insert
        // adds company, creator and creation date.
        std::vector<StoreQuery::TParam> params = {Int("id_zfss_rodzaj", g.BenefitTypeId),
                                                  Int("id_umowa_wykonawca", g.PersonId),
                                                  Int("forma", SocialBenefitFormCode(g.Form)),
                                                  Currency("kwota", g.Amount),
                                                  Date("data_przyznania", g.GrantDate),
                                                  Int("rok_wyplaty", g.PayYear),
                                                  Int("miesiac_wyplaty", g.PayMonth),
                                                  Int("id_lista_plac", g.PayrollId),
                                                  TextOrNull("uwagi", g.Notes),
                                                  TextOrNull("zmienil", user),
                                                  Date("data_modyfikacji", stamp)};
        if (g.Id != 0) {
            params.push_back(Int("id", g.Id));
            params.push_back(Int("wersja", g.Version));
            // Exec returning 0 means no row had this id with this version, so the row was changed
            // or removed after the check above.
            if (StoreQuery::Exec(
                    Connection(),
                    "UPDATE zfss_swiadczenie SET id_zfss_rodzaj = :id_zfss_rodzaj, id_umowa_wykonawca = "
                    ":id_umowa_wykonawca, forma = :forma, kwota = :kwota, data_przyznania = "
                    ":data_przyznania, rok_wyplaty = :rok_wyplaty, miesiac_wyplaty = :miesiac_wyplaty, "
                    "id_lista_plac = :id_lista_plac, uwagi = :uwagi, zmienil = :zmienil, "
                    "data_modyfikacji = :data_modyfikacji, wersja = wersja + 1 WHERE id = :id AND wersja "
                    "= :wersja",
                    params) == 0)
                throw EPayrollConflictError(
                    "Świadczenie zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je "
                    "ponownie.");
        } else {
            params.push_back(Int("id_firma", g.CompanyId));
            params.push_back(TextOrNull("utworzyl", user));
            params.push_back(Date("data_utworzenia", stamp));
            // New rows start at version 0, and g.Id takes the generated key, which the final
            // reread depends on.
            g.Id = InsertedId(
                "INSERT INTO zfss_swiadczenie (id_firma, id_zfss_rodzaj, id_umowa_wykonawca, forma, kwota, "
                "data_przyznania, rok_wyplaty, miesiac_wyplaty, id_lista_plac, uwagi, utworzyl, "
                "data_utworzenia, zmienil, data_modyfikacji, wersja)" +
                    std::string(IdentityOutputClause()) +
                    " VALUES (:id_firma, :id_zfss_rodzaj, :id_umowa_wykonawca, :forma, :kwota, "
                    ":data_przyznania, :rok_wyplaty, :miesiac_wyplaty, :id_lista_plac, :uwagi, "
                    ":utworzyl, :data_utworzenia, :zmienil, :data_modyfikacji, 0)",
                params);
        }
        // Recalculation comes after the write so it sees the new amount, period and person.
        for (const int32_t person : persons) Payroll().RecalculatePerson(person, 0, true);
    });
    // AGrant is refilled from the store with the new version and paid amounts, so saving it again
    // passes the version check.
    if (!FindGrant(g.Id, AGrant)) throw EPayrollError("Nie odczytano zapisanego świadczenia.");
}

// All persons are handled inside one outer transaction. An exception from any SaveGrant leaves the
// loop and propagates; ASkipped and the count are assigned only after the whole loop completes.
int32_t TSocialFundRepository::GrantToGroup(const TSocialBenefitGrant& APattern,
                                            const std::vector<int32_t>& APersonIds, const std::string& AUser,
                                            std::vector<std::string>& ASkipped) {
    int32_t saved = 0;
    std::vector<std::string> skipped;
    InTransaction([&] {
        for (const int32_t person : APersonIds) {
            // Each person gets a fresh copy with id and version cleared, so every entry is
            // inserted, never an update of the pattern's row. A person listed twice gets two
            // grants.
            TSocialBenefitGrant g = APattern;
            g.Id = 0;
            g.Version = 0;
            g.PersonId = person;
            // A zero amount in the pattern means each person's suggested amount is used; a nonzero
            // amount is given to everyone as is.
            if (g.Amount == Money()) {
                std::string reason;
                g.Amount = SuggestedAmount(g.BenefitTypeId, person, g.PayYear, reason);
                // With no positive suggestion the person is skipped, labelled by name or, if not
                // found, by id, e.g. "1234 - " followed by the reason from SuggestedAmount.
                if (g.Amount <= Money()) {
                    TContractPerson found;
                    const std::string name = Payroll().Persons().FindPerson(person, found)
                                                 ? found.NameLastFirst()
                                                 : std::to_string(person);
                    skipped.push_back(name + " - " + reason);
                    continue;
                }
            }
            SaveGrant(g, AUser);
            // Counts only persons actually written; skipped persons are not counted.
            ++saved;
        }
    });
    ASkipped = std::move(skipped);
    return saved;
}

// A missing id returns without error, so a repeated delete is harmless. The grant is read first to
// learn whose payroll must be recalculated afterwards.
void TSocialFundRepository::DeleteGrant(int32_t AId) {
    TSocialBenefitGrant grant;
    if (!FindGrant(AId, grant)) return;
    // Runs before the transaction, so a grant that fails this check is never deleted.
    RequireNotOnApprovedList(AId);
    InTransaction([&] {
        StoreQuery::Exec(Connection(), "DELETE FROM zfss_swiadczenie WHERE id = :id", {Int("id", AId)});
        Payroll().RecalculatePerson(grant.PersonId, 0, true);
    });
}
