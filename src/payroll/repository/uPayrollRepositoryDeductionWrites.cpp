// Writing wage deduction titles. Every refusal comes before the transaction; the write, the recalculation of
// the persons concerned under the approved-results guard (which writes the amounts taken under the title)
// and the read-back share one transaction.
#include "core/Format.h"
#include "core/Text.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Currency;
using StoreQuery::Date;
using StoreQuery::Int;
using StoreQuery::TextOrNull;
using StoreQuery::TParam;

// The title is normalized and validated, its person must belong to its company, and an existing
// title must still exist in that company at the same version before the transaction starts. ATitle
// is assigned only at the end, so any refusal or failure leaves the caller's title as it was
// passed.
void TPayrollRepository::SaveDeduction(TDeductionTitle& ATitle, const std::string& AUser) {
    TDeductionTitle t = ATitle.Normalized();
    const TPayrollValidationResult valid = ValidateDeductionTitle(t);
    if (!valid.Valid) throw EPayrollError(valid.Message);
    TContractPerson person;
    // An unknown person and a person of another company get the same refusal.
    if (!FPersons->FindPerson(t.PersonId, person) || person.CompanyId != t.CompanyId)
        throw EPayrollError("Pracownik potrącenia nie należy do firmy.");
    TDeductionTitle stored;
    if (t.Id != 0) {
        // The company of a title never changes: another company's title is not this caller's.
        if (!FindDeduction(t.Id, stored) || stored.CompanyId != t.CompanyId)
            throw EPayrollError("Nie znaleziono tytułu potrącenia - mógł zostać usunięty.");
        // The version is checked here so the message can name the last editor. The UPDATE repeats
        // the version test in its WHERE, because another write can land between this read and the
        // transaction.
        if (stored.Version != t.Version)
            throw EPayrollConflictError(Format(
                "Tytuł potrącenia zmienił w międzyczasie inny użytkownik (%s) - zamknij okno i otwórz je "
                "ponownie.",
                stored.ModifiedBy));
        // Deducted holds the sums read by FindDeduction, so a title can move to another person
        // only while nothing has been taken under it.
        if (stored.PersonId != t.PersonId && stored.Deducted > Money())
            throw EPayrollError(
                "Z tytułu potrącano już wynagrodzenie - pracownika nie można zmienić (dodaj nowy tytuł).");
    }

    // Both the title's person and, when an existing title moves, its previous person go to the
    // recalculation. For a new title, stored keeps its default Id of 0, so the list has one entry.
    std::vector<int32_t> persons{t.PersonId};
    if (stored.Id != 0 && stored.PersonId != t.PersonId) persons.push_back(stored.PersonId);
    // One stamp serves as both the creation time and the modification time of a new title.
    const TDateTime stamp = FClock();
    const std::string user = Trim(AUser);
    // These are the columns both statements share; the UPDATE adds id and version, and the INSERT
    // adds the company and creator columns.
    std::vector<TParam> params{Int("id_umowa_wykonawca", t.PersonId),
                               Int("rodzaj", DeductionKindCode(t.Kind)),
                               TextOrNull("wierzyciel", t.Creditor),
                               TextOrNull("adres_1", t.Address1),
                               TextOrNull("adres_2", t.Address2),
                               TextOrNull("sygnatura", t.Reference),
                               TextOrNull("rachunek", t.Account),
                               Currency("kwota_zadluzenia", t.Debt),
                               Currency("kwota_miesieczna", t.MonthlyAmount),
                               Date("data_od", t.DateFrom),
                               Date("data_do", t.DateTo),
                               Int("kolejnosc", t.Order),
                               TextOrNull("uwagi", t.Notes),
                               Int("zakres", DeductionScopeCode(t.Scope)),
                               Date("data_doreczenia", t.ServedDate),
                               TextOrNull("zmienil", user),
                               Date("data_modyfikacji", stamp)};
    TDeductionTitle saved;
    RunInTransaction([&] {
        ChangeAndRecalculate(persons, [&] {
            if (t.Id != 0) {
                params.push_back(Int("id", t.Id));
                params.push_back(Int("wersja", t.Version));
                // Zero affected rows means the row's version moved on, or the row went away, after
                // the check above. The throw leaves through ChangeAndRecalculate and
                // RunInTransaction, so the read-back never runs.
                if (StoreQuery::Exec(
                        FConnection,
                        "UPDATE potracenie SET id_umowa_wykonawca = :id_umowa_wykonawca, rodzaj = :rodzaj, "
                        "wierzyciel = :wierzyciel, adres_1 = :adres_1, adres_2 = :adres_2, sygnatura = :sygnatura, "
                        "rachunek = :rachunek, kwota_zadluzenia = :kwota_zadluzenia, kwota_miesieczna = "
                        ":kwota_miesieczna, data_od = :data_od, data_do = :data_do, kolejnosc = :kolejnosc, uwagi = "
                        ":uwagi, zakres = :zakres, data_doreczenia = :data_doreczenia, zmienil = :zmienil, "
                        "data_modyfikacji = :data_modyfikacji, wersja = wersja + 1 WHERE id = :id AND wersja = "
                        ":wersja",
                        params) == 0)
                    throw EPayrollConflictError(
                        "Tytuł potrącenia zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je "
                        "ponownie.");
            } else {
                // The company is written only on insert; the UPDATE never sets it, so an existing
                // title keeps its company. A new title starts at version 0.
                params.push_back(Int("id_firma", t.CompanyId));
                params.push_back(TextOrNull("utworzyl", user));
                params.push_back(Date("data_utworzenia", stamp));
                // InsertIdClause sits between the column list and VALUES. The returned id goes
                // into t.Id, so the read-back after the recalculation finds the new row.
                t.Id = InsertAndGetId(
                    std::string("INSERT INTO potracenie (id_firma, id_umowa_wykonawca, rodzaj, wierzyciel, "
                                "adres_1, adres_2, sygnatura, rachunek, kwota_zadluzenia, kwota_miesieczna, "
                                "data_od, data_do, kolejnosc, uwagi, zakres, data_doreczenia, utworzyl, "
                                "data_utworzenia, zmienil, data_modyfikacji, wersja)") +
                        std::string(InsertIdClause()) +
                        " VALUES (:id_firma, :id_umowa_wykonawca, :rodzaj, :wierzyciel, :adres_1, :adres_2, "
                        ":sygnatura, :rachunek, :kwota_zadluzenia, :kwota_miesieczna, :data_od, :data_do, "
                        ":kolejnosc, :uwagi, :zakres, :data_doreczenia, :utworzyl, :data_utworzenia, :zmienil, "
                        ":data_modyfikacji, 0)",
                    params);
            }
        });
        // Read after the recalculation, so the sums show what it took under the title.
        if (!FindDeduction(t.Id, saved)) throw EPayrollError("Nie odczytano zapisanego tytułu potrącenia.");
    });
    // The caller gets the row as stored: its id, the raised version, the audit columns and the
    // sums after the recalculation.
    ATitle = saved;
}

// An id that no longer exists is ignored. The deduction lines on payroll items and bills are
// deleted before the title row, so no line is left pointing at a missing title. All three deletes
// run inside ChangeAndRecalculate for the title's person.
void TPayrollRepository::DeleteDeduction(int32_t AId) {
    TDeductionTitle title;
    if (!FindDeduction(AId, title)) return;
    // Only amounts on approved lists and bills block the delete; amounts on other lists and bills
    // are removed with the title.
    if (title.DeductedApproved > Money())
        throw EPayrollError(Format("Z tytułu „%s” potrącono %s na zatwierdzonych listach płac lub rachunkach - "
                                   "zamiast usuwać wpisz dzień „do”.",
                                   title.Text(), MoneyText(title.DeductedApproved)));
    ChangeAndRecalculate({title.PersonId}, [&] {
        for (const char* sql : {"DELETE FROM lista_plac_potracenie WHERE id_potracenie = :id",
                                "DELETE FROM umowa_rachunek_potracenie WHERE id_potracenie = :id",
                                "DELETE FROM potracenie WHERE id = :id"})
            StoreQuery::Exec(FConnection, sql, {Int("id", AId)});
    });
}
