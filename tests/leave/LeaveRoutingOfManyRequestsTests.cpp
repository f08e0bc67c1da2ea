// A company with many waiting requests across supervisors, dated and standing substitutes, the default
// approver and HR: every user's list to decide, its counters, the balances shown beside it and the mails
// of a submission, each against the routing worked out request by request from the company's data as the
// test seeded it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "leave/LeaveRequestRepositoryDb.h"
#include "leave/uLeaveRequestNotifier.h"

namespace {

using LeaveTest::Right;
using LeaveTest::TSeedRequest;

// Every date in this file falls in the same year; only month and day vary.
TDate D(int m, int d) {
    return EncodeDate(2025, m, d);
}

// Records every mail and reports completion at once, so a submission's mails are all in Mails when
// Submit returns.
class TRecordingSender : public ILeaveMailSender {
public:
    void Send(const TLeaveMail& AMail, TLeaveMailDone ADone) override {
        Mails.push_back(AMail);
        ADone("");
    }
    std::vector<TLeaveMail> Mails;
};

// The company's approval data as seeded, and the routing of one request read straight from it.
struct TSeededRouting {
    struct TSubstitution {
        int32_t User, Substitute;
        TDate From, To;
    };
    struct TPeriod {
        int32_t Person;
        TDate From, To;
    };
    std::map<int32_t, int32_t> UserOfPerson, PersonOfUser;
    // Each entry pairs a start date with an approver; an approver of 0 marks a period with no
    // supervisor.
    std::map<int32_t, std::vector<std::pair<TDate, int32_t>>> Supervisors;  // in the order stored
    // Maps a user to his standing substitute; emplace keeps the first one stored for a user.
    std::map<int32_t, int32_t> Standing;
    std::vector<TSubstitution> Substitutions;  // by start, then in the order stored
    std::map<int32_t, std::string> Names;
    std::set<int32_t> Inactive;
    std::vector<TPeriod> Absences;
    std::vector<int32_t> Hr;  // ascending
    // 0 means none, since Usable refuses ids not above zero.
    int32_t DefaultApprover = 0;
    int32_t EscalationDays = 2;

