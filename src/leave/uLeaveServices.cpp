/*
 * Each wrapper hands one workflow event to the notifier through Guarded. A null notifier makes the
 * wrapper a no-op. An Exception from the notifier is logged with the event's word and the request
 * number and does not propagate, so the caller's already stored operation stands. The wrappers
 * differ only in the event word and the notifier method they call.
 */
#include "leave/uLeaveServices.h"

#include "foundation/uLogger.h"

namespace {

// Runs one notification; the request is already stored, so the answer must not depend on the mail.
template <class Call>
void Guarded(const std::shared_ptr<ILeaveNotifier>& notifier, const char* eventWord,
             const TLeaveRequest& request, Call call) {
    if (!notifier) return;
    // Only Exception is caught; anything else the notifier throws reaches the caller.
    try {
        call(*notifier);
    } catch (const Exception& e) {
        LogErrorFmt("Wnioski urlopowe - powiadomienie „%s” (%s) nie powiodło się: %s", eventWord,
                    request.NumberText(), e.Message());
    }
}

}  // namespace

void SafeRequestSubmitted(const std::shared_ptr<ILeaveNotifier>& notifier, const TLeaveRequest& request,
                          const TLeaveDeciders& deciders) {
    Guarded(notifier, "złożenie", request, [&](ILeaveNotifier& n) { n.RequestSubmitted(request, deciders); });
}

void SafeRequestUrgent(const std::shared_ptr<ILeaveNotifier>& notifier, const TLeaveRequest& request,
                       const TLeaveDeciders& deciders) {
    Guarded(notifier, "wniosek pilny", request,
            [&](ILeaveNotifier& n) { n.RequestUrgent(request, deciders); });
}

void SafeRequestDecided(const std::shared_ptr<ILeaveNotifier>& notifier, const TLeaveRequest& request) {
    Guarded(notifier, "decyzja", request, [&](ILeaveNotifier& n) { n.RequestDecided(request); });
}

void SafeRequestWithdrawn(const std::shared_ptr<ILeaveNotifier>& notifier, const TLeaveRequest& request,
                          const TLeaveDeciders& deciders) {
    Guarded(notifier, "wycofanie", request,
            [&](ILeaveNotifier& n) { n.RequestWithdrawn(request, deciders); });
}

void SafeRequestCancelled(const std::shared_ptr<ILeaveNotifier>& notifier, const TLeaveRequest& request) {
    Guarded(notifier, "anulowanie", request, [&](ILeaveNotifier& n) { n.RequestCancelled(request); });
}
