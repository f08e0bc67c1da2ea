/*
 * Tests the leave-administration repository's employee-account functions against the kit's test
 * database. It covers proposing logins from names, building a proposed account from a person, and
 * creating an account together with its role and person link. It also covers saving and deleting
 * person-to-user links. Each test starts from the fixture's company, administrator and clock, adds
 * people and users through Db, and calls Repository. It then checks returned fields, stored rows
 * and exact error texts. Refusal and failure tests also count rows in uzytkownik, rola and
 * mervish_pracownik_uzytkownik to show a refused or failed call left nothing written.
 */
#include <gtest/gtest.h>

#include <string>

#include "leave/LeaveAdminTestKit.h"

namespace {

using LeaveTest::ErrorOf;

class LeaveEmployeeAccounts : public LeaveTest::LeaveAdminTest {
protected:
    // Added as a member initializer, so every test starts with one person in the fixture's
    // company; the surname-first argument order is what reappears as "Kowalski Jan" in notes and
    // link names.
    int32_t Kowalski = Db.AddPerson(Company, "Kowalski", "Jan");

    // Builds the input CreateEmployeeAccount takes; with the default empty login the repository
    // proposes one (jkowalski for this person), and the fixed password is what CheckPassword is
    // tested against.
    TLeaveEmployeeAccount AccountOf(int32_t APersonId, const std::string& ALogin = "") {
        TLeaveEmployeeAccount account;
        account.CompanyId = Company;
        account.PersonId = APersonId;
        account.Login = ALogin;
        account.Password = "Start-2025";
        return account;
    }
};

TEST_F(LeaveEmployeeAccounts, ProposeLoginFoldsNamesIntoLoginLetters) {
    // Each row pairs a first and last name with the login ProposeLogin must fold them into: lower
    // case, diacritics reduced, separators and spaces dropped, "pracownik" when nothing usable is
    // left.
    const struct {
        const char* First;
        const char* Last;
        const char* Login;
    } cases[] = {
        {"Łukasz", "Żółć", "lzolc"},
        {"Anna", "Nowak-Kowalska", "anowakkowalska"},
        {"", "Kowalski", "kowalski"},
        {"Jan", "", "jan"},
        {"", "", "pracownik"},
        {" ", "-'.", "pracownik"},
        {"Jiří", "Dvořák", "jdvorak"},
        {"Émile", "Çelik", "ecelik"},
        {"Ørjan", "O'Brien 2", "robrien2"},  // a letter outside the table is dropped
    };
    // The surname is streamed into the failure message so a broken row can be told apart.
    for (const auto& c : cases) EXPECT_EQ(Repository.ProposeLogin(c.First, c.Last), c.Login) << c.Last;
}

// A 60-letter surname is cut to 46 letters; once that login is taken, "2" is appended to the cut
// form, giving 47 characters rather than re-cutting.
TEST_F(LeaveEmployeeAccounts, ProposeLoginCutsToFortySixAndNumbersTakenLogins) {
    const std::string surname(60, 'x');
    const std::string cut(46, 'x');
    EXPECT_EQ(Repository.ProposeLogin("", surname), cut);
    Db.AddUser(cut, "");
    EXPECT_EQ(Repository.ProposeLogin("", surname), cut + "2");

    Db.AddUser("JKowalski", "", false);  // inactive and in other letters: still taken
    EXPECT_EQ(Repository.ProposeLogin("Jan", "Kowalski"), "jkowalski2");
    Db.AddUser("jkowalski2", "");
    // Numbering moves on to the first free suffix: with jkowalski and jkowalski2 both taken, 3
    // comes next.
    EXPECT_EQ(Repository.ProposeLogin("Jan", "Kowalski"), "jkowalski3");
    Db.AddUser("pracownik", "");
    // The fallback login for empty names is numbered the same way as any other.
    EXPECT_EQ(Repository.ProposeLogin("", ""), "pracownik2");
}

// The person's e-mail is given with spaces around it to show NewEmployeeAccount trims it, while
// the full name is built first-name-first and the password is left empty.
TEST_F(LeaveEmployeeAccounts, NewEmployeeAccountProposesFromThePerson) {
    const int32_t zofia = Db.AddPerson(Company, "Żak", "Zofia");
    Db.Payroll->Persons[zofia].Email = "  zofia@firma.pl ";
    const TLeaveEmployeeAccount account = Repository.NewEmployeeAccount(Company, zofia);
    EXPECT_EQ(account.CompanyId, Company);
    EXPECT_EQ(account.PersonId, zofia);
    EXPECT_EQ(account.Login, "zzak");
    EXPECT_EQ(account.FullName, "Zofia Żak");
    EXPECT_EQ(account.Email, "zofia@firma.pl");
    EXPECT_EQ(account.Password, "");

    // The last AddPerson argument false gives a person without an employment contract, and
    // NewEmployeeAccount throws instead of proposing an account.
    const int32_t noContract = Db.AddPerson(Company, "Zlecenie", "Adam", false);
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.NewEmployeeAccount(Company, noContract); }),
              "Zlecenie Adam nie ma umowy o pracę w firmie - wnioski urlopowe dotyczą pracowników.");
}