    // A decider must be a positive id, not the request's own employee, an account this fixture
    // created (it has a name) and not inactive.
    bool Usable(int32_t AUser, int32_t AExcept) const {
        return AUser > 0 && AUser != AExcept && Names.count(AUser) && !Inactive.count(AUser);
    }
    // Users without a person record are never absent; absence periods include both end days.
    bool Absent(int32_t AUser, TDate ADay) const {
        const auto person = PersonOfUser.find(AUser);
        if (person == PersonOfUser.end()) return false;
        return std::any_of(Absences.begin(), Absences.end(), [&](const TPeriod& a) {
            return a.Person == person->second && a.From <= ADay && a.To >= ADay;
        });
    }
    // The entry with the latest start not after the day wins, and the strict comparison keeps the
    // first of equal starts; e.g. a person with entries from the first day of the year (head 0)
    // and a later one with approver 0 gets 0 from that later start on, which sends the request to
    // the default approver.
    int32_t SupervisorOf(int32_t APerson, TDate ADay) const {
        const auto entries = Supervisors.find(APerson);
        if (entries == Supervisors.end()) return 0;
        int32_t user = 0;
        TDate best = -1;
        for (const auto& [from, approver] : entries->second)
            if (from <= ADay && from > best) best = from, user = approver;
        return user;
    }
    // Dated substitutes covering the day are added whether or not the user is away; the standing
    // substitute only when the user is absent. The result is true if at least one added substitute
    // is present on the day.
    bool AddSubstitutes(TLeaveDeciders& AList, int32_t AUser, int32_t AExcept, TDate ADay) const {
        bool covered = false;
        for (const TSubstitution& s : Substitutions)
            if (s.User == AUser && s.From <= ADay && s.To >= ADay && Usable(s.Substitute, AExcept)) {
                AddLeaveDecider(AList, TLeaveDecider::Make(s.Substitute, ldrSubstitution, AUser));
                if (!covered) covered = !Absent(s.Substitute, ADay);
            }
        const auto standing = Standing.find(AUser);
        if (standing != Standing.end() && Usable(standing->second, AExcept) && Absent(AUser, ADay)) {
            AddLeaveDecider(AList, TLeaveDecider::Make(standing->second, ldrStandingSubstitute, AUser));
            if (!covered) covered = !Absent(standing->second, ADay);
        }
        return covered;
    }
    std::string NameOf(int32_t AUser) const {
        const auto found = Names.find(AUser);
        return found == Names.end() ? "" : found->second;
    }
    // Mirrors the routing rules step by step: the supervisor with his substitutes, then the
    // default approver with his when needed, then HR, excluding the employee, sorted and named.
    TLeaveDeciders Deciders(const TLeaveRequest& ARequest, TDate ADay) const {
        TLeaveDeciders list;
        const auto own = UserOfPerson.find(ARequest.PersonId);
        const int32_t employee = own == UserOfPerson.end() ? 0 : own->second;
        const int32_t supervisor = SupervisorOf(ARequest.PersonId, ADay);
        bool needDefault = false, needHr = false;
        if (Usable(supervisor, employee)) {
            AddLeaveDecider(list, TLeaveDecider::Make(supervisor, ldrSupervisor, 0));
            // Example: head 2 is absent and his standing substitute is absent too, so nobody
            // covers and both the default approver and HR are added.
            if (!AddSubstitutes(list, supervisor, employee, ADay) && Absent(supervisor, ADay))
                needDefault = needHr = true;
        } else {
            needDefault = true;
        }
        // An urgent request always adds the default approver and HR, even with a present
        // supervisor.
        if (ARequest.IsUrgent(ADay, EscalationDays)) needDefault = needHr = true;
        if (needDefault && Usable(DefaultApprover, employee)) {
            AddLeaveDecider(list, TLeaveDecider::Make(DefaultApprover, ldrDefaultApprover, 0));
            if (!AddSubstitutes(list, DefaultApprover, employee, ADay) && Absent(DefaultApprover, ADay))
                needHr = true;
        }
        // HR is also the fallback when no one else could be added, for instance an unusable
        // supervisor and no usable default approver.
        if (needHr || list.empty())
            for (int32_t hr : Hr)
                if (hr != employee) AddLeaveDecider(list, TLeaveDecider::Make(hr, ldrHr, 0));
        // Removes the employee even where he entered as a substitute, so nobody decides his own
        // request.
        RemoveLeaveDecider(list, employee);
        list = SortLeaveDeciders(list);
        for (TLeaveDecider& d : list) {
            d.UserName = NameOf(d.UserId);
            d.OnBehalfOfName = NameOf(d.OnBehalfOfUserId);
        }
        return list;
    }
};

using TEntry = std::tuple<int32_t, int32_t, int32_t, TLeaveDeciderReason, std::string, std::string, bool,
                          int32_t, int64_t>;

// Flattens an entry into a tuple so gtest can compare and print whole lists; hours are compared in
// raw Money units.
TEntry EntryOf(const TLeaveRequestToDecide& AItem) {
    const TLeaveDecider& d = AItem.Decider;
    return {AItem.Request.Id, d.UserId,           d.OnBehalfOfUserId,       d.Reason, d.UserName,
            d.OnBehalfOfName, AItem.Urgent,       AItem.Request.WorkDays,   AItem.Request.WorkHours.Units()};
}

// Collects the balance fields the batch and single previews must agree on, hours as raw units.
std::tuple<int32_t, int64_t, int64_t, int64_t, int32_t, int32_t, int64_t, int32_t, int32_t> Figures(
    const TLeaveBalance& b) {
    return {b.Year,
            b.PendingHours.Units(),
            b.RemainingHours.Units(),
            b.ChildCarePendingHours.Units(),
            b.PendingCount,
            b.OnDemandPendingDays,
            b.AvailableHours.Units(),
            b.OnDemandRemainingDays,
            b.CarerPendingDays};
}

class LeaveRoutingOfManyRequests : public ::testing::Test, public LeaveTest::TLeaveRequestsDb {
protected:
    // Builds the whole company through the helpers below, each of which writes to the database and
    // mirrors the same fact into Seeded, so the expected routing reads only what was actually
    // seeded.
    void SetUp() override {
        const TFunctionPermissions approver{Right(LeaveApprovalFunction, {upView, upEdit}),
                                            Right(LeaveOwnRequestsFunction, {upView, upAdd})};
        const TFunctionPermissions hr{Right(LeaveAllRequestsFunction, {upView, upEdit}),
                                      Right(LeaveOwnRequestsFunction, {upView, upAdd})};
        // Heads with persons of their own, so that their absences count.
        for (int i = 0; i < 6; ++i) Heads.push_back(Account("szef" + std::to_string(i), approver, i != 5));
        // Two approvers act as dated and standing substitutes; a third is a standing substitute
        // who is away for the whole test period.
        const int32_t dated = Account("zastepca", approver), standing = Account("staly", approver);
        const int32_t absentStanding = Account("staly2", approver), defaultApprover = Account("domyslny", approver);
        const int32_t defaultDeputy = Account("zastepca2", approver);
        Hr = {Account("kadry1", hr), Account("kadry2", hr)};
        Seeded.Hr = Hr;
        // Head 5 was created inactive by the loop above; Seeded must know it so Usable refuses him
        // as well.
        Seeded.Inactive.insert(Heads[5]);
        // Escalation after 3 days, stored in the database and in Seeded together.
        Settings(defaultApprover, 3);

        // Head 1 is away with a present standing substitute; head 2 and his standing substitute are both
        // away; head 3 has a dated substitute over today and an HR user as a second one; head 4 had one
        // that ended and has one that starts later; head 5's account is inactive.
        Absent(Heads[1], D(6, 25), D(7, 4));
        Absent(Heads[2], D(7, 1), D(7, 1));
        Absent(absentStanding, D(6, 1), D(7, 31));
        StandingSubstitute(Heads[1], standing);
        StandingSubstitute(Heads[2], absentStanding);
        StandingSubstitute(defaultApprover, standing);
        Substitute(Heads[3], dated, D(6, 20), D(7, 10));
        // A closing date of 0 means open-ended; Substitute stores LeaveLastDate in its place.
        Substitute(Heads[3], Hr[1], D(7, 1), 0);
        Substitute(Heads[4], dated, D(5, 1), D(6, 30));
        Substitute(Heads[4], dated, D(7, 2), D(7, 9));
        Substitute(defaultApprover, defaultDeputy, D(6, 1), D(8, 31));

        // Six employees under each head; one more whose own account is the default approver's, and one
        // without a supervisor entry on today's date.
        for (int h = 0; h < 6; ++h)
            for (int e = 0; e < 6; ++e) {
                // 36 employees in all, six per head, each with his own account so he can be
                // excluded from his own routing.
                const int32_t person = Employee("p" + std::to_string(h) + std::to_string(e),
                                                "Pracownik" + std::to_string(h * 6 + e));
                Supervise(person, Heads[h], D(1, 1));
            }
        // The default approver's and an HR user's own requests: neither decides his own.
        Persons.push_back(Seeded.PersonOfUser[defaultApprover]);
        // The default approver's own requests go to head 0, and RemoveLeaveDecider keeps him off
        // his own entries.
        Supervise(Persons.back(), Heads[0], D(1, 1));
        Persons.push_back(Seeded.PersonOfUser[Hr[0]]);
        Supervise(Persons.back(), Heads[2], D(1, 1));
        // This supervisor entry only starts after both test days, so SupervisorOf returns 0 and
        // routing falls back to the default approver.
        Supervise(Employee("nowy", "Nowy"), Heads[0], D(7, 15));
        // A later entry states that from 1 July one of head 0's people has no supervisor.
        Supervise(Persons[1], 0, D(7, 1));
        // A day off in the schedule inside some requests.
        Db.Payroll->Schedule.push_back({});
        // A free schedule day inside a request makes the work-day count differ from the calendar
        // length.
        TScheduleDay& free = Db.Payroll->Schedule.back();
        free.PersonId = Persons[2];
        free.Date = D(7, 8);
        free.Kind = sdkFree;

        // n runs across all persons, so starts spread over 40 days; e.g. n = 14, k = 4 gives 42 %
        // 40 = 2 days after the first start, ends one day later (4 % 3) and is on-demand leave.
        int n = 0;
        for (int32_t person : Persons)
            for (int k = 0; k < 5; ++k, ++n) {
                TSeedRequest r;
                r.PersonId = person;
                r.From = D(7, 1) + (n * 3) % 40;
                r.To = r.From + k % 3;
                r.Kind = k == 4 ? akLeaveOnDemand : k == 3 ? akChildCare : akLeave;
                // Every eleventh request is already accepted and never listed to decide; n = 0 is
                // also a multiple of 13, so it becomes an accepted cancellation.
                if (n % 11 == 0) r.State = lrsAccepted;
                if (n % 13 == 0) {
                    TSeedRequest accepted = r;
                    accepted.State = lrsAccepted;
                    // A cancellation names an accepted copy inserted first, as the request table's
                    // constraint requires.
                    r.CancelledId = AddRequest(accepted);
                    r.RequestKind = lrkCancellation;
                    r.Kind = akLeave;
                }
                AddRequest(r);
            }
        for (size_t i = 0; i < Persons.size(); ++i) {
            TLeaveYear year;
            year.Year = 2025;
            // Every fourth person has 208 hours of entitlement, the rest 2000; used hours are (i %
            // 5) * 8, e.g. i = 3 gives 24.
            year.EntitlementHours = Money(i % 4 == 0 ? 208 : 2000);
            year.UsedHours = Money(static_cast<int64_t>(i % 5) * 8);
            Db.Payroll->LeaveYears[{Persons[i], 2025}] = year;
        }
    }

