// Writing PPK settings and member entries. Every refusal comes before the transaction; the write, the
// recalculation of the persons concerned under the approved-results guard and the read-back share one
// transaction, so a refused recalculation or a failed read-back keeps nothing.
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

// Raised by SavePpkSettings when the id being updated is not among the company's stored settings.
const char* const SettingsMissing = "Nie znaleziono ustawień PPK - mogły zostać usunięte.";
// Raised by SavePpkMember when the entry id is not found, or when it belongs to another company.
const char* const MemberMissing = "Nie znaleziono wpisu uczestnika PPK - mógł zostać usunięty.";

}  // namespace

// Checks run in this order: normalize, validate, reject a second settings row on the same
// ValidFrom day, then for an update confirm the id belongs to the company and the version still
// matches. All of these checks happen before any transaction starts. ASettings is replaced only at
// the end, so a failure leaves the caller's object as it was.
void TPayrollRepository::SavePpkSettings(TPpkSettings& ASettings, const std::string& AUser) {
    TPpkSettings s = ASettings.Normalized();
    const TPayrollValidationResult valid = ValidatePpkSettings(s);
    if (!valid.Valid) throw EPayrollError(valid.Message);
    const std::vector<TPpkSettings> all = GetPpkSettings(s.CompanyId);
    // The dates are compared by their date part only, so two entries on the same day at different
    // times still collide. The entry being updated is skipped through its id.
    for (const TPpkSettings& other : all)
        if (other.Id != s.Id && DateOf(other.ValidFrom) == DateOf(s.ValidFrom))
            throw EPayrollError("Ustawienia PPK od tego dnia już są - popraw je zamiast dodawać nowe.");
    if (s.Id != 0) {
        // Looked up among the company's own entries: another company's id is not found.
        const auto stored =
            std::find_if(all.begin(), all.end(), [&](const TPpkSettings& x) { return x.Id == s.Id; });
        if (stored == all.end()) throw EPayrollError(SettingsMissing);
        // This is an early check against the version just read. The UPDATE below repeats it with
        // wersja = :wersja, which covers a change made between this read and the write.
        if (stored->Version != s.Version)
            throw EPayrollConflictError(Format(
                "Ustawienia PPK zmienił w międzyczasie inny użytkownik (%s) - zamknij okno i otwórz je ponownie.",
                stored->ModifiedBy));
    }

    // One stamp serves as both the modification time and, on insert, the creation time, so a new
    // row has equal creation and modification dates.
    const TDateTime stamp = FClock();
    const std::string user = Trim(AUser);
    // These parameters are shared by the update and the insert. Each branch appends its own: id
    // and version for an update, or company, creator and creation date for an insert.
    std::vector<TParam> params{Date("obowiazuje_od", s.ValidFrom),
                               TextOrNull("instytucja", s.Institution),
                               TextOrNull("rachunek", s.Account),
                               TextOrNull("numer_umowy", s.ContractNumber),
                               Int("plik_format", PpkFileFormatCode(s.FileFormat)),
                               Currency("pracodawca_dodatkowa", s.EmployerExtra),
                               Int("przychod_pracodawcy", PpkIncomeMomentCode(s.IncomeMoment)),
                               TextOrNull("uwagi", s.Notes),
                               TextOrNull("zmienil", user),
                               Date("data_modyfikacji", stamp)};
    TPpkSettings saved;
    // Every payroll person of the company is recalculated, because the settings apply to all of
    // them. ChangeAndRecalculate snapshots the approved results before running the write and
    // compares them after the recalculation. A difference throws, which undoes the write.
    RunInTransaction([&] {
        ChangeAndRecalculate(CompanyPayrollPersons(s.CompanyId), [&] {
            if (s.Id != 0) {
                params.push_back(Int("id", s.Id));
                params.push_back(Int("wersja", s.Version));
                // Zero affected rows means the row was deleted, or its version moved on after the
                // check above. Each successful update raises wersja by one.
                if (StoreQuery::Exec(FConnection,
                                     "UPDATE ppk_ustawienia SET obowiazuje_od = :obowiazuje_od, instytucja = "
                                     ":instytucja, rachunek = :rachunek, numer_umowy = :numer_umowy, plik_format "
                                     "= :plik_format, pracodawca_dodatkowa = :pracodawca_dodatkowa, "
                                     "przychod_pracodawcy = :przychod_pracodawcy, uwagi = :uwagi, zmienil = "
                                     ":zmienil, data_modyfikacji = :data_modyfikacji, wersja = wersja + 1 WHERE id "
                                     "= :id AND wersja = :wersja",
                                     params) == 0)
                    throw EPayrollConflictError(
                        "Ustawienia PPK zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je "
                        "ponownie.");
            } else {
                params.push_back(Int("id_firma", s.CompanyId));
                params.push_back(TextOrNull("utworzyl", user));
                params.push_back(Date("data_utworzenia", stamp));
                // New rows start at version 0. InsertIdClause sits between the column list and
                // VALUES, and the id returned by InsertAndGetId is what the read-back below looks
                // for.
                s.Id = InsertAndGetId(
                    std::string("INSERT INTO ppk_ustawienia (id_firma, obowiazuje_od, instytucja, rachunek, "
                                "numer_umowy, plik_format, pracodawca_dodatkowa, przychod_pracodawcy, uwagi, "
                                "utworzyl, data_utworzenia, zmienil, data_modyfikacji, wersja)") +
                        std::string(InsertIdClause()) +
                        " VALUES (:id_firma, :obowiazuje_od, :instytucja, :rachunek, :numer_umowy, "
                        ":plik_format, :pracodawca_dodatkowa, :przychod_pracodawcy, :uwagi, :utworzyl, "
                        ":data_utworzenia, :zmienil, :data_modyfikacji, 0)",
                    params);
            }
        });
        // The read-back runs inside the same transaction, so the returned settings carry the
        // stored id, version and audit columns. If the row is not found, the whole transaction is
        // abandoned.
        for (const TPpkSettings& x : GetPpkSettings(s.CompanyId))
            if (x.Id == s.Id) saved = x;
        if (saved.Id == 0) throw EPayrollError("Nie odczytano zapisanych ustawień PPK.");
    });
    ASettings = saved;
}

