// The approver repository's dated substitutions (optimistic locking, no overlapping duplicates), the
// substitutions overview with the days standing substitutes act, and the company's leave settings.
#include "leave/uLeaveApproverRepository.h"

#include <algorithm>

#include "core/Format.h"
#include "leave/uLeaveValidation.h"

namespace {

constexpr TDate FirstDay = 1;  // 31.12.1899: the lower bound of an open period

// Both conflict paths of SaveSubstitution use this message: a stored version that differs from the
// caller's, and an update that matched no row.
constexpr const char* SubstitutionChanged =
    "Zastępstwo zmienił w międzyczasie inny użytkownik - odśwież listę i wprowadź zmianę ponownie.";

std::string EndText(const TLeaveSubstitution& ASubstitution) {
    // An open-ended substitution shows a fixed text in place of a date in the overlap error.
    return ASubstitution.IsOpenEnded() ? "bez końca" : DateText(ASubstitution.DateTo);
}

// The overview's row for one absence of an approver while his standing substitute acts.
TLeaveSubstitution AbsenceRow(const TLeaveStandingSubstitute& AEntry, const TAbsence& AAbsence,
                              const TUsers& AUsers) {
    // The row is built from the standing entry and the absence, not loaded. Its Source of
    // lssAbsence and its AbsenceId tell it apart from manual rows, and DateOf drops any time of
    // day from the absence's span.
    TLeaveSubstitution row;
    row.CompanyId = AEntry.CompanyId;
    row.UserId = AEntry.UserId;
    row.SubstituteUserId = AEntry.SubstituteUserId;
    row.DateFrom = DateOf(AAbsence.DateFrom);
    row.DateTo = DateOf(AAbsence.DateTo);
    row.Reason = AbsenceKindText(AAbsence.Kind);
    row.Source = lssAbsence;
    row.AbsenceId = AAbsence.Id;
    row.UserName = UserDisplayNameOf(AUsers, AEntry.UserId);
    row.SubstituteName = UserDisplayNameOf(AUsers, AEntry.SubstituteUserId);
    return row;
}

}  // namespace

TLeaveSubstitutions TLeaveApproverRepository::GetSubstitutions(int32_t ACompanyId, TDate AFrom, TDate ATo,
                                                               int32_t AUserId) {
    // A zero bound means unbounded: FirstDay below and LeaveLastDate above. So passing both as 0
    // keeps every substitution of the company that passes the user filter.
    const TDate from = AFrom != 0 ? DateOf(AFrom) : FirstDay;
    const TDate to = ATo != 0 ? DateOf(ATo) : LeaveLastDate;
    TLeaveSubstitutions result;
    // The company's whole list is loaded and filtered in memory. AUserId of zero or below keeps
    // every user; otherwise a row passes when the user is either the one substituted or the
    // substitute.
    for (TLeaveSubstitution& s : LoadSubstitutions(ACompanyId, 0))
        if (s.Overlaps(from, to) && (AUserId <= 0 || s.UserId == AUserId || s.SubstituteUserId == AUserId))
            result.push_back(std::move(s));
    // Names come from the full user list, so users of other companies or inactive users still get
    // a name.
    FillSubstitutionNames(result, LoadUsers());
    return result;
}

bool TLeaveApproverRepository::FindSubstitution(int32_t AId, TLeaveSubstitution& ASubstitution) {
    // The output is cleared before the id check, so every false result leaves an empty
    // substitution.
    ASubstitution = TLeaveSubstitution();
    if (AId <= 0) return false;
    // The row is loaded by id alone, with company 0. A caller that cares about the company must
    // compare it, as SaveSubstitution does.
    TLeaveSubstitutions found = LoadSubstitutions(0, AId);
    if (found.empty()) return false;
    FillSubstitutionNames(found, LoadUsers());
    ASubstitution = found.front();
    return true;
}

