/*
 * Unit tests for the in-memory decider record and its list helpers: building a decider and its
 * display text, ranking grounds, merging a user into a list, sorting, and looking up or removing
 * by user id. No database is involved; each test builds its lists directly with Make.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "leave/uLeaveDecider.h"

namespace {

using testing::ElementsAre;

// Make followed by a user name, so the merge test can see which record survived.
TLeaveDecider Named(int32_t userId, TLeaveDeciderReason reason, int32_t onBehalf, const char* name) {
    TLeaveDecider d = TLeaveDecider::Make(userId, reason, onBehalf);
    d.UserName = name;
    return d;
}

std::vector<TLeaveDeciderReason> Reasons(const TLeaveDeciders& list) {
    std::vector<TLeaveDeciderReason> reasons;
    for (const TLeaveDecider& d : list) reasons.push_back(d.Reason);
    return reasons;
}

TEST(LeaveDecider, MakeAndDisplayText) {
    // Make drops an on-behalf id equal to the user's own, so a decider standing in for himself is
    // not on behalf of anyone.
    const TLeaveDecider self = TLeaveDecider::Make(4, ldrSupervisor, 4);
    EXPECT_EQ(self.OnBehalfOfUserId, 0);
    EXPECT_FALSE(self.IsOnBehalf());
    EXPECT_EQ(self.DisplayText(), "użytkownik 4");

    TLeaveDecider d = TLeaveDecider::Make(12, ldrSubstitution, 8);
    EXPECT_TRUE(d.IsOnBehalf());
    EXPECT_EQ(d.DisplayText(), "użytkownik 12 (w zastępstwie za użytkownika 8)");
    // Without names the text falls back to user ids; with names, surrounding spaces are trimmed
    // before they are shown.
    d.UserName = "  Nowak Jan ";
    d.OnBehalfOfName = " Łącka Ewa";
    EXPECT_EQ(d.DisplayText(), "Nowak Jan (w zastępstwie za Łącka Ewa)");
}

TEST(LeaveDecider, RankOrdersGroundsWithNoneLast) {
    // A lower rank is the stronger ground; ldrNone gets the largest int32 so it sorts after every
    // other ground.
    EXPECT_EQ(LeaveDeciderReasonRank(ldrSupervisor), 1);
    EXPECT_EQ(LeaveDeciderReasonRank(ldrHr), 5);
    EXPECT_EQ(LeaveDeciderReasonRank(ldrNone), std::numeric_limits<int32_t>::max());
}

TEST(LeaveDeciderList, MergeKeepsTheStrongerGroundOfAUser) {
    TLeaveDeciders list{Named(7, ldrSubstitution, 3, "zastępca")};

    // User 7 is already listed as a substitute, which outranks HR, so the entry stays as it was.
    AddLeaveDecider(list, Named(7, ldrHr, 0, "kadry"));
    ASSERT_EQ(LeaveDeciderCount(list), 1);
    EXPECT_EQ(list[0].Reason, ldrSubstitution);

    AddLeaveDecider(list, Named(7, ldrSubstitution, 9, "inny zastępca"));  // equal rank: the first stays
    EXPECT_EQ(list[0].OnBehalfOfUserId, 3);

    AddLeaveDecider(list, Named(7, ldrSupervisor, 0, "przełożony"));  // the whole record is replaced
    ASSERT_EQ(LeaveDeciderCount(list), 1);
    EXPECT_EQ(list[0].Reason, ldrSupervisor);
    EXPECT_EQ(list[0].OnBehalfOfUserId, 0);
    EXPECT_EQ(list[0].UserName, "przełożony");

    // User ids of 0 or below are ignored, so the count stays at one.
    AddLeaveDecider(list, Named(0, ldrSupervisor, 0, ""));
    AddLeaveDecider(list, Named(-2, ldrSupervisor, 0, ""));
    EXPECT_EQ(LeaveDeciderCount(list), 1);

    AddLeaveDecider(list, Named(5, ldrHr, 0, ""));
    // New users are appended in arrival order, and user 2, listed with no ground, is upgraded to
    // HR in place.
    AddLeaveDecider(list, Named(2, ldrNone, 0, ""));
    AddLeaveDecider(list, Named(2, ldrHr, 0, ""));  // anything beats no ground
    EXPECT_THAT(LeaveDeciderUserIds(list), ElementsAre(7, 5, 2));
    EXPECT_THAT(Reasons(list), ElementsAre(ldrSupervisor, ldrHr, ldrHr));
}

TEST(LeaveDeciderList, SortIsStableByRankWithNoGroundLast) {
    EXPECT_THAT(LeaveDeciderUserIds(SortLeaveDeciders({TLeaveDecider::Make(5, ldrHr, 0),
                                                       TLeaveDecider::Make(3, ldrSupervisor, 0),
                                                       TLeaveDecider::Make(9, ldrHr, 0)})),
                ElementsAre(3, 5, 9));

    // Expected order by ground: substitution, standing substitute, default approver, then none;
    // users of equal rank keep their input order (2 before 5, 1 before 4).
    const TLeaveDeciders list{TLeaveDecider::Make(1, ldrNone, 0),
                              TLeaveDecider::Make(2, ldrDefaultApprover, 0),
                              TLeaveDecider::Make(3, ldrStandingSubstitute, 0),
                              TLeaveDecider::Make(4, ldrNone, 0),
                              TLeaveDecider::Make(5, ldrDefaultApprover, 0),
                              TLeaveDecider::Make(6, ldrSubstitution, 0)};
    const TLeaveDeciders sorted = SortLeaveDeciders(list);
    EXPECT_THAT(LeaveDeciderUserIds(sorted), ElementsAre(6, 3, 2, 5, 1, 4));
    EXPECT_THAT(LeaveDeciderUserIds(list), ElementsAre(1, 2, 3, 4, 5, 6));  // a new list
}

TEST(LeaveDeciderList, LookUpAndRemoveByUser) {
    TLeaveDeciders list{TLeaveDecider::Make(4, ldrSupervisor, 0), TLeaveDecider::Make(6, ldrHr, 0),
                        TLeaveDecider::Make(4, ldrHr, 0)};  // a repeat put there by hand
    // Lookup returns the first match, so the repeat of user 4 at index 2 is never found.
    EXPECT_EQ(IndexOfLeaveDecider(list, 4), 0);
    EXPECT_EQ(IndexOfLeaveDecider(list, 6), 1);
    EXPECT_EQ(IndexOfLeaveDecider(list, 5), -1);
    EXPECT_TRUE(ContainsLeaveDecider(list, 6));
    EXPECT_FALSE(ContainsLeaveDecider(list, 0));
    EXPECT_THAT(LeaveDeciderUserIds(list), ElementsAre(4, 6, 4));

    // Removal takes out every entry of the user, not only the first; an unknown user leaves the
    // list as it was.
    RemoveLeaveDecider(list, 4);
    EXPECT_THAT(LeaveDeciderUserIds(list), ElementsAre(6));
    RemoveLeaveDecider(list, 99);
    EXPECT_EQ(LeaveDeciderCount(list), 1);
}

}  // namespace
