/*
 * Checks how the leave request repository turns a person's payroll leave year and his waiting
 * requests into a balance over a seeded test database. It also previews a balance with an unsaved
 * or edited request, splits a request into work days and lists a supervisor's team overlaps. The
 * shared fixture builds three employees under two approvers plus an HR user. SetUp then assigns
 * the supervisors and gives Jan a 2025 year of 208 entitlement and 40 used hours, and each test
 * adds its own requests before reading. The reads also check access, refusing unknown people,
 * colleagues and other supervisors' approvers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "leave/LeaveRequestRepositoryDb.h"

namespace {

using LeaveTest::ErrorOf;
using LeaveTest::Right;
using LeaveTest::TLeaveRequestsDb;
using LeaveTest::TSeedRequest;

// Dates come from EncodeDate; a fraction added to the result is a time of day, as the half-day
// start in the work-day test shows.
TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// Hour amounts are held as Money values, so a count of hours goes through FromZloty; H(8) is one
// working day in these balances.
Money H(int hours) {
    return Money::FromZloty(hours);
}

// Jan and Ewa work under Stefan, Marek under Piotr; Halina is HR. Today is 1 July 2025.
class LeaveBalances : public ::testing::Test, public TLeaveRequestsDb {
protected:
    // Declared before the accounts below because members initialise in declaration order: each
    // Employee call is handed one of these ids, which must already hold 0.
    int32_t JanPerson = 0, EwaPerson = 0, MarekPerson = 0;
    int32_t Jan = Employee("jan", "Kowalski", JanPerson);
    int32_t Ewa = Employee("ewa", "Nowak", EwaPerson);
    int32_t Marek = Employee("marek", "Marecki", MarekPerson);
    int32_t Stefan = Approver("szef");
    int32_t Piotr = Approver("piotr");
    // Halina holds view and edit on LeaveAllRequestsFunction, which is what lets her read any
    // balance and any team overlap below.
    int32_t Halina = Db.AddUser("kadry", "Halina Kadrowa", true, false,
                                {Right(LeaveAllRequestsFunction, {upView, upEdit})});

    // Approvers get view and edit on the approval function only; whether they reach a person
    // depends on the supervisor rows SetUp writes.
    int32_t Approver(const std::string& login) {
        return Db.AddUser(login, login, true, false, {Right(LeaveApprovalFunction, {upView, upEdit})});
    }
    // All three supervisor rows start on 1 January 2025, so they are in force on the fixture's
    // today. Only Jan gets a payroll leave year, and only for 2025, which is why his 2026 balance
    // has zero available hours.
    void SetUp() override {
        Db.Supervisor(Company, JanPerson, Stefan, D(2025, 1, 1));
        Db.Supervisor(Company, EwaPerson, Stefan, D(2025, 1, 1));
        Db.Supervisor(Company, MarekPerson, Piotr, D(2025, 1, 1));
        TLeaveYear year;
        year.Year = 2025;
        year.EntitlementHours = H(208);
        year.UsedHours = H(40);
        Db.Payroll->LeaveYears[{JanPerson, 2025}] = year;
    }
    // Adds a submitted, that is waiting, request; a person of 0 means Jan's person, so most tests
    // pass only the kind and dates.
    int32_t Waiting(TAbsenceKind kind, TDate from, TDate to, int32_t person = 0) {
        return AddRequest({person ? person : JanPerson, from, to, lrsSubmitted, kind});
    }
};

TEST_F(LeaveBalances, WaitingAnnualLeaveIsTakenFromWhatRemains) {
    // 14–16 July 2025 are Monday to Wednesday: 3 days × 8 h = 24 pending hours, and 208 − 40 − 24
    // = 144 remaining, which RemainingText shows as 18 days.
    Waiting(akLeave, D(2025, 7, 14), D(2025, 7, 16));
    const TLeaveBalance b = Repository.Balance(JanPerson, 2025, User(Jan));
    EXPECT_EQ(b.CompanyId, Company);
    EXPECT_EQ(b.AvailableHours, H(208));
    EXPECT_EQ(b.UsedHours, H(40));
    EXPECT_EQ(b.PendingHours, H(24));
    EXPECT_EQ(b.RemainingHours, H(144));
    EXPECT_EQ(b.PendingCount, 1);
    EXPECT_EQ(b.DayHours, H(8));
    EXPECT_EQ(b.RemainingText(), "pozostało 18 dni (144 godz.), we wnioskach oczekujących 3 dni (24 godz.)");
}

TEST_F(LeaveBalances, EachKindOfWaitingLeaveCountsInItsOwnField) {
    TLeaveYear& year = Db.Payroll->LeaveYears[{JanPerson, 2025}];
    year.OnDemandDays = 3;
    year.ChildCareHours = H(8);
    year.CarerDays = 1;
    year.ForceMajeureHours = H(4);
    // Of Jan's waiting requests only this on-demand one (17–18 July, Thursday and Friday, 16 h)
    // also counts in PendingHours, so RemainingHours is 208 − 40 − 16 = 152; the others land only
    // in their own pending fields.
    Waiting(akLeaveOnDemand, D(2025, 7, 17), D(2025, 7, 18));
    Waiting(akChildCare, D(2025, 7, 21), D(2025, 7, 21));
    Waiting(akForceMajeure, D(2025, 7, 22), D(2025, 7, 22));
    Waiting(akCarerLeave, D(2025, 7, 23), D(2025, 7, 25));
    Waiting(akOccasional, D(2025, 7, 28), D(2025, 7, 28));
    Waiting(akLeave, D(2025, 6, 2), D(2025, 6, 2), EwaPerson);  // somebody else's
    // Accepted requests are not pending, and the remaining hours still start from the payroll's 40
    // used hours, so these two change none of the checked fields.
    AddRequest({JanPerson, D(2025, 8, 4), D(2025, 8, 8), lrsAccepted});
    const int32_t accepted = AddRequest({JanPerson, D(2025, 9, 1), D(2025, 9, 5), lrsAccepted});
    // A waiting cancellation of an accepted request is left out of PendingCount, which stays at
    // five.
    AddRequest({JanPerson, D(2025, 9, 1), D(2025, 9, 5), lrsSubmitted, akLeave, lrkCancellation, accepted});

    const TLeaveBalance b = Repository.Balance(JanPerson, 2025, User(Halina));
    EXPECT_EQ(b.PendingCount, 5);
    EXPECT_EQ(b.PendingHours, H(16));
    EXPECT_EQ(b.RemainingHours, H(152));
    EXPECT_EQ(b.OnDemandUsedDays, 3);
    // Used days come from the payroll year and pending days from the two on-demand work days; the
    // remaining count is expected to stop at zero.
    EXPECT_EQ(b.OnDemandPendingDays, 2);
    EXPECT_EQ(b.OnDemandRemainingDays, 0);  // not -1
    EXPECT_EQ(b.ChildCareUsedHours, H(8));
    EXPECT_EQ(b.ChildCarePendingHours, H(8));
    EXPECT_EQ(b.ForceMajeureUsedHours, H(4));
    // Force majeure pending is one work day of 8 hours, while the year's used figure stays at the
    // 4 hours set above.
    EXPECT_EQ(b.ForceMajeurePendingHours, H(8));
    EXPECT_EQ(b.CarerUsedDays, 1);
    // 23–25 July are Wednesday to Friday, three carer days; the occasional request on 28 July
    // feeds none of the checked fields.
    EXPECT_EQ(b.CarerPendingDays, 3);
}

TEST_F(LeaveBalances, ARequestAcrossNewYearCountsInEachYearWithItsOwnDays) {
    // 28 December 2025 is a Sunday, so 29–31 December give 24 hours in 2025. Of 1–3 January 2026
    // only one day counts (3 January is a Saturday), giving 8 hours in 2026. The request counts
    // once in each year's PendingCount, and with no 2026 payroll row the remaining hours go to −8
    // rather than stopping at zero.
    Waiting(akLeave, D(2025, 12, 28), D(2026, 1, 3));
    const TLeaveBalance last = Repository.Balance(JanPerson, 2025, User(Jan));
    const TLeaveBalance next = Repository.Balance(JanPerson, 2026, User(Jan));
    EXPECT_EQ(last.PendingHours, H(24));
    EXPECT_EQ(next.PendingHours, H(8));
    EXPECT_EQ(last.PendingCount, 1);
    EXPECT_EQ(next.PendingCount, 1);
    EXPECT_EQ(next.AvailableHours, H(0));
    EXPECT_EQ(next.RemainingHours, H(-8));
}

TEST_F(LeaveBalances, OnlyThoseWhoMaySeeThePersonGetABalance) {
    // An unknown person id fails with a not-found error naming the id, even for the HR user.
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.Balance(77, 2025, User(Halina)); }),
              "Nie znaleziono pracownika (id 77).");
    // Ewa is a colleague and Piotr approves only Marek; both are refused for the stored balance
    // and for a preview alike.
    for (int32_t user : {Ewa, Piotr}) {
        EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>([&] { Repository.Balance(JanPerson, 2025, User(user)); }),
                  "Nie masz dostępu do salda urlopu tego pracownika.");
        EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>([&] {
                      Repository.PreviewBalance(
                          TLeaveRequest::Make(Company, JanPerson, akLeave, D(2025, 7, 7), D(2025, 7, 7)),
                          User(user));
                  }),
                  "Nie masz dostępu do salda urlopu tego pracownika.");
    }
    // Stefan passes because he is Jan's supervisor through the row SetUp wrote.
    EXPECT_EQ(Repository.Balance(JanPerson, 2025, User(Stefan)).PersonId, JanPerson);
}

TEST_F(LeaveBalances, APreviewCountsTheRequestOnceInItsNewForm) {
    const int32_t id = Waiting(akLeave, D(2025, 7, 14), D(2025, 7, 16));
    // The edited copy keeps the stored id, so the preview replaces the stored 14–16 July request
    // instead of adding to it: 14–18 July is 5 days, 40 hours, still one pending request.
    TLeaveRequest edited = Repository.Get(id, User(Jan));
    edited.DateTo = D(2025, 7, 18);
    const TLeaveBalance preview = Repository.PreviewBalance(edited, User(Jan));
    EXPECT_EQ(preview.PendingHours, H(40));
    EXPECT_EQ(preview.PendingCount, 1);

    const TLeaveRequest fresh =
        TLeaveRequest::Make(Company, JanPerson, akLeave, D(2025, 8, 4), D(2025, 8, 4));
    // A new request without an id adds its Monday 4 August (8 h) to the stored 24 hours.
    EXPECT_EQ(Repository.PreviewBalance(fresh, User(Jan)).PendingHours, H(32));

    TLeaveRequest accepted = fresh;
    accepted.State = lrsAccepted;
    accepted.Kind = lrkCancellation;
    accepted.CancelledRequestId = id;
    // A request that is not waiting adds nothing, so the figure stays at the stored 24 hours.
    EXPECT_EQ(Repository.PreviewBalance(accepted, User(Jan)).PendingHours, H(24));

    TLeaveRequest undated = fresh;
    undated.DateFrom = undated.DateTo = 0;
    // With both dates 0 the preview falls back to the current year of the fixture's clock and
    // again adds nothing.
    const TLeaveBalance current = Repository.PreviewBalance(undated, User(Jan));
    EXPECT_EQ(current.Year, 2025);
    EXPECT_EQ(current.PendingHours, H(24));

    const TLeaveWorkDays days = Repository.WorkDaysOf(
        TLeaveRequest::Make(Company, JanPerson, akLeave, D(2025, 7, 4) + 0.5, D(2025, 7, 7)));
    // 4 July + 0.5 is Friday noon through Monday 7 July, four calendar days; Friday still counts
    // as a full 8 hours and Saturday as 0.
    ASSERT_EQ(days.size(), 4u);
    EXPECT_EQ(days[0].Hours, H(8));
    EXPECT_EQ(days[1].Hours, H(0));
}

TEST_F(LeaveBalances, TeamOverlapsListTheSupervisorsOtherPeopleOnly) {
    // Jan's waiting request covers 4–8 August. Stefan sees only Ewa's entries sharing a day with
    // it: her absence from the accepted request, her absence entered by HR and her waiting
    // on-demand day, absences first. Marek's rows, Jan's own absence, Ewa's later absence and her
    // 20 August request fall outside.
    const int32_t own = Waiting(akLeave, D(2025, 8, 4), D(2025, 8, 8));
    Db.Absence(Company, EwaPerson, D(2025, 8, 1), D(2025, 8, 5));  // from an accepted request
    const int32_t ewasAccepted =
        AddRequest({EwaPerson, D(2025, 8, 1), D(2025, 8, 5), lrsAccepted, akLeave, lrkLeave, 0, Stefan, 1});
    Db.Absence(Company, EwaPerson, D(2025, 8, 8), D(2025, 8, 8));    // entered by HR
    Db.Absence(Company, MarekPerson, D(2025, 8, 4), D(2025, 8, 8));  // another supervisor's
    Db.Absence(Company, JanPerson, D(2025, 8, 4), D(2025, 8, 4));    // his own
    Db.Absence(Company, EwaPerson, D(2025, 8, 11), D(2025, 8, 12));  // after the period
    const int32_t ewasWaiting = Waiting(akLeaveOnDemand, D(2025, 8, 7), D(2025, 8, 7), EwaPerson);
    Waiting(akLeave, D(2025, 8, 6), D(2025, 8, 6), MarekPerson);
    Waiting(akLeave, D(2025, 8, 20), D(2025, 8, 20), EwaPerson);

    const TLeaveRequest request = Repository.LoadRequest(own);
    const TLeaveTeamOverlaps overlaps = Repository.TeamOverlaps(request, User(Stefan));
    // Ewa's accepted request is not listed a second time; it appears only through its absence,
    // which carries the request's id and number.
    ASSERT_EQ(overlaps.size(), 3u);
    EXPECT_EQ(overlaps[0].Source, ltsAbsence);
    EXPECT_EQ(overlaps[0].PersonId, EwaPerson);
    EXPECT_EQ(overlaps[0].AbsenceId, 1);
    EXPECT_EQ(overlaps[0].DateFrom, D(2025, 8, 1));
    EXPECT_EQ(overlaps[0].RequestId, ewasAccepted);
    EXPECT_EQ(overlaps[0].RequestNumber, "WU/2/2025");
    // The HR-entered absence has no request behind it, so its request id is 0 and its number
    // empty.
    EXPECT_EQ(overlaps[1].AbsenceId, 2);
    EXPECT_EQ(overlaps[1].RequestId, 0);
    EXPECT_EQ(overlaps[1].RequestNumber, "");
    EXPECT_EQ(overlaps[2].Source, ltsRequest);
    EXPECT_EQ(overlaps[2].RequestId, ewasWaiting);
    EXPECT_EQ(overlaps[2].AbsenceKind, akLeaveOnDemand);
    EXPECT_EQ(overlaps[2].PersonName, "Nowak Jan");
    EXPECT_EQ(overlaps[2].AbsenceId, 0);

    // Seen from Ewa's waiting request, Jan's request is a colleague's and hers is not.
    const TLeaveTeamOverlaps fromEwa =
        Repository.TeamOverlaps(Repository.LoadRequest(ewasWaiting), User(Halina));
    // Seen from Ewa's 7 August request, Jan's waiting request comes last, and none of Ewa's own
    // rows are returned.
    ASSERT_FALSE(fromEwa.empty());
    EXPECT_EQ(fromEwa.back().RequestId, own);
    for (const TLeaveTeamOverlap& o : fromEwa) EXPECT_NE(o.PersonId, EwaPerson);
}

TEST_F(LeaveBalances, TeamOverlapsNeedTheRightsAndASupervisor) {
    const int32_t own = Waiting(akLeave, D(2025, 8, 4), D(2025, 8, 8));
    const TLeaveRequest request = Repository.LoadRequest(own);
    const std::string refused = "Nieobecności zespołu widzi akceptujący i mervish.";
    // Jan may not see his team's absences from his own request, and Piotr, an approver but not
    // Jan's supervisor, is refused for a saved request; Halina's HR right is enough.
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>([&] { Repository.TeamOverlaps(request, User(Jan)); }),
              refused);
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>([&] { Repository.TeamOverlaps(request, User(Piotr)); }),
              refused);
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>([&] { Repository.TeamOverlaps(request, User(Halina)); }),
              "<no error>");
    // Without an id the approval right is enough.
    TLeaveRequest unsaved = request;
    unsaved.Id = 0;
    // Piotr passes for the unsaved copy, where only the approval right is checked.
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>([&] { Repository.TeamOverlaps(unsaved, User(Piotr)); }),
              "<no error>");

    // A supervisor row with no user from 1 July 2025 leaves Jan without a supervisor, so there is
    // no team to list even for HR.
    Db.Supervisor(Company, JanPerson, 0, D(2025, 7, 1));
    EXPECT_TRUE(Repository.TeamOverlaps(request, User(Halina)).empty());
}

}  // namespace
