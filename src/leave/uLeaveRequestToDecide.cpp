/*
 * Small helpers over lists of requests awaiting a decision, plus balance and date texts. The
 * counts take the vector's size or the number of Urgent flags, and the extraction copies each
 * Request in list order. A date range collapses to a single date when both ends fall on the same
 * day number.
 */
#include "leave/uLeaveRequestToDecide.h"

#include <algorithm>

#include "core/Format.h"

int32_t LeaveRequestToDecideCount(const TLeaveRequestsToDecide& list) {
    return static_cast<int32_t>(list.size());
}

int32_t CountUrgentToDecide(const TLeaveRequestsToDecide& list) {
    return static_cast<int32_t>(
        std::count_if(list.begin(), list.end(), [](const TLeaveRequestToDecide& e) { return e.Urgent; }));
}

TLeaveRequests LeaveRequestsOfToDecide(const TLeaveRequestsToDecide& list) {
    TLeaveRequests requests;
    requests.reserve(list.size());
    for (const TLeaveRequestToDecide& e : list) requests.push_back(e.Request);
    return requests;
}

std::string LeaveBalanceHoursText(Money hours) {
    return LeaveHoursText(hours);
}

std::string LeaveBalanceDaysText(Money days) {
    // Exactly 1 takes the singular; 0.5 and 2 take the plural.
    return FormatCurr("0.##", days) + (days == Money(1) ? " dzień" : " dni");
}

std::string LeaveDateRangeText(TDateTime from, TDateTime to) {
    if (DayNumber(from) == DayNumber(to)) return DateText(from);
    return DateText(from) + " - " + DateText(to);
}
