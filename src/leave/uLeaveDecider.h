#pragma once
// Who decides a leave request and on what ground: the decider record and the ordered decider list with
// its merge rule (a stronger ground replaces a weaker one) and its stable ordering by rank.
#include <cstdint>
#include <string>
#include <vector>

// The ground of a decision, strongest first; stored as the bare ordinal. ldrNone ranks after every other.
enum TLeaveDeciderReason : uint8_t {
    ldrNone,
    ldrSupervisor,
    ldrSubstitution,
    ldrStandingSubstitute,
    ldrDefaultApprover,
    ldrHr
};

// The ordinal, or the largest 32-bit integer for ldrNone; a lower rank wins.
int32_t LeaveDeciderReasonRank(TLeaveDeciderReason reason);

struct TLeaveDecider {
    int32_t UserId = 0;
    int32_t OnBehalfOfUserId = 0;  // whose duty he takes over; 0 when in his own right
    TLeaveDeciderReason Reason = ldrNone;
    std::string UserName;
    std::string OnBehalfOfName;

    // Acting on one's own behalf is stored as 0; the names stay empty.
    static TLeaveDecider Make(int32_t userId, TLeaveDeciderReason reason, int32_t onBehalfOfUserId);
    bool IsOnBehalf() const { return OnBehalfOfUserId != 0; }
    // "Name" or "użytkownik 12", with " (w zastępstwie za Name)" / "(... za użytkownika 8)" when on behalf.
    std::string DisplayText() const;
};
using TLeaveDeciders = std::vector<TLeaveDecider>;

int32_t LeaveDeciderCount(const TLeaveDeciders& list);
int32_t IndexOfLeaveDecider(const TLeaveDeciders& list, int32_t userId);  // -1 when none
bool ContainsLeaveDecider(const TLeaveDeciders& list, int32_t userId);
// Ignores a user id that is not positive; appends a new user; replaces an existing user's entry only with
// a strictly stronger ground.
void AddLeaveDecider(TLeaveDeciders& list, const TLeaveDecider& decider);
void RemoveLeaveDecider(TLeaveDeciders& list, int32_t userId);  // every entry of the user
// Ordered by rank; entries of equal rank keep their order.
TLeaveDeciders SortLeaveDeciders(const TLeaveDeciders& list);
std::vector<int32_t> LeaveDeciderUserIds(const TLeaveDeciders& list);  // in list order, repeats kept