TEST_F(LeaveEmployeeAccounts, CreatesAnActiveOneCompanyEmployeeLinkedToThePerson) {
    const TUser created = Repository.CreateEmployeeAccount(AccountOf(Kowalski), Admin);

    TUser stored;
    ASSERT_TRUE(Db.Users.FindById(created.Id, stored));
    EXPECT_EQ(stored.Login, "jkowalski");
    EXPECT_EQ(stored.FullName, "Jan Kowalski");
    EXPECT_TRUE(stored.IsActive);
    EXPECT_FALSE(stored.IsAdmin);
    EXPECT_TRUE(stored.MustChangePassword);
    EXPECT_TRUE(stored.CheckPassword("Start-2025"));
    EXPECT_EQ(stored.CompanyIds, TUserRoleIds{Company});
    // Notes record the person surname-first, the date from the fixture's clock and the acting user
    // as "name (login)".
    EXPECT_EQ(stored.Notes,
              "Konto pracownika (wnioski urlopowe) - Kowalski Jan, utworzone 2025-07-01 przez: Administrator "
              "(admin).");
    TUserRole role;
    ASSERT_EQ(stored.RoleIds.size(), 1u);
    ASSERT_TRUE(Db.Users.FindRole(stored.RoleIds[0], role));
    EXPECT_EQ(role.Name, "Pracownik");
    // The hash column must not contain the plain password text anywhere.
    EXPECT_EQ(Db.Text("SELECT skrot_hasla FROM uzytkownik WHERE id = " + std::to_string(created.Id))
                  .find("Start-2025"),
              std::string::npos);

    // The link row is written with the account: UserOfPerson maps the person back to the new user,
    // and the single listed link carries the actor, the fixture's Now and the user as "full name
    // (login)".
    EXPECT_EQ(Repository.UserOfPerson(Company, Kowalski), created.Id);
    const TLeaveEmployeeUsers links = Repository.GetEmployeeUsers(Company);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].CreatedBy, "Administrator (admin)");
    EXPECT_EQ(links[0].CreatedAt, Now);
    EXPECT_EQ(links[0].UserName, "Jan Kowalski (jkowalski)");
}

// A role whose name matches only after trimming and ignoring case, and which is inactive with no
// permissions, is still reused for both accounts, so no second role row appears.
TEST_F(LeaveEmployeeAccounts, EveryAccountGetsTheOneEmployeeRoleWhateverItsState) {
    TUserRole existing = LeaveEmployeeRole();
    existing.Name = "  PRACOWNIK ";
    existing.IsActive = false;
    existing.Permissions.clear();
    Db.Users.SaveRole(existing);

    const int32_t nowak = Db.AddPerson(Company, "Nowak", "Ewa");
    const TUser first = Repository.CreateEmployeeAccount(AccountOf(Kowalski), Admin);
    const TUser second = Repository.CreateEmployeeAccount(AccountOf(nowak, "ewa.nowak"), Admin);

    EXPECT_EQ(Count("rola"), 1);
    EXPECT_EQ(first.RoleIds, TUserRoleIds{existing.Id});
    EXPECT_EQ(second.RoleIds, TUserRoleIds{existing.Id});
    // A login given explicitly is kept instead of a proposed one.
    EXPECT_EQ(second.Login, "ewa.nowak");
}

