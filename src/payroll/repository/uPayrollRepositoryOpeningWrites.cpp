// Writing year openings: one per person and year, the person's items recalculated from the opening's year
// under the approved-results guard in the same transaction. An opening moved to another person or year
// takes the former person along, and a stored opening that has gone is never written as if it were there.
#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Currency;
using StoreQuery::Date;
using StoreQuery::Flag;
using StoreQuery::Int;
using StoreQuery::TextOrNull;
using StoreQuery::TParam;

namespace {

// Saves and deletes a person's opening data for a year, running each write through
// ChangeAndRecalculate with the affected people and the first day of the earliest year concerned.
// SaveOpening requires the person to belong to the company, validates the opening, allows one
// opening per person and year and, for a stored opening, requires it to still exist under the same
// company. OpeningParams names each parameter after its column, and ParamColumns uses those names
// to build both the INSERT and the UPDATE, so one set serves both. OpeningMissing is the error
// raised whenever the stored opening is no longer found.
const char* const OpeningMissing = "Nie znaleziono danych z poprzedniego programu - mogły zostać usunięte.";

// Both dates are cut to the day with DateOf, the relief is stored as its code and the flag goes
// through Flag.
std::vector<TParam> OpeningParams(const TPayrollOpening& o, const std::string& AUser, TDateTime AStamp) {
    return {Int("id_firma", o.CompanyId),
            Int("id_umowa_wykonawca", o.PersonId),
            Int("rok", o.Year),
            Date("dzien_przejscia", DateOf(o.TransitionDate)),
            Currency("przychod", o.Revenue),
            Currency("koszty", o.Costs),
            Currency("przychod_autorskie", o.CopyrightRevenue),
            Currency("koszty_autorskie", o.CopyrightCosts),
            Currency("podstawa_opodatkowania", o.TaxBase),
            Currency("zaliczka", o.Advance),
            Currency("skladki_odliczone", o.SocialDeducted),
            Currency("skladka_zdrowotna", o.Health),
            Currency("przychod_zwolniony", o.ExemptRevenue),
            Int("ulga", BillReliefCode(o.Relief)),
            Currency("skladki_od_zwolnionego", o.SocialExempt),
            Currency("podstawa_emerytalna", o.PensionBase),
            Currency("nadgodziny", o.OvertimeHours),
            Int("dni_chorobowe", o.SickPayDays),
            Date("niezdolnosc_od", DateOf(o.IncapacityFrom)),
            Int("dni_okresu_zasilkowego", o.BenefitDays),
            Flag("zasilek_zus", o.BenefitFromZus),
            TextOrNull("uwagi", o.Notes),
            TextOrNull("zmienil", AUser),
            Date("data_modyfikacji", AStamp)};
}

}  // namespace

// Works on a copy; the caller's object is replaced only after the transaction has returned, by the
// opening as read back.
void TPayrollRepository::SaveOpening(TPayrollOpening& AOpening, const std::string& AUser) {
    TPayrollOpening o = AOpening;
    o.Notes = Trim(o.Notes);
    TContractPerson person;
    if (!FPersons->FindPerson(o.PersonId, person) || person.CompanyId != o.CompanyId)
        throw EPayrollError("Wybierz pracownika firmy.");
    const std::string invalid = ValidatePayrollOpening(o);
    if (!invalid.empty()) throw EPayrollError(invalid);
    // The limit counts UTF-16 code units, so a character outside the basic plane counts as two.
    if (Utf16Length(o.Notes) > 500) throw EPayrollError("Uwagi - najwyżej 500 znaków.");
    TPayrollOpening same;
    // Another opening for the same person and year blocks the save, while the opening itself,
    // matched by its own id, does not.
    if (FindOpening(o.PersonId, o.Year, same) && same.Id != o.Id)
        throw EPayrollError(
            Format("Dane z poprzedniego programu pracownika %s na %d r. są już zapisane - popraw je.",
                   person.NameLastFirst(), o.Year));

    std::vector<int32_t> persons{o.PersonId};
    int32_t fromYear = o.Year;
    if (o.Id != 0) {
        TPayrollOpening stored;
        // The company of a stored opening never changes: another company's opening is not this caller's.
        if (!FindOpeningById(o.Id, stored) || stored.CompanyId != o.CompanyId)
            throw EPayrollError(OpeningMissing);
        // What the former person's year had from this opening goes with it.
        if (stored.PersonId != o.PersonId) persons.push_back(stored.PersonId);
        // Recalculation starts at the first day of the earlier year: moving an opening from year Y
        // to Y+1 redoes Y, which loses it, as well as Y+1.
        fromYear = std::min(fromYear, stored.Year);
    }

    const TDateTime stamp = FClock();
    const std::vector<TParam> params = OpeningParams(o, Trim(AUser), stamp);
    TPayrollOpening saved;
    RunInTransaction([&] {
        ChangeAndRecalculate(
            persons,
            [&] {
                if (o.Id != 0) {
                    std::vector<TParam> update = params;
                    update.push_back(Int("id", o.Id));
                    // Zero rows means the opening was deleted after the check above, so nothing is
                    // written in its name.
                    if (StoreQuery::Exec(FConnection,
                                         "UPDATE pracownik_dane_poczatkowe SET " +
                                             ParamColumns(params, clAssignments) + " WHERE id = :id",
                                         update) == 0)
                        throw EPayrollError(OpeningMissing);
                } else {
                    o.Id = InsertAndGetId("INSERT INTO pracownik_dane_poczatkowe (" +
                                              ParamColumns(params, clNames) + ")" +
                                              std::string(InsertIdClause()) + " VALUES (" +
                                              ParamColumns(params, clValues) + ")",
                                          params);
                }
            },
            EncodeDate(fromYear, 1, 1));
        // Read back inside the transaction, so that no error can follow a committed write.
        if (!FindOpeningById(o.Id, saved))
            throw EPayrollError("Nie odczytano zapisanych danych z poprzedniego programu.");
    });
    AOpening = saved;
}

// Deleting an opening that is already gone is not an error; otherwise the person's items are
// recalculated from the first day of the opening's year.
void TPayrollRepository::DeleteOpening(int32_t AId) {
    TPayrollOpening stored;
    if (!FindOpeningById(AId, stored)) return;
    ChangeAndRecalculate(
        {stored.PersonId},
        [&] {
            StoreQuery::Exec(FConnection, "DELETE FROM pracownik_dane_poczatkowe WHERE id = :id",
                             {Int("id", AId)});
        },
        EncodeDate(stored.Year, 1, 1));
}