// An unknown id is a silent no-op. The company is read first because the recalculation needs its
// persons; the query is closed at the end of the block. The delete then runs inside
// ChangeAndRecalculate, so it is undone if approved results would change. No version check is
// made.
void TPayrollRepository::DeletePpkSettings(int32_t AId) {
    int32_t company = 0;
    {
        const auto q = StoreQuery::Open(FConnection, "SELECT id_firma FROM ppk_ustawienia WHERE id = :id",
                                        {Int("id", AId)});
        if (q->Eof()) return;
        company = StoreQuery::IntField(*q, "id_firma");
    }
    ChangeAndRecalculate(CompanyPayrollPersons(company), [&] {
        StoreQuery::Exec(FConnection, "DELETE FROM ppk_ustawienia WHERE id = :id", {Int("id", AId)});
    });
}

// Follows the same order as SavePpkSettings. First it normalizes and validates. Then the person
// must exist and belong to the entry's company, and the stored entry's version must match.
// Finally, a person may have only one entry per start day. All of these checks come before the
// transaction.
void TPayrollRepository::SavePpkMember(TPpkMember& AMember, const std::string& AUser) {
    TPpkMember m = AMember.Normalized();
    const TPayrollValidationResult valid = ValidatePpkMember(m);
    if (!valid.Valid) throw EPayrollError(valid.Message);
    TContractPerson person;
    if (!FPersons->FindPerson(m.PersonId, person) || person.CompanyId != m.CompanyId)
        throw EPayrollError("Pracownik uczestnika PPK nie należy do firmy.");
    TPpkMember stored;
    if (m.Id != 0) {
        // The entry is read by id alone; the company comparison below turns another company's
        // entry into "not found".
        const std::vector<TPpkMember> found = QueryPpkMembers("c.id = :id", {{"id", m.Id}});
        // The company of an entry never changes: another company's entry is not this caller's.
        if (found.empty() || found.front().CompanyId != m.CompanyId) throw EPayrollError(MemberMissing);
        stored = found.front();
        if (stored.Version != m.Version)
            throw EPayrollConflictError(Format(
                "Wpis PPK pracownika %s zmienił w międzyczasie inny użytkownik (%s) - zamknij okno i otwórz je "
                "ponownie.",
                stored.PersonName, stored.ModifiedBy));
    }
    // Only this person's entries are compared, by date part, and the entry itself is skipped
    // through its id. Another person may have an entry on the same day.
    for (const TPpkMember& other : GetPpkMembers(m.CompanyId, m.PersonId))
        if (other.Id != m.Id && DateOf(other.DateFrom) == DateOf(m.DateFrom))
            throw EPayrollError("Wpis PPK pracownika od tego dnia już jest - popraw go zamiast dodawać nowy.");

    std::vector<int32_t> persons{m.PersonId};
    // When an update moves the entry to another person, both persons are recalculated, because the
    // old one loses the entry. Example: entry 7 moved from person 3 to person 5 gives persons {5,
    // 3}.
    if (stored.Id != 0 && stored.PersonId != m.PersonId) persons.push_back(stored.PersonId);
    const TDateTime stamp = FClock();
    const std::string user = Trim(AUser);
    std::vector<TParam> params{Int("id_umowa_wykonawca", m.PersonId),
                               Date("data_od", m.DateFrom),
                               Date("data_rezygnacji", m.ResignDate),
                               Currency("wplata_podstawowa", m.EmployeeBasic),
                               Currency("wplata_dodatkowa", m.EmployeeExtra),
                               Flag("pracodawca_indywidualna", m.EmployerExtraOwn),
                               Currency("pracodawca_dodatkowa", m.EmployerExtra),
                               TextOrNull("uwagi", m.Notes),
                               TextOrNull("zmienil", user),
                               Date("data_modyfikacji", stamp)};
    TPpkMember saved;
    RunInTransaction([&] {
        // Only the persons concerned are recalculated and guarded here, whereas a settings change
        // covers the whole company.
        ChangeAndRecalculate(persons, [&] {
            if (m.Id != 0) {
                params.push_back(Int("id", m.Id));
                params.push_back(Int("wersja", m.Version));
                // As with the settings, zero affected rows means the entry was deleted or changed
                // after the version check.
                if (StoreQuery::Exec(FConnection,
                                     "UPDATE ppk_uczestnik SET id_umowa_wykonawca = :id_umowa_wykonawca, data_od = "
                                     ":data_od, data_rezygnacji = :data_rezygnacji, wplata_podstawowa = "
                                     ":wplata_podstawowa, wplata_dodatkowa = :wplata_dodatkowa, "
                                     "pracodawca_indywidualna = :pracodawca_indywidualna, pracodawca_dodatkowa = "
                                     ":pracodawca_dodatkowa, uwagi = :uwagi, zmienil = :zmienil, data_modyfikacji "
                                     "= :data_modyfikacji, wersja = wersja + 1 WHERE id = :id AND wersja = :wersja",
                                     params) == 0)
                    throw EPayrollConflictError(
                        "Wpis PPK zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je ponownie.");
            } else {
                params.push_back(Int("id_firma", m.CompanyId));
                params.push_back(TextOrNull("utworzyl", user));
                params.push_back(Date("data_utworzenia", stamp));
                // New entries start at version 0, and the returned id is the one the read-back
                // below looks for.
                m.Id = InsertAndGetId(
                    std::string("INSERT INTO ppk_uczestnik (id_firma, id_umowa_wykonawca, data_od, data_rezygnacji, "
                                "wplata_podstawowa, wplata_dodatkowa, pracodawca_indywidualna, "
                                "pracodawca_dodatkowa, uwagi, utworzyl, data_utworzenia, zmienil, "
                                "data_modyfikacji, wersja)") +
                        std::string(InsertIdClause()) +
                        " VALUES (:id_firma, :id_umowa_wykonawca, :data_od, :data_rezygnacji, :wplata_podstawowa, "
                        ":wplata_dodatkowa, :pracodawca_indywidualna, :pracodawca_dodatkowa, :uwagi, :utworzyl, "
                        ":data_utworzenia, :zmienil, :data_modyfikacji, 0)",
                    params);
            }
        });
        // The read-back goes through QueryPpkMembers, so the person name is filled in. If the
        // entry is not found, the transaction is abandoned.
        const std::vector<TPpkMember> found = QueryPpkMembers("c.id = :id", {{"id", m.Id}});
        if (found.empty()) throw EPayrollError("Nie odczytano zapisanego wpisu uczestnika PPK.");
        saved = found.front();
    });
    // The caller's object is replaced only after the transaction has completed.
    AMember = saved;
}

// An unknown id is a silent no-op. Only the entry's own person is recalculated and guarded, and no
// version check is made.
void TPayrollRepository::DeletePpkMember(int32_t AId) {
    const std::vector<TPpkMember> found = QueryPpkMembers("c.id = :id", {{"id", AId}});
    if (found.empty()) return;
    ChangeAndRecalculate({found.front().PersonId}, [&] {
        StoreQuery::Exec(FConnection, "DELETE FROM ppk_uczestnik WHERE id = :id", {Int("id", AId)});
    });
}
