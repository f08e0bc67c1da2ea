// The approver repository's administration of who approves whom: supervisor entries, standing
// substitutes, and the employees and approvers overviews an administration screen is built on.
#include "leave/uLeaveApproverRepository.h"

#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "leave/uLeaveValidation.h"

namespace {

// SaveApprover raises this message both when the entry is not found on read and when its update
// matches no row.
constexpr const char* EntryGone = "Wpis przełożonego nie istnieje - mógł zostać usunięty.";

// Folds the person's contracts into the employment span; false when the person has none.
bool FoldEmployment(const std::vector<TEmploymentContract>& AContracts, int32_t APersonId, TDate ADay,
                    TLeaveEmployee& ARow) {
    // A contract end of 0 means open-ended. Example: contracts [100, 200] and [250, 300] give
    // EmployedFrom 100 and EmployedTo 300, and on day 260 only the second counts toward
    // IsEmployed. Contracts [100, 200] and [150, 0] give EmployedTo 0.
    bool any = false;
    for (const TEmploymentContract& contract : AContracts) {
        if (contract.PersonId != APersonId) continue;
        const TDate from = DateOf(contract.StartDate);
        const TDate to = DateOf(contract.EndDate);
        if (!any) {
            ARow.EmployedFrom = from;
            ARow.EmployedTo = to;
            any = true;
        } else {
            ARow.EmployedFrom = std::min(ARow.EmployedFrom, from);
            // Once EmployedTo is 0, it stays 0. A later open-ended contract also turns it to 0.
            if (ARow.EmployedTo != 0) ARow.EmployedTo = to == 0 ? 0 : std::max(ARow.EmployedTo, to);
        }
        // The start date is not compared, so a contract that begins after ADay also marks the
        // person as employed.
        if (to == 0 || to >= ADay) ARow.IsEmployed = true;
    }
    return any;
}

const TLeaveEmployeeUser* LinkOfPerson(const TLeaveEmployeeUsers& ALinks, int32_t APersonId) {
    // The first link in the list wins.
    for (const TLeaveEmployeeUser& link : ALinks)
        if (link.PersonId == APersonId) return &link;
    return nullptr;
}

const TLeaveStandingSubstitute* StandingEntryOf(const TLeaveStandingSubstitutes& AEntries, int32_t AUserId) {
    // The first entry of the user wins, both in the overviews and in SetStandingSubstitute.
    for (const TLeaveStandingSubstitute& entry : AEntries)
        if (entry.UserId == AUserId) return &entry;
    return nullptr;
}

// By name as the Polish collator orders it, ignoring case, then by id.
template <class T>
void SortByName(std::vector<T>& ARows, std::string T::*AName, int32_t T::*AId) {
    // Ties on the name fall back to the id, so equal names always come out in the same order.
    std::sort(ARows.begin(), ARows.end(), [&](const T& a, const T& b) {
        const int order = PolishCompareText(a.*AName, b.*AName);
        return order != 0 ? order < 0 : a.*AId < b.*AId;
    });
}

}  // namespace

// The user list is filtered in memory to users who have the company.
TUsers TLeaveApproverRepository::CompanyUsers(int32_t ACompanyId, bool AActiveOnly) {
    TUsers users = Users().GetUsers(AActiveOnly);
    std::erase_if(users, [&](const TUser& user) { return !user.HasCompany(ACompanyId); });
    return users;
}

