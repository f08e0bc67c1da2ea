// Writing absences: saving and deleting with the checks a change must pass before it is stored (contracts,
// overlaps, approved absence days, yearly leave limits), the write with the recalculation of the person under
// the approved-results guard, and the hook told afterwards.
#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/repository/uPayrollRepository.h"

namespace {

// Compares two day lists position by position, so lists of equal days in a different order count
// as different. Two days match only when the day number of their dates, kind, pay, rate and daily
// pay all agree.
bool SameAbsenceDays(const std::vector<TAbsenceDay>& A, const std::vector<TAbsenceDay>& B) {
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (DayNumber(A[i].Date) != DayNumber(B[i].Date) || A[i].Kind != B[i].Kind || A[i].Pay != B[i].Pay ||
            A[i].Rate != B[i].Rate || A[i].DailyPay != B[i].DailyPay)
            return false;
    return true;
}

// True only for a maternity-kind absence whose maternity leave is a kind that
// IsMaternityLeaveParental accepts.
bool IsParentalMaternity(const TAbsence& AAbsence) {
    return AAbsence.Kind == akMaternity && IsMaternityLeaveParental(AAbsence.MaternityLeave);
}

}  // namespace

// Each approved payroll item with a period start compares the absence days inside its period
// before and after the change. The first item whose days differ throws with its payroll number and
// person. Items with PeriodFrom 0 are skipped because they have no period to compare.
void TPayrollRepository::CheckApprovedAbsenceDays(const std::vector<TPayrollItem>& AItems,
                                                  const std::vector<TAbsenceDay>& AOld,
                                                  const std::vector<TAbsenceDay>& ANew) {
    for (const TPayrollItem& item : AItems) {
        if (item.PayrollStatus != prsApproved || item.PeriodFrom == 0) continue;
        if (SameAbsenceDays(AbsenceDaysBetween(AOld, item.PeriodFrom, item.PeriodTo),
                            AbsenceDaysBetween(ANew, item.PeriodFrom, item.PeriodTo)))
            continue;
        throw EPayrollError(
            Format("Zmiana nieobecności zmienia wyliczenie zatwierdzonej listy płac %s (%s) - "
                   "najpierw cofnij zatwierdzenie listy %s.",
                   item.PayrollNumber, item.PersonName, item.PayrollNumber));
    }
}

// The recalculation starts at the earlier of the new and the stored start date. If either version
// is a parental maternity leave, it starts 12 months earlier still. For example, a new start on 10
// March and a stored start on 1 March give 1 March, or 1 March of the previous year when either is
// parental.
TDate TPayrollRepository::AbsenceChangeFrom(const TAbsence& AAbsence, const TAbsence* AStored) {
    TDate from = DateOf(AAbsence.DateFrom);
    if (AStored && DateOf(AStored->DateFrom) < from) from = DateOf(AStored->DateFrom);
    if (IsParentalMaternity(AAbsence) || (AStored && IsParentalMaternity(*AStored)))
        from = DateOf(IncMonth(from, -12));
    return from;
}

void TPayrollRepository::SaveAbsence(TAbsence& AAbsence, const std::string& AUser) {
    // A remove id of 0 is what makes ChangeAbsence save rather than delete.
    ChangeAbsence(AAbsence, 0, AUser);
}

void TPayrollRepository::DeleteAbsence(int32_t AId) {
    DeleteAbsence(AId, "");
}

void TPayrollRepository::DeleteAbsence(int32_t AId, const std::string& AUser) {
    TAbsence absence;
    // An id that is not found returns quietly: nothing is deleted, recalculated or notified.
    if (!FindAbsence(AId, absence)) return;
    ChangeAbsence(absence, AId, AUser);
}

