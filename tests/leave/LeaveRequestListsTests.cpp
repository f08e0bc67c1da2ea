/*
 * Tests the read side of the leave request repository: fetching one request with access checks,
 * its history, an employee's own list, an approver's list of requests to decide (including
 * substitutions), the filtered list, urgent and escalated lookups, and lookups by absence or by
 * overlapping dates. The fixture builds two employees under different supervisors, two approvers
 * and an HR user with the right to all requests. Requests are seeded through AddRequest, whose ids
 * follow insertion order starting at 1. Ids reduces each result to its ids, so order and filtering
 * are checked in one comparison.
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

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

std::vector<int32_t> Ids(const TLeaveRequests& requests) {
    std::vector<int32_t> ids;
    for (const TLeaveRequest& r : requests) ids.push_back(r.Id);
    return ids;
}

// Jan works under Stefan, Ewa under Piotr; Halina is HR; escalation after 0 days. Today is 1 July 2025.
class LeaveRequestLists : public ::testing::Test, public TLeaveRequestsDb {
protected:
    // Declared before the members below because members initialise in declaration order, and
    // Employee fills these in while the later members are initialised.
    int32_t JanPerson = 0, EwaPerson = 0;
    int32_t Jan = Employee("jan", "Kowalski", JanPerson);
    int32_t Ewa = Employee("ewa", "Nowak", EwaPerson);
    int32_t Stefan = Approver("szef", "Stefan Szef");
    // An approver with an empty full name, used to show that the login stands in for a missing
    // name.
    int32_t Piotr = Approver("piotr", "");
    int32_t Halina = Db.AddUser("kadry", "Halina Kadrowa", true, false,
                                {Right(LeaveAllRequestsFunction, {upView, upEdit})});

    // Callable from the member initialisers above because the base, which holds Db, is constructed
    // before any member.
    int32_t Approver(const std::string& login, const std::string& name) {
        return Db.AddUser(login, name, true, false, {Right(LeaveApprovalFunction, {upView, upEdit})});
    }
    void SetUp() override {
        Db.Supervisor(Company, JanPerson, Stefan, D(2025, 1, 1));
        Db.Supervisor(Company, EwaPerson, Piotr, D(2025, 1, 1));
        Db.Settings(Company, 0, 0);
    }
};

TEST_F(LeaveRequestLists, GetFillsTheWorkDaysOfThoseWhoMaySeeIt) {
    const int32_t id = AddRequest({JanPerson, D(2025, 8, 4), D(2025, 8, 10)});
    const TLeaveRequest r = Repository.Get(id, User(Jan));
    // 4 to 10 August 2025 runs Monday to Sunday, so there are five working days, and 5 days of 8
    // hours give 40.
    EXPECT_EQ(r.WorkDays, 5);
    EXPECT_EQ(r.WorkHours, Money::FromZloty(40));
    EXPECT_EQ(Repository.Get(id, User(Stefan)).Id, id);
    // The other employee is neither owner nor approver, so access fails with the access error. The
    // history check uses the approver who is routed only the other employee's requests.
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>([&] { Repository.Get(id, User(Ewa)); }),
              "Nie masz dostępu do wniosku WU/1/2025.");
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>([&] { Repository.History(id, User(Piotr)); }),
              "Nie masz dostępu do wniosku WU/1/2025.");
    // An unknown id raises the general request error rather than the access error, even for the HR
    // user.
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.Get(99, User(Halina)); }),
              "Nie znaleziono wniosku urlopowego (id 99) - mógł zostać usunięty.");
}

TEST_F(LeaveRequestLists, HistoryComesInTimeOrderWithTheUsersNames) {
    const int32_t id = AddRequest({JanPerson, D(2025, 8, 4), D(2025, 8, 8)});
    const TDateTime filed = EncodeDateTime(2025, 6, 30, 9, 0, 0, 0);
    // Entries are added out of time order, and two of them share a timestamp. The expected order
    // sorts by date, with the tie kept in insertion order: forwarded before escalated.
    Repository.AddHistory(
        TLeaveHistoryEntry::Make(id, lheForwarded, Piotr, Stefan, filed + 0.1, "Piotr", "b"));
    Repository.AddHistory(TLeaveHistoryEntry::Make(id, lheSubmitted, Jan, 0, filed, "Kowalski Jan", "a"));
    Repository.AddHistory(TLeaveHistoryEntry::Make(id, lheEscalated, 0, 0, filed + 0.1, "program", "c"));
    const TLeaveHistoryEntries history = Repository.History(id, User(Jan));
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].Description, "a");
    EXPECT_EQ(history[0].UserName, "Kowalski Jan");
    EXPECT_EQ(history[0].Date, filed);
    EXPECT_EQ(history[1].Event, lheForwarded);
    EXPECT_EQ(history[1].UserName, "piotr");  // no full name: the login
    EXPECT_EQ(history[1].OnBehalfOfName, "Stefan Szef");
    EXPECT_EQ(history[1].OnBehalfOfUserId, Stefan);
    // An entry with no user gets empty names rather than failing the user lookup.
    EXPECT_EQ(history[2].Author, "program");
    EXPECT_EQ(history[2].UserId, 0);
    EXPECT_EQ(history[2].UserName, "");
    EXPECT_EQ(history[2].OnBehalfOfName, "");
}

TEST_F(LeaveRequestLists, MineListsEveryOwnRequestNewestFirst) {
    const int32_t july = AddRequest({JanPerson, D(2025, 7, 14), D(2025, 7, 18), lrsAccepted});
    const int32_t august = AddRequest({JanPerson, D(2025, 8, 4), D(2025, 8, 8), lrsWithdrawn});
    const int32_t cancel =
        AddRequest({JanPerson, D(2025, 7, 14), D(2025, 7, 18), lrsSubmitted, akLeave, lrkCancellation, july});
    AddRequest({EwaPerson, D(2025, 9, 1), D(2025, 9, 1)});
    const TLeaveRequests mine = Repository.Mine(Company, User(Jan));
    // The list is ordered by start date, latest first. August comes first; the cancellation and
    // the July leave both start 14 July, and the later-added cancellation comes before the leave.
    EXPECT_EQ(Ids(mine), (std::vector<int32_t>{august, cancel, july}));
    EXPECT_EQ(mine[2].WorkDays, 5);
    EXPECT_TRUE(Repository.Mine(Company, User(Stefan)).empty());  // no employee account
    // Another company, or a user whose permissions are cleared, yields an empty list rather than
    // an error.
    EXPECT_TRUE(Repository.Mine(Company + 1, User(Jan)).empty());
    TUser withoutRight = User(Jan);
    withoutRight.Permissions.clear();
    EXPECT_TRUE(Repository.Mine(Company, withoutRight).empty());
}

TEST_F(LeaveRequestLists, ToDecideSortsUrgentFirstThenByStartAndId) {
    const int32_t other = AddRequest({JanPerson, D(2025, 7, 1), D(2025, 7, 1), lrsAccepted});
    AddRequest({EwaPerson, D(2025, 7, 2), D(2025, 7, 2)});  // Piotr's
    const int32_t c = AddRequest({JanPerson, D(2025, 7, 10), D(2025, 7, 10), lrsSubmitted, akLeaveOnDemand});
    const int32_t a = AddRequest({JanPerson, D(2025, 7, 2), D(2025, 7, 4)});
    const int32_t b = AddRequest({JanPerson, D(2025, 7, 10), D(2025, 7, 10), lrsSubmitted, akLeaveOnDemand});
    // The id checks put c below b, so the tie between the two urgent on-demand requests starting
    // 10 July is broken by id.
    ASSERT_EQ(c, 3);
    ASSERT_EQ(b, 5);
    const TLeaveRequestsToDecide list = Repository.ToDecide(Company, User(Stefan));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Request.Id, c);
    EXPECT_EQ(list[1].Request.Id, b);
    EXPECT_EQ(list[2].Request.Id, a);
    // On-demand leave counts as urgent even though it starts later. a, starting 2 July, is not
    // urgent yet on 1 July.
    EXPECT_TRUE(list[0].Urgent);
    EXPECT_FALSE(list[2].Urgent);
    // 2 to 4 July 2025 is Wednesday to Friday, which is three working days.
    EXPECT_EQ(list[2].Request.WorkDays, 3);
    EXPECT_EQ(list[0].Decider.Reason, ldrSupervisor);
    EXPECT_EQ(list[0].Decider.UserName, "Stefan Szef");
    // On the 2nd A starts today and is urgent too.
    EXPECT_EQ(Repository.ToDecide(Company, User(Stefan), D(2025, 7, 2))[0].Request.Id, a);
    // The right to every request adds none that the user is not routed; no right, no list.
    const int32_t viewer =
        Db.AddUser("wgląd", "Wgląd", true, false, {Right(LeaveAllRequestsFunction, {upView})});
    EXPECT_TRUE(Repository.ToDecide(Company, User(viewer)).empty());
    EXPECT_TRUE(Repository.ToDecide(Company, User(Jan)).empty());
    // The accepted request only shows that decided requests are left out; this check just uses the
    // variable.
    EXPECT_NE(other, 0);
}

TEST_F(LeaveRequestLists, ASubstituteOfTwoSupervisorsSeesEachRequestOnceOnTheirBehalf) {
    const int32_t tomasz = Approver("tomek", "Tomasz Zastępca");
    Db.Substitution(Company, Stefan, tomasz, D(2025, 7, 1), D(2025, 7, 10));
    Db.Substitution(Company, Piotr, tomasz, D(2025, 7, 5), D(2025, 7, 10));
    const int32_t jans = AddRequest({JanPerson, D(2025, 8, 4), D(2025, 8, 8)});
    const int32_t ewas = AddRequest({EwaPerson, D(2025, 8, 11), D(2025, 8, 12)});

    EXPECT_EQ(Repository.ToDecide(Company, User(tomasz)).size(), 1u);  // Piotr's substitution starts later
    // On 5 July both substitutions apply, and each request appears once, on behalf of the
    // supervisor it belongs to.
    const TLeaveRequestsToDecide list = Repository.ToDecide(Company, User(tomasz), D(2025, 7, 5));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Request.Id, jans);
    EXPECT_EQ(list[0].Decider.OnBehalfOfName, "Stefan Szef");
    EXPECT_EQ(list[0].Decider.Reason, ldrSubstitution);
    EXPECT_EQ(list[1].Request.Id, ewas);
    // The supervisor with no full name is shown by login, while the deciding user keeps a full
    // name.
    EXPECT_EQ(list[1].Decider.OnBehalfOfName, "piotr");
    EXPECT_EQ(list[1].Decider.UserName, "Tomasz Zastępca");
}

TEST_F(LeaveRequestLists, ListFiltersWhatTheUserMaySeeNewestFirst) {
    const int32_t jansJuly = AddRequest({JanPerson, D(2025, 6, 30), D(2025, 7, 2), lrsAccepted});
    const int32_t ewasJuly = AddRequest({EwaPerson, D(2025, 7, 20), D(2025, 7, 25), lrsAccepted});
    AddRequest({JanPerson, D(2025, 7, 21), D(2025, 7, 22)});             // waiting
    AddRequest({JanPerson, D(2025, 8, 1), D(2025, 8, 1), lrsAccepted});  // August
    const int32_t endsOnTheFirst = AddRequest({EwaPerson, D(2025, 6, 25), D(2025, 7, 1), lrsAccepted});
    AddRequest({EwaPerson, D(2025, 6, 23), D(2025, 6, 30), lrsAccepted});  // ends before the month
    const int32_t foreign = Db.AddCompany("Inna");
    AddRequest({Db.AddPerson(foreign, "Obcy", "Adam"), D(2025, 7, 3), D(2025, 7, 3), lrsAccepted}, foreign);
    TLeaveRequestFilter filter;
    filter.CompanyId = Company;
    filter.States = {lrsAccepted};
    filter.DateFrom = D(2025, 7, 1);
    filter.DateTo = D(2025, 7, 31);
    const TLeaveRequests all = Repository.List(filter, User(Halina));
    // Requests that overlap July by at least one day are kept, ordered by start date descending:
    // 20 July, 30 June, 25 June. The one ending 30 June, the waiting one, the August one and the
    // other company's are dropped.
    EXPECT_EQ(Ids(all), (std::vector<int32_t>{ewasJuly, jansJuly, endsOnTheFirst}));
    // 30 June to 2 July 2025 is Monday to Wednesday, three working days, counted in full even
    // though it starts before the period.
    EXPECT_EQ(all[1].WorkDays, 3);
    // A supervisor sees only their own employee's request, and an employee sees only their own
    // requests.
    EXPECT_EQ(Ids(Repository.List(filter, User(Stefan))), (std::vector<int32_t>{jansJuly}));
    EXPECT_EQ(Ids(Repository.List(filter, User(Ewa))), (std::vector<int32_t>{ewasJuly, endsOnTheFirst}));
    filter.PersonId = EwaPerson;
    EXPECT_EQ(Ids(Repository.List(filter, User(Halina))), (std::vector<int32_t>{ewasJuly, endsOnTheFirst}));
    // Company id 0 matches no company, so the list is empty even for HR.
    filter.CompanyId = 0;
    EXPECT_TRUE(Repository.List(filter, User(Halina)).empty());
}

TEST_F(LeaveRequestLists, ListTakesWholeDaysEvenWhenAStartIsStoredWithATime) {
    // Another program may store the start with a time of day; it still starts on the period's last day.
    const int32_t lastDay = AddRequest({JanPerson, D(2025, 7, 31), D(2025, 8, 4), lrsAccepted});
    Repository.Exec("UPDATE mervish_wniosek SET data_od = :od WHERE id = :id",
                    {StoreQuery::Date("od", EncodeDateTime(2025, 7, 31, 8, 0, 0, 0)),
                     StoreQuery::Int("id", lastDay)});
    AddRequest({JanPerson, D(2025, 8, 1), D(2025, 8, 4), lrsAccepted});  // the day after
    TLeaveRequestFilter filter;
    filter.CompanyId = Company;
    filter.DateFrom = D(2025, 7, 1);
    filter.DateTo = D(2025, 7, 31);
    // Compared with its time against the period's last day at midnight, 31 July 08:00 would fall
    // after it; the expected result keeps it and drops the request starting 1 August.
    EXPECT_EQ(Ids(Repository.List(filter, User(Halina))), (std::vector<int32_t>{lastDay}));
}

TEST_F(LeaveRequestLists, UrgentPendingLeavesOutTheEscalatedWhenAsked) {
    const int32_t soon = AddRequest({JanPerson, D(2025, 7, 1), D(2025, 7, 2)});
    const int32_t later = AddRequest({JanPerson, D(2025, 9, 1), D(2025, 9, 2)});
    const int32_t onDemand =
        AddRequest({EwaPerson, D(2025, 9, 1), D(2025, 9, 1), lrsSubmitted, akLeaveOnDemand});
    AddRequest({EwaPerson, D(2025, 6, 30), D(2025, 6, 30), lrsAccepted});
    Repository.AddHistory(TLeaveHistoryEntry::Make(soon, lheEscalated, 0, 0, 0, "program", ""));
    Repository.AddHistory(TLeaveHistoryEntry::Make(soon, lheEscalated, 0, 0, 0, "program", ""));
    // Two escalation entries for the same request still give its id only once.
    EXPECT_EQ(Repository.EscalatedIds(Company), (std::vector<int32_t>{soon}));
    // On 1 July the waiting request starting that day is urgent, the on-demand one is urgent
    // regardless of its start, and the accepted one is not pending. Passing true drops those
    // already escalated.
    EXPECT_EQ(Ids(Repository.UrgentPending(Company, D(2025, 7, 1), false)),
              (std::vector<int32_t>{soon, onDemand}));
    EXPECT_EQ(Ids(Repository.UrgentPending(Company, D(2025, 7, 1), true)), (std::vector<int32_t>{onDemand}));
    // By 1 September the later request is urgent too, and ids come in ascending order.
    EXPECT_EQ(Ids(Repository.UrgentPending(Company, D(2025, 9, 1), true)),
              (std::vector<int32_t>{later, onDemand}));
}

TEST_F(LeaveRequestLists, LookUpsByAbsenceAndByOverlap) {
    Db.Absence(Company, JanPerson, D(2025, 5, 5), D(2025, 5, 9));
    const int32_t cancelled =
        AddRequest({JanPerson, D(2025, 5, 5), D(2025, 5, 9), lrsCancelled, akLeave, lrkLeave, 0, Stefan, 1});
    TLeaveRequest found;
    // The first absence inserted gets id 1, and a cancelled request is still found through its
    // link.
    EXPECT_TRUE(Repository.FindByAbsence(1, found));
    EXPECT_EQ(found.Id, cancelled);
    EXPECT_FALSE(Repository.FindByAbsence(2, found));
    // A miss resets the output to an empty request, which is why the id is 0 after the failed
    // lookups.
    EXPECT_FALSE(Repository.FindByAbsence(0, found));
    EXPECT_EQ(found.Id, 0);

    const int32_t first = AddRequest({JanPerson, D(2025, 8, 4), D(2025, 8, 8)});
    const int32_t second = AddRequest({JanPerson, D(2025, 8, 11), D(2025, 8, 12)});
    AddRequest({JanPerson, D(2025, 8, 6), D(2025, 8, 6), lrsRejected});
    // Overlap includes both ends: 8 August is the first request's last day and 11 August the
    // second's first day, while the rejected request is not pending. 9 to 10 August falls between
    // them.
    EXPECT_EQ(Ids(Repository.PendingOverlapping(JanPerson, D(2025, 8, 8), D(2025, 8, 11))),
              (std::vector<int32_t>{first, second}));
    EXPECT_TRUE(Repository.PendingOverlapping(JanPerson, D(2025, 8, 9), D(2025, 8, 10)).empty());
}

}  // namespace