    // Each account gets a person, a user with e-mail and the given rights, and a link; Users
    // collects every account in creation order.
    int32_t Account(const std::string& ALogin, const TFunctionPermissions& ARights, bool AActive = true,
                    const std::string& ALastName = "Osoba") {
        const int32_t person = Db.AddPerson(Company, ALastName, ALogin);
        const int32_t user = Db.AddUser(ALogin, "Pan " + ALogin, AActive, false, ARights);
        Db.Link(Company, person, user);
        Db.Exec("UPDATE uzytkownik SET email = '" + ALogin + "@x.pl' WHERE id = " + std::to_string(user));
        Seeded.UserOfPerson[person] = user;
        Seeded.PersonOfUser[user] = person;
        Seeded.Names[user] = "Pan " + ALogin;
        Users.push_back(user);
        return user;
    }
    int32_t Employee(const std::string& ALogin, const std::string& ALastName) {
        // Employees hold only the own-requests rights, so they appear in no list unless routing
        // names them.
        const int32_t user = Account(ALogin, {Right(LeaveOwnRequestsFunction, {upView, upAdd})}, true, ALastName);
        Persons.push_back(Seeded.PersonOfUser[user]);
        return Persons.back();
    }
    void Settings(int32_t ADefaultApprover, int32_t AEscalationDays) {
        Db.Settings(Company, ADefaultApprover, AEscalationDays);
        Seeded.DefaultApprover = ADefaultApprover;
        Seeded.EscalationDays = AEscalationDays;
    }
    void Absent(int32_t AUser, TDate AFrom, TDate ATo) {
        Db.Absence(Company, Seeded.PersonOfUser[AUser], AFrom, ATo);
        Seeded.Absences.push_back({Seeded.PersonOfUser[AUser], AFrom, ATo});
    }
    void StandingSubstitute(int32_t AUser, int32_t ASubstitute) {
        Db.Standing(Company, AUser, ASubstitute);
        Seeded.Standing.emplace(AUser, ASubstitute);
    }
    void Substitute(int32_t AUser, int32_t ASubstitute, TDate AFrom, TDate ATo) {
        Db.Substitution(Company, AUser, ASubstitute, AFrom, ATo);
        Seeded.Substitutions.push_back({AUser, ASubstitute, AFrom, ATo == 0 ? LeaveLastDate : ATo});
        // A stable sort by start keeps substitutes with the same start in the order stored,
        // matching the repository's order.
        std::stable_sort(Seeded.Substitutions.begin(), Seeded.Substitutions.end(),
                         [](const auto& a, const auto& b) { return a.From < b.From; });
    }
    void Supervise(int32_t APerson, int32_t AHead, TDate AFrom) {
        Db.Supervisor(Company, APerson, AHead, AFrom);
        Seeded.Supervisors[APerson].emplace_back(AFrom, AHead);
    }

