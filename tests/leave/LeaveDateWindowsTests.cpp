// The leave reads that take a date window into their SQL (the dated substitutions of a day, a person's
// waiting requests over a period, the request list of a period) give the rows that reading every row and
// testing its days gives, whatever form the dates were stored in.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/Format.h"
#include "leave/LeaveRequestRepositoryDb.h"
#include "platform/db/StoredDateForms.h"

namespace {

using DateForms::StoredDateForms;
using DateForms::TStoredDateForm;
using LeaveTest::Right;

class TOpenApprovers : public TLeaveApproverRepository {
public:
    using TLeaveApproverRepository::LoadSubstitutions;
    using TLeaveApproverRepository::LoadSubstitutionsAround;
    using TLeaveApproverRepository::TLeaveApproverRepository;
};

class LeaveDateWindows : public ::testing::Test, public LeaveTest::TLeaveRequestsDb {
protected:
    // Stored periods around Base: before it, touching it from either side, on it alone, across it, after it.
    const TDate Base = EncodeDate(2025, 7, 10);
    static constexpr int Periods[][2] = {{-5, -3}, {-4, -1}, {-2, 0}, {0, 0},
                                         {-1, 1},  {0, 2},   {1, 4},  {3, 5}};

    std::vector<int32_t> SubstitutionIds(const TLeaveSubstitutions& AList) {
        std::vector<int32_t> ids;
        for (const TLeaveSubstitution& s : AList) ids.push_back(s.Id);
        return ids;
    }
    static std::vector<int32_t> RequestIds(const TLeaveRequests& AList) {
        std::vector<int32_t> ids;
        for (const TLeaveRequest& r : AList) ids.push_back(r.Id);
        return ids;
    }
    // The whole list's requests that share a day with AFrom..ATo (0: open), in the list's order.
    static std::vector<int32_t> Sharing(const TLeaveRequests& AAll, TDate AFrom, TDate ATo) {
        std::vector<int32_t> ids;
        for (const TLeaveRequest& r : AAll)
            if ((AFrom == 0 || DateOf(r.DateTo) >= AFrom) && (ATo == 0 || DateOf(r.DateFrom) <= ATo))
                ids.push_back(r.Id);
        return ids;
    }
};

TEST_F(LeaveDateWindows, WindowedReadsGiveTheWholeListsRowsOfTheirDaysInEveryStoredForm) {
    const int32_t absentee = Db.AddUser("szef", "Szef");
    const int32_t substitute = Db.AddUser("zastepca", "Zastępca");
    const int32_t hr = Db.AddUser("kadry", "Kadry", true, false, {Right(LeaveAllRequestsFunction, {upView})});
    const int32_t person = Db.AddPerson(Company, "Nowak", "Jan");
    // Each form for both days, and a start that is a number before an end that is a text (an end that is a
    // number after a text start is refused by the tables' check of the order).
    std::vector<std::pair<const TStoredDateForm*, const TStoredDateForm*>> pairs;
    for (const TStoredDateForm& form : StoredDateForms()) pairs.emplace_back(&form, &form);
    for (const TStoredDateForm& start : StoredDateForms())
        for (const TStoredDateForm& end : StoredDateForms())
            if (start.Literal(Base)[0] != '\'' && end.Literal(Base)[0] == '\'')
                pairs.emplace_back(&start, &end);
    for (const auto& [startForm, endForm] : pairs)
        for (const auto& period : Periods) {
            const std::string from = startForm->Literal(Base + period[0]),
                              to = endForm->Literal(Base + period[1]);
            Db.Exec(
                Format("INSERT INTO mervish_zastepstwo (id_firma, id_uzytkownik_zastepowany, "
                       "id_uzytkownik_zastepca, data_od, data_do) VALUES (%d, %d, %d, %s, %s)",
                       Company, absentee, substitute, from, to));
            LeaveTest::TSeedRequest seed;
            seed.PersonId = person;
            seed.From = Base;
            const int32_t id = AddRequest(seed);
            Db.Exec(
                Format("UPDATE mervish_wniosek SET data_od = %s, data_do = %s WHERE id = %d", from, to, id));
        }

    TOpenApprovers approvers(Db.Payroll, &Db.Users, Clock);
    const TLeaveSubstitutions substitutions = approvers.LoadSubstitutions(Company, 0);
    const TLeaveRequests pending = Repository.PendingLeaves(person);
    TLeaveRequestFilter all;
    all.CompanyId = Company;
    const TLeaveRequests listed = Repository.List(all, User(hr));
    ASSERT_EQ(listed.size(), pending.size());

    size_t found = 0;
    for (int first = -6; first <= 6; ++first) {
        const TDate day = Base + first;
        SCOPED_TRACE("from day " + std::to_string(first));
        const std::vector<int32_t> inForce = SubstitutionIds(ActiveSubstitutionsOn(substitutions, day, 0));
        EXPECT_EQ(
            SubstitutionIds(ActiveSubstitutionsOn(approvers.LoadSubstitutionsAround(Company, day), day, 0)),
            inForce);
        found += inForce.size();
        for (int last = first; last <= 6; ++last) {
            const TDate to = Base + last;
            SCOPED_TRACE("to day " + std::to_string(last));
            const std::vector<int32_t> expected = Sharing(pending, day, to);
            EXPECT_EQ(RequestIds(Repository.PendingOverlapping(person, day, to)), expected);
            TLeaveRequestFilter window = all;
            window.DateFrom = day;
            window.DateTo = to;
            EXPECT_EQ(RequestIds(Repository.List(window, User(hr))), Sharing(listed, day, to));
            found += expected.size();
        }
        // A window open at one end.
        TLeaveRequestFilter from = all, until = all;
        from.DateFrom = day;
        until.DateTo = day;
        EXPECT_EQ(RequestIds(Repository.List(from, User(hr))), Sharing(listed, day, 0));
        EXPECT_EQ(RequestIds(Repository.List(until, User(hr))), Sharing(listed, 0, day));
    }
    EXPECT_GT(found, 0u);
}

}  // namespace
