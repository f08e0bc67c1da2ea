// The fund store's exemptions used at a previous program: one entry per person and tax year, what this
// program applied beside it, and its writes with the persons concerned recalculated in the same transaction.
#include "core/Format.h"
#include "core/Text.h"
#include "payroll/benefits/uSocialFundRepository.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Currency;
using StoreQuery::Date;
using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;
using StoreQuery::TextOrNull;

namespace {

// Message for an id that is missing or belongs to another company, so both cases read the same.
constexpr const char* kEntryNotFound = "Nie znaleziono wpisu - mógł zostać usunięty.";

}  // namespace

// Maps one row of the QueryPreviousExemptions select; ProgramExempt is not a column and is filled
// by the callers that need it.
TSocialPreviousExemption TSocialFundRepository::ReadPreviousExemption(const TUniQuery& AQuery) {
    TSocialPreviousExemption e;
    e.Id = IntField(AQuery, "id");
    e.CompanyId = IntField(AQuery, "id_firma");
    e.PersonId = IntField(AQuery, "id_umowa_wykonawca");
    e.Year = IntField(AQuery, "rok");
    e.Amount = MoneyField(AQuery, "kwota");
    e.Notes = TextField(AQuery, "uwagi");
    ReadAuditAndVersion(AQuery, e);
    e.PersonName = Trim(TextField(AQuery, "nazwisko") + " " + TextField(AQuery, "imie"));
    return e;
}

// Returns no entries when the table does not exist, so every read, PreviousExempt and the
// duplicate check in SavePreviousExemption then see none. ACondition is appended after WHERE as
// is, using aliases e and w; rows come in id order.
std::vector<TSocialPreviousExemption> TSocialFundRepository::QueryPreviousExemptions(
    std::string_view ACondition, const TIntParams& AParams) {
    std::vector<TSocialPreviousExemption> entries;
    if (!PreviousTableExists()) return entries;
    std::vector<StoreQuery::TParam> params = StoreQuery::IntParams(AParams);
    const auto q = StoreQuery::Open(
        Connection(),
        std::string("SELECT e.id, e.id_firma, e.id_umowa_wykonawca, e.rok, e.kwota, e.uwagi, e.utworzyl, "
                    "e.data_utworzenia, e.zmienil, e.data_modyfikacji, e.wersja, w.nazwisko, w.imie FROM "
                    "zfss_poprzedni_program e JOIN umowa_wykonawca w ON w.id = e.id_umowa_wykonawca WHERE ") +
            std::string(ACondition) + " ORDER BY e.id",
        params);
    for (; !q->Eof(); q->Next()) entries.push_back(ReadPreviousExemption(*q));
    return entries;
}

std::vector<TSocialPreviousExemption> TSocialFundRepository::GetPreviousExemptions(int32_t ACompanyId,
                                                                                   int32_t AYear,
                                                                                   int32_t APersonId) {
    TIntParams params;
    const std::string condition = CompanyRowsCondition("e", "rok", ACompanyId, AYear, APersonId, params);
    std::vector<TSocialPreviousExemption> entries = QueryPreviousExemptions(condition, params);
    // Each entry gets this program's exemption for the same person and year, one ProgramExempt
    // call per entry, each loading that person's items.
    for (TSocialPreviousExemption& e : entries) e.ProgramExempt = ProgramExempt(e.PersonId, e.Year);
    SortByPeriodNameAndId(entries, [](const TSocialPreviousExemption& e) { return e.Year; });
    return entries;
}

// Matches person and year without a company filter. When more than one row matches, the lowest id
// wins because of the query's ordering; on a miss AEntry is reset to a default entry.
bool TSocialFundRepository::FindPreviousExemption(int32_t APersonId, int32_t AYear,
                                                  TSocialPreviousExemption& AEntry) {
    const std::vector<TSocialPreviousExemption> entries = QueryPreviousExemptions(
        "e.id_umowa_wykonawca = :id_osoby AND e.rok = :rok", {{"id_osoby", APersonId}, {"rok", AYear}});
    if (entries.empty()) {
        AEntry = TSocialPreviousExemption();
        return false;
    }
    AEntry = entries.front();
    AEntry.ProgramExempt = ProgramExempt(AEntry.PersonId, AEntry.Year);
    return true;
}

// Returns only the stored amount, zero when there is no entry, and skips the ProgramExempt sum
// that FindPreviousExemption computes.
Money TSocialFundRepository::PreviousExempt(int32_t APersonId, int32_t AYear) {
    const std::vector<TSocialPreviousExemption> entries = QueryPreviousExemptions(
        "e.id_umowa_wykonawca = :id_osoby AND e.rok = :rok", {{"id_osoby", APersonId}, {"rok", AYear}});
    return entries.empty() ? Money() : entries.front().Amount;
}