    // The list as the routing of each waiting request on its own gives it: each request's deciders, the
    // user's first entry, urgency, work days of a calculator of its own, then the list's order.
    std::vector<TEntry> ExpectedToDecide(int32_t AUser, TDate ADay) {
        std::vector<std::pair<TLeaveRequestToDecide, TEntry>> list;
        for (TLeaveRequest& request :
             Repository.QueryRequests("w.id_firma = :id_firma AND w.stan = :stan",
                                      {{"id_firma", Company}, {"stan", LeaveRequestStateCode(lrsSubmitted)}})) {
            const TLeaveDeciders deciders = Seeded.Deciders(request, ADay);
            // Requests where the user is not among the deciders are left out; otherwise his first
            // entry in the sorted deciders is used.
            const int index = IndexOfLeaveDecider(deciders, AUser);
            if (index < 0) continue;
            // A fresh calculator per request, so the expected work days and hours do not share
            // cached reads with other requests.
            TLeaveWorkCalc calc(*Db.Payroll);
            const TLeaveWorkDays days = calc.OfRequest(request);
            request.WorkDays = CountLeaveWorkDays(days, 0);
            request.WorkHours = SumLeaveWorkHours(days, 0);
            TLeaveRequestToDecide item;
            item.Request = request;
            item.Decider = deciders[static_cast<size_t>(index)];
            item.Urgent = request.IsUrgent(ADay, Seeded.EscalationDays);
            list.emplace_back(item, EntryOf(item));
        }
        // Urgent first, then by start date, then by id, the order the repository's list is
        // expected to have.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            if (a.first.Urgent != b.first.Urgent) return a.first.Urgent;
            if (a.first.Request.DateFrom != b.first.Request.DateFrom)
                return a.first.Request.DateFrom < b.first.Request.DateFrom;
            return a.first.Request.Id < b.first.Request.Id;
        });
        std::vector<TEntry> entries;
        for (const auto& e : list) entries.push_back(e.second);
        return entries;
    }

    std::vector<int32_t> Heads, Hr, Users, Persons;
    TSeededRouting Seeded;
};

