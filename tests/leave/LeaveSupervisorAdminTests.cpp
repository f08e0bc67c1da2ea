/*
 * Exercises the repository methods that manage supervisors, standing substitutes, the employee
 * overview and the lists of approver and company users. Supervisors are approver entries, each in
 * force from a given day. Employment comes from the payroll contracts in Db.Payroll, which the
 * Contracts helper rewrites per person; users, person–user links, supervisor entries, absences and
 * settings are added through Db. Writes go through Repository as Admin or as actors built by
 * SettingsActor with chosen rights. Results are checked against the returned records, stored row
 * counts and later reads, and BeforeNextWrite removes rows between read and write to show how each
 * save reacts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "leave/LeaveAdminTestKit.h"

namespace {

using LeaveTest::ErrorOf;

class LeaveSupervisorAdmin : public LeaveTest::LeaveAdminTest {
protected:
    // Kowalski is a person and Boss a user; the two are unrelated until a test links them.
    int32_t Kowalski = Db.AddPerson(Company, "Kowalski", "Jan");
    int32_t Boss = Db.AddUser("szef", "Szef", true, false, {}, {Company});
    TDate May1 = EncodeDate(2025, 5, 1);

    // Replaces the person's contracts with one from AStart to AEnd (0: without end) per pair.
    void Contracts(int32_t APersonId, const std::vector<std::pair<TDate, TDate>>& ASpans) {
        // Only this person's contracts are removed, so any others in the list stay.
        std::erase_if(Db.Payroll->Contracts,
                      [&](const TEmploymentContract& c) { return c.PersonId == APersonId; });
        for (const auto& [start, end] : ASpans) {
            TEmploymentContract contract = TEmploymentContract::Make(Company, APersonId, start);
            contract.EndDate = end;
            contract.Id = static_cast<int32_t>(Db.Payroll->Contracts.size()) + 100;
            Db.Payroll->Contracts.push_back(contract);
        }
    }
};

TEST_F(LeaveSupervisorAdmin, EmployeesFoldContractsAndFillAccountsSupervisorsAndSubstitutes) {
    const TDate day = EncodeDate(2025, 7, 1);
    const int32_t former = Db.AddPerson(Company, "Adamska", "Ewa");
    const int32_t lower = Db.AddPerson(Company, "kowalski", "jan");  // differs from Kowalski only in case
    // Added with false and never listed, not even with former employees included. By contrast,
    // lower is listed without any Contracts call.
    Db.AddPerson(Company, "Bez", "Umowy", false);
    // Two contracts, given out of order, fold into one span: from the earliest start, 1 March
    // 2019, to the open end of the later contract.
    Contracts(Kowalski, {{EncodeDate(2024, 1, 1), 0}, {EncodeDate(2019, 3, 1), EncodeDate(2023, 12, 31)}});
    // Ending 30 June 2022 and 31 December 2024, these fold to 1 January 2020 – 31 December 2024.
    // That is before the query day, so Ewa appears only when former employees are asked for.
    Contracts(former, {{EncodeDate(2020, 1, 1), EncodeDate(2022, 6, 30)},
                       {EncodeDate(2022, 7, 1), EncodeDate(2024, 12, 31)}});
    const int32_t jan = Db.AddUser("jan", "Jan Kowalski", false, false, {}, {Company});
    const int32_t deputy = Db.AddUser("zastepca", "Zastępca", true, false, {}, {Company});
    Db.Link(Company, Kowalski, jan);
    Db.Supervisor(Company, Kowalski, Boss, EncodeDate(2025, 1, 1));
    Db.Supervisor(Company, Kowalski, 0, EncodeDate(2025, 8, 1));  // from a later day: none
    // Boss's standing substitute becomes the employee row's approver substitute, while jan's own
    // standing substitute is Boss.
    Db.Standing(Company, Boss, deputy);
    Db.Standing(Company, jan, Boss);

    // The time of day (0.75) is ignored. On 1 July 2025 the entry from 1 January applies, since
    // the one from 1 August has not started yet.
    const TLeaveEmployees current = Repository.Employees(Company, day + 0.75, false);
    ASSERT_EQ(current.size(), 2u);
    const TLeaveEmployee& row = current[0];
    EXPECT_EQ(row.PersonId, Kowalski);
    EXPECT_EQ(current[1].PersonId, lower);  // equal names: by id
    EXPECT_EQ(row.PersonName, "Kowalski Jan");
    EXPECT_EQ(row.EmployedFrom, EncodeDate(2019, 3, 1));
    EXPECT_EQ(row.EmployedTo, 0);
    EXPECT_TRUE(row.IsEmployed);
    EXPECT_EQ(row.UserId, jan);
    EXPECT_GT(row.LinkId, 0);
    EXPECT_EQ(row.UserName, "Jan Kowalski (jan)");
    // Jan's account is inactive, yet the link and names are still filled in.
    EXPECT_FALSE(row.UserActive);
    EXPECT_EQ(row.StandingSubstituteUserId, Boss);
    EXPECT_EQ(row.StandingSubstituteName, "Szef (szef)");
    EXPECT_GT(row.ApproverEntryId, 0);
    EXPECT_EQ(row.ApproverFrom, EncodeDate(2025, 1, 1));
    EXPECT_EQ(row.ApproverUserId, Boss);
    EXPECT_EQ(row.ApproverName, "Szef (szef)");
    EXPECT_EQ(row.ApproverSubstituteUserId, deputy);
    EXPECT_EQ(row.ApproverSubstituteName, "Zastępca (zastepca)");

    // With former employees included, Adamska sorts first. She has no supervisor entry, so
    // ApproverEntryId is 0.
    const TLeaveEmployees all = Repository.Employees(Company, day, true);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].PersonId, former);
    EXPECT_FALSE(all[0].IsEmployed);
    EXPECT_EQ(all[0].EmployedFrom, EncodeDate(2020, 1, 1));
    EXPECT_EQ(all[0].EmployedTo, EncodeDate(2024, 12, 31));
    EXPECT_EQ(all[0].ApproverEntryId, 0);

    // From 1 August the entry in force names nobody.
    const TLeaveEmployees august = Repository.Employees(Company, EncodeDate(2025, 8, 1), false);
    // The entry exists but names nobody, so the name and the approver substitute are blank too.
    EXPECT_EQ(august[0].ApproverUserId, 0);
    EXPECT_EQ(august[0].ApproverName, "");
    EXPECT_EQ(august[0].ApproverSubstituteUserId, 0);

    // With no contracts nobody is listed, even persons with links or supervisor entries: the list
    // is driven by contracts.
    Db.Payroll->Contracts.clear();
    EXPECT_TRUE(Repository.Employees(Company, day, true).empty());
}

TEST_F(LeaveSupervisorAdmin, SaveApproverRefusesInTheOrderOfItsChecks) {
    const int32_t jan = Db.AddUser("jan", "Jan", true, false, {}, {Company});
    const int32_t retired = Db.AddUser("emeryt", "Emeryt", false, false, {}, {Company});
    Db.Link(Company, Kowalski, jan);
    Db.Supervisor(Company, Kowalski, Boss, May1);
    // Each case passes every check before the one it targets, so the listed order is the order
    // SaveApprover checks in. That order is: day given, day not after 2099, user exists, user
    // active, not the employee's own linked user, no entry on the same day.
    const struct {
        int32_t Approver;
        TDate From;
        std::string Message;
    } cases[] = {
        {999, 0, "Podaj dzień, od którego obowiązuje przełożony."},
        {999, EncodeDate(2100, 1, 1), "Dzień „od” może być najpóźniej 31.12.2099."},
        {999, May1, "Przełożony - wskaż istniejącego użytkownika programu."},
        {retired, May1, "Przełożony - konto użytkownika Emeryt (emeryt) jest nieaktywne."},
        {jan, May1,
         "Pracownik Kowalski Jan nie może być swoim przełożonym - wniosek przełożonego rozpatruje jego "
         "przełożony albo akceptujący domyślny."},
        {Boss, May1 + 0.5,
         "Przełożony pracownika Kowalski Jan od 01.05.2025 jest już wpisany - zmień ten wpis."},
        {0, May1, "Przełożony pracownika Kowalski Jan od 01.05.2025 jest już wpisany - zmień ten wpis."},
    };
    for (const auto& c : cases) {
        // Id 0 makes each entry new, so the same-day rule applies. The time 0.5 is dropped and
        // still collides with the stored 1 May entry, and approver 0, a valid entry naming nobody,
        // collides as well.
        TLeaveApprover entry = TLeaveApprover::Make(Company, Kowalski, c.Approver, 0);
        entry.ValidFrom = c.From;
        EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.SaveApprover(entry, Admin); }), c.Message);
    }
    // An id with no row is reported missing. With Id 1, the stored entry, the refusal is for the
    // adder's lack of the edit right.
    TLeaveApprover gone = TLeaveApprover::Make(Company, Kowalski, Boss, May1);
    gone.Id = 999;
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.SaveApprover(gone, Admin); }),
              "Wpis przełożonego nie istnieje - mógł zostać usunięty.");
    const int32_t adder = SettingsActor("adder", {upView, upAdd});
    gone.Id = 1;
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>([&] { Repository.SaveApprover(gone, adder); }),
              "Wnioski urlopowe - akceptujący, zastępstwa, ustawienia: " + UserPermissionDeniedText(upEdit));
    // Only the entry added through Db is stored.
    EXPECT_EQ(Count("mervish_akceptujacy"), 1);
}

TEST_F(LeaveSupervisorAdmin, SetApproverChangesTheEntryOfThatDayAndAddsOthers) {
    const int32_t other = Db.AddUser("inny", "Inny", true, false, {}, {Company});
    // SetApprover drops the time part and stamps the creator and the names on the returned entry.
    const TLeaveApprover first = Repository.SetApprover(Company, Kowalski, Boss, May1 + 0.3, Admin);
    EXPECT_EQ(first.ValidFrom, May1);
    EXPECT_EQ(first.CreatedBy, "Administrator (admin)");
    EXPECT_EQ(first.ApproverName, "Szef (szef)");
    EXPECT_EQ(first.PersonName, "Kowalski Jan");

    Now += 1;
    // Same person, same day: the existing entry is updated in place (same id, creation kept,
    // ModifiedAt new) rather than adding a second row.
    const TLeaveApprover changed = Repository.SetApprover(Company, Kowalski, other, May1, Admin);
    EXPECT_EQ(changed.Id, first.Id);
    EXPECT_EQ(Count("mervish_akceptujacy"), 1);
    const TLeaveApprovers stored = Repository.GetApprovers(Company, Kowalski);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].ApproverUserId, other);
    EXPECT_EQ(stored[0].ApproverName, "Inny (inny)");
    EXPECT_EQ(stored[0].CreatedBy, "Administrator (admin)");
    EXPECT_EQ(stored[0].CreatedAt, Now - 1);
    EXPECT_EQ(stored[0].ModifiedAt, Now);

    const TDate june = EncodeDate(2025, 6, 1);
    // A different day adds a new entry. ApproverOf picks the entry in force on the given day, so
    // the day before June still sees Inny.
    const TLeaveApprover later = Repository.SetApprover(Company, Kowalski, Boss, june, Admin);
    EXPECT_NE(later.Id, first.Id);
    EXPECT_EQ(Repository.ApproverOf(Company, Kowalski, june - 1), other);
    EXPECT_EQ(Repository.ApproverOf(Company, Kowalski, june), Boss);

    // Deleting the later entry lets the older one apply again; deleting it twice is silent.
    Repository.DeleteApprover(later.Id, Admin);
    Repository.DeleteApprover(later.Id, Admin);
    // With the June entry gone, the May entry applies on 1 June too.
    EXPECT_EQ(Repository.ApproverOf(Company, Kowalski, june), other);

    // An entry without a supervisor is stored as NULL.
    Repository.SetApprover(Company, Kowalski, 0, june, Admin);
    EXPECT_EQ(Count("mervish_akceptujacy", "id_uzytkownik_akceptujacy IS NULL"), 1);
    EXPECT_EQ(Repository.ApproverOf(Company, Kowalski, june), 0);
}

TEST_F(LeaveSupervisorAdmin, AnEntryDeletedMeanwhileIsNeverReportedSaved) {
    TLeaveApprover entry = Repository.SetApprover(Company, Kowalski, Boss, May1, Admin);
    BeforeNextWrite([&] { Db.Exec("DELETE FROM mervish_akceptujacy"); });
    // The row vanished after the entry was read, so the save reports it missing rather than
    // inserting it again; the count confirms nothing was written.
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.SaveApprover(entry, Admin); }),
              "Wpis przełożonego nie istnieje - mógł zostać usunięty.");
    EXPECT_EQ(Count("mervish_akceptujacy"), 0);
}

TEST_F(LeaveSupervisorAdmin, DeletingAnEntryNeedsTheDeleteRight) {
    const TLeaveApprover entry = Repository.SetApprover(Company, Kowalski, Boss, May1, Admin);
    const int32_t editor = SettingsActor("editor", {upView, upAdd, upEdit});
    // The editor holds view, add and edit, but deleting asks for the delete right, and the entry
    // stays.
    EXPECT_EQ(
        ErrorOf<ELeaveRequestAccessError>([&] { Repository.DeleteApprover(entry.Id, editor); }),
        "Wnioski urlopowe - akceptujący, zastępstwa, ustawienia: " + UserPermissionDeniedText(upDelete));
    EXPECT_EQ(Count("mervish_akceptujacy"), 1);
}

TEST_F(LeaveSupervisorAdmin, StandingSubstituteIsSetChangedAndRemoved) {
    const int32_t deputy = Db.AddUser("zastepca", "Zastępca", true, false, {}, {Company});
    const int32_t second = Db.AddUser("drugi", "Drugi", true, false, {}, {Company});
    const int32_t away = Db.AddUser("urlop", "Urlop", false, false, {}, {Company});

    // The substitute must differ from the approver and must be active.
    EXPECT_EQ(
        ErrorOf<ELeaveRequestError>([&] { Repository.SetStandingSubstitute(Company, Boss, Boss, Admin); }),
        "Stały zastępca musi być inną osobą niż akceptujący.");
    EXPECT_EQ(
        ErrorOf<ELeaveRequestError>([&] { Repository.SetStandingSubstitute(Company, Boss, away, Admin); }),
        "Stały zastępca - konto użytkownika Urlop (urlop) jest nieaktywne.");

    const TLeaveStandingSubstitute set = Repository.SetStandingSubstitute(Company, Boss, deputy, Admin);
    EXPECT_GT(set.Id, 0);
    EXPECT_EQ(set.CreatedBy, "Administrator (admin)");
    EXPECT_EQ(set.UserName, "Szef (szef)");
    EXPECT_EQ(set.SubstituteName, "Zastępca (zastepca)");
    // An inactive approver may still have his substitute changed.
    EXPECT_EQ(Repository.SetStandingSubstitute(Company, away, deputy, Admin).UserName, "Urlop (urlop)");

    // Setting again for the same approver updates the existing row, keeping its id and stamping
    // the modifier.
    const TLeaveStandingSubstitute changed = Repository.SetStandingSubstitute(Company, Boss, second, Admin);
    EXPECT_EQ(changed.Id, set.Id);
    EXPECT_EQ(changed.ModifiedBy, "Administrator (admin)");
    const TLeaveStandingSubstitutes listed = Repository.GetStandingSubstitutes(Company);
    // Two rows: Boss's and the inactive approver's.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].SubstituteUserId, second);
    EXPECT_EQ(listed[0].SubstituteName, "Drugi (drugi)");

    // Removing asks for the delete right only when there is something to delete.
    const int32_t editor = SettingsActor("editor", {upView, upAdd, upEdit});
    // 0 would remove Boss's stored substitute, so the editor without the delete right is refused.
    EXPECT_EQ(
        ErrorOf<ELeaveRequestAccessError>(
            [&] { Repository.SetStandingSubstitute(Company, Boss, 0, editor); }),
        "Wnioski urlopowe - akceptujący, zastępstwa, ustawienia: " + UserPermissionDeniedText(upDelete));
    const int32_t plain = SettingsActor("plain", {});
    // The deputy has no standing substitute, so removing needs no right at all. It returns an
    // empty record for that user and writes nothing.
    const TLeaveStandingSubstitute none = Repository.SetStandingSubstitute(Company, deputy, 0, plain);
    EXPECT_EQ(none.Id, 0);
    EXPECT_EQ(none.UserId, deputy);
    // Still only Boss's and the inactive approver's rows.
    EXPECT_EQ(Count("mervish_zastepca_staly"), 2);

    // -1 removes just as 0 does, returning a record with no id and no substitute.
    const TLeaveStandingSubstitute removed = Repository.SetStandingSubstitute(Company, Boss, -1, Admin);
    EXPECT_EQ(removed.Id, 0);
    EXPECT_EQ(removed.SubstituteUserId, 0);
    Repository.DeleteStandingSubstitute(listed[1].Id, Admin);
    // The second delete of the same id finds nothing and is silent.
    Repository.DeleteStandingSubstitute(listed[1].Id, Admin);
    EXPECT_EQ(Count("mervish_zastepca_staly"), 0);
}

TEST_F(LeaveSupervisorAdmin, AStandingSubstituteRemovedMeanwhileIsStoredAnew) {
    const int32_t deputy = Db.AddUser("zastepca", "Zastępca", true, false, {}, {Company});
    const int32_t second = Db.AddUser("drugi", "Drugi", true, false, {}, {Company});
    const TLeaveStandingSubstitute set = Repository.SetStandingSubstitute(Company, Boss, deputy, Admin);

    BeforeNextWrite([&] { Db.Exec("DELETE FROM mervish_zastepca_staly"); });
    // The update finds no row, so the substitute is stored anew with a new id and the actor as
    // creator. Unlike a supervisor entry, this is not reported as missing.
    const TLeaveStandingSubstitute stored = Repository.SetStandingSubstitute(Company, Boss, second, Admin);
    EXPECT_NE(stored.Id, set.Id);
    EXPECT_EQ(stored.SubstituteUserId, second);
    EXPECT_EQ(stored.CreatedBy, "Administrator (admin)");
    const TLeaveStandingSubstitutes listed = Repository.GetStandingSubstitutes(Company);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].Id, stored.Id);
    EXPECT_EQ(listed[0].SubstituteUserId, second);
}

TEST_F(LeaveSupervisorAdmin, ApproverUsersListsSupervisorsDefaultAndStandingApprovers) {
    const TDate day = EncodeDate(2025, 7, 1);
    const int32_t nowak = Db.AddPerson(Company, "Nowak", "Ewa");
    const int32_t bossPerson = Db.AddPerson(Company, "Szef", "Adam");
    const int32_t former = Db.AddUser("dawny", "Dawny", true, false, {}, {Company});
    const int32_t future = Db.AddUser("przyszly", "Przyszły", true, false, {}, {Company});
    const int32_t fallback = Db.AddUser("domyslny", "Domyślny", true, false, {}, {Company});
    const int32_t lead = Db.AddUser("lider", "Lider", false, false, {}, {Company});
    const int32_t deputy = Db.AddUser("zastepca", "Zastępca", true, false, {}, {Company});
    Db.Supervisor(Company, Kowalski, former, EncodeDate(2024, 1, 1));
    Db.Supervisor(Company, Kowalski, Boss, EncodeDate(2025, 1, 1));
    Db.Supervisor(Company, nowak, Boss, EncodeDate(2025, 1, 1));
    Db.Supervisor(Company, nowak, future, EncodeDate(2025, 9, 1));
    Db.Settings(Company, fallback);
    Db.Standing(Company, lead, deputy);
    Db.Standing(Company, Boss, deputy);
    Db.Link(Company, bossPerson, Boss);
    Db.Absence(Company, bossPerson, day, day + 2);

    // Listed: the default approver from settings, users with a standing substitute, and
    // supervisors of entries in force on the day. Left out: Dawny (superseded in 2025), Przyszły
    // (from September) and the deputy, who is only a substitute.
    const TLeaveApproverUsers rows = Repository.ApproverUsers(Company, day);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].UserId, fallback);
    EXPECT_TRUE(rows[0].IsDefaultApprover);
    EXPECT_EQ(rows[0].EmployeeCount, 0);
    EXPECT_EQ(rows[0].StandingSubstituteId, 0);
    EXPECT_EQ(rows[1].UserId, lead);
    EXPECT_FALSE(rows[1].UserActive);
    EXPECT_EQ(rows[1].EmployeeCount, 0);
    EXPECT_EQ(rows[1].StandingSubstituteUserId, deputy);
    EXPECT_EQ(rows[2].UserId, Boss);
    EXPECT_EQ(rows[2].UserName, "Szef (szef)");
    // Boss supervises Kowalski and Nowak on 1 July, so two employees.
    EXPECT_EQ(rows[2].EmployeeCount, 2);
    EXPECT_EQ(rows[2].PersonId, bossPerson);
    // Boss is linked to a person absent from 1 to 3 July.
    EXPECT_TRUE(rows[2].IsAbsent);
    EXPECT_GT(rows[2].StandingSubstituteId, 0);
    EXPECT_EQ(rows[2].StandingSubstituteName, "Zastępca (zastepca)");

    // Three days later the absence has ended.
    EXPECT_FALSE(Repository.ApproverUsers(Company, day + 3)[2].IsAbsent);
}

TEST_F(LeaveSupervisorAdmin, IsUserAbsentLooksAtThePersonLinkedToTheUser) {
    const TDate day = EncodeDate(2025, 7, 1);
    const int32_t bossPerson = Db.AddPerson(Company, "Szef", "Adam");
    Db.Absence(Company, bossPerson, day, day);
    EXPECT_FALSE(Repository.IsUserAbsent(Company, Boss, day));  // no linked person
    Db.Link(Company, bossPerson, Boss);
    // With the link in place the absence counts, and the time 0.5 is ignored; a one-day absence
    // covers only that day.
    EXPECT_TRUE(Repository.IsUserAbsent(Company, Boss, day + 0.5));
    EXPECT_FALSE(Repository.IsUserAbsent(Company, Boss, day + 1));
}

TEST_F(LeaveSupervisorAdmin, CompanyUsersAreThoseWithAccessToTheCompany) {
    const int32_t other = Db.AddCompany("Inna");
    Db.AddUser("obcy", "Obcy", true, false, {}, {other});
    // Added without a company list, yet listed below, so this user has access to the company
    // without an explicit grant.
    const int32_t everywhere = Db.AddUser("wszedzie", "Wszędzie");
    const int32_t inactive = Db.AddUser("nieaktywny", "Nieaktywny", false, false, {}, {Company});
    std::vector<int32_t> ids;
    for (const TUser& user : Repository.CompanyUsers(Company, false)) ids.push_back(user.Id);
    // Obcy, with access only to the other company, is never listed.
    EXPECT_EQ(ids, (std::vector<int32_t>{Admin, inactive, Boss, everywhere}));  // by login
    ids.clear();
    for (const TUser& user : Repository.CompanyUsers(Company, true)) ids.push_back(user.Id);
    // Passing true leaves out the inactive user.
    EXPECT_EQ(ids, (std::vector<int32_t>{Admin, Boss, everywhere}));
}

}  // namespace