void TSocialFundRepository::SavePreviousExemption(TSocialPreviousExemption& AEntry,
                                                  const std::string& AUser) {
    // The rest of the method works on this normalized copy; AEntry changes only through the final
    // reread.
    TSocialPreviousExemption e = AEntry.Normalized();
    const TPayrollValidationResult check = ValidateSocialPreviousExemption(e);
    if (!check.Valid) throw EPayrollError(check.Message);
    RequirePersonInCompany(e.CompanyId, e.PersonId);
    TSocialPreviousExemption same;
    // Keeps one entry per person and year. A new entry (id 0) for a pair that already has one is
    // rejected, e.g. entry 5 exists for person P in year Y: saving another for P and Y throws,
    // while saving entry 5 itself passes.
    if (FindPreviousExemption(e.PersonId, e.Year, same) && same.Id != e.Id)
        throw EPayrollError(
            Format("Zwolnienie wykorzystane u poprzedniego programu w %d r. jest już wpisane dla "
                   "pracownika - popraw je zamiast dodawać nowe.",
                   e.Year));

    // Persons whose payroll is recalculated after the write, starting with the entry's current
    // person.
    std::vector<int32_t> persons = {e.PersonId};
    if (e.Id != 0) {
        // Reread by id alone; the company comparison below is what rejects another company's row.
        const std::vector<TSocialPreviousExemption> stored =
            QueryPreviousExemptions("e.id = :id", {{"id", e.Id}});
        // Another company's row is not this record's to change, whatever id it was given.
        if (stored.empty() || stored.front().CompanyId != e.CompanyId) throw EPayrollError(kEntryNotFound);
        // This gives a message naming the user who changed the row; the wersja filter in the
        // UPDATE still covers a change made after this read.
        if (stored.front().Version != e.Version)
            throw EPayrollConflictError(Format(
                "Wpis zmienił w międzyczasie inny użytkownik (%s) - zamknij okno i otwórz je ponownie.",
                stored.front().ModifiedBy));
        // An entry moved to another person affects both persons' payrolls.
        if (stored.front().PersonId != e.PersonId) persons.push_back(stored.front().PersonId);
    }

    // One stamp and user for the whole save, so an insert's created and modified values match.
    const TDateTime stamp = Stamp();
    const std::string user = Trim(AUser);
    InTransaction([&] {
        std::vector<StoreQuery::TParam> params = {
            Int("id_umowa_wykonawca", e.PersonId), Int("rok", e.Year),
            Currency("kwota", e.Amount),           TextOrNull("uwagi", e.Notes),
            TextOrNull("zmienil", user),           Date("data_modyfikacji", stamp)};
        // The update is accepted only while the stored version still equals the one read, and it
        // raises the version by one.
        if (e.Id != 0) {
            params.push_back(Int("id", e.Id));
            params.push_back(Int("wersja", e.Version));
            // 0 rows changed means another save got in first, after the check above.
            if (StoreQuery::Exec(
                    Connection(),
                    "UPDATE zfss_poprzedni_program SET id_umowa_wykonawca = :id_umowa_wykonawca, rok = "
                    ":rok, kwota = :kwota, uwagi = :uwagi, zmienil = :zmienil, data_modyfikacji = "
                    ":data_modyfikacji, wersja = wersja + 1 WHERE id = :id AND wersja = :wersja",
                    params) == 0)
                throw EPayrollConflictError(
                    "Wpis zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je ponownie.");
        } else {
            params.push_back(Int("id_firma", e.CompanyId));
            params.push_back(TextOrNull("utworzyl", user));
            params.push_back(Date("data_utworzenia", stamp));
            // New entries start at version 0; e.Id takes the generated key.
            e.Id = InsertedId(
                "INSERT INTO zfss_poprzedni_program (id_firma, id_umowa_wykonawca, rok, kwota, uwagi, "
                "utworzyl, data_utworzenia, zmienil, data_modyfikacji, wersja)" +
                    std::string(IdentityOutputClause()) +
                    " VALUES (:id_firma, :id_umowa_wykonawca, :rok, :kwota, :uwagi, :utworzyl, "
                    ":data_utworzenia, :zmienil, :data_modyfikacji, 0)",
                params);
        }
        // Recalculation runs inside the same transaction, after the write, so it sees the new
        // amount and year.
        for (const int32_t person : persons) Payroll().RecalculatePerson(person, 0, true);
    });
    // The reread goes by person and year, not by id, and fills AEntry with the saved row, its new
    // version and ProgramExempt.
    if (!FindPreviousExemption(e.PersonId, e.Year, AEntry))
        throw EPayrollError("Nie odczytano zapisanego wpisu.");
}

// A missing id returns without error. The entry is read first to learn whose payroll to
// recalculate after the delete.
void TSocialFundRepository::DeletePreviousExemption(int32_t AId) {
    const std::vector<TSocialPreviousExemption> stored = QueryPreviousExemptions("e.id = :id", {{"id", AId}});
    if (stored.empty()) return;
    InTransaction([&] {
        StoreQuery::Exec(Connection(), "DELETE FROM zfss_poprzedni_program WHERE id = :id", {Int("id", AId)});
        Payroll().RecalculatePerson(stored.front().PersonId, 0, true);
    });
}
