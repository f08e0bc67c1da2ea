// Payroll lists, writing side: saving, deleting, approving and reopening a list, each change of results
// made under the approved-results guard of the list's people.
#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Currency;
using StoreQuery::Date;
using StoreQuery::Int;
using StoreQuery::TextOrNull;

// Saves, deletes, approves and reopens payroll lists, running each change that can move people's
// results through ChangeAndRecalculate with the people who have items on the list, which
// PayrollPersons gives distinct and ascending. SavePayroll and ChangePayrollStatus check in SQL
// that the row still holds the version or state read earlier, and turn a zero row count into a
// conflict error or a false result. Every save and status change bumps wersja, so an editor
// holding an older copy gets a conflict on its next save. Approval recalculates while the list is
// open, changes the state, notifies FPosting when it is set and then recalculates the same people
// again. Reopening is refused while PayrollLedgerLock reports the list's month locked.
std::vector<int32_t> TPayrollRepository::PayrollPersons(int32_t APayrollId) {
    std::vector<int32_t> persons;
    const auto q = StoreQuery::Open(FConnection,
                                    "SELECT DISTINCT id_umowa_wykonawca FROM lista_plac_pozycja WHERE "
                                    "id_lista_plac = :id ORDER BY id_umowa_wykonawca",
                                    {Int("id", APayrollId)});
    for (; !q->Eof(); q->Next()) persons.push_back(StoreQuery::IntField(*q, "id_umowa_wykonawca"));
    return persons;
}

// Works on a trimmed copy, so the caller's object changes only after the whole transaction has
// returned, and then becomes the list as read back with its id, version and totals.
void TPayrollRepository::SavePayroll(TPayroll& APayroll, const std::string& AUser) {
    TPayroll list = APayroll;
    list.Number = Trim(list.Number);
    list.Description = Trim(list.Description);
    list.Notes = Trim(list.Notes);
    // DateOf keeps only the day, so the comparison with the stored payment date below sees a
    // change of day and not of time.
    list.PaymentDate = DateOf(list.PaymentDate);
    const TPayrollValidationResult valid = ValidatePayroll(list);
    if (!valid.Valid) throw EPayrollError(valid.Message);

    std::vector<int32_t> persons;
    // A new list (Id 0) has no items yet, so persons stays empty and nothing is recalculated for
    // it.
    if (list.Id != 0) {
        TPayroll stored;
        if (!FindPayroll(list.Id, stored))
            throw EPayrollError("Nie znaleziono listy płac - mogła zostać usunięta.");
        if (stored.Status == prsApproved) throw EPayrollError(ApprovedListText(stored));
        // The caller's version must still be the stored one; the UPDATE checks it again for a
        // change made between this read and the write.
        if (stored.Version != list.Version)
            throw EPayrollConflictError(Format(
                "Listę płac %s zmienił w międzyczasie inny użytkownik (%s) - zamknij okno i otwórz ją ponownie.",
                stored.Number, stored.ModifiedBy));
        // The company always comes from the stored row, so a save cannot move a list to another
        // company.
        list.CompanyId = stored.CompanyId;
        // Only what the calculation of an item reads from its list moves its people's results.
        if (stored.Year != list.Year || stored.Month != list.Month || stored.PaymentDate != list.PaymentDate ||
            stored.AccidentRate != list.AccidentRate)
            persons = PayrollPersons(list.Id);
    }
    // Numbers are unique within a company; the row being saved is left out of the count by its own
    // id.
    if (StoreQuery::Scalar(FConnection,
                           "SELECT COUNT(*) FROM lista_plac WHERE id_firma = :id_firma AND numer = :numer AND "
                           "id <> :id",
                           {Int("id_firma", list.CompanyId), TextOrNull("numer", list.Number), Int("id", list.Id)}) >
        0)
        throw EPayrollError(Format("Lista płac o numerze %s już jest - zmień numer.", list.Number));

    const TDateTime stamp = FClock();
    const std::string user = Trim(AUser);
    std::vector<StoreQuery::TParam> params{
        TextOrNull("numer", list.Number),          Int("rok", list.Year),
        Int("miesiac", list.Month),                Date("data_wyplaty", list.PaymentDate),
        TextOrNull("opis", list.Description),      Currency("stopa_wypadkowa", list.AccidentRate),
        TextOrNull("uwagi", list.Notes),           TextOrNull("zmienil", user),
        Date("data_modyfikacji", stamp)};
    TPayroll saved;
    // persons is empty when none of year, month, payment date or accident rate changed, so editing
    // only the number, description or notes touches just the list row.
    RunInTransaction([&] {
        ChangeAndRecalculate(persons, [&] {
            if (list.Id != 0) {
                params.push_back(Int("id", list.Id));
                params.push_back(Int("wersja", list.Version));
                // The WHERE repeats the version and requires stan 1, the state an insert writes,
                // so a list approved or saved by someone else since the checks above updates no
                // row and raises a conflict instead of being overwritten.
                if (StoreQuery::Exec(FConnection,
                                     "UPDATE lista_plac SET numer = :numer, rok = :rok, miesiac = :miesiac, "
                                     "data_wyplaty = :data_wyplaty, opis = :opis, stopa_wypadkowa = "
                                     ":stopa_wypadkowa, uwagi = :uwagi, zmienil = :zmienil, data_modyfikacji = "
                                     ":data_modyfikacji, wersja = wersja + 1 WHERE id = :id AND wersja = :wersja "
                                     "AND stan = 1",
                                     params) == 0)
                    throw EPayrollConflictError(Format(
                        "Listę płac %s zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz ją ponownie.",
                        list.Number));
            } else {
                params.push_back(Int("id_firma", list.CompanyId));
                params.push_back(TextOrNull("utworzyl", user));
                params.push_back(Date("data_utworzenia", stamp));
                // A new list starts with stan 1 and wersja 0, and its creator and last modifier
                // are the same user with the same stamp.
                list.Id = InsertAndGetId(
                    std::string("INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty, opis, "
                                "stopa_wypadkowa, stan, uwagi, utworzyl, data_utworzenia, zmienil, "
                                "data_modyfikacji, wersja)") +
                        std::string(InsertIdClause()) +
                        " VALUES (:id_firma, :numer, :rok, :miesiac, :data_wyplaty, :opis, :stopa_wypadkowa, 1, "
                        ":uwagi, :utworzyl, :data_utworzenia, :zmienil, :data_modyfikacji, 0)",
                    params);
            }
        });
        // Read back before the commit: a list that cannot be read is not kept.
        if (!FindPayroll(list.Id, saved)) throw EPayrollError("Nie odczytano zapisanej listy płac.");
    });
    APayroll = saved;
}