TLeaveEmployees TLeaveApproverRepository::Employees(int32_t ACompanyId, TDate ADate, bool AIncludeFormer) {
    // An ADate of 0 means today.
    const TDate day = ADate != 0 ? DateOf(ADate) : Today();
    const std::vector<TEmploymentContract> contracts = Payroll().GetContracts(ACompanyId, 0);
    // A company without contracts returns before links, entries, standing substitutes and users
    // are loaded.
    if (contracts.empty()) return {};
    const TLeaveEmployeeUsers links = LoadLinks(ACompanyId, 0);
    const TLeaveApprovers entries = LoadApprovers(ACompanyId, 0, 0);
    const TLeaveStandingSubstitutes standing = LoadStanding(ACompanyId, 0);
    const TUsers users = LoadUsers();

    TLeaveEmployees rows;
    for (const TContractPerson& person : Payroll().GetEmployees(ACompanyId, true)) {
        TLeaveEmployee row;
        // Persons without a contract in the company get no row. Former employees are kept only
        // with AIncludeFormer.
        if (!FoldEmployment(contracts, person.Id, day, row)) continue;
        if (!row.IsEmployed && !AIncludeFormer) continue;
        row.CompanyId = ACompanyId;
        row.PersonId = person.Id;
        row.PersonName = person.NameLastFirst();
        row.FirstName = person.FirstName;
        row.LastName = person.LastName;
        row.Email = person.Email;
        if (const TLeaveEmployeeUser* link = LinkOfPerson(links, person.Id)) {
            row.LinkId = link->Id;
            row.UserId = link->UserId;
            row.UserName = UserDisplayNameOf(users, link->UserId);
            row.UserActive = IsActiveUserOf(users, link->UserId);
            // This is the standing substitute of the employee's own user, which is separate from
            // the approver's substitute set below.
            row.StandingSubstituteUserId = StandingSubstituteOf(standing, link->UserId);
            row.StandingSubstituteName = UserDisplayNameOf(users, row.StandingSubstituteUserId);
        }
        // This is the entry in effect on the day. With none, index is negative and the approver
        // fields keep their defaults.
        const int32_t index = ApproverEntryOn(entries, person.Id, day);
        if (index >= 0) {
            const TLeaveApprover& entry = entries[index];
            row.ApproverEntryId = entry.Id;
            row.ApproverFrom = entry.ValidFrom;
            row.ApproverUserId = entry.ApproverUserId;
            row.ApproverName = UserDisplayNameOf(users, entry.ApproverUserId);
            // An entry without an approver user gets no substitute lookup, but its names are still
            // filled for 0.
            if (entry.ApproverUserId > 0)
                row.ApproverSubstituteUserId = StandingSubstituteOf(standing, entry.ApproverUserId);
            row.ApproverSubstituteName = UserDisplayNameOf(users, row.ApproverSubstituteUserId);
        }
        rows.push_back(std::move(row));
    }
    SortByName(rows, &TLeaveEmployee::PersonName, &TLeaveEmployee::PersonId);
    return rows;
}

TLeaveApproverUsers TLeaveApproverRepository::ApproverUsers(int32_t ACompanyId, TDate ADate) {
    // Users are collected, each once: the approver in effect on the day for every person with
    // entries, the default approver, and every user with a standing substitute entry. They stay in
    // first-seen order until the name sort.
    const TDate day = ADate != 0 ? DateOf(ADate) : Today();
    const TLeaveApprovers entries = LoadApprovers(ACompanyId, 0, 0);
    const TLeaveStandingSubstitutes standing = LoadStanding(ACompanyId, 0);
    const TLeaveEmployeeUsers links = LoadLinks(ACompanyId, 0);
    const TUsers users = LoadUsers();
    const TLeaveRequestSettings settings = Settings(ACompanyId);

    std::vector<int32_t> ids;
    const auto collect = [&](int32_t AUserId) {
        if (AUserId > 0 && std::find(ids.begin(), ids.end(), AUserId) == ids.end()) ids.push_back(AUserId);
    };
    // This runs once per entry, so a person with several entries is resolved several times.
    // collect drops the repeats and any zero result.
    for (const TLeaveApprover& entry : entries) collect(ApproverOfPersonOn(entries, entry.PersonId, day));
    collect(settings.DefaultApproverUserId);
    for (const TLeaveStandingSubstitute& entry : standing) collect(entry.UserId);

    TLeaveApproverUsers rows;
    for (const int32_t id : ids) {
        TLeaveApproverUser row;
        row.UserId = id;
        row.UserName = UserDisplayNameOf(users, id);
        row.UserActive = IsActiveUserOf(users, id);
        row.IsDefaultApprover = id == settings.DefaultApproverUserId;
        // This counts the persons whose entry in effect on the day names this user.
        row.EmployeeCount = static_cast<int32_t>(PersonsOfApproverOn(entries, id, day).size());
        row.PersonId = LinkedPersonOf(links, id);
        // A user not linked to a person is never shown as absent. The absence range is the single
        // day.
        row.IsAbsent = row.PersonId > 0 && !Payroll().GetAbsences(ACompanyId, row.PersonId, day, day).empty();
        if (const TLeaveStandingSubstitute* entry = StandingEntryOf(standing, id)) {
            row.StandingSubstituteId = entry->Id;
            row.StandingSubstituteUserId = entry->SubstituteUserId;
            row.StandingSubstituteName = UserDisplayNameOf(users, entry->SubstituteUserId);
        }
        rows.push_back(std::move(row));
    }
    SortByName(rows, &TLeaveApproverUser::UserName, &TLeaveApproverUser::UserId);
    return rows;
}

