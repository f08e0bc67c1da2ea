/*
 * Exercises the approver repository against a test leave database with two companies and a clock
 * fixed at 1 July 2025, 14:30. TOpenRepository lifts the protected loaders, guards and statement
 * helpers into public reach, so each can be called on its own. Tests add rows through the database
 * helper, sometimes changing them with raw SQL to reach states the helper does not make. They then
 * compare what the repository returns, or the message ErrorOf catches from the exception type
 * named, where "<no error>" stands for a call that did not throw.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "leave/LeaveTestDb.h"
#include "leave/uLeaveApproverRepository.h"
#include "leave/uLeaveRights.h"

namespace {

using LeaveTest::ErrorOf;
using LeaveTest::TLeaveDb;

// The repository with its loaders, statements and guards in reach of the tests.
class TOpenRepository : public TLeaveApproverRepository {
public:
    using TLeaveApproverRepository::ActorName;
    using TLeaveApproverRepository::FillSubstitutionNames;
    using TLeaveApproverRepository::InsertedId;
    using TLeaveApproverRepository::InTransaction;
    using TLeaveApproverRepository::LoadApprovers;
    using TLeaveApproverRepository::LoadLinks;
    using TLeaveApproverRepository::LoadStanding;
    using TLeaveApproverRepository::LoadSubstitutions;
    using TLeaveApproverRepository::LoadUsers;
    using TLeaveApproverRepository::RequireAccess;
    using TLeaveApproverRepository::RequireEmployee;
    using TLeaveApproverRepository::RequireSettingsPermission;
    using TLeaveApproverRepository::RequireSubstitutionPermission;
    using TLeaveApproverRepository::RequireUser;
    using TLeaveApproverRepository::TLeaveApproverRepository;
};

TFunctionPermission Right(std::string_view function, TUserPermissions permissions) {
    return {std::string(function), permissions};
}

class LeaveApproverRepository : public ::testing::Test {
protected:
    TLeaveDb Db;
    TDateTime Now = EncodeDateTime(2025, 7, 1, 14, 30, 0, 0);
    // The clock lambda reads Now on each call, so a test can move time by assigning Now.
    TOpenRepository Repository{Db.Payroll, &Db.Users, [this] { return Now; }};
    int32_t Company = Db.AddCompany("Firma");
    int32_t Other = Db.AddCompany("Inna");
};

TEST_F(LeaveApproverRepository, CreateNeedsTheSeamFirstThenTheUsers) {
    // With both arguments null, the message names the first, so that argument is checked first.
    EXPECT_EQ(ErrorOf<EArgumentNilException>([] { TLeaveApproverRepository r(nullptr, nullptr); }),
              "Repozytorium akceptujących wniosków urlopowych wymaga repozytorium Mervish.");
    EXPECT_EQ(ErrorOf<EArgumentNilException>([&] { TLeaveApproverRepository r(Db.Payroll, nullptr); }),
              "Repozytorium akceptujących wniosków urlopowych wymaga repozytorium użytkowników.");
    // Today drops the 14:30 from the fixed clock.
    EXPECT_EQ(Repository.Today(), EncodeDate(2025, 7, 1));
}

TEST_F(LeaveApproverRepository, LoadersReadRowsWithNamesWholeDaysAndNullsAsZero) {
    // Surrounding blanks are trimmed and the names joined last name first; an empty first name
    // leaves no trailing space, as the loaded "Nowak" shows.
    const int32_t kowalski = Db.AddPerson(Company, " Kowalski ", " Jan ");
    const int32_t nowak = Db.AddPerson(Company, "Nowak", "");
    const int32_t gone = Db.AddPerson(Company, "Usunięty", "Ktoś");
    const int32_t foreign = Db.AddPerson(Other, "Obcy", "Adam");
    const int32_t anna = Db.AddUser("anna", "Anna Nowak");
    const int32_t piotr = Db.AddUser("piotr", "");
    const int32_t zofia = Db.AddUser("zofia", "Zofia", false, true);
    Db.Link(Company, kowalski, anna);
    Db.Link(Company, nowak, piotr);
    Db.Link(Company, gone, zofia);
    Db.Link(Other, foreign, anna);
    // Only raw SQL sets the author and creation time, which LoadLinks must then return parsed.
    Db.Exec(
        "UPDATE mervish_pracownik_uzytkownik SET utworzyl = 'Kadry', data_utworzenia = '2025-06-01 "
        "08:00:00'");
    Db.Exec("PRAGMA foreign_keys = OFF");  // the desktop programs may leave a link without its person
    // With its person row gone, the link loads with an empty PersonName but keeps PersonId.
    Db.Exec("DELETE FROM umowa_wykonawca WHERE id = " + std::to_string(gone));
    Db.Exec("PRAGMA foreign_keys = ON");

    // Id 0 loads all of the company's links, leaving out the one made in Other, so three come
    // back.
    const TLeaveEmployeeUsers links = Repository.LoadLinks(Company, 0);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].PersonName, "Kowalski Jan");
    EXPECT_EQ(links[0].UserId, anna);
    EXPECT_EQ(links[0].CreatedBy, "Kadry");
    EXPECT_EQ(links[0].CreatedAt, EncodeDateTime(2025, 6, 1, 8, 0, 0, 0));
    EXPECT_EQ(links[1].PersonName, "Nowak");
    EXPECT_EQ(links[2].PersonName, "");
    EXPECT_EQ(links[2].PersonId, gone);
    // By id the company is not looked at.
    const TLeaveEmployeeUsers byId = Repository.LoadLinks(Company, 4);
    ASSERT_EQ(byId.size(), 1u);
    EXPECT_EQ(byId[0].PersonId, foreign);
    // An unknown company gives an empty list, not an error.
    EXPECT_TRUE(Repository.LoadLinks(Company + 100, 0).empty());

    Db.Supervisor(Company, nowak, piotr, EncodeDate(2025, 1, 1));
    Db.Supervisor(Company, kowalski, 0, EncodeDate(2025, 3, 1));
    Db.Supervisor(Company, kowalski, anna, EncodeDate(2025, 1, 1));
    // Entry 3 (anna for Kowalski from 1 January) gets a time of day, yet it still loads as the
    // whole day.
    Db.Exec("UPDATE mervish_akceptujacy SET obowiazuje_od = '2025-01-01 10:30:00' WHERE id = 3");
    // Kowalski was added before Nowak, so his entries lead. Id 3 (1 January) comes before id 2 (1
    // March) although it was inserted later, and id 2's approver 0 loads as 0.
    const TLeaveApprovers entries = Repository.LoadApprovers(Company, 0, 0);
    ASSERT_EQ(entries.size(), 3u);  // by person, then start day
    EXPECT_EQ(entries[0].Id, 3);
    EXPECT_EQ(entries[0].ValidFrom, EncodeDate(2025, 1, 1));
    EXPECT_EQ(entries[1].ApproverUserId, 0);
    EXPECT_EQ(entries[1].PersonName, "Kowalski Jan");
    EXPECT_EQ(entries[2].PersonId, nowak);
    // A person id narrows the list to that person's single entry.
    EXPECT_EQ(Repository.LoadApprovers(Company, nowak, 0).size(), 1u);

    Db.Standing(Company, anna, piotr);
    const TLeaveStandingSubstitutes standing = Repository.LoadStanding(Company, 0);
    ASSERT_EQ(standing.size(), 1u);
    EXPECT_EQ(standing[0].UserId, anna);
    EXPECT_EQ(standing[0].SubstituteUserId, piotr);

    Db.Substitution(Company, anna, piotr, EncodeDate(2025, 7, 10), 0);
    Db.Substitution(Company, piotr, anna, EncodeDate(2025, 7, 1), EncodeDate(2025, 7, 3));
    Db.Substitution(Company, zofia, anna, EncodeDate(2025, 7, 10), EncodeDate(2025, 7, 12));
    // Raw SQL sets the fields the helper leaves empty: reason, who entered the row, and a version
    // of 4.
    Db.Exec("UPDATE mervish_zastepstwo SET powod = 'Urlop', id_uzytkownik_wpisal = " + std::to_string(zofia) +
            ", wersja = 4 WHERE id = 2");
    TLeaveSubstitutions substitutions = Repository.LoadSubstitutions(Company, 0);
    ASSERT_EQ(substitutions.size(), 3u);  // by start day, equal days by id
    // Id 2 starts 1 July, before ids 1 and 3, which both start 10 July and so follow by id.
    EXPECT_EQ(substitutions[0].Id, 2);
    EXPECT_EQ(substitutions[1].Id, 1);
    EXPECT_EQ(substitutions[2].Id, 3);
    // Substitution 1 was stored with end 0 and loads with LeaveLastDate as its end.
    EXPECT_EQ(substitutions[1].DateTo, LeaveLastDate);
    EXPECT_EQ(substitutions[0].Reason, "Urlop");
    EXPECT_EQ(substitutions[0].Version, 4);
    EXPECT_EQ(substitutions[0].Source, lssManual);
    // Names are built from LoadUsers' list as "Name (login)", or the login alone when the name is
    // empty. A row with no one recorded as its author gets an empty EnteredByName.
    TOpenRepository::FillSubstitutionNames(substitutions, Repository.LoadUsers());
    EXPECT_EQ(substitutions[0].UserName, "piotr");
    EXPECT_EQ(substitutions[0].SubstituteName, "Anna Nowak (anna)");
    EXPECT_EQ(substitutions[0].EnteredByName, "Zofia (zofia)");
    EXPECT_EQ(substitutions[1].EnteredByName, "");

    const TUsers users = Repository.LoadUsers();
    // DeciderNameOf gives the name, else the login, else an empty string for an unknown id.
    EXPECT_EQ(DeciderNameOf(users, anna), "Anna Nowak");
    EXPECT_EQ(DeciderNameOf(users, piotr), "piotr");
    EXPECT_EQ(DeciderNameOf(users, 999), "");
    EXPECT_TRUE(IsActiveUserOf(users, anna));
    // Zofia is inactive, and user 0 is never an active user.
    EXPECT_FALSE(IsActiveUserOf(users, zofia));
    EXPECT_FALSE(IsActiveUserOf(users, 0));
    // LoadUsers includes inactive accounts, and zofia was made an administrator.
    const int index = IndexOfUser(users, zofia);
    ASSERT_GE(index, 0);
    EXPECT_TRUE(users[index].IsAdmin);
}

TEST_F(LeaveApproverRepository, AccessCarriesTheThreeFunctionsRightsForKnownUsersOnly) {
    const int32_t admin = Db.AddUser("admin", "Admin", true, true, {}, {Other});
    const int32_t approver =
        Db.AddUser("szef", "Szef", true, false, {Right(LeaveApprovalFunction, {upView, upEdit})});
    const int32_t inactive =
        Db.AddUser("stary", "Stary Pracownik", false, false, {Right(LeaveSettingsFunction, {upView, upAdd})});
    const int32_t elsewhere =
        Db.AddUser("obcy", "Obcy", true, false, {Right(LeaveAllRequestsFunction, {upEdit})}, {Other});

    // The admin has access only to Other, yet is known in Company with every right, so the admin
    // flag outweighs company access.
    const TLeaveApproverAccess a = Repository.AccessOf(Company, admin);
    EXPECT_TRUE(a.Known);
    EXPECT_TRUE(a.IsHr());
    EXPECT_TRUE(a.IsApprover());
    EXPECT_TRUE(a.Settings.Contains(upAdd) && a.Settings.Contains(upDelete));

    // Rights on the approval function alone make an approver, but not HR, and give no settings
    // rights.
    const TLeaveApproverAccess s = Repository.AccessOf(Company, approver);
    EXPECT_TRUE(s.IsApprover());
    EXPECT_FALSE(s.IsHr());
    EXPECT_TRUE(s.Settings.Empty());

    // Both an inactive user and an active one without access to Company come out not known, with
    // every right set cleared, whatever rights they were given.
    for (int32_t user : {inactive, elsewhere}) {
        const TLeaveApproverAccess none = Repository.AccessOf(Company, user);
        EXPECT_FALSE(none.Known) << user;
        EXPECT_FALSE(none.IsHr() || none.IsApprover()) << user;
        EXPECT_TRUE(none.Settings.Empty() && none.AllRequests.Empty()) << user;
    }
    // For a user that exists the name is still filled, as "Name (login)"; for id 999 it stays
    // empty.
    EXPECT_EQ(Repository.AccessOf(Company, inactive).UserName, "Stary Pracownik (stary)");
    // With access to Other, the edit right on all requests makes this user HR there.
    EXPECT_TRUE(Repository.AccessOf(Other, elsewhere).IsHr());
    EXPECT_EQ(Repository.AccessOf(Company, 999).UserName, "");
}

TEST_F(LeaveApproverRepository, GuardsRefuseWithTheirMessages) {
    const int32_t inactive =
        Db.AddUser("stary", "Stary", false, false, {Right(LeaveSettingsFunction, {upAdd})});
    const int32_t viewer =
        Db.AddUser("ogl", "Oglądający", true, false, {Right(LeaveSettingsFunction, {upView, upEdit})});
    // Company 0 is refused with the general error type; an inactive user and user 0 get the access
    // error instead.
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.RequireAccess(0, viewer); }), "Wskaż firmę.");
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>([&] { Repository.RequireAccess(Company, inactive); }),
              "Zmianę może wprowadzić tylko aktywny użytkownik z dostępem do firmy.");
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>([&] { Repository.RequireAccess(Company, 0); }),
              "Zmianę może wprowadzić tylko aktywny użytkownik z dostępem do firmy.");
    const TLeaveApproverAccess access = Repository.RequireAccess(Company, viewer);
    EXPECT_EQ(
        ErrorOf<ELeaveRequestAccessError>([&] { TOpenRepository::RequireSettingsPermission(access, upAdd); }),
        "Wnioski urlopowe - akceptujący, zastępstwa, ustawienia: Brak uprawnienia „Dodawanie” do tej funkcji "
        "- "
        "nadaje je administrator w oknie użytkownika (zakładka „Uprawnienia”) albo w roli.");
    // The viewer holds edit, so nothing is thrown.
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>(
                  [&] { TOpenRepository::RequireSettingsPermission(access, upEdit); }),
              "<no error>");

    TLeaveApproverAccess author;
    author.CompanyId = Company;
    author.UserId = 7;
    author.UserName = std::string(90, 'x') + "ąęśćżźńółĄ€";
    // ActorName keeps the first 100 characters, counted as characters and not bytes. 90 x's and
    // ten two-byte letters make 100 and stay, while the € is cut.
    EXPECT_EQ(TOpenRepository::ActorName(author), std::string(90, 'x') + "ąęśćżźńółĄ");
}

TEST_F(LeaveApproverRepository, SubstitutionsAreChangedBySettingsHrOrTheSubstitutedApprover) {
    TLeaveApproverAccess approver;
    approver.Known = true;
    approver.UserId = 5;
    approver.Approval = {upView, upEdit};
    TLeaveApproverAccess hr = approver;
    hr.Approval = {};
    hr.AllRequests = {upView, upEdit};
    TLeaveApproverAccess settings = approver;
    settings.Approval = {};
    settings.Settings = {upView, upEdit};
    TLeaveApproverAccess nobody = approver;
    // nobody keeps Known and UserId 5 but holds no rights at all.
    nobody.Approval = {};

    TLeaveSubstitution own;
    own.UserId = 5;
    TLeaveSubstitution others;
    others.UserId = 6;
    TLeaveSubstitution absence = own;
    absence.Source = lssAbsence;

    struct TCase {
        const char* Name;
        const TLeaveApproverAccess& Access;
        const TLeaveSubstitution& Substitution;
        TUserPermission Permission;
        const char* Refusal;
    };
    const char* approverRefusal =
        "Akceptujący wpisuje i zmienia tylko własne zastępstwa (gdy sam jest zastępowany) - pozostałe "
        "wpisują "
        "mervish.";
    // An approver working on another user's row gets the approver message. Every other refusal
    // gets the general message naming the missing right, including a settings user asked to delete
    // and HR on a row that came from an absence.
    const TCase cases[] = {
        {"approver, own", approver, own, upEdit, ""},
        {"approver, another's", approver, others, upEdit, approverRefusal},
        {"HR, another's", hr, others, upDelete, ""},
        {"settings edit, another's", settings, others, upEdit, ""},
        {"settings edit asked to delete", settings, others, upDelete,
         "Zastępstwa wpisują mervish albo użytkownik z prawem do ustawień wniosków urlopowych; akceptujący - "
         "tylko "
         "własne. Brak uprawnienia „Kasowanie” do tej funkcji - nadaje je administrator w oknie użytkownika "
         "(zakładka „Uprawnienia”) albo w roli."},
        {"an absence row, even for HR", hr, absence, upEdit,
         "Zastępstwa wpisują mervish albo użytkownik z prawem do ustawień wniosków urlopowych; akceptujący - "
         "tylko "
         "własne. Brak uprawnienia „Edycja” do tej funkcji - nadaje je administrator w oknie użytkownika "
         "(zakładka „Uprawnienia”) albo w roli."},
    };
    for (const TCase& test : cases) {
        const std::string message = ErrorOf<ELeaveRequestAccessError>([&] {
            TOpenRepository::RequireSubstitutionPermission(test.Access, test.Substitution, test.Permission);
        });
        // An empty Refusal means the call must not throw.
        EXPECT_EQ(message, *test.Refusal ? test.Refusal : "<no error>") << test.Name;
    }
    TLeaveApproverAccess unknown = hr;
    unknown.Known = false;
    // Known false cancels HR rights.
    EXPECT_FALSE(unknown.CanChangeSubstitution(others, upEdit));
    // Being the substituted user is not enough without approval rights.
    EXPECT_FALSE(nobody.CanChangeSubstitution(own, upEdit));
}

// RequireUser refuses a missing user, an inactive one (only when its last argument is true) and
// one without access to the company, each with the label first. RequireEmployee gives one message
// for id 0, an unknown person and another company's person, and a named message for a person
// without an employment contract.
TEST_F(LeaveApproverRepository, RequireUserAndRequireEmployee) {
    const int32_t inactive = Db.AddUser("stary", "Stary", false);
    const int32_t elsewhere = Db.AddUser("obcy", "Obcy", true, false, {}, {Other});
    const int32_t fine = Db.AddUser("anna", "Anna");
    const std::string label = "Przełożony";
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.RequireUser(Company, 999, label, true); }),
              "Przełożony - wskaż istniejącego użytkownika programu.");
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.RequireUser(Company, inactive, label, true); }),
              "Przełożony - konto użytkownika Stary (stary) jest nieaktywne.");
    // With the last argument false, the inactive account passes and its record is returned.
    EXPECT_EQ(Repository.RequireUser(Company, inactive, label, false).Id, inactive);
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.RequireUser(Company, elsewhere, label, true); }),
              "Przełożony - użytkownik Obcy (obcy) nie ma dostępu do firmy (nadaje go administrator w oknie "
              "użytkownika).");
    EXPECT_EQ(Repository.RequireUser(Company, fine, label, true).Login, "anna");

    const int32_t employee = Db.AddPerson(Company, "Kowalski", "Jan");
    const int32_t contractor = Db.AddPerson(Company, "Nowak", "Ewa", false);
    const int32_t foreign = Db.AddPerson(Other, "Obcy", "Adam");
    for (int32_t person : {0, 999, foreign})
        EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.RequireEmployee(Company, person); }),
                  "Wskaż pracownika firmy.")
            << person;
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.RequireEmployee(Company, contractor); }),
              "Nowak Ewa nie ma umowy o pracę w firmie - wnioski urlopowe dotyczą pracowników.");
    EXPECT_EQ(Repository.RequireEmployee(Company, employee).LastName, "Kowalski");
}

TEST_F(LeaveApproverRepository, TransactionsAreJoinedOrOwnedAndNewIdsComeFromTheInsert) {
    const int32_t substitute = Db.AddUser("zastepca", "");
    const std::vector<int32_t> approvers{Db.AddUser("a1", ""), Db.AddUser("a2", ""), Db.AddUser("a3", "")};
    size_t next = 0;
    // Each call takes the next approver from the list; at() throws if a fourth call is made.
    // InsertedId returns the id of the row just inserted.
    const auto insert = [&] {
        return Repository.InsertedId(
            "INSERT INTO mervish_zastepca_staly (id_firma, id_uzytkownik, id_uzytkownik_zastepca) VALUES "
            "(:f, :u, :z)",
            {StoreQuery::Int("f", Company), StoreQuery::Int("u", approvers.at(next++)),
             StoreQuery::Int("z", substitute)});
    };
    int32_t first = 0;
    Repository.InTransaction([&] { first = insert(); });
    // The first row in an empty table gets id 1, and the transaction the repository opened itself
    // is committed and closed.
    EXPECT_EQ(first, 1);
    EXPECT_FALSE(Db.Connection.InTransaction());
    EXPECT_THROW(Repository.InTransaction([&] {
        insert();
        throw ELeaveRequestError("przerwane");
    }),
                 ELeaveRequestError);
    // The throw rolled back the second row and reached the caller unchanged.
    EXPECT_EQ(Db.Scalar("SELECT COUNT(*) FROM mervish_zastepca_staly"), 1);

    // Inside a transaction the caller opened nothing is committed or rolled back here.
    Db.Connection.StartTransaction();
    EXPECT_THROW(Repository.InTransaction([&] {
        EXPECT_EQ(insert(), 2);  // the rolled-back row left its id free
        throw ELeaveRequestError("przerwane");
    }),
                 ELeaveRequestError);
    // The caller's transaction is still open and its row still counts, so the repository neither
    // rolled back nor committed.
    EXPECT_TRUE(Db.Connection.InTransaction());
    EXPECT_EQ(Db.Scalar("SELECT COUNT(*) FROM mervish_zastepca_staly"), 2);
    Db.Connection.Rollback();
    // Only the caller's own rollback removes that row.
    EXPECT_EQ(Db.Scalar("SELECT COUNT(*) FROM mervish_zastepca_staly"), 1);
}

TEST_F(LeaveApproverRepository, CreateSchemaUsesTheProcessWideRegistry) {
    // The process-wide registry knows none of the modules here, so the first one it is asked for fails.
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.CreateSchema(); }),
              "Aktualizacja struktury bazy danych: moduł Firmy nie ma zarejestrowanych kroków.");
}

}  // namespace