TEST_F(LeaveRoutingOfManyRequests, EveryUsersListAndCountersMatchTheRoutingOfEachRequest) {
    for (TDate day : {D(7, 1), D(7, 3)}) {
        // The fractional part is the time of day, so Now falls inside the day being tested.
        Now = day + 0.4;
        size_t listed = 0, urgent = 0;
        for (int32_t user : Users) {
            SCOPED_TRACE("user " + std::to_string(user) + " on day " + std::to_string(DayNumber(day)));
            // Reset per user so the bound below measures one list only.
            Db.Payroll->AbsenceReads = 0;
            const TLeaveRequestsToDecide list = Repository.ToDecide(Company, User(user));
            // Each user's absence on the day is read once for the whole list, not once per request.
            EXPECT_LE(static_cast<size_t>(Db.Payroll->AbsenceReads), Users.size());
            std::vector<TEntry> got;
            for (const TLeaveRequestToDecide& item : list) got.push_back(EntryOf(item));
            const std::vector<TEntry> expected = ExpectedToDecide(user, day);
            EXPECT_EQ(got, expected);
            // The profile's counters are these of the same list.
            EXPECT_EQ(LeaveRequestToDecideCount(list), static_cast<int32_t>(expected.size()));
            const auto urgentExpected =
                std::count_if(expected.begin(), expected.end(), [](const TEntry& e) { return std::get<6>(e); });
            EXPECT_EQ(CountUrgentToDecide(list), urgentExpected);
            listed += expected.size();
            urgent += static_cast<size_t>(urgentExpected);
        }
        // The company shows every kind of routing: many listed, some urgent, some not.
        EXPECT_GT(listed, 150u);
        EXPECT_GT(urgent, 10u);
        EXPECT_LT(urgent, listed);
    }
}