// Deleting a list that is already gone is not an error; an approved list must be reopened first.
// PayrollPersons is evaluated as the argument, before the deletes run, so the people are still
// found.
void TPayrollRepository::DeletePayroll(int32_t AId) {
    TPayroll stored;
    if (!FindPayroll(AId, stored)) return;
    if (stored.Status == prsApproved) throw EPayrollError(ApprovedListText(stored));
    // Everyone who was on the list: their other items lose what the deleted ones gave the year.
    ChangeAndRecalculate(PayrollPersons(AId), [&] {
        // Children go first: components and deductions refer to items and items to the list, so
        // each DELETE runs before the rows it refers to are removed.
        for (const char* sql :
             {"DELETE FROM lista_plac_skladnik WHERE id_lista_plac_pozycja IN (SELECT id FROM lista_plac_pozycja "
              "WHERE id_lista_plac = :id)",
              "DELETE FROM lista_plac_potracenie WHERE id_lista_plac_pozycja IN (SELECT id FROM "
              "lista_plac_pozycja WHERE id_lista_plac = :id)",
              "DELETE FROM lista_plac_pozycja WHERE id_lista_plac = :id", "DELETE FROM lista_plac WHERE id = :id"})
            StoreQuery::Exec(FConnection, sql, {Int("id", AId)});
    });
}

// Changes the state only if the row is still in AFrom. Returns true when a row changed, false when
// the list exists but was not in AFrom, and throws when the list is gone. The wersja bump makes
// any open editor's copy fail its next save.
bool TPayrollRepository::ChangePayrollStatus(int32_t AId, TPayrollStatus AFrom, TPayrollStatus ATo,
                                             const std::string& AUser) {
    if (StoreQuery::Exec(FConnection,
                         "UPDATE lista_plac SET stan = :stan, zmienil = :zmienil, data_modyfikacji = "
                         ":data_modyfikacji, wersja = wersja + 1 WHERE id = :id AND stan = :stan_przed",
                         {Int("stan", PayrollStatusCode(ATo)), TextOrNull("zmienil", Trim(AUser)),
                          Date("data_modyfikacji", FClock()), Int("id", AId),
                          Int("stan_przed", PayrollStatusCode(AFrom))}) > 0)
        return true;
    // Another program got there first: the list is gone, or already where this change would put it.
    TPayroll now;
    if (!FindPayroll(AId, now)) throw EPayrollError("Nie znaleziono listy płac.");
    return false;
}

// Approving an approved list does nothing, and a list without items cannot be approved.
void TPayrollRepository::ApprovePayroll(int32_t AId, const std::string& AUser) {
    TPayroll stored;
    if (!FindPayroll(AId, stored)) throw EPayrollError("Nie znaleziono listy płac.");
    if (stored.Status == prsApproved) return;
    if (stored.ItemCount == 0)
        throw EPayrollError(Format("Lista płac %s nie ma pozycji - dodaj pracowników.", stored.Number));
    // Read once before the transaction; the same people are recalculated twice inside it.
    const std::vector<int32_t> persons = PayrollPersons(AId);
    RunInTransaction([&] {
        // The items are stored as calculated while the list is still open, then frozen by the approval.
        ChangeAndRecalculate(persons, [] {});
        // When another program changed the state first, the lambda returns normally here, without
        // posting and without the second recalculation, so the caller gets no error.
        if (!ChangePayrollStatus(AId, prsDraft, prsApproved, AUser)) return;
        if (FPosting) {
            TPayroll approved;
            // Read again so the posting sees the approved state and the new version, with the
            // items as stored.
            if (!FindPayroll(AId, approved)) throw EPayrollError("Nie znaleziono listy płac.");
            FPosting->PayrollApproved(approved, GetItems(AId));
        }
        // The people's later open items now see this list as approved.
        for (const int32_t person : persons) RecalculateItems(person, 0);
    });
}

void TPayrollRepository::UnapprovePayroll(int32_t AId, const std::string& AUser) {
    TPayroll stored;
    if (!FindPayroll(AId, stored)) throw EPayrollError("Nie znaleziono listy płac.");
    if (stored.Status != prsApproved) return;
    // The ledger lock is checked before any write, so a locked month leaves the list approved and
    // untouched.
    const TLedgerMonthLock lock = PayrollLedgerLock(stored, plaUnapprove);
    if (lock.IsLocked()) throw EPayrollError(lock.UnapproveMessage("listy płac " + stored.Number));
    RunInTransaction([&] {
        if (!ChangePayrollStatus(AId, prsApproved, prsDraft, AUser)) return;
        // stored is the copy read before the change, so the posting receives it still showing the
        // approved state.
        if (FPosting) FPosting->PayrollUnapproved(stored);
    });
}
