#pragma once
// The two services the leave-request repository is given: who decides a request (with the related
// look-ups), and who is told of the workflow's events. The guarded calls keep a failing notification
// from spoiling an operation that is already stored.
#include <cstdint>
#include <memory>

#include "core/DateTime.h"
#include "leave/uLeaveApprovers.h"
#include "leave/uLeaveDecider.h"
#include "leave/uLeaveRequest.h"

class ILeaveApproverResolver {
public:
    virtual ~ILeaveApproverResolver() = default;
    // The request's deciders on the day, by rank, each user once.
    virtual TLeaveDeciders Deciders(const TLeaveRequest& request, TDateTime date) = 0;
    // Whether the user may decide the request on the day, and as whom.
    virtual bool CanDecide(const TLeaveRequest& request, int32_t userId, TDateTime date,
                           TLeaveDecider& decider) = 0;
    // Whom the user stands in for on the day: the user as UserId, the substituted one as OnBehalfOfUserId.
    virtual TLeaveDeciders SubstitutedUsers(int32_t companyId, int32_t userId, TDateTime date) = 0;
    virtual int32_t ApproverOf(int32_t companyId, int32_t personId, TDateTime date) = 0;  // 0: none
    virtual int32_t UserOfPerson(int32_t companyId, int32_t personId) = 0;                // 0: none
    virtual int32_t PersonOfUser(int32_t companyId, int32_t userId) = 0;                  // 0: none
    // The company's settings, the defaults when none are stored.
    virtual TLeaveRequestSettings Settings(int32_t companyId) = 0;
    // While the returned handle lives, the answers about one company and day come from one snapshot of
    // its approval data, loaded at the first question and dropped when the outermost handle goes (handles
    // nest): a list asks many questions of the same day. Hold it only where nothing the answers depend on
    // is written meanwhile. The handle's pointer is null; only its lifetime counts.
    virtual std::shared_ptr<void> BeginCall() = 0;
};

class ILeaveNotifier {
public:
    virtual ~ILeaveNotifier() = default;
    virtual void RequestSubmitted(const TLeaveRequest& request, const TLeaveDeciders& deciders) = 0;
    virtual void RequestUrgent(const TLeaveRequest& request, const TLeaveDeciders& deciders) = 0;
    virtual void RequestsForwarded(const TLeaveDecider& substitute, const TLeaveRequests& requests) = 0;
    virtual void RequestDecided(const TLeaveRequest& request) = 0;
    virtual void RequestWithdrawn(const TLeaveRequest& request, const TLeaveDeciders& deciders) = 0;
    virtual void RequestCancelled(const TLeaveRequest& request) = 0;
};

// Each does nothing without a notifier; an Exception of the notifier is logged as an error naming the
// event and the request, and the call returns. Other exceptions pass through.
void SafeRequestSubmitted(const std::shared_ptr<ILeaveNotifier>& notifier, const TLeaveRequest& request,
                          const TLeaveDeciders& deciders);
void SafeRequestUrgent(const std::shared_ptr<ILeaveNotifier>& notifier, const TLeaveRequest& request,
                       const TLeaveDeciders& deciders);
void SafeRequestDecided(const std::shared_ptr<ILeaveNotifier>& notifier, const TLeaveRequest& request);
void SafeRequestWithdrawn(const std::shared_ptr<ILeaveNotifier>& notifier, const TLeaveRequest& request,
                          const TLeaveDeciders& deciders);
void SafeRequestCancelled(const std::shared_ptr<ILeaveNotifier>& notifier, const TLeaveRequest& request);