TLeaveApprovers TLeaveApproverRepository::GetApprovers(int32_t ACompanyId, int32_t APersonId) {
    // The entries are returned as loaded, with only the approver's display name added.
    TLeaveApprovers entries = LoadApprovers(ACompanyId, APersonId, 0);
    const TUsers users = LoadUsers();
    for (TLeaveApprover& entry : entries) entry.ApproverName = UserDisplayNameOf(users, entry.ApproverUserId);
    return entries;
}

void TLeaveApproverRepository::SaveApprover(TLeaveApprover& AApprover, int32_t AActorUserId) {
    // Updates carry no version check: an edit overwrites the row. Only a row deleted between the
    // read and the write is detected.
    TLeaveApprover entry = AApprover.Normalized();
    const TLeaveApproverAccess access = RequireAccess(entry.CompanyId, AActorUserId);
    RequireSettingsPermission(access, entry.Id != 0 ? upEdit : upAdd);
    if (entry.Id != 0) {
        // The entry is loaded by id alone and then compared by company. An edit keeps the stored
        // creation stamps.
        const TLeaveApprovers stored = LoadApprovers(0, 0, entry.Id);
        if (stored.empty() || stored.front().CompanyId != entry.CompanyId)
            throw ELeaveRequestError(EntryGone);
        entry.CreatedBy = stored.front().CreatedBy;
        entry.CreatedAt = stored.front().CreatedAt;
    }
    const TContractPerson person = RequireEmployee(entry.CompanyId, entry.PersonId);
    // A start day is required and may not be later than LeaveLastDate.
    if (entry.ValidFrom <= 0) throw ELeaveRequestError("Podaj dzień, od którego obowiązuje przełożony.");
    if (entry.ValidFrom > LeaveLastDate)
        throw ELeaveRequestError("Dzień „od” może być najpóźniej 31.12.2099.");
    std::string approverName;
    // An approver user of 0 is allowed and stores NULL. A set approver may not be the user linked
    // to the same person.
    if (entry.ApproverUserId > 0) {
        const TUser user = RequireUser(entry.CompanyId, entry.ApproverUserId, "Przełożony", true);
        if (user.Id == UserOfPerson(entry.CompanyId, person.Id))
            throw ELeaveRequestError(
                Format("Pracownik %s nie może być swoim przełożonym - wniosek przełożonego rozpatruje jego "
                       "przełożony albo akceptujący domyślny.",
                       person.NameLastFirst()));
        approverName = user.DisplayName();
    }
    // Each person may have one entry per start day. An edited entry is skipped by its id, so it
    // may keep its own day.
    for (const TLeaveApprover& other : LoadApprovers(entry.CompanyId, person.Id, 0))
        if (other.Id != entry.Id && other.ValidFrom == entry.ValidFrom)
            throw ELeaveRequestError(
                Format("Przełożony pracownika %s od %s jest już wpisany - zmień ten wpis.",
                       person.NameLastFirst(), DateText(entry.ValidFrom)));

    // The audit stamp goes in only after every check has passed.
    StampAudit(entry, access);
    const std::vector<StoreQuery::TParam> params =
        RowParams(entry, {StoreQuery::Int("id_firma", entry.CompanyId),
                          StoreQuery::Int("id_umowa_wykonawca", entry.PersonId),
                          StoreQuery::IntOrNull("id_uzytkownik_akceptujacy", entry.ApproverUserId),
                          StoreQuery::Date("obowiazuje_od", entry.ValidFrom)});
    if (entry.Id == 0) {
        entry.Id =
            InsertedId(InsertSql(IsSqlServer(),
                                 "mervish_akceptujacy (id_firma, id_umowa_wykonawca, "
                                 "id_uzytkownik_akceptujacy, obowiazuje_od, utworzyl, data_utworzenia)",
                                 ":id_firma, :id_umowa_wykonawca, :id_uzytkownik_akceptujacy, "
                                 ":obowiazuje_od, :utworzyl, :data_utworzenia"),
                       params);
    } else if (Exec("UPDATE mervish_akceptujacy SET id_umowa_wykonawca = :id_umowa_wykonawca, "
                    "id_uzytkownik_akceptujacy = :id_uzytkownik_akceptujacy, obowiazuje_od = :obowiazuje_od, "
                    "zmienil = :zmienil, data_modyfikacji = :data_modyfikacji WHERE id = :id",
                    params) == 0) {
        // The entry was deleted after it was read: saying it was saved would be false.
        throw ELeaveRequestError(EntryGone);
    }
    entry.PersonName = person.NameLastFirst();
    entry.ApproverName = approverName;
    AApprover = std::move(entry);
}