void TLeaveApproverRepository::SaveSubstitution(TLeaveSubstitution& ASubstitution, int32_t AActorUserId) {
    // The work is done on a normalized copy, and ASubstitution is replaced only at the end, so a
    // thrown error leaves the caller's value as it was. Every save stores a manual row without an
    // absence.
    TLeaveSubstitution s = ASubstitution.Normalized();
    s.Source = lssManual;
    s.AbsenceId = 0;
    const TLeaveApproverAccess access = RequireAccess(s.CompanyId, AActorUserId);
    const bool existing = s.Id != 0;
    TLeaveSubstitution stored;
    // For an edit, the row must exist in the same company and carry the version the caller read. A
    // version mismatch is a conflict, raised before any validation of the new values.
    if (existing) {
        if (!FindSubstitution(s.Id, stored) || stored.CompanyId != s.CompanyId)
            throw ELeaveRequestError("Zastępstwo nie istnieje - mogło zostać usunięte.");
        if (stored.Version != s.Version) throw ELeaveRequestConflictError(SubstitutionChanged);
        // Also as it is stored, so an approver cannot take over somebody else's substitution by editing it.
        RequireSubstitutionPermission(access, stored, upEdit);
    }
    const std::string message = ValidateLeaveSubstitution(s);
    if (!message.empty()) throw ELeaveRequestError(message);
    // Permission is checked again on the new values: upAdd for a new row, upEdit for an edit.
    RequireSubstitutionPermission(access, s, existing ? upEdit : upAdd);
    // Both users must belong to the company. The flag passed differs between the substituted user
    // and the substitute.
    const TUser substituted = RequireUser(s.CompanyId, s.UserId, "Zastępowany", false);
    const TUser substitute = RequireUser(s.CompanyId, s.SubstituteUserId, "Zastępca", true);
    // The same pair of users may not have two rows with overlapping periods. The edited row is
    // skipped by its id, and a new row's Id of 0 skips nothing.
    for (const TLeaveSubstitution& other : LoadSubstitutions(s.CompanyId, 0))
        if (other.Id != s.Id && other.UserId == s.UserId && other.SubstituteUserId == s.SubstituteUserId &&
            other.Overlaps(s.DateFrom, s.DateTo))
            throw ELeaveRequestError(Format(
                "Zastępstwo: %s za %s jest już wpisane w okresie, który nakłada się na podany (%s - %s).",
                substitute.DisplayName(), substituted.DisplayName(), DateText(other.DateFrom),
                EndText(other)));

    // A new row starts with empty creation fields and version 0. An edit keeps who entered and
    // created the row, as stored.
    if (!existing) {
        s.EnteredByUserId = access.UserId;
        s.CreatedBy.clear();
        s.CreatedAt = 0;
        s.Version = 0;
    } else {
        s.EnteredByUserId = stored.EnteredByUserId;
        s.CreatedBy = stored.CreatedBy;
        s.CreatedAt = stored.CreatedAt;
    }
    // The modification fields are cleared so that StampAudit starts from empty ones.
    s.ModifiedBy.clear();
    s.ModifiedAt = 0;
    StampAudit(s, access);
    const std::vector<StoreQuery::TParam> params = RowParams(
        s, {StoreQuery::Int("id_firma", s.CompanyId), StoreQuery::Int("id_uzytkownik_zastepowany", s.UserId),
            StoreQuery::Int("id_uzytkownik_zastepca", s.SubstituteUserId),
            StoreQuery::Date("data_od", s.DateFrom), StoreQuery::Date("data_do", s.DateTo),
            StoreQuery::TextOrNull("powod", s.Reason),
            StoreQuery::IntOrNull("id_uzytkownik_wpisal", s.EnteredByUserId),
            StoreQuery::Int("wersja", s.Version)});
    if (!existing) {
        // The insert writes version 0 literally, so s.Version stays 0 for the returned row.
        s.Id = InsertedId(
            InsertSql(
                IsSqlServer(),
                "mervish_zastepstwo (id_firma, id_uzytkownik_zastepowany, id_uzytkownik_zastepca, data_od, "
                "data_do, powod, id_uzytkownik_wpisal, utworzyl, data_utworzenia, wersja)",
                ":id_firma, :id_uzytkownik_zastepowany, :id_uzytkownik_zastepca, :data_od, :data_do, "
                ":powod, :id_uzytkownik_wpisal, :utworzyl, :data_utworzenia, 0"),
            params);
    } else {
        // The version in the WHERE clause makes the update optimistic. Example: the caller read
        // version 3 and someone else saved, making it 4. No row then has version 3, zero rows
        // change, and a conflict is raised.
        if (Exec("UPDATE mervish_zastepstwo SET id_uzytkownik_zastepowany = :id_uzytkownik_zastepowany, "
                 "id_uzytkownik_zastepca = :id_uzytkownik_zastepca, data_od = :data_od, data_do = :data_do, "
                 "powod = :powod, zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, "
                 "wersja = wersja + 1 WHERE id = :id AND wersja = :wersja",
                 params) == 0)
            throw ELeaveRequestConflictError(SubstitutionChanged);
        // This mirrors wersja + 1 in the database, so the returned row can be saved again without
        // a reload.
        ++s.Version;
    }
    s.UserName = substituted.DisplayName();
    s.SubstituteName = substitute.DisplayName();
    s.EnteredByName = UserDisplayNameOf(LoadUsers(), s.EnteredByUserId);
    ASubstitution = std::move(s);
}

