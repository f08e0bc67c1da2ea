#pragma once
// What the request lists show: a request waiting for the user's decision with his place among its
// deciders and its urgency, the small operations on such lists, and the short texts of balances and
// date ranges written with the regional settings.
#include <cstdint>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "leave/uLeaveDecider.h"
#include "leave/uLeaveRequest.h"

struct TLeaveRequestToDecide {
    TLeaveRequest Request;  // with WorkDays and WorkHours
    TLeaveDecider Decider;  // the user's place among the request's deciders on the day of the list
    bool Urgent = false;
};
using TLeaveRequestsToDecide = std::vector<TLeaveRequestToDecide>;

int32_t LeaveRequestToDecideCount(const TLeaveRequestsToDecide& list);
int32_t CountUrgentToDecide(const TLeaveRequestsToDecide& list);
TLeaveRequests LeaveRequestsOfToDecide(const TLeaveRequestsToDecide& list);  // in list order

std::string LeaveBalanceHoursText(Money hours);  // "7,5 godz."
std::string LeaveBalanceDaysText(Money days);    // "1 dzień", "2 dni", "0,5 dni"
// "01.07.2025" for one day, else "01.07.2025 - 05.07.2025".
std::string LeaveDateRangeText(TDateTime from, TDateTime to);