TLeaveApprover TLeaveApproverRepository::SetApprover(int32_t ACompanyId, int32_t APersonId,
                                                     int32_t AApproverUserId, TDate AValidFrom,
                                                     int32_t AActorUserId) {
    // This is an upsert by start day. The person's entry with the same start day, compared after
    // DateOf, is edited; otherwise a new entry is added. All checks run in SaveApprover.
    TLeaveApprover entry = TLeaveApprover::Make(ACompanyId, APersonId, AApproverUserId, AValidFrom);
    for (const TLeaveApprover& stored : LoadApprovers(ACompanyId, APersonId, 0))
        if (stored.PersonId == APersonId && DateOf(stored.ValidFrom) == entry.ValidFrom) {
            entry.Id = stored.Id;
            break;
        }
    SaveApprover(entry, AActorUserId);
    return entry;
}

// A missing id or row returns quietly. Permission is checked in the stored entry's company, and no
// version is compared.
void TLeaveApproverRepository::DeleteApprover(int32_t AId, int32_t AActorUserId) {
    if (AId <= 0) return;
    const TLeaveApprovers stored = LoadApprovers(0, 0, AId);
    if (stored.empty()) return;
    const TLeaveApproverAccess access = RequireAccess(stored.front().CompanyId, AActorUserId);
    RequireSettingsPermission(access, upDelete);
    Exec("DELETE FROM mervish_akceptujacy WHERE id = :id", {StoreQuery::Int("id", AId)});
}

TLeaveStandingSubstitutes TLeaveApproverRepository::GetStandingSubstitutes(int32_t ACompanyId) {
    // The entries are returned as loaded, with both display names added.
    TLeaveStandingSubstitutes entries = LoadStanding(ACompanyId, 0);
    const TUsers users = LoadUsers();
    for (TLeaveStandingSubstitute& entry : entries) {
        entry.UserName = UserDisplayNameOf(users, entry.UserId);
        entry.SubstituteName = UserDisplayNameOf(users, entry.SubstituteUserId);
    }
    return entries;
}