// ARemoveId 0 saves AAbsence, and a non-zero id deletes that row. All checks run on a normalized
// copy. AAbsence is replaced by the row read back only after the whole write has succeeded.
void TPayrollRepository::ChangeAbsence(TAbsence& AAbsence, int32_t ARemoveId, const std::string& AUser) {
    const TRatesScope rates(*this);
    const bool saving = ARemoveId == 0;
    TAbsence a = AAbsence.Normalized();
    TAbsence stored;
    // A deletion passes the absence loaded by FindAbsence, so its Id is non-zero and hasStored is
    // true here too.
    const bool hasStored = a.Id != 0;
    if (hasStored) {
        // Another company's absence is not this caller's to change.
        if (!FindAbsence(a.Id, stored) || (saving && stored.CompanyId != a.CompanyId))
            throw EPayrollError("Nie znaleziono nieobecności - mogła zostać usunięta.");
        // This early version check can name who made the other change. The UPDATE's wersja
        // condition repeats the check inside the transaction.
        if (saving && stored.Version != a.Version)
            throw EPayrollConflictError(
                Format("Nieobecność zmienił w międzyczasie inny użytkownik (%s) - zamknij okno "
                       "i otwórz ją ponownie.",
                       stored.ModifiedBy));
    }
    if (saving) {
        const TAbsenceValidationResult valid = ValidateAbsence(a);
        if (!valid.Valid) throw EPayrollError(valid.Message);
        TContractPerson person;
        if (!FPersons->FindPerson(a.PersonId, person) || person.CompanyId != a.CompanyId)
            throw EPayrollError("Pracownik nieobecności nie należy do firmy.");
        if (hasStored && stored.PersonId != a.PersonId)
            throw EPayrollError("Pracownika nieobecności nie można zmienić - usuń ją i dodaj nową.");
        const std::vector<TEmploymentContract> contracts = PersonContracts(a.PersonId);
        // Every day from DateFrom to DateTo needs a contract of the same company that is active on
        // that day. The first day without one is reported.
        for (TDate day = a.DateFrom; day <= a.DateTo; ++day) {
            const bool covered = std::any_of(
                contracts.begin(), contracts.end(),
                [&](const TEmploymentContract& c) { return c.CompanyId == a.CompanyId && c.ActiveOn(day); });
            if (!covered)
                throw EPayrollError(
                    Format("Dzień %s nieobecności jest poza okresem umowy o pracę pracownika.",
                           FormatDateTime("dd.mm.yyyy", day)));
        }
    }

    // all holds the person's absences as stored, and changed holds them as they will be: the
    // edited or deleted absence is left out, and when saving, the new version is appended.
    const std::vector<TAbsence> all = PersonAbsences(a.PersonId);
    std::vector<TAbsence> changed;
    for (const TAbsence& x : all) {
        // Overlap is checked only when saving, and the absence is not compared with itself by Id.
        // A new absence has Id 0, so it is compared with every stored one.
        if (saving && x.Id != a.Id && x.Overlaps(a.DateFrom, a.DateTo))
            throw EPayrollError(
                Format("Nieobecność nakłada się na inną nieobecność pracownika (%s, %s - %s).",
                       AbsenceKindText(x.Kind), FormatDateTime("dd.mm.yyyy", x.DateFrom),
                       FormatDateTime("dd.mm.yyyy", x.DateTo)));
        if (!(a.Id != 0 && x.Id == a.Id)) changed.push_back(x);
    }
    if (saving) changed.push_back(a);

    // Both day lists are computed against the same payroll items, so any difference between them
    // comes only from this change.
    const std::vector<TPayrollItem> items = GetPersonItems(a.PersonId);
    const std::vector<TAbsenceDay> newDays = ComputeAbsenceDays(a.PersonId, items, changed);
    const std::vector<TAbsenceDay> oldDays = ComputeAbsenceDays(a.PersonId, items, all);
    CheckApprovedAbsenceDays(items, oldDays, newDays);
    // Leave limits are checked only when saving, against the days as they will be after the
    // change.
    if (saving) CheckLeaveLimits(a, items, newDays);

    const TDate fromDate = AbsenceChangeFrom(a, hasStored ? &stored : nullptr);
    // This snapshot of approved results is taken before the write so that CheckApprovedResults can
    // compare it after the recalculation.
    const std::vector<TApprovedResult> before = ApprovedResults(a.PersonId);
    // The same stamp fills both the creation and the modification columns of a new row.
    const TDateTime stamp = FClock();
    const std::string user = Trim(AUser);
    TAbsence saved;
    // The delete or write, the recalculation, the approved-results check and the read-back all run
    // inside one RunInTransaction call.
    RunInTransaction([&] {
        if (!saving) {
            StoreQuery::Exec(FConnection, "DELETE FROM nieobecnosc WHERE id = :id",
                             {StoreQuery::Int("id", ARemoveId)});
        } else {
            std::vector<StoreQuery::TParam> params{
                StoreQuery::Int("rodzaj", AbsenceKindCode(a.Kind)),
                StoreQuery::Date("data_od", a.DateFrom),
                StoreQuery::Date("data_do", a.DateTo),
                StoreQuery::TextOrNull("zaswiadczenie", a.Certificate),
                StoreQuery::Currency("podstawa", a.ManualBase),
                StoreQuery::Int("urlop_rodzaj", MaternityLeaveCode(a.MaternityLeave)),
                StoreQuery::Date("szpital_od", a.HospitalFrom),
                StoreQuery::Date("szpital_do", a.HospitalTo),
                StoreQuery::Int("inne_tytuly", MaternityOtherTitlesCode(a.OtherTitles)),
                StoreQuery::Currency("zasilek_inne_tytuly", a.OtherBenefit),
                StoreQuery::Date("wyrownanie_wniosek", a.CompensationRequest),
                StoreQuery::TextOrNull("uwagi", a.Notes),
                StoreQuery::TextOrNull("zmienil", user),
                StoreQuery::Date("data_modyfikacji", stamp),
            };
            // An update matches both id and version and increments wersja in SQL, so a stale
            // version updates no row.
            if (a.Id != 0) {
                params.push_back(StoreQuery::Int("id", a.Id));
                params.push_back(StoreQuery::Int("wersja", a.Version));
                const int64_t changedRows = StoreQuery::Exec(
                    FConnection,
                    "UPDATE nieobecnosc SET rodzaj = :rodzaj, data_od = :data_od, data_do = :data_do, "
                    "zaswiadczenie "
                    "= :zaswiadczenie, podstawa = :podstawa, urlop_rodzaj = :urlop_rodzaj, szpital_od = "
                    ":szpital_od, "
                    "szpital_do = :szpital_do, inne_tytuly = :inne_tytuly, zasilek_inne_tytuly = "
                    ":zasilek_inne_tytuly, wyrownanie_wniosek = :wyrownanie_wniosek, uwagi = :uwagi, zmienil "
                    "= "
                    ":zmienil, data_modyfikacji = :data_modyfikacji, wersja = wersja + 1 WHERE id = :id AND "
                    "wersja = "
                    ":wersja",
                    params);
                // Zero rows means the row was deleted or its version changed after the check
                // above.
                if (changedRows == 0)
                    throw EPayrollConflictError(
                        "Nieobecność zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz ją "
                        "ponownie.");
            } else {
                params.push_back(StoreQuery::Int("id_firma", a.CompanyId));
                params.push_back(StoreQuery::Int("id_umowa_wykonawca", a.PersonId));
                params.push_back(StoreQuery::TextOrNull("utworzyl", user));
                params.push_back(StoreQuery::Date("data_utworzenia", stamp));
                // A new row starts at version 0. Its new id is stored in a.Id so that the
                // read-back below uses it.
                a.Id = InsertAndGetId(
                    std::string(
                        "INSERT INTO nieobecnosc (id_firma, id_umowa_wykonawca, rodzaj, data_od, data_do, "
                        "zaswiadczenie, podstawa, urlop_rodzaj, szpital_od, szpital_do, inne_tytuly, "
                        "zasilek_inne_tytuly, wyrownanie_wniosek, uwagi, utworzyl, data_utworzenia, zmienil, "
                        "data_modyfikacji, wersja)") +
                        std::string(InsertIdClause()) +
                        " VALUES (:id_firma, :id_umowa_wykonawca, :rodzaj, :data_od, :data_do, "
                        ":zaswiadczenie, "
                        ":podstawa, :urlop_rodzaj, :szpital_od, :szpital_do, :inne_tytuly, "
                        ":zasilek_inne_tytuly, "
                        ":wyrownanie_wniosek, :uwagi, :utworzyl, :data_utworzenia, :zmienil, "
                        ":data_modyfikacji, 0)",
                    params);
            }
        }
        RecalculatePerson(a.PersonId, fromDate, true);
        CheckApprovedResults(a.PersonId, before);
        // Read back inside the transaction, so that no error can follow a committed write.
        if (saving && !FindAbsence(a.Id, saved)) throw EPayrollError("Nie odczytano zapisanej nieobecności.");
    });
    // On a save, the caller gets the stored row with its new Id, Version and audit columns. On a
    // deletion, AAbsence is left untouched.
    if (saving) AAbsence = saved;
    // The hook is told only after the transaction. A new absence passes an empty TAbsence as the
    // stored one, and a deletion passes an empty one as the saved one.
    NotifyAbsenceChange(hasStored ? stored : TAbsence(), saving ? saved : TAbsence(), !saving, AUser);
}

void TPayrollRepository::NotifyAbsenceChange(const TAbsence& AStored, const TAbsence& ASaved, bool ARemoval,
                                             const std::string& AUser) {
    // Without a hook nothing happens. The user name is trimmed just as it was for the stored
    // columns.
    if (!FAbsenceNotify) return;
    if (ARemoval)
        FAbsenceNotify->AbsenceDeleted(AStored, Trim(AUser));
    else
        FAbsenceNotify->AbsenceChanged(AStored, ASaved, Trim(AUser));
}
