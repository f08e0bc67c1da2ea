/*
 * Builds and maintains the list of users who may decide a leave request. A decider is added once
 * per user, and a later entry replaces the stored one only when its ground ranks stronger. Sorting
 * returns a stable copy ordered by rank, and the display text falls back to user ids when names
 * are blank.
 */
#include "leave/uLeaveDecider.h"

#include <algorithm>
#include <limits>

#include "core/Format.h"
#include "core/Text.h"

int32_t LeaveDeciderReasonRank(TLeaveDeciderReason reason) {
    // ldrNone maps to the largest int, so any real ground outranks it. Otherwise the enum ordinal
    // is the rank, so ldrSupervisor (1) beats ldrHr (5).
    return reason == ldrNone ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(reason);
}

TLeaveDecider TLeaveDecider::Make(int32_t userId, TLeaveDeciderReason reason, int32_t onBehalfOfUserId) {
    TLeaveDecider d;
    d.UserId = userId;
    d.Reason = reason;
    d.OnBehalfOfUserId = onBehalfOfUserId == userId ? 0 : onBehalfOfUserId;
    return d;
}

std::string TLeaveDecider::DisplayText() const {
    std::string text = Trim(UserName);
    // A blank name falls back to the user id, so the text is never empty.
    if (text.empty()) text = Format("użytkownik %d", UserId);
    if (OnBehalfOfUserId != 0) {
        std::string other = Trim(OnBehalfOfName);
        if (other.empty()) other = Format("użytkownika %d", OnBehalfOfUserId);
        text += " (w zastępstwie za " + other + ")";
    }
    return text;
}

int32_t LeaveDeciderCount(const TLeaveDeciders& list) {
    return static_cast<int32_t>(list.size());
}

int32_t IndexOfLeaveDecider(const TLeaveDeciders& list, int32_t userId) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [userId](const TLeaveDecider& d) { return d.UserId == userId; });
    return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

bool ContainsLeaveDecider(const TLeaveDeciders& list, int32_t userId) {
    return IndexOfLeaveDecider(list, userId) != -1;
}

void AddLeaveDecider(TLeaveDeciders& list, const TLeaveDecider& decider) {
    if (decider.UserId <= 0) return;
    const int32_t index = IndexOfLeaveDecider(list, decider.UserId);
    if (index < 0) {
        list.push_back(decider);
    } else if (LeaveDeciderReasonRank(decider.Reason) < LeaveDeciderReasonRank(list[index].Reason)) {
        list[index] = decider;
    }
}

void RemoveLeaveDecider(TLeaveDeciders& list, int32_t userId) {
    std::erase_if(list, [userId](const TLeaveDecider& d) { return d.UserId == userId; });
}

TLeaveDeciders SortLeaveDeciders(const TLeaveDeciders& list) {
    TLeaveDeciders sorted = list;
    // stable_sort keeps the list order among equal ranks, and sorting a copy leaves the caller's
    // list untouched.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TLeaveDecider& a, const TLeaveDecider& b) {
        return LeaveDeciderReasonRank(a.Reason) < LeaveDeciderReasonRank(b.Reason);
    });
    return sorted;
}

std::vector<int32_t> LeaveDeciderUserIds(const TLeaveDeciders& list) {
    std::vector<int32_t> ids;
    ids.reserve(list.size());
    for (const TLeaveDecider& d : list) ids.push_back(d.UserId);
    return ids;
}