TEST_F(LeaveEmployeeAccounts, RefusalsComeBeforeAnythingIsWritten) {
    const int32_t linked = Db.AddPerson(Company, "Nowak", "Ewa");
    // Setup link for Nowak Ewa; this is the one link row the final count expects.
    Db.Link(Company, linked, Db.AddUser("ewa", "Ewa Nowak", true, false, {}, {Company}));
    // Takes jkowalski for another user, so a login that trims to jkowalski is refused with the
    // next numbered suggestion.
    Db.AddUser("JKowalski", "Jan K.");
    // Actor with view and edit but no add right on the leave settings, used for the access
    // refusal.
    const int32_t viewer = SettingsActor("viewer", {upView, upEdit});
    const int64_t users = Count("uzytkownik");

    // This account is both already linked and passwordless; its expected message shows the
    // already-linked check runs before the password check.
    TLeaveEmployeeAccount linkedNoPassword = AccountOf(linked);
    linkedNoPassword.Password.clear();
    TLeaveEmployeeAccount noPassword = AccountOf(Kowalski);
    noPassword.Password.clear();
    // A valid explicit login, so only the malformed e-mail can cause this refusal.
    TLeaveEmployeeAccount badMail = AccountOf(Kowalski, "jan.k");
    badMail.Email = "jan@";
    const struct {
        TLeaveEmployeeAccount Account;
        std::string Message;
    } cases[] = {
        {linkedNoPassword, "Pracownik Nowak Ewa ma już konto użytkownika."},
        {noPassword,
         "Podaj hasło początkowe konta pracownika (pracownik zmieni je przy pierwszym logowaniu)."},
        {AccountOf(Kowalski, "jan kowalski"), "Login nie może zawierać spacji."},
        {AccountOf(Kowalski, " jkowalski "),
         "Login „jkowalski” ma już inny użytkownik - wybierz inny (np. jkowalski2)."},
        {badMail, "Nieprawidłowy adres e-mail."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.CreateEmployeeAccount(c.Account, Admin); }),
                  c.Message);
    // A missing add right throws ELeaveRequestAccessError, a different type from the validation
    // refusals above.
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>(
                  [&] { Repository.CreateEmployeeAccount(AccountOf(Kowalski), viewer); }),
              "Wnioski urlopowe - akceptujący, zastępstwa, ustawienia: " + UserPermissionDeniedText(upAdd));

    // Users unchanged, no role created and only the setup link present: no refusal wrote anything.
    EXPECT_EQ(Count("uzytkownik"), users);
    EXPECT_EQ(Count("rola"), 0);
    EXPECT_EQ(Count("mervish_pracownik_uzytkownik"), 1);
}

TEST_F(LeaveEmployeeAccounts, AFailureInsideTheTransactionLeavesNoRoleUserOrLink) {
    const int64_t users = Count("uzytkownik");
    // The login is taken by somebody else just as the role is written: the user save refuses.
    Db.Exec(
        "CREATE TRIGGER take_login AFTER INSERT ON rola BEGIN INSERT INTO uzytkownik (id, login, "
        "skrot_hasla) VALUES ((SELECT MAX(id) + 1 FROM uzytkownik), 'jkowalski', 'x'); END");
    // The save-time unique-login failure gets its own message with straight quotes. The counts
    // that follow show that the already inserted role row is rolled back, along with the trigger's
    // user row.
    EXPECT_EQ(
        ErrorOf<ELeaveRequestError>([&] { Repository.CreateEmployeeAccount(AccountOf(Kowalski), Admin); }),
        "Login \"jkowalski\" ma już inny użytkownik.");
    EXPECT_EQ(Count("uzytkownik"), users);
    EXPECT_EQ(Count("rola"), 0);
    EXPECT_EQ(Count("mervish_pracownik_uzytkownik"), 0);
    // Dropped so the second scenario fails only at the link insert.
    Db.Exec("DROP TRIGGER take_login");

    // The link is the last write; its failure takes the role and the user back too.
    Db.Exec(
        "CREATE TRIGGER fail_link BEFORE INSERT ON mervish_pracownik_uzytkownik BEGIN SELECT RAISE(ABORT, "
        "'link refused'); END");
    // Only checks that some EDatabaseError escaped; the trigger's text is not compared.
    EXPECT_NE(ErrorOf<EDatabaseError>([&] { Repository.CreateEmployeeAccount(AccountOf(Kowalski), Admin); }),
              "<no error>");
    EXPECT_EQ(Count("uzytkownik"), users);
    EXPECT_EQ(Count("rola"), 0);
    EXPECT_EQ(Count("mervish_pracownik_uzytkownik"), 0);
}

