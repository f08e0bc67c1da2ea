// Requests that end on the HR side: accepted leave whose absence HR deleted or changed in the HR
// program, and the one-time escalation row of a request nobody decides in time. Nothing in this server
// calls them; they take the author and the user from their trusted caller and check neither.
#include "leave/uLeaveRequestRepository.h"

#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"

namespace {

constexpr int AuthorLength = 100;

}  // namespace

void TLeaveRequestRepository::CancelByHr(const TLeaveRequests& ARequests, std::string_view ANote,
                                         std::string_view AAuthor, int32_t AUserId) {
    if (ARequests.empty()) return;
    // The schema cannot be brought up to date inside the transaction its history rows are written in.
    EnsureSchema();
    std::string author = Trim(AAuthor);
    if (author.empty()) author = "mervish";
    author = Utf16Left(author, AuthorLength);
    const TDateTime stamp = FClock();
    TLeaveRequests cancelled;
    InTransaction([&] {
        for (const TLeaveRequest& request : ARequests) {
            // Changed meanwhile: somebody else already moved it, and its cancellations with it.
            if (!UpdateState(request, lrsCancelledByHr, author, stamp)) continue;
            TLeaveRequest leave = request;
            leave.State = lrsCancelledByHr;
            AddEvent(leave, lheCancelledByHr, AUserId, 0, stamp, author, ANote);
            cancelled.push_back(leave);
            for (const TLeaveRequest& cancellation :
                 QueryRequests("w.id_mervish_wniosek_anulowany = :id AND w.stan = :stan",
                               {{"id", request.Id}, {"stan", LeaveRequestStateCode(lrsSubmitted)}})) {
                if (!UpdateState(cancellation, lrsCancelledByHr, author, stamp)) continue;
                TLeaveRequest changed = cancellation;
                changed.State = lrsCancelledByHr;
                AddEvent(changed, lheCancelledByHr, AUserId, 0, stamp, author,
                         "urlop " + request.Number + " anulowany przez mervish");
            }
        }
    });
    for (const TLeaveRequest& leave : cancelled) {
        TLeaveRequest stored;
        if (FindRequest(leave.Id, stored)) SafeRequestCancelled(FNotifier, stored);
    }
}

namespace {

// The accepted leave requests whose absence it is.
constexpr std::string_view AcceptedOfAbsence =
    "w.id_nieobecnosc = :id AND w.stan = :stan AND w.rodzaj_wniosku = :rodzaj";

}  // namespace

void TLeaveRequestRepository::AbsenceDeleted(int32_t AAbsenceId, std::string_view AAuthor, int32_t AUserId) {
    if (AAbsenceId <= 0 || !SchemaReady()) return;
    CancelByHr(QueryRequests(AcceptedOfAbsence, {{"id", AAbsenceId},
                                                 {"stan", LeaveRequestStateCode(lrsAccepted)},
                                                 {"rodzaj", LeaveRequestKindCode(lrkLeave)}}),
               "nieobecność usunięta w mervishach", AAuthor, AUserId);
}

void TLeaveRequestRepository::AbsenceChanged(const TAbsence& AAbsence, std::string_view AAuthor,
                                             int32_t AUserId) {
    if (AAbsence.Id <= 0 || !SchemaReady()) return;
    TLeaveRequests linked = QueryRequests(AcceptedOfAbsence, {{"id", AAbsence.Id},
                                                              {"stan", LeaveRequestStateCode(lrsAccepted)},
                                                              {"rodzaj", LeaveRequestKindCode(lrkLeave)}});
    // A change of notes or certificate keeps the leave: only its kind and days matter here.
    std::erase_if(linked, [&](const TLeaveRequest& r) {
        return r.AbsenceKind == AAbsence.Kind && DayNumber(r.DateFrom) == DayNumber(AAbsence.DateFrom) &&
               DayNumber(r.DateTo) == DayNumber(AAbsence.DateTo);
    });
    CancelByHr(linked,
               "nieobecność zmieniona w mervishach: " + AbsenceKindText(AAbsence.Kind) + " " +
                   LeavePeriodText(AAbsence.DateFrom, AAbsence.DateTo),
               AAuthor, AUserId);
}

bool TLeaveRequestRepository::MarkEscalated(int32_t ARequestId) {
    TLeaveRequest request;
    if (!FindRequest(ARequestId, request) || !request.IsPending()) return false;
    const std::vector<int32_t> escalated = EscalatedIds(request.CompanyId);
    if (std::find(escalated.begin(), escalated.end(), request.Id) != escalated.end()) return false;
    const int32_t days = FResolver->Settings(request.CompanyId).EscalationDays;
    AddEvent(request, lheEscalated, 0, 0, FClock(), "program",
             Format("bez decyzji na %d dni przed początkiem", days));
    return true;
}