TLeaveStandingSubstitute TLeaveApproverRepository::SetStandingSubstitute(int32_t ACompanyId, int32_t AUserId,
                                                                         int32_t ASubstituteUserId,
                                                                         int32_t AActorUserId) {
    const TLeaveApproverAccess access = RequireAccess(ACompanyId, AActorUserId);
    const TLeaveStandingSubstitutes entries = LoadStanding(ACompanyId, 0);
    const TLeaveStandingSubstitute* stored = StandingEntryOf(entries, AUserId);
    // A substitute of zero or below means removal. upDelete is required only when an entry exists,
    // and the result always carries substitute 0.
    if (ASubstituteUserId <= 0) {
        if (stored) {
            RequireSettingsPermission(access, upDelete);
            Exec("DELETE FROM mervish_zastepca_staly WHERE id = :id", {StoreQuery::Int("id", stored->Id)});
        }
        return TLeaveStandingSubstitute::Make(ACompanyId, AUserId, 0);
    }

    // upEdit is required when the user already has an entry, upAdd when he has none.
    RequireSettingsPermission(access, stored ? upEdit : upAdd);
    TLeaveStandingSubstitute entry =
        stored ? *stored : TLeaveStandingSubstitute::Make(ACompanyId, AUserId, 0);
    entry.SubstituteUserId = ASubstituteUserId;
    // Validation runs on the entry with its new substitute.
    const std::string message = ValidateStandingSubstitute(entry);
    if (!message.empty()) throw ELeaveRequestError(message);
    const TUser user = RequireUser(ACompanyId, AUserId, "Akceptujący", false);
    const TUser substitute = RequireUser(ACompanyId, ASubstituteUserId, "Stały zastępca", true);

    bool written = false;
    // An existing entry is updated in place. Zero changed rows fall through to the insert below.
    if (entry.Id != 0) {
        StampAudit(entry, access);
        written =
            Exec(
                "UPDATE mervish_zastepca_staly SET id_uzytkownik_zastepca = :id_uzytkownik_zastepca, "
                "zmienil = :zmienil, data_modyfikacji = :data_modyfikacji WHERE id = :id",
                RowParams(entry, {StoreQuery::Int("id_uzytkownik_zastepca", entry.SubstituteUserId)})) > 0;
    }
    if (!written) {
        // New, or removed after it was read: the last write wins, so the choice is stored as a new entry.
        entry = TLeaveStandingSubstitute::Make(ACompanyId, AUserId, ASubstituteUserId);
        StampAudit(entry, access);
        entry.Id = InsertedId(
            InsertSql(IsSqlServer(),
                      "mervish_zastepca_staly (id_firma, id_uzytkownik, id_uzytkownik_zastepca, utworzyl, "
                      "data_utworzenia)",
                      ":id_firma, :id_uzytkownik, :id_uzytkownik_zastepca, :utworzyl, :data_utworzenia"),
            RowParams(entry,
                      {StoreQuery::Int("id_firma", ACompanyId), StoreQuery::Int("id_uzytkownik", AUserId),
                       StoreQuery::Int("id_uzytkownik_zastepca", ASubstituteUserId)}));
    }
    entry.UserName = user.DisplayName();
    entry.SubstituteName = substitute.DisplayName();
    return entry;
}

void TLeaveApproverRepository::DeleteStandingSubstitute(int32_t AId, int32_t AActorUserId) {
    // The id serves only to find the company and user. Removal then goes through
    // SetStandingSubstitute with substitute 0, which checks upDelete and deletes that user's
    // entry.
    if (AId <= 0) return;
    const TLeaveStandingSubstitutes stored = LoadStanding(0, AId);
    if (stored.empty()) return;
    SetStandingSubstitute(stored.front().CompanyId, stored.front().UserId, 0, AActorUserId);
}

bool TLeaveApproverRepository::IsUserAbsent(int32_t ACompanyId, int32_t AUserId, TDate ADate) {
    // A user not linked to a person in the company is never absent. Otherwise any absence that the
    // payroll reports for that single day counts.
    const int32_t person = PersonOfUser(ACompanyId, AUserId);
    if (person == 0) return false;
    const TDate day = DateOf(ADate);
    return !Payroll().GetAbsences(ACompanyId, person, day, day).empty();
}