void TLeaveApproverRepository::DeleteSubstitution(int32_t AId, int32_t AVersion, int32_t AActorUserId) {
    TLeaveSubstitution stored;
    // A row that no longer exists returns quietly, so a second delete is not an error.
    if (!FindSubstitution(AId, stored)) return;
    const TLeaveApproverAccess access = RequireAccess(stored.CompanyId, AActorUserId);
    // Permission is checked against the stored row, not against anything the caller passes.
    RequireSubstitutionPermission(access, stored, upDelete);
    // AVersion must still match. Zero deleted rows, whether from another save or another delete in
    // between, are reported as a conflict.
    if (Exec("DELETE FROM mervish_zastepstwo WHERE id = :id AND wersja = :wersja",
             {StoreQuery::Int("id", AId), StoreQuery::Int("wersja", AVersion)}) == 0)
        throw ELeaveRequestConflictError(
            "Zastępstwo zmienił w międzyczasie inny użytkownik - odśwież listę i usuń je ponownie.");
}

TLeaveSubstitutions TLeaveApproverRepository::Substitutions(int32_t ACompanyId, TDate AFrom, TDate ATo,
                                                            int32_t AUserId) {
    // This extends GetSubstitutions with one row per absence of each approver who has a standing
    // substitute. AFrom and ATo reach the payroll unchanged.
    TLeaveSubstitutions rows = GetSubstitutions(ACompanyId, AFrom, ATo, AUserId);
    const TLeaveEmployeeUsers links = LoadLinks(ACompanyId, 0);
    const TUsers users = LoadUsers();
    for (const TLeaveStandingSubstitute& entry : LoadStanding(ACompanyId, 0)) {
        // The user filter matches the one in GetSubstitutions: the approver or his standing
        // substitute.
        if (AUserId > 0 && entry.UserId != AUserId && entry.SubstituteUserId != AUserId) continue;
        const int32_t person = LinkedPersonOf(links, entry.UserId);
        // An approver not linked to a person has no absences to show.
        if (person == 0) continue;
        for (const TAbsence& absence : Payroll().GetAbsences(ACompanyId, person, AFrom, ATo))
            rows.push_back(AbsenceRow(entry, absence, users));
    }
    // Rows are ordered by start day, then manual before absence rows on the same day, then by Id
    // plus AbsenceId. The sum is widened to 64 bits so adding two int32 values cannot overflow.
    // stable_sort keeps the earlier order for equal keys.
    std::stable_sort(rows.begin(), rows.end(), [](const TLeaveSubstitution& a, const TLeaveSubstitution& b) {
        if (DayNumber(a.DateFrom) != DayNumber(b.DateFrom))
            return DayNumber(a.DateFrom) < DayNumber(b.DateFrom);
        if (a.Source != b.Source) return a.Source == lssManual;
        return int64_t(a.Id) + a.AbsenceId < int64_t(b.Id) + b.AbsenceId;
    });
    return rows;
}

