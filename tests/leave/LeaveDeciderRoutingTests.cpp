/*
 * Checks against a seeded test database how TLeaveApproverRepository picks who may decide an
 * employee's leave request on a given day. Candidates are the supervisor in force, dated and
 * standing substitutes when he is absent, the default approver and HR when those fall short or the
 * request is urgent, and active administrators when nobody else is found. Each case gets a fresh
 * TCompany, seeds its rows and compares the deciders through Describe's compact text. Further
 * tests cover CanDecide, the reverse substitution list, HR lookup, supervisor and account links,
 * settings defaults, the resolver wrapper and TLeaveApprovalDay's absence cache.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "leave/LeaveTestDb.h"
#include "leave/uLeaveApprovalDay.h"
#include "leave/uLeaveApproverRepository.h"
#include "leave/uLeaveRights.h"

namespace {

using LeaveTest::TLeaveDb;

// Every routing read is made on or around 1 July 2025; absences and substitutions are placed
// relative to it.
const TDate Day = EncodeDate(2025, 7, 1);

// One company with an employee (Kowalski Jan, account "jan"), his supervisor and the people who may stand
// in, each user linked to a person of his own so that his absences can be recorded.
struct TCompany {
    TLeaveDb Db;
    // Members initialise in declaration order, so Db exists before the company and accounts that
    // write into it, and Repository is built last over the seeded users.
    int32_t Company = Db.AddCompany("Firma");
    int32_t Employee = Db.AddPerson(Company, "Kowalski", "Jan");
    // E is the employee's own account, linked to Employee; the other accounts get fresh persons of
    // their own through Account.
    int32_t E = Account("jan", "Jan Kowalski", Employee);
    int32_t S = Account("szef", "Stefan Szef");
    int32_t T = Account("tomek", "Tomasz Zastępca");
    int32_t U = Account("urszula", "Urszula Stała");
    int32_t A = Account("anna", "Anna Domyślna");
    // H holds the HR right directly; X is an active administrator with no leave right, used by the
    // administrator fallback and CanDecide.
    int32_t H = Db.AddUser("kadry", "Halina Kadrowa", true, false, {HrRight()});
    int32_t X = Db.AddUser("admin", "", true, true);
    TLeaveApproverRepository Repository{Db.Payroll, &Db.Users};

    static TFunctionPermission HrRight() { return {std::string(LeaveAllRequestsFunction), {upView, upEdit}}; }
    int32_t Account(const std::string& login, const std::string& name, int32_t person = 0) {
        const int32_t user = Db.AddUser(login, name);
        // A person of 0 creates a new person named after the user, so Absent can always find one
        // through the link table.
        Db.Link(Company, person ? person : Db.AddPerson(Company, name, ""), user);
        return user;
    }
    void Absent(int32_t user) {
        // Looks up the person linked to the user and records an absence from the day before Day to
        // three days after, covering every read made on Day.
        const int32_t person = Db.Scalar(
            "SELECT id_umowa_wykonawca FROM mervish_pracownik_uzytkownik WHERE "
            "id_uzytkownik = " +
            std::to_string(user));
        Db.Absence(Company, person, Day - 1, Day + 3);
    }
    // Defaults to a five-day span starting 30 days after Day, far outside the escalation window.
    TLeaveRequest Request(TAbsenceKind kind = akLeave, TDate from = Day + 30) const {
        return TLeaveRequest::Make(Company, Employee, kind, from, from + 4);
    }
};

// "login:reason:on-behalf-login" for each decider, in list order.
std::string Describe(TCompany& c, const TLeaveDeciders& list) {
    // Id 0 prints as a dash, which is how a missing on-behalf user shows.
    const auto login = [&](int32_t id) {
        if (id == 0) return std::string("-");
        return c.Db.Text("SELECT login FROM uzytkownik WHERE id = " + std::to_string(id));
    };
    // Picked with the reason's value as an index, so each position stands for that value.
    static const char* reasons[] = {"none", "supervisor", "substitution", "standing", "default", "hr"};
    std::string text;
    for (const TLeaveDecider& d : list)
        text += (text.empty() ? "" : " ") + login(d.UserId) + ":" + reasons[d.Reason] + ":" +
                login(d.OnBehalfOfUserId);
    return text;
}

TEST(LeaveDeciderRouting, DecidersOfOneRequestOverSeededRows) {
    struct TCase {
        const char* Name;
        std::function<void(TCompany&)> Seed;
        std::function<TLeaveRequest(TCompany&)> Request;
        const char* Expected;
    };
    const auto normal = [](TCompany& c) { return c.Request(); };
    // Stefan supervises Jan from 1 January 2025, Anna is the default approver and Urszula is
    // Stefan's standing substitute; most cases build on this.
    const auto supervised = [](TCompany& c) {
        c.Db.Supervisor(c.Company, c.Employee, c.S, EncodeDate(2025, 1, 1));
        c.Db.Settings(c.Company, c.A);
        c.Db.Standing(c.Company, c.S, c.U);
    };
    // Urgent cases add the default approver and HR after a present supervisor: an on-demand leave,
    // or a start at Day + 2 under the default two escalation days. A start at Day + 3 is not
    // urgent.
    const TCase cases[] = {
        {"present supervisor", supervised, normal, "szef:supervisor:-"},
        {"dated substitute of a present supervisor",
         [&](TCompany& c) {
             supervised(c);
             // A dated substitute in force on Day is listed on behalf of the supervisor even while
             // the supervisor is present.
             c.Db.Substitution(c.Company, c.S, c.T, Day - 5, Day + 5);
             c.Db.Substitution(c.Company, c.S, c.A, Day + 1, Day + 5);  // not yet in force
         },
         normal, "szef:supervisor:- tomek:substitution:szef"},
        {"absent supervisor, present standing substitute",
         [&](TCompany& c) {
             supervised(c);
             // With Stefan absent his standing substitute is added, and Stefan still comes first.
             c.Absent(c.S);
         },
         normal, "szef:supervisor:- urszula:standing:szef"},
        {"supervisor and standing substitute both absent",
         [&](TCompany& c) {
             supervised(c);
             c.Absent(c.S);
             // With the standing substitute absent too, the default approver and HR are added as
             // well.
             c.Absent(c.U);
             c.Db.Substitution(c.Company, c.A, c.T, Day, 0);  // the default approver's own substitute
         },
         // Ordered by ground: the default approver's dated substitute comes before the standing one.
         normal, "szef:supervisor:- tomek:substitution:anna urszula:standing:szef anna:default:- kadry:hr:-"},
        {"inactive dated substitute neither decides nor covers",
         [&](TCompany& c) {
             supervised(c);
             c.Absent(c.S);
             c.Absent(c.U);
             // Tomek is deactivated before his one-day substitution is added, so the list is the
             // same as with no dated substitute.
             c.Db.Exec("UPDATE uzytkownik SET aktywny = 0 WHERE id = " + std::to_string(c.T));
             c.Db.Substitution(c.Company, c.S, c.T, Day, Day);
         },
         normal, "szef:supervisor:- urszula:standing:szef anna:default:- kadry:hr:-"},
        {"urgent on-demand leave with a present supervisor", supervised,
         [](TCompany& c) { return c.Request(akLeaveOnDemand); },
         "szef:supervisor:- anna:default:- kadry:hr:-"},
        {"urgent: starts within the escalation days", supervised,
         [](TCompany& c) { return c.Request(akLeave, Day + 2); },
         "szef:supervisor:- anna:default:- kadry:hr:-"},
        {"two days past the escalation days is not urgent", supervised,
         [](TCompany& c) { return c.Request(akLeave, Day + 3); }, "szef:supervisor:-"},
        {"an entry without user hides an older one",
         [&](TCompany& c) {
             supervised(c);
             // The newer row with no user replaces Stefan from Day, and Tomek's row starts only
             // tomorrow, so no supervisor is in force and only the default approver is listed.
             c.Db.Supervisor(c.Company, c.Employee, 0, Day);
             c.Db.Supervisor(c.Company, c.Employee, c.T, Day + 1);  // from tomorrow
         },
         normal, "anna:default:-"},
        {"the employee's own account is never listed",
         [&](TCompany& c) {
             // Jan's own account is made his supervisor, default approver and an HR user; each
             // role is dropped for him, leaving only Halina.
             c.Db.Supervisor(c.Company, c.Employee, c.E, EncodeDate(2025, 1, 1));
             c.Db.Settings(c.Company, c.E);
             c.Db.Exec(
                 "INSERT INTO uzytkownik_uprawnienie (id_uzytkownik, kod_funkcji, podglad, edycja) VALUES (" +
                 std::to_string(c.E) + ", 'MERVISH_WNIOSKI_WSZYSTKIE', 1, 1)");
         },
         normal, "kadry:hr:-"},
        {"a substitute who is HR too occurs once, as substitute",
         [&](TCompany& c) {
             supervised(c);
             c.Absent(c.S);
             c.Absent(c.U);
             // With a present dated substitute covering Stefan, no default approver or HR is
             // added, and Halina is listed once, under the substitution.
             c.Db.Substitution(c.Company, c.S, c.H, Day, Day);
         },
         normal, "szef:supervisor:- kadry:substitution:szef urszula:standing:szef"},
        {"default approver who is the supervisor occurs once, as supervisor",
         [&](TCompany& c) {
             c.Db.Supervisor(c.Company, c.Employee, c.S, EncodeDate(2025, 1, 1));
             // Stefan is both supervisor and default approver; for the urgent request he is kept
             // once, under the stronger supervisor ground.
             c.Db.Settings(c.Company, c.S);
         },
         [](TCompany& c) { return c.Request(akLeaveOnDemand); }, "szef:supervisor:- kadry:hr:-"},
        {"nobody found gives the active administrators",
         [&](TCompany& c) {
             // With every right removed nobody is found, so the active administrators are
             // returned, each under the HR ground.
             c.Db.Exec("DELETE FROM uzytkownik_uprawnienie");
             c.Db.AddUser("admin2", "", false, true);  // inactive: left out
             c.Db.AddUser("admin3", "", true, true);
         },
         normal, "admin:hr:- admin3:hr:-"},
        {"an absent supervisor who is linked to no person is never absent",
         [&](TCompany& c) {
             supervised(c);
             c.Absent(c.S);
             // Without the link no person is found for Stefan, so his recorded absence is never
             // seen and he is listed alone.
             c.Db.Exec("DELETE FROM mervish_pracownik_uzytkownik WHERE id_uzytkownik = " +
                       std::to_string(c.S));
         },
         normal, "szef:supervisor:-"},
    };
    for (const TCase& test : cases) {
        // A fresh TCompany per case keeps seeded rows from leaking between cases; the read time is
        // Day at 18:00.
        TCompany c;
        test.Seed(c);
        EXPECT_EQ(Describe(c, c.Repository.Deciders(test.Request(c), Day + 0.75)), test.Expected)
            << test.Name;
    }
}

TEST(LeaveDeciderRouting, DecidersCarryTheirNames) {
    TCompany c;
    c.Db.Supervisor(c.Company, c.Employee, c.S, EncodeDate(2025, 1, 1));
    c.Db.Substitution(c.Company, c.S, c.T, Day, Day);
    // No default approver is set, so the urgent on-demand request escalates only to HR, after the
    // supervisor and his dated substitute.
    c.Db.Settings(c.Company, 0);
    const TLeaveDeciders list = c.Repository.Deciders(c.Request(akLeaveOnDemand), Day);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].UserName, "Stefan Szef");
    EXPECT_EQ(list[1].UserName, "Tomasz Zastępca");
    EXPECT_EQ(list[1].OnBehalfOfName, "Stefan Szef");
    EXPECT_EQ(list[2].UserName, "Halina Kadrowa");
    EXPECT_EQ(list[2].OnBehalfOfName, "");
    // No company or person: nobody, and nothing is read.
    EXPECT_TRUE(c.Repository.Deciders(TLeaveRequest::Make(0, c.Employee, akLeave, Day, Day), Day).empty());
    EXPECT_TRUE(c.Repository.Deciders(TLeaveRequest::Make(c.Company, 0, akLeave, Day, Day), Day).empty());
}

TEST(LeaveDeciderRouting, CanDecideAsDeciderAsHrOrNotAtAll) {
    TCompany c;
    c.Db.Supervisor(c.Company, c.Employee, c.S, EncodeDate(2025, 1, 1));
    c.Db.Substitution(c.Company, c.S, c.T, Day, Day);
    const int32_t outsider = c.Db.AddUser("obcy", "Obcy");
    const int32_t otherCompany = c.Db.AddCompany("Inna");
    const int32_t foreignHr =
        c.Db.AddUser("kadry2", "Kadry Innej", true, false, {TCompany::HrRight()}, {otherCompany});
    // Inactive administrator, used to show that an administrator must be active to decide.
    const int32_t foreignAdmin = c.Db.AddUser("admin2", "", false, true);
    // The employee holds the HR right too.
    c.Db.Exec("INSERT INTO uzytkownik_uprawnienie (id_uzytkownik, kod_funkcji, podglad, edycja) VALUES (" +
              std::to_string(c.E) + ", 'MERVISH_WNIOSKI_WSZYSTKIE', 1, 1)");
    struct TCase {
        int32_t User;
        bool Allowed;
        TLeaveDeciderReason Reason;
        int32_t OnBehalfOf;
    };
    // The employee is refused despite his HR right, as are HR of another company and an inactive
    // administrator; X decides as HR by being an administrator.
    const TCase cases[] = {
        {c.S, true, ldrSupervisor, 0},  {c.T, true, ldrSubstitution, c.S}, {c.H, true, ldrHr, 0},
        {c.X, true, ldrHr, 0},          {c.E, false, ldrNone, 0},          {outsider, false, ldrNone, 0},
        {foreignHr, false, ldrNone, 0}, {foreignAdmin, false, ldrNone, 0}, {0, false, ldrNone, 0},
    };
    const TLeaveRequest request = c.Request();
    for (const TCase& test : cases) {
        // The out record starts filled so the test can see it overwritten on every call: with the
        // user, reason and on-behalf user when allowed, and with 0, ldrNone and 0 when refused.
        TLeaveDecider decider = TLeaveDecider::Make(99, ldrSupervisor, 98);
        EXPECT_EQ(c.Repository.CanDecide(request, test.User, Day, decider), test.Allowed) << test.User;
        EXPECT_EQ(decider.UserId, test.Allowed ? test.User : 0) << test.User;
        EXPECT_EQ(decider.Reason, test.Reason) << test.User;
        EXPECT_EQ(decider.OnBehalfOfUserId, test.OnBehalfOf) << test.User;
    }
    TLeaveDecider decider;
    // A granted record also carries the user's name.
    ASSERT_TRUE(c.Repository.CanDecide(request, c.H, Day, decider));
    EXPECT_EQ(decider.UserName, "Halina Kadrowa");
}

TEST(LeaveDeciderRouting, SubstitutedListsWhomAUserStandsInFor) {
    TCompany c;
    c.Db.Standing(c.Company, c.S, c.U);
    c.Db.Standing(c.Company, c.A, c.U);
    // Urszula is standing substitute for Stefan and Anna and has a dated substitution for Anna on
    // Day. While both are present only the dated one is listed; a standing one counts only once
    // the person stood in for is absent.
    c.Db.Substitution(c.Company, c.A, c.U, Day, Day);
    EXPECT_EQ(Describe(c, c.Repository.SubstitutedUsers(c.Company, c.U, Day)), "urszula:substitution:anna");
    c.Absent(c.S);
    c.Absent(c.A);  // a dated substitution takes precedence over the standing one
    const TLeaveDeciders list = c.Repository.SubstitutedUsers(c.Company, c.U, Day);
    EXPECT_EQ(Describe(c, list), "urszula:substitution:anna urszula:standing:szef");
    EXPECT_EQ(list[1].OnBehalfOfName, "Stefan Szef");
    // A user or company id of 0 gives an empty list.
    EXPECT_TRUE(c.Repository.SubstitutedUsers(c.Company, 0, Day).empty());
    EXPECT_TRUE(c.Repository.SubstitutedUsers(0, c.U, Day).empty());
}

TEST(LeaveDeciderRouting, HrUsersHoldEditOnEveryRequestDirectlyOrThroughARole) {
    TCompany c;
    const int32_t other = c.Db.AddCompany("Inna");
    TUserRole role;
    role.Name = "Kadry";
    role.Permissions = {TCompany::HrRight()};
    c.Db.Users.SaveRole(role);
    TUserRole viewOnly;
    viewOnly.Name = "Podgląd";
    viewOnly.Permissions = {{std::string(LeaveAllRequestsFunction), {upView}}};
    c.Db.Users.SaveRole(viewOnly);
    const auto withRoles = [&](const std::string& login, const TUserRoleIds& roles,
                               const TUserCompanyRoles& perCompany, const TUserRoleIds& companies = {}) {
        TUser user;
        user.Login = login;
        user.PasswordHash = HashPasswordWith("haslo", TBytes(16, 7), MinPasswordIterations);
        user.RoleIds = roles;
        user.CompanyRoles = perCompany;
        user.CompanyIds = companies;
        c.Db.Users.Save(user);
        return user.Id;
    };
    // Reaching HR through a global role or a role for this company counts the same as holding the
    // right directly.
    const int32_t byRole = withRoles("rola", {role.Id}, {});
    const int32_t byCompanyRole = withRoles("rola_firmy", {}, {{c.Company, role.Id}});
    // Not listed: a role granted only for another company, a view-only role, a user limited to
    // another company and an inactive user.
    withRoles("rola_innej", {}, {{other, role.Id}});
    withRoles("podglad", {viewOnly.Id}, {});
    withRoles("bez_dostepu", {role.Id}, {}, {other});
    c.Db.AddUser("nieaktywny", "", false, false, {TCompany::HrRight()});
    // An administrator is listed here because he also holds the right; X, an administrator without
    // it, is not in the expected list.
    const int32_t adminWithRight = c.Db.AddUser("admin_kadry", "", true, true, {TCompany::HrRight()});

    EXPECT_EQ(c.Repository.HrUsers(c.Company, 0),
              (std::vector<int32_t>{c.H, byRole, byCompanyRole, adminWithRight}));
    // The second argument leaves that user out of the result.
    EXPECT_EQ(c.Repository.HrUsers(c.Company, byRole),
              (std::vector<int32_t>{c.H, byCompanyRole, adminWithRight}));
}

TEST(LeaveDeciderRouting, SupervisorAndAccountLookUps) {
    TCompany c;
    c.Db.Supervisor(c.Company, c.Employee, c.S, EncodeDate(2025, 1, 1));
    // Supervisor rows take effect from their date: nobody before 1 January 2025, Stefan until just
    // before Day + 10, Tomek from Day + 10 exactly.
    c.Db.Supervisor(c.Company, c.Employee, c.T, Day + 10);
    EXPECT_EQ(c.Repository.ApproverOf(c.Company, c.Employee, Day - 200), 0);
    EXPECT_EQ(c.Repository.ApproverOf(c.Company, c.Employee, Day + 9.9), c.S);
    EXPECT_EQ(c.Repository.ApproverOf(c.Company, c.Employee, Day + 10), c.T);
    EXPECT_EQ(c.Repository.ApproverOf(c.Company, 0, Day), 0);
    // Account links work both ways within a company; an unlinked user or another company's id
    // gives 0.
    EXPECT_EQ(c.Repository.UserOfPerson(c.Company, c.Employee), c.E);
    EXPECT_EQ(c.Repository.PersonOfUser(c.Company, c.E), c.Employee);
    EXPECT_EQ(c.Repository.PersonOfUser(c.Company, c.H), 0);
    EXPECT_EQ(c.Repository.UserOfPerson(c.Company + 1, c.Employee), 0);
}

TEST(LeaveDeciderRouting, SettingsDefaultsAndTheStoredRow) {
    TCompany c;
    // With no stored row, Settings returns defaults: two escalation days, e-mail on, no absence
    // kinds, no default approver and version 0.
    const TLeaveRequestSettings defaults = c.Repository.Settings(c.Company);
    EXPECT_EQ(defaults.CompanyId, c.Company);
    EXPECT_EQ(defaults.EscalationDays, 2);
    EXPECT_TRUE(defaults.SendEmail);
    EXPECT_TRUE(defaults.AbsenceKinds.Empty());
    EXPECT_EQ(defaults.DefaultApproverUserId, 0);
    EXPECT_EQ(defaults.Version, 0);

    c.Db.Exec(
        "INSERT INTO mervish_wnioski_ustawienia (id_firma, id_uzytkownik_domyslny, dni_eskalacji, email, "
        "rodzaje_nieobecnosci, zmienil, data_modyfikacji, wersja) VALUES (" +
        std::to_string(c.Company) + ", " + std::to_string(c.A) +
        ", 5, 0, '12;x;11', 'Halina', '2025-06-30 10:15:00', 3)");
    // The stored kinds text '12;x;11' comes back with the non-numeric entry dropped and the rest
    // sorted as 11,12, and the approver's name is built from the user's name and login.
    const TLeaveRequestSettings stored = c.Repository.Settings(c.Company);
    EXPECT_EQ(stored.DefaultApproverUserId, c.A);
    EXPECT_EQ(stored.DefaultApproverName, "Anna Domyślna (anna)");
    EXPECT_EQ(stored.EscalationDays, 5);
    EXPECT_FALSE(stored.SendEmail);
    EXPECT_EQ(LeaveAbsenceKindsToText(stored.AbsenceKinds), "11,12");
    EXPECT_EQ(stored.ModifiedBy, "Halina");
    EXPECT_EQ(stored.ModifiedAt, EncodeDateTime(2025, 6, 30, 10, 15, 0, 0));
    EXPECT_EQ(stored.Version, 3);
}

TEST(LeaveDeciderRouting, TheResolverForwardsToTheRepository) {
    TCompany c;
    c.Db.Supervisor(c.Company, c.Employee, c.S, EncodeDate(2025, 1, 1));
    c.Db.Standing(c.Company, c.S, c.U);
    c.Absent(c.S);
    // The resolver answers each question by forwarding to the repository it wraps, so its results
    // match the direct calls above.
    const std::shared_ptr<ILeaveApproverResolver> resolver = c.Repository.Resolver();
    EXPECT_EQ(Describe(c, resolver->Deciders(c.Request(), Day)), "szef:supervisor:- urszula:standing:szef");
    TLeaveDecider decider;
    EXPECT_TRUE(resolver->CanDecide(c.Request(), c.U, Day, decider));
    EXPECT_EQ(decider.Reason, ldrStandingSubstitute);
    EXPECT_EQ(Describe(c, resolver->SubstitutedUsers(c.Company, c.U, Day)), "urszula:standing:szef");
    EXPECT_EQ(resolver->ApproverOf(c.Company, c.Employee, Day), c.S);
    EXPECT_EQ(resolver->UserOfPerson(c.Company, c.Employee), c.E);
    EXPECT_EQ(resolver->PersonOfUser(c.Company, c.E), c.Employee);
    EXPECT_EQ(resolver->Settings(c.Company).EscalationDays, 2);
    // Building a resolver over no repository throws EArgumentNilException at once.
    EXPECT_EQ(LeaveTest::ErrorOf<EArgumentNilException>([] { TLeaveApproverResolver resolver(nullptr); }),
              "Ustalanie akceptujących wymaga repozytorium akceptujących.");
}

TEST(LeaveDeciderRouting, ADayReadsEachUsersAbsenceOnce) {
    TCompany c;
    c.Db.Supervisor(c.Company, c.Employee, c.S, EncodeDate(2025, 1, 1));
    c.Db.Standing(c.Company, c.S, c.U);
    c.Db.Substitution(c.Company, c.S, c.T, Day, Day);
    c.Absent(c.S);
    // The counter is reset after seeding, so only reads made through TLeaveApprovalDay are
    // counted.
    c.Db.Payroll->AbsenceReads = 0;
    // The day object keeps the absence it reads for each user, so later questions about the same
    // user cost no read.
    TLeaveApprovalDay day(c.Repository, c.Company, Day);
    day.Deciders(c.Request());
    const int reads = c.Db.Payroll->AbsenceReads;
    // The dated substitute and the supervisor; once the present dated substitute covers him, the standing
    // substitute's absence is not asked.
    EXPECT_EQ(reads, 2);
    // IsAbsent answers from the kept results, Stefan absent and Tomek present, and the read count
    // stays unchanged.
    EXPECT_TRUE(day.IsAbsent(c.S));
    EXPECT_FALSE(day.IsAbsent(c.T));
    EXPECT_EQ(c.Db.Payroll->AbsenceReads, reads);
}

}  // namespace
