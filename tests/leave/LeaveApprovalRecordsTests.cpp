/*
 * Pins the in-memory rules of the leave approval records, with no database. Person–user links,
 * supervisor entries, standing substitutes, substitutions and request settings are built directly
 * and passed to the lookup functions. The tests fix which record wins when several match, that
 * times of day are cut to whole days, and how Normalized clamps and clears fields. They also fix
 * the text form of a set of absence kinds: ascending codes joined by commas on write, and a
 * lenient read that keeps only known codes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "leave/uLeaveApprovers.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// Company 1 for every entry; only person, approver and start day vary.
TLeaveApprover Entry(int32_t person, int32_t approver, TDate validFrom) {
    return TLeaveApprover::Make(1, person, approver, validFrom);
}

TEST(LeaveEmployeeLinks, FirstLinkOfAPersonOrAUser) {
    const TLeaveEmployeeUsers links{TLeaveEmployeeUser::Make(1, 10, 100),
                                    TLeaveEmployeeUser::Make(1, 11, 101),
                                    TLeaveEmployeeUser::Make(1, 10, 102)};
    // Person 10 has two links; the earlier one, to user 100, wins over 102. An unknown person
    // gives 0.
    EXPECT_EQ(LinkedUserOf(links, 10), 100);
    EXPECT_EQ(LinkedUserOf(links, 12), 0);
    EXPECT_EQ(LinkedPersonOf(links, 101), 11);
    EXPECT_EQ(LinkedPersonOf(links, 102), 10);
    EXPECT_EQ(LinkedPersonOf(links, 103), 0);
    EXPECT_EQ(links[1].CompanyId, 1);
    // Make takes company, person and user in that order and leaves Id at 0.
    EXPECT_EQ(links[1].Id, 0);
}

TEST(LeaveSupervisorEntries, TheLatestEntryNotAfterTheDayIsInForce) {
    const TLeaveApprovers entries{
        Entry(10, 5, D(2025, 1, 1)), Entry(10, 6, D(2025, 3, 1)) /* same day as the next: this one wins */,
        Entry(10, 7, D(2025, 3, 1)), Entry(10, 0, D(2025, 6, 1)) /* from June no supervisor */,
        Entry(11, 6, D(2025, 2, 1)), Entry(10, 8, D(2025, 9, 1)),
    };
    // Each case gives the day asked about, the index of the entry expected in force (-1 when none
    // has started yet), and that entry's approver.
    struct Case {
        TDateTime day;
        int index;
        int approver;
    } cases[] = {
        {D(2024, 12, 31), -1, 0}, {D(2025, 1, 1) + 0.5, 0, 5}, {D(2025, 2, 28), 0, 5},
        {D(2025, 3, 1), 1, 6},    {D(2025, 6, 1), 3, 0},       {D(2025, 8, 31) + 0.99, 3, 0},
        {D(2025, 9, 1), 5, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(IsoDateText(c.day));
        // The time of day is ignored: noon on 1 January already finds entry 0. On 1 March the
        // earlier of the two same-day entries, index 1, is chosen. From 1 June entry 3's approver
        // 0 holds until 31 August 23:45.
        EXPECT_EQ(ApproverEntryOn(entries, 10, c.day), c.index);
        EXPECT_EQ(ApproverOfPersonOn(entries, 10, c.day), c.approver);
    }
    EXPECT_EQ(ApproverEntryOn(entries, 12, D(2025, 9, 1)), -1);

    // On 15 March approver 6 holds person 10 (entry 1) and person 11. By July, 10 has passed to no
    // supervisor, leaving 11 alone.
    EXPECT_THAT(PersonsOfApproverOn(entries, 6, D(2025, 3, 15)), ElementsAre(10, 11));
    EXPECT_THAT(PersonsOfApproverOn(entries, 6, D(2025, 7, 1)), ElementsAre(11));
    // Approver 5's entry for 10 was replaced in March, so 5 holds nobody then.
    EXPECT_THAT(PersonsOfApproverOn(entries, 5, D(2025, 3, 15)), IsEmpty());
    EXPECT_THAT(PersonsOfApproverOn(entries, 0, D(2025, 7, 1)), IsEmpty());  // "no supervisor" is no user
}

// Person 30 has two entries for approver 4 yet appears once, and the result is sorted whatever the
// entry order. From May, 12's newer entry points at 9, so 12 drops out of 4's list.
TEST(LeaveSupervisorEntries, PersonsComeInAscendingOrderOnce) {
    const TLeaveApprovers entries{Entry(30, 4, D(2025, 1, 1)), Entry(12, 4, D(2025, 1, 1)),
                                  Entry(30, 4, D(2025, 2, 1)), Entry(21, 4, D(2025, 1, 1)),
                                  Entry(12, 9, D(2025, 5, 1))};
    EXPECT_THAT(PersonsOfApproverOn(entries, 4, D(2025, 3, 1)), ElementsAre(12, 21, 30));
    EXPECT_THAT(PersonsOfApproverOn(entries, 4, D(2025, 5, 1)), ElementsAre(21, 30));
}