TEST_F(LeaveRoutingOfManyRequests, ListedBalancesMatchThePreviewOfEachRequest) {
    for (int32_t user : {Heads[0], Heads[3], Hr[0], Users.back()}) {
        SCOPED_TRACE("user " + std::to_string(user));
        TLeaveRequests requests = Repository.QueryRequests(
            "w.id_firma = :id_firma AND w.stan = :stan",
            {{"id_firma", Company}, {"stan", LeaveRequestStateCode(lrsSubmitted)}});
        // A new request of a listed person and one without a start are previewed too.
        requests.push_back(TLeaveRequest::Make(Company, Persons[0], akLeave, D(7, 21), D(7, 25)));
        // A request with no dates; the batch must still return an entry in its position, empty or
        // not.
        requests.push_back(TLeaveRequest::Make(Company, Persons[7], akLeaveOnDemand, 0, 0));
        const std::vector<std::optional<TLeaveBalance>> all = Repository.PreviewBalances(requests, User(user));
        ASSERT_EQ(all.size(), requests.size());
        size_t shown = 0;
        for (size_t i = 0; i < requests.size(); ++i) {
            std::optional<TLeaveBalance> one;
            // A single preview that throws counts as not shown, and the batch must leave the same
            // position empty.
            try {
                one = Repository.PreviewBalance(requests[i], User(user));
            } catch (const ELeaveRequestError&) {
            }
            ASSERT_EQ(all[i].has_value(), one.has_value()) << "request " << requests[i].Id;
            if (!one) continue;
            ++shown;
            EXPECT_EQ(Figures(*all[i]), Figures(*one)) << "request " << requests[i].Id;
        }
        EXPECT_GT(shown, 0u);
    }
}

TEST_F(LeaveRoutingOfManyRequests, SubmissionMailsGoToTheDecidersOfTheRequestAlone) {
    // Mails go through the recording sender, so each submission's recipients can be read back in
    // order.
    auto sender = std::make_shared<TRecordingSender>();
    Repository.SetNotifier(std::make_shared<TLeaveRequestNotifier>(&Repository, &Db.Users, sender));
    const TUser submitter = User(Hr[0]);
    int sent = 0;
    // Every fifth person, each with one ordinary leave and one on-demand request.
    for (size_t i = 0; i < Persons.size(); i += 5)
        for (TAbsenceKind kind : {akLeave, akLeaveOnDemand}) {
            // Beyond the seeded requests: an ordinary leave, and on-demand leave, urgent from its filing.
            const TDate day = kind == akLeave ? D(8, 25) + i % 3 : D(8, 28);
            TLeaveRequest request = TLeaveRequest::Make(Company, Persons[i], kind, day, day);
            sender->Mails.clear();
            Repository.Submit(request, submitter);
            std::vector<int32_t> expected;
            // Expected recipients are the seeded deciders in sorted order minus the submitter, so
            // both order and membership of the mails are checked.
            for (const TLeaveDecider& d : Seeded.Deciders(request, DateOf(Now)))
                if (d.UserId != submitter.Id) expected.push_back(d.UserId);
            std::vector<int32_t> mailed;
            for (const TLeaveMail& mail : sender->Mails) mailed.push_back(mail.UserId);
            EXPECT_EQ(mailed, expected) << request.Number;
            sent += static_cast<int>(mailed.size());
        }
    // Enough mails that the comparisons above cover many routings, not only empty lists.
    EXPECT_GT(sent, 20);
}

}  // namespace