void TLeaveApproverRepository::SaveSettings(TLeaveRequestSettings& ASettings, int32_t AActorUserId) {
    // Permission and the escalation range are checked on the caller's values, before normalizing.
    // Example: with a limit L, both -1 and L + 1 are rejected.
    const TLeaveApproverAccess access = RequireAccess(ASettings.CompanyId, AActorUserId);
    RequireSettingsPermission(access, upEdit);
    if (ASettings.EscalationDays < 0 || ASettings.EscalationDays > MaxLeaveEscalationDays)
        throw ELeaveRequestError(Format("Dni eskalacji: od 0 do %d.", MaxLeaveEscalationDays));
    TLeaveRequestSettings s = ASettings.Normalized();
    std::string defaultName;
    // A default approver that is set must pass RequireUser for the company, and his name is kept
    // for the returned settings. A value of zero or below stores NULL.
    if (s.DefaultApproverUserId > 0)
        defaultName =
            RequireUser(s.CompanyId, s.DefaultApproverUserId, "Akceptujący domyślny", true).DisplayName();
    // Whether the company already has a row decides between update and insert. The query is a
    // temporary and ends with this statement.
    const bool exists = !Open("SELECT wersja FROM mervish_wnioski_ustawienia WHERE id_firma = :id_firma",
                              {StoreQuery::Int("id_firma", s.CompanyId)})
                             ->Eof();
    const TDateTime now = Now();
    const std::string author = ActorName(access);
    const std::vector<StoreQuery::TParam> params = {
        StoreQuery::Int("id_firma", s.CompanyId),
        StoreQuery::IntOrNull("id_uzytkownik_domyslny", s.DefaultApproverUserId),
        StoreQuery::Int("dni_eskalacji", s.EscalationDays),
        StoreQuery::Flag("email", s.SendEmail),
        StoreQuery::TextOrNull("rodzaje_nieobecnosci", LeaveAbsenceKindsToText(s.AbsenceKinds)),
        StoreQuery::TextOrNull("zmienil", author),
        StoreQuery::Date("data_modyfikacji", now),
        StoreQuery::Int("wersja", s.Version)};
    if (exists) {
        // The update carries the caller's version. Zero rows means another user saved since, which
        // is reported as a conflict.
        if (Exec("UPDATE mervish_wnioski_ustawienia SET id_uzytkownik_domyslny = :id_uzytkownik_domyslny, "
                 "dni_eskalacji = :dni_eskalacji, email = :email, rodzaje_nieobecnosci = "
                 ":rodzaje_nieobecnosci, "
                 "zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, wersja = wersja + 1 WHERE "
                 "id_firma = "
                 ":id_firma AND wersja = :wersja",
                 params) == 0)
            throw ELeaveRequestConflictError(
                "Ustawienia wniosków urlopowych zmienił w międzyczasie inny użytkownik - odśwież okno i "
                "wprowadź zmianę ponownie.");
        ++s.Version;
    } else {
        // A first save writes version 1 directly, while substitutions start at 0.
        Exec(
            "INSERT INTO mervish_wnioski_ustawienia (id_firma, id_uzytkownik_domyslny, dni_eskalacji, email, "
            "rodzaje_nieobecnosci, zmienil, data_modyfikacji, wersja) VALUES (:id_firma, "
            ":id_uzytkownik_domyslny, :dni_eskalacji, :email, :rodzaje_nieobecnosci, :zmienil, "
            ":data_modyfikacji, 1)",
            params);
        s.Version = 1;
    }
    // The returned settings carry the author, time and version as written, so the caller can save
    // again without a reload.
    s.ModifiedBy = author;
    s.ModifiedAt = now;
    s.DefaultApproverName = defaultName;
    ASettings = std::move(s);
}