TEST(LeaveSupervisorEntries, MakeAndNormalizedCutTheDay) {
    // Make already cuts 0.7 of a day; Normalized below cuts the added time again and turns a
    // negative approver into 0.
    TLeaveApprover e = TLeaveApprover::Make(1, 10, 5, D(2025, 3, 1) + 0.7);
    EXPECT_EQ(e.ValidFrom, D(2025, 3, 1));
    e.ValidFrom += 0.3;
    e.ApproverUserId = -4;
    const TLeaveApprover n = e.Normalized();
    EXPECT_EQ(n.ValidFrom, D(2025, 3, 1));
    EXPECT_EQ(n.ApproverUserId, 0);
}

TEST(LeaveStandingSubstitutes, FirstEntryOfTheUser) {
    const TLeaveStandingSubstitutes entries{TLeaveStandingSubstitute::Make(1, 5, 8),
                                            TLeaveStandingSubstitute::Make(1, 6, 9)};
    EXPECT_EQ(StandingSubstituteOf(entries, 6), 9);
    EXPECT_EQ(StandingSubstituteOf(entries, 8), 0);
}

// With DateTo left at 0, the substitution counts as lasting through 31 December 2099. ActiveOn
// works on whole days, so 30 June 21:36 is still before a start of 1 July noon.
TEST(LeaveSubstitutions, AnOpenEndLastsTo31December2099) {
    TLeaveSubstitution s;
    s.UserId = 5;
    s.SubstituteUserId = 8;
    s.DateFrom = D(2025, 7, 1) + 0.5;
    s.Reason = "  urlop  ";
    s.AbsenceId = 44;
    EXPECT_TRUE(s.IsOpenEnded());
    EXPECT_TRUE(s.ActiveOn(D(2099, 12, 31)));
    EXPECT_FALSE(s.ActiveOn(D(2100, 1, 1)));
    EXPECT_TRUE(s.ActiveOn(D(2025, 7, 1)));
    EXPECT_FALSE(s.ActiveOn(D(2025, 6, 30) + 0.9));

    const TLeaveSubstitution n = s.Normalized();
    EXPECT_EQ(n.DateFrom, D(2025, 7, 1));
    EXPECT_EQ(n.DateTo, D(2099, 12, 31));
    // The same last day as a plain day number, fixing the stored value.
    EXPECT_EQ(n.DateTo, 73050);
    EXPECT_TRUE(n.IsOpenEnded());
    EXPECT_EQ(n.Reason, "urlop");
    // With the default source the absence id is dropped; only lssAbsence keeps it, as the next
    // lines show.
    EXPECT_EQ(n.AbsenceId, 0);

    s.Source = lssAbsence;
    s.DateTo = D(2025, 7, 4) + 0.5;
    EXPECT_EQ(s.Normalized().AbsenceId, 44);
    EXPECT_EQ(s.Normalized().DateTo, D(2025, 7, 4));
    EXPECT_FALSE(s.IsOpenEnded());
    // Overlaps compares whole days at both ends: late on 4 July still meets a range ending 4 July,
    // and a range ending 1 July meets one starting then. 5 July and 30 June both miss.
    EXPECT_TRUE(s.Overlaps(D(2025, 7, 4) + 0.9, D(2025, 8, 1)));
    EXPECT_TRUE(s.Overlaps(D(2025, 6, 1), D(2025, 7, 1)));
    EXPECT_FALSE(s.Overlaps(D(2025, 7, 5), D(2025, 8, 1)));
    EXPECT_FALSE(s.Overlaps(D(2025, 6, 1), D(2025, 6, 30)));
}

