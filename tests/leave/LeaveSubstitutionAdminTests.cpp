/*
 * Exercises the leave repository's handling of substitutions and leave-request settings, using the
 * test database kit. Each test builds users and rows through Db, calls Repository as a chosen
 * actor, and checks two things: the record, which the save fills in place, and the stored rows
 * counted per table. The cases fix the order of a save's checks: a version conflict first, then
 * validation and rights, and only then the write. BeforeNextWrite injects a concurrent change
 * between the repository's read and its write, to show that a stale write leaves the row as the
 * other user left it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "leave/LeaveAdminTestKit.h"

namespace {

using LeaveTest::ErrorOf;
using LeaveTest::Right;

// Expected text of the conflict raised when a saved substitution's version no longer matches the
// stored row; a delete reports a different sentence.
constexpr const char* Changed =
    "Zastępstwo zmienił w międzyczasie inny użytkownik - odśwież listę i wprowadź zmianę ponownie.";

class LeaveSubstitutionAdmin : public LeaveTest::LeaveAdminTest {
protected:
    // Created in member order when the fixture is built. Each is active, has access to Company
    // only and holds no rights, so they serve as substituted and substitute users rather than as
    // actors.
    int32_t A = Db.AddUser("anna", "Anna", true, false, {}, {Company});
    int32_t B = Db.AddUser("bartek", "Bartek", true, false, {}, {Company});
    int32_t C = Db.AddUser("celina", "Celina", true, false, {}, {Company});
    // Decides requests, has no settings rights.
    int32_t Approver = Db.AddUser("akceptujacy", "Akceptujący", true, false,
                                  {Right(LeaveApprovalFunction, {upView, upEdit})}, {Company});

    // All dates here fall in May 2025 unless they are encoded explicitly.
    static TDate May(int ADay) { return EncodeDate(2025, 5, ADay); }
    TLeaveSubstitution Of(int32_t AUserId, int32_t ASubstituteId, TDate AFrom, TDate ATo) {
        TLeaveSubstitution s;
        s.CompanyId = Company;
        s.UserId = AUserId;
        s.SubstituteUserId = ASubstituteId;
        s.DateFrom = AFrom;
        s.DateTo = ATo;
        return s;
    }
    // Takes the record by value, lets SaveSubstitution fill in the copy (id, version, names) and
    // returns it, so callers get the stored state without a named variable.
    TLeaveSubstitution Saved(TLeaveSubstitution ASubstitution, int32_t AActor) {
        Repository.SaveSubstitution(ASubstitution, AActor);
        return ASubstitution;
    }
};

TEST_F(LeaveSubstitutionAdmin, ANewSubstitutionIsStoredWithItsAuthorAndNames) {
    // The fraction on DateFrom and a DateTo of 0 test normalisation: the time part is dropped, and
    // 0 is stored as LeaveLastDate, the open end.
    TLeaveSubstitution s = Of(A, B, May(1) + 0.4, 0);
    s.Reason = "  urlop  ";
    // Version, Source and AbsenceId set by the caller are ignored on insert: a new row starts at
    // version 0 as a manual entry with no absence.
    s.Version = 7;
    s.Source = lssAbsence;
    s.AbsenceId = 5;
    Repository.SaveSubstitution(s, Admin);
    EXPECT_GT(s.Id, 0);
    EXPECT_EQ(s.DateFrom, May(1));
    EXPECT_EQ(s.DateTo, LeaveLastDate);
    EXPECT_EQ(s.Reason, "urlop");
    EXPECT_EQ(s.Source, lssManual);
    EXPECT_EQ(s.AbsenceId, 0);
    EXPECT_EQ(s.Version, 0);
    // The author is the acting user, and every name is formatted as the display name followed by
    // the login in brackets.
    EXPECT_EQ(s.EnteredByUserId, Admin);
    EXPECT_EQ(s.EnteredByName, "Administrator (admin)");
    EXPECT_EQ(s.UserName, "Anna (anna)");
    EXPECT_EQ(s.SubstituteName, "Bartek (bartek)");
    EXPECT_EQ(s.CreatedBy, "Administrator (admin)");
    EXPECT_EQ(s.CreatedAt, Now);

    TLeaveSubstitution found;
    ASSERT_TRUE(Repository.FindSubstitution(s.Id, found));
    EXPECT_EQ(found.DateTo, LeaveLastDate);
    EXPECT_EQ(found.Reason, "urlop");
    EXPECT_EQ(found.Version, 0);
    EXPECT_EQ(found.EnteredByName, "Administrator (admin)");
    // An unknown id returns false and also resets the output record, as the Id of 0 shows.
    EXPECT_FALSE(Repository.FindSubstitution(s.Id + 1, found));
    EXPECT_EQ(found.Id, 0);
}

TEST_F(LeaveSubstitutionAdmin, TheSameSubstitutePairMayNotOverlapAnotherSubstituteMay) {
    // Periods are inclusive. May 1–10 and May 10–20 share the 10th, so the second is refused and
    // the message quotes the stored period; May 11–20 starts right after and is accepted.
    Saved(Of(A, B, May(1), May(10)), Admin);
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Saved(Of(A, B, May(10), May(20)), Admin); }),
              "Zastępstwo: Bartek (bartek) za Anna (anna) jest już wpisane w okresie, który nakłada się na "
              "podany (01.05.2025 - 10.05.2025).");
    Saved(Of(A, B, May(11), May(20)), Admin);
    // Overlap is checked per ordered pair only: another substitute for Anna, or Anna substituting
    // Bartek, may cover the same days.
    Saved(Of(A, C, May(5), May(7)), Admin);
    Saved(Of(B, A, May(5), May(7)), Admin);

    // Two open-ended periods always overlap, however far apart they start; the open end prints as
    // "bez końca".
    Saved(Of(A, B, EncodeDate(2025, 6, 1), 0), Admin);
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Saved(Of(A, B, EncodeDate(2030, 1, 1), 0), Admin); }),
              "Zastępstwo: Bartek (bartek) za Anna (anna) jest już wpisane w okresie, który nakłada się na "
              "podany (01.06.2025 - bez końca).");
    // Five rows: May 1–10, May 11–20, A–C, B–A and the open one from June 1.
    EXPECT_EQ(Count("mervish_zastepstwo"), 5);
}

TEST_F(LeaveSubstitutionAdmin, AnUpdateStatesTheVersionItRead) {
    // Saving an existing record raises its version from 0 to 1 and stamps the modifier, while the
    // creation time stays that of the insert one tick earlier.
    TLeaveSubstitution s = Saved(Of(A, B, May(1), May(10)), Admin);
    Now += 1;
    s.DateTo = May(12);
    Repository.SaveSubstitution(s, Admin);
    EXPECT_EQ(s.Version, 1);
    EXPECT_EQ(s.ModifiedBy, "Administrator (admin)");
    EXPECT_EQ(s.ModifiedAt, Now);
    EXPECT_EQ(s.CreatedAt, Now - 1);
    EXPECT_EQ(Count("mervish_zastepstwo", "wersja = 1"), 1);

    // Changed after it was read, before the statement: the row stays as the other user left it.
    BeforeNextWrite([&] { Db.Exec("UPDATE mervish_zastepstwo SET wersja = 5, powod = 'inny'"); });
    // The record still carries version 1 while the row now holds 5, so the update matches nothing
    // and raises the conflict instead of writing "mój".
    s.Reason = "mój";
    EXPECT_EQ(ErrorOf<ELeaveRequestConflictError>([&] { Repository.SaveSubstitution(s, Admin); }), Changed);
    EXPECT_EQ(Db.Text("SELECT powod FROM mervish_zastepstwo"), "inny");

    // Stored version 3 against a record of version 2: the conflict comes before validation and rights.
    Db.Exec("UPDATE mervish_zastepstwo SET wersja = 3");
    // The record is also made invalid (UserId 0) and saved by an actor created with an empty
    // rights list, so three errors are possible; only the conflict is expected.
    TLeaveSubstitution stale = s;
    stale.Version = 2;
    stale.UserId = 0;
    const int32_t nobody = SettingsActor("nikt", {});
    EXPECT_EQ(ErrorOf<ELeaveRequestConflictError>([&] { Repository.SaveSubstitution(stale, nobody); }),
              Changed);

    // An id with no stored row is reported as missing through the general error, not as a
    // conflict.
    TLeaveSubstitution gone = s;
    gone.Id = 999;
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.SaveSubstitution(gone, Admin); }),
              "Zastępstwo nie istnieje - mogło zostać usunięte.");
}

TEST_F(LeaveSubstitutionAdmin, AnApproverChangesOnlySubstitutionsInWhichHeIsSubstituted) {
    const std::string onlyOwn =
        "Akceptujący wpisuje i zmienia tylko własne zastępstwa (gdy sam jest zastępowany) - pozostałe "
        "wpisują "
        "mervish.";
    // Saved by Approver with Approver as the substituted user, so the substitution is his own and
    // he is recorded as its author.
    TLeaveSubstitution own = Saved(Of(Approver, B, May(1), May(3)), Approver);
    EXPECT_EQ(own.EnteredByUserId, Approver);
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>([&] { Saved(Of(A, B, May(1), May(3)), Approver); }), onlyOwn);

    // Nor can he take over somebody else's substitution by making it his own.
    TLeaveSubstitution others = Saved(Of(A, B, May(5), May(6)), Admin);
    // The stored row belongs to Anna. The refusal shows the rights check looks at the stored
    // owner, not only the incoming UserId, and the delete is refused on the same ground.
    others.UserId = Approver;
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>([&] { Repository.SaveSubstitution(others, Approver); }),
              onlyOwn);
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>(
                  [&] { Repository.DeleteSubstitution(others.Id, others.Version, Approver); }),
              onlyOwn);

    // A user with neither right is told who enters substitutions.
    const int32_t viewer = SettingsActor("viewer", {upView});
    // A new record asks for the add right, which the message names after the general rule.
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>([&] { Saved(Of(A, B, May(20), May(21)), viewer); }),
              "Zastępstwa wpisują mervish albo użytkownik z prawem do ustawień wniosków urlopowych; "
              "akceptujący - tylko własne. " +
                  UserPermissionDeniedText(upAdd));

    // HR changes anybody's.
    const int32_t hr = Db.AddUser("kadry", "Kadry", true, false,
                                  {Right(LeaveAllRequestsFunction, {upView, upEdit})}, {Company});
    // Reloaded so that the update carries the stored version.
    TLeaveSubstitution stored;
    ASSERT_TRUE(Repository.FindSubstitution(others.Id, stored));
    stored.SubstituteUserId = C;
    Repository.SaveSubstitution(stored, hr);
    EXPECT_EQ(stored.EnteredByUserId, Admin);  // whoever changes it, its author stays
    // A new record saved by HR names HR as its author.
    EXPECT_EQ(Saved(Of(B, C, May(5), May(6)), hr).EnteredByUserId, hr);
}

TEST_F(LeaveSubstitutionAdmin, ValidationAndUsersAreCheckedBeforeWriting) {
    const int32_t inactive = Db.AddUser("stary", "Stary", false, false, {}, {Company});
    const int32_t other = Db.AddCompany("Inna");
    const int32_t foreign = Db.AddUser("obcy", "Obcy", true, false, {}, {other});
    const struct {
        TLeaveSubstitution Record;
        std::string Message;
    } cases[] = {
        {Of(A, A, May(1), May(2)), "Zastępca musi być inną osobą niż zastępowany."},
        {Of(A, B, May(3), May(2)), "Data do jest wcześniejsza niż data od."},
        {Of(A, inactive, May(1), May(2)), "Zastępca - konto użytkownika Stary (stary) jest nieaktywne."},
        {Of(foreign, B, May(1), May(2)),
         "Zastępowany - użytkownik Obcy (obcy) nie ma dostępu do firmy (nadaje go administrator w oknie "
         "użytkownika)."},
    };
    // Each case breaks one rule with everything else valid and must be refused with its own
    // message; none of them writes a row.
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Saved(c.Record, Admin); }), c.Message);
    // The substituted user need not be active.
    Saved(Of(inactive, B, May(1), May(2)), Admin);
    // Only the row with the inactive substituted user was stored.
    EXPECT_EQ(Count("mervish_zastepstwo"), 1);
}

TEST_F(LeaveSubstitutionAdmin, DeleteStatesTheVersionAndIsSilentWhenGone) {
    const TLeaveSubstitution s = Saved(Of(A, B, May(1), May(10)), Admin);
    // Delete also states the version it read: 4 against the stored 0 is a conflict, and the row
    // stays.
    EXPECT_EQ(ErrorOf<ELeaveRequestConflictError>([&] { Repository.DeleteSubstitution(s.Id, 4, Admin); }),
              "Zastępstwo zmienił w międzyczasie inny użytkownik - odśwież listę i usuń je ponownie.");
    EXPECT_EQ(Count("mervish_zastepstwo"), 1);
    Repository.DeleteSubstitution(s.Id, s.Version, Admin);
    EXPECT_EQ(Count("mervish_zastepstwo"), 0);
    // The row is gone now; deleting it again must not throw.
    Repository.DeleteSubstitution(s.Id, s.Version, Admin);
}

TEST_F(LeaveSubstitutionAdmin, GetSubstitutionsFiltersByPeriodAndUser) {
    // Added straight through Db; a DateTo of 0 is an open end.
    const int32_t early = Db.Substitution(Company, A, B, May(1), May(5));
    const int32_t open = Db.Substitution(Company, C, A, May(20), 0);
    const int32_t late = Db.Substitution(Company, B, C, May(10), May(12));
    const auto ids = [](const TLeaveSubstitutions& list) {
        std::vector<int32_t> result;
        for (const TLeaveSubstitution& s : list) result.push_back(s.Id);
        return result;
    };
    // Zeros for both bounds and the user mean no filter. Results come ordered by start date (May
    // 1, May 10, May 20), not by id.
    EXPECT_EQ(ids(Repository.GetSubstitutions(Company, 0, 0, 0)), (std::vector<int32_t>{early, late, open}));
    // Bounds are inclusive: early ends on May 5 and late starts on May 10, so both touch the
    // period, while open starts after it.
    EXPECT_EQ(ids(Repository.GetSubstitutions(Company, May(5), May(10), 0)),
              (std::vector<int32_t>{early, late}));
    // With only a start given, early (ending May 5) drops out and the open period stays.
    EXPECT_EQ(ids(Repository.GetSubstitutions(Company, May(6), 0, 0)), (std::vector<int32_t>{late, open}));
    // The user filter matches either side: Anna is substituted in early and is the substitute in
    // open.
    EXPECT_EQ(ids(Repository.GetSubstitutions(Company, 0, 0, A)), (std::vector<int32_t>{early, open}));
    EXPECT_EQ(Repository.GetSubstitutions(Company, 0, 0, A)[1].SubstituteName, "Anna (anna)");
}

// Substitutions merges stored substitutions with rows derived from absences. A user with a
// standing substitute and a linked person gets one row per absence in the period, naming that
// standing substitute.
TEST_F(LeaveSubstitutionAdmin, TheOverviewAddsTheAbsencesOfApproversWithAStandingSubstitute) {
    const int32_t annaPerson = Db.AddPerson(Company, "Anna", "Nowak");
    Db.Link(Company, annaPerson, A);
    Db.Standing(Company, A, B);
    Db.Standing(Company, C, B);  // no linked person: never absent here
    Db.Absence(Company, annaPerson, May(12), May(14));
    Db.Absence(Company, annaPerson, May(5), May(6));
    Db.Absence(Company, annaPerson, EncodeDate(2025, 8, 1), EncodeDate(2025, 8, 2));  // outside the period
    const int32_t same12 = Db.Substitution(Company, A, C, May(12), May(12));
    const int32_t same5 = Db.Substitution(Company, C, A, May(5), May(5));
    const int32_t unrelated = Db.Substitution(Company, C, Approver, May(1), May(2));

    const TLeaveSubstitutions rows = Repository.Substitutions(Company, May(1), May(31), 0);
    // Five rows: three stored ones plus Anna's absences of May 5–6 and May 12–14. They are ordered
    // by start date, and same5 and same12 show the stored row ahead of the absence row when both
    // start on the same day.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].Id, unrelated);
    EXPECT_EQ(rows[1].Id, same5);
    EXPECT_EQ(rows[2].Source, lssAbsence);
    EXPECT_EQ(rows[2].DateFrom, May(5));
    EXPECT_EQ(rows[2].DateTo, May(6));
    EXPECT_EQ(rows[2].UserId, A);
    EXPECT_EQ(rows[2].SubstituteUserId, B);
    EXPECT_EQ(rows[2].UserName, "Anna (anna)");
    EXPECT_EQ(rows[2].SubstituteName, "Bartek (bartek)");
    // A derived row takes its reason from the absence kind and carries the absence id, but has no
    // substitution id of its own.
    EXPECT_EQ(rows[2].Reason, AbsenceKindText(akLeave));
    EXPECT_GT(rows[2].AbsenceId, 0);
    EXPECT_EQ(rows[2].Id, 0);
    EXPECT_EQ(rows[3].Id, same12);
    EXPECT_EQ(rows[4].Source, lssAbsence);
    EXPECT_EQ(rows[4].DateFrom, May(12));

    // Of one user: his own absences as the substituted approver, and those where he is the substitute.
    EXPECT_EQ(Repository.Substitutions(Company, May(1), May(31), B).size(), 2u);
    // Approver appears only as the substitute in unrelated.
    EXPECT_EQ(Repository.Substitutions(Company, May(1), May(31), Approver).size(), 1u);
    // With no period, Anna's August absence counts too: two stored rows in which she is either
    // side, plus three absence rows.
    EXPECT_EQ(Repository.Substitutions(Company, 0, 0, A).size(), 5u);
}

// SaveSettings refuses an escalation outside 0–60, an inactive default approver and an actor
// without the edit right, writing nothing in each case. It then versions the single settings row
// in the same way substitutions are versioned.
TEST_F(LeaveSubstitutionAdmin, SettingsAreWrittenOnTheVersionRead) {
    TLeaveRequestSettings settings = TLeaveRequestSettings::Defaults(Company);
    settings.EscalationDays = 61;
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.SaveSettings(settings, Admin); }),
              "Dni eskalacji: od 0 do 60.");
    settings.EscalationDays = -1;
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.SaveSettings(settings, Admin); }),
              "Dni eskalacji: od 0 do 60.");
    const int32_t retired = Db.AddUser("emeryt", "Emeryt", false, false, {}, {Company});
    settings.EscalationDays = 5;
    settings.DefaultApproverUserId = retired;
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.SaveSettings(settings, Admin); }),
              "Akceptujący domyślny - konto użytkownika Emeryt (emeryt) jest nieaktywne.");
    const int32_t adder = SettingsActor("adder", {upView, upAdd});
    // View and add are not enough: changing settings asks for the edit right.
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>([&] { Repository.SaveSettings(settings, adder); }),
              "Wnioski urlopowe - akceptujący, zastępstwa, ustawienia: " + UserPermissionDeniedText(upEdit));
    EXPECT_EQ(Count("mervish_wnioski_ustawienia"), 0);

    // The first save inserts version 1 whatever the record carries; all seven kinds are stored as NULL.
    settings.DefaultApproverUserId = A;
    settings.AbsenceKinds = AllLeaveAbsenceKinds();
    settings.SendEmail = false;
    settings.Version = 4;
    Repository.SaveSettings(settings, Admin);
    EXPECT_EQ(settings.Version, 1);
    EXPECT_EQ(settings.DefaultApproverName, "Anna (anna)");
    EXPECT_EQ(settings.ModifiedBy, "Administrator (admin)");
    // After the save the record itself carries the empty set, matching the NULL in the row.
    EXPECT_TRUE(settings.AbsenceKinds.Empty());
    EXPECT_EQ(Db.Text("SELECT rodzaje_nieobecnosci FROM mervish_wnioski_ustawienia"), "<null>");
    EXPECT_EQ(Db.Scalar("SELECT wersja FROM mervish_wnioski_ustawienia"), 1);
    const TLeaveRequestSettings read = Repository.Settings(Company);
    EXPECT_EQ(read.EscalationDays, 5);
    EXPECT_FALSE(read.SendEmail);
    EXPECT_EQ(read.DefaultApproverUserId, A);

    // Copied while at version 1 and then set to 0, so it stays stale after the next save moves the
    // row to 2.
    TLeaveRequestSettings stale = settings;
    stale.Version = 0;
    settings.AbsenceKinds = {akLeave, akLeaveOnDemand};
    // A default approver of 0 is stored as NULL, and its name comes back empty.
    settings.DefaultApproverUserId = 0;
    Repository.SaveSettings(settings, Admin);
    EXPECT_EQ(settings.Version, 2);
    EXPECT_EQ(settings.DefaultApproverName, "");
    EXPECT_EQ(Repository.Settings(Company).AbsenceKinds, (TLeaveAbsenceKinds{akLeave, akLeaveOnDemand}));
    EXPECT_EQ(Db.Text("SELECT id_uzytkownik_domyslny FROM mervish_wnioski_ustawienia"), "<null>");

    EXPECT_EQ(
        ErrorOf<ELeaveRequestConflictError>([&] { Repository.SaveSettings(stale, Admin); }),
        "Ustawienia wniosków urlopowych zmienił w międzyczasie inny użytkownik - odśwież okno i wprowadź "
        "zmianę ponownie.");
    // The refused stale save left the version at 2.
    EXPECT_EQ(Db.Scalar("SELECT wersja FROM mervish_wnioski_ustawienia"), 2);
}

}  // namespace