TEST_F(LeaveEmployeeAccounts, SaveEmployeeUserKeepsOneLinkPerPersonAndPerUser) {
    const int32_t nowak = Db.AddPerson(Company, "Nowak", "Ewa");
    const int32_t anna = Db.AddUser("anna", "Anna", true, false, {}, {Company});
    const int32_t ewa = Db.AddUser("ewa", "Ewa", false, false, {}, {Company});  // need not be active

    // Make builds an unsaved link; saving assigns Id and fills in the person and user display
    // names and the creator.
    TLeaveEmployeeUser link = TLeaveEmployeeUser::Make(Company, Kowalski, anna);
    Repository.SaveEmployeeUser(link, Admin);
    EXPECT_GT(link.Id, 0);
    EXPECT_EQ(link.PersonName, "Kowalski Jan");
    EXPECT_EQ(link.UserName, "Anna (anna)");
    EXPECT_EQ(link.CreatedBy, "Administrator (admin)");

    // A second link for the same person is refused even though this user is inactive.
    TLeaveEmployeeUser samePerson = TLeaveEmployeeUser::Make(Company, Kowalski, ewa);
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.SaveEmployeeUser(samePerson, Admin); }),
              "Pracownik Kowalski Jan ma już konto użytkownika.");
    // A second link for the same user is refused, naming the person it is already linked to.
    TLeaveEmployeeUser sameUser = TLeaveEmployeeUser::Make(Company, nowak, anna);
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.SaveEmployeeUser(sameUser, Admin); }),
              "Użytkownik Anna (anna) jest już powiązany z pracownikiem Kowalski Jan.");

    // Moving the link to another account keeps who created it, whatever the caller sends.
    Now += 1;
    // The clock was advanced by one just above, so ModifiedAt must equal the new Now rather than
    // the creation time.
    TLeaveEmployeeUser moved = link;
    moved.UserId = ewa;
    // A forged creator is ignored; the stored CreatedBy stays the original actor.
    moved.CreatedBy = "ktoś";
    Repository.SaveEmployeeUser(moved, Admin);
    TLeaveEmployeeUser stored;
    ASSERT_TRUE(Repository.FindEmployeeUser(link.Id, stored));
    EXPECT_EQ(stored.UserId, ewa);
    EXPECT_EQ(stored.CreatedBy, "Administrator (admin)");
    EXPECT_EQ(stored.ModifiedBy, "Administrator (admin)");
    EXPECT_EQ(stored.ModifiedAt, Now);
    EXPECT_EQ(stored.UserName, "Ewa (ewa)");
}

TEST_F(LeaveEmployeeAccounts, ALinkDeletedMeanwhileIsNeverReportedSaved) {
    const int32_t anna = Db.AddUser("anna", "Anna", true, false, {}, {Company});
    TLeaveEmployeeUser link = TLeaveEmployeeUser::Make(Company, Kowalski, anna);
    Repository.SaveEmployeeUser(link, Admin);

    // Every link row is deleted just before the repository's next write, so the update finds no
    // row and must be refused rather than reported as saved.
    BeforeNextWrite([&] { Db.Exec("DELETE FROM mervish_pracownik_uzytkownik"); });
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.SaveEmployeeUser(link, Admin); }),
              "Powiązanie pracownika z kontem nie istnieje - mogło zostać usunięte.");
    // Repeated on the now-empty table, the save gets the same refusal and does not insert the link
    // afresh.
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.SaveEmployeeUser(link, Admin); }),
              "Powiązanie pracownika z kontem nie istnieje - mogło zostać usunięte.");
    EXPECT_EQ(Count("mervish_pracownik_uzytkownik"), 0);
}

TEST_F(LeaveEmployeeAccounts, DeletingALinkNeedsTheDeleteRightAndKeepsTheAccount) {
    const int32_t anna = Db.AddUser("anna", "Anna", true, false, {}, {Company});
    TLeaveEmployeeUser link = TLeaveEmployeeUser::Make(Company, Kowalski, anna);
    Repository.SaveEmployeeUser(link, Admin);
    const int32_t editor = SettingsActor("editor", {upView, upAdd, upEdit});

    // The editor has view, add and edit but not delete, so deletion is refused with the
    // delete-right text.
    EXPECT_EQ(
        ErrorOf<ELeaveRequestAccessError>([&] { Repository.DeleteEmployeeUser(link.Id, editor); }),
        "Wnioski urlopowe - akceptujący, zastępstwa, ustawienia: " + UserPermissionDeniedText(upDelete));
    Repository.DeleteEmployeeUser(link.Id, Admin);
    EXPECT_EQ(Count("mervish_pracownik_uzytkownik"), 0);
    TUser kept;
    // Deleting the link leaves the user account in place.
    EXPECT_TRUE(Db.Users.FindById(anna, kept));
    Repository.DeleteEmployeeUser(link.Id, editor);  // gone: silent, whoever asks
}

TEST_F(LeaveEmployeeAccounts, NewRowsTakeTheOutputClauseOnSqlServerOnly) {
    // The first argument adds OUTPUT INSERTED.id between the column list and VALUES so the new id
    // comes back as a result row; false gives the plain insert.
    EXPECT_EQ(LeaveTest::TAdminRepository::InsertSql(true, "t (a, b)", ":a, :b"),
              "INSERT INTO t (a, b) OUTPUT INSERTED.id VALUES (:a, :b)");
    EXPECT_EQ(LeaveTest::TAdminRepository::InsertSql(false, "t (a, b)", ":a, :b"),
              "INSERT INTO t (a, b) VALUES (:a, :b)");
}

}  // namespace