TEST(LeaveSubstitutions, ActiveOnTheDayOfOneUserOrAll) {
    auto make = [](int32_t id, int32_t user, TDate from, TDate to) {
        TLeaveSubstitution s;
        s.Id = id;
        s.UserId = user;
        s.SubstituteUserId = 99;
        s.DateFrom = from;
        s.DateTo = to;
        return s;
    };
    const TLeaveSubstitutions all{make(1, 5, D(2025, 7, 1), D(2025, 7, 10)), make(2, 6, D(2025, 7, 5), 0),
                                  make(3, 5, D(2025, 7, 8), D(2025, 7, 8)), make(4, 5, D(2025, 8, 1), 0)};
    auto ids = [](const TLeaveSubstitutions& list) {
        std::vector<int32_t> result;
        for (const auto& s : list) result.push_back(s.Id);
        return result;
    };
    // At noon on 8 July: 1 (1–10 July), 2 (open from 5 July) and 3 (8 July only) are active, while
    // 4 starts in August. User 0 and -1 both mean every user.
    EXPECT_THAT(ids(ActiveSubstitutionsOn(all, D(2025, 7, 8) + 0.5, 0)), ElementsAre(1, 2, 3));
    EXPECT_THAT(ids(ActiveSubstitutionsOn(all, D(2025, 7, 8), 5)), ElementsAre(1, 3));
    EXPECT_THAT(ids(ActiveSubstitutionsOn(all, D(2025, 7, 8), -1)), ElementsAre(1, 2, 3));
    // On 20 July only 4 of user 5's substitutions exists, and it has not started yet.
    EXPECT_THAT(ids(ActiveSubstitutionsOn(all, D(2025, 7, 20), 5)), IsEmpty());
}

TEST(LeaveRequestSettings, DefaultsAndNormalization) {
    const TLeaveRequestSettings d = TLeaveRequestSettings::Defaults(3);
    EXPECT_EQ(d.CompanyId, 3);
    EXPECT_EQ(d.DefaultApproverUserId, 0);
    EXPECT_EQ(d.EscalationDays, 2);
    EXPECT_TRUE(d.SendEmail);
    EXPECT_TRUE(d.AbsenceKinds.Empty());
    EXPECT_EQ(d.EnabledKinds(), AllLeaveAbsenceKinds());

    TLeaveRequestSettings s = d;
    s.EscalationDays = 90;
    s.DefaultApproverUserId = -1;
    // All leave kinds plus sickness: sickness is dropped, and the full leave set is stored as the
    // empty set, which means all.
    s.AbsenceKinds = AllLeaveAbsenceKinds() + TLeaveAbsenceKinds{akSickness};
    TLeaveRequestSettings n = s.Normalized();
    // 90 is clamped down to 60; below, -3 is raised to 0.
    EXPECT_EQ(n.EscalationDays, 60);
    EXPECT_EQ(n.DefaultApproverUserId, 0);
    EXPECT_TRUE(n.AbsenceKinds.Empty());

    s.EscalationDays = -3;
    s.AbsenceKinds = {akLeave, akSickness, akOccasional};
    n = s.Normalized();
    EXPECT_EQ(n.EscalationDays, 0);
    EXPECT_EQ(n.AbsenceKinds, (TLeaveAbsenceKinds{akLeave, akOccasional}));
    EXPECT_TRUE(n.IsKindEnabled(akOccasional));
    EXPECT_FALSE(n.IsKindEnabled(akLeaveOnDemand));

    s.AbsenceKinds = {akSickness, akMaternity};  // no leave kind at all: every leave kind is enabled
    EXPECT_EQ(s.EnabledKinds(), AllLeaveAbsenceKinds());
    EXPECT_FALSE(s.IsKindEnabled(akSickness));
    EXPECT_TRUE(s.IsKindEnabled(akUnpaidLeave));
    EXPECT_FALSE(d.IsKindEnabled(akSickness));
    // Sickness and an unknown code 40 are never enabled, even by the empty all-kinds set.
    EXPECT_FALSE(d.IsKindEnabled(TAbsenceKind(40)));
}

TEST(LeaveKindsText, WrittenAsCodesAndReadForgivingly) {
    // Written in ascending code order whatever order the set is given in.
    EXPECT_EQ(LeaveAbsenceKindsToText({akOccasional, akLeaveOnDemand}), "12,13");
    EXPECT_EQ(LeaveAbsenceKindsToText({}), "");
    EXPECT_EQ(LeaveAbsenceKindsToText(AllLeaveAbsenceKinds()), "8,11,12,13,14,15,16");

    // On read, commas and semicolons both separate and blanks are trimmed. Empty items, words,
    // unknown or negative codes and non-decimal forms such as 1e1 or 12.0 are skipped, and a
    // repeated code counts once.
    struct Case {
        const char* text;
        TLeaveAbsenceKinds kinds;
    } cases[] = {
        {" 11 ; 12 ,x, 99", {akLeave, akLeaveOnDemand}},
        {"", {}},
        {"abc", {}},
        {"0,21,-3", {}},
        {"1;20", {akSickness, akHealthLeave}},
        {"13,,13;", {akOccasional}},
        {"$0B, 1e1, 12.0", {}},
        {"8,11,12,13,14,15,16", AllLeaveAbsenceKinds()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LeaveAbsenceKindsFromText(c.text), c.kinds);
    }
}

}  // namespace
