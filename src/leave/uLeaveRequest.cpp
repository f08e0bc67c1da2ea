/*
 * Implements the leave request value model: store codes for its enumerations, Polish display texts
 * looked up by ordinal, the seven requestable absence kinds in a fixed order, and the request's
 * factories, normalization and predicates. The texts build on each other: LeaveHistoryText uses
 * LeaveRequestSummaryText, which uses LeavePeriodText and LeaveDateText. Nothing here reads the
 * clock or storage; every date-dependent check takes today as an argument, and the factories and
 * ApplyDecision only fill fields.
 */
#include "leave/uLeaveRequest.h"

#include <algorithm>
#include <iterator>

#include "core/EnumCode.h"
#include "core/Format.h"
#include "core/Text.h"

namespace {

// Codes start at 1, one per value, so lrsSubmitted is stored as 1 and lrsCancelledByHr as 6; the
// message carries the unknown code.
constexpr TEnumCoding<TLeaveRequestState, ELeaveRequestError> StateCoding{
    1, lrsCancelledByHr + 1, "Nieznany stan wniosku urlopowego: %d."};
constexpr TEnumCoding<TLeaveRequestKind, ELeaveRequestError> KindCoding{
    1, lrkCancellation + 1, "Nieznany rodzaj wniosku urlopowego: %d."};
constexpr TEnumCoding<TLeaveHistoryEvent, ELeaveRequestError> EventCoding{
    1, lheCancelledByHr + 1, "Nieznane zdarzenie historii wniosku urlopowego: %d."};
// Unlike the other three codings, this one starts at 0, so a reason is stored as its bare ordinal.
constexpr TEnumCoding<TLeaveDeciderReason, ELeaveRequestError> ReasonCoding{
    0, ldrHr + 1, "Nieznana podstawa decyzji o wniosku urlopowym: %d."};

// Indexed by ordinal, so the order must follow TLeaveRequestState; the static_assert checks only
// the count, not the order.
constexpr const char* StateTexts[] = {"Złożony",  "Zaakceptowany", "Odrzucony",
                                      "Wycofany", "Anulowany",     "Anulowany przez mervish"};
static_assert(std::size(StateTexts) == lrsCancelledByHr + 1);

// Same rule as StateTexts: one text per TLeaveHistoryEvent in ordinal order.
constexpr const char* EventTexts[] = {
    "Złożenie",  "Przekazanie zastępcy", "Wniosek pilny",           "Akceptacja", "Odrzucenie",
    "Wycofanie", "Anulowanie",           "Anulowanie przez mervish"};
static_assert(std::size(EventTexts) == lheCancelledByHr + 1);

// The single source for both the display list and the set, so the two always hold the same kinds.
constexpr TAbsenceKind LeaveKindsInDisplayOrder[] = {
    akLeave, akLeaveOnDemand, akOccasional, akChildCare, akForceMajeure, akCarerLeave, akUnpaidLeave};

constexpr const char* NumberPrefix = "WU";

}  // namespace

int32_t LeaveRequestStateCode(TLeaveRequestState value) {
    return StateCoding.Code(value);
}
TLeaveRequestState LeaveRequestStateFromCode(int32_t code) {
    return StateCoding.FromCode(code);
}
int32_t LeaveRequestKindCode(TLeaveRequestKind value) {
    return KindCoding.Code(value);
}
TLeaveRequestKind LeaveRequestKindFromCode(int32_t code) {
    return KindCoding.FromCode(code);
}
int32_t LeaveHistoryEventCode(TLeaveHistoryEvent value) {
    return EventCoding.Code(value);
}
TLeaveHistoryEvent LeaveHistoryEventFromCode(int32_t code) {
    return EventCoding.FromCode(code);
}
int32_t LeaveDeciderReasonCode(TLeaveDeciderReason value) {
    return ReasonCoding.Code(value);
}
TLeaveDeciderReason LeaveDeciderReasonFromCode(int32_t code) {
    return ReasonCoding.FromCode(code);
}

std::string LeaveRequestStateText(TLeaveRequestState value) {
    // The enumeration is unsigned, so only values past the table need the guard; they give an
    // empty text.
    return value < std::size(StateTexts) ? StateTexts[value] : "";
}
std::string LeaveHistoryEventText(TLeaveHistoryEvent value) {
    return value < std::size(EventTexts) ? EventTexts[value] : "";
}

std::vector<TAbsenceKind> LeaveAbsenceKindList() {
    return {std::begin(LeaveKindsInDisplayOrder), std::end(LeaveKindsInDisplayOrder)};
}

// Each call builds the set afresh from the display array.
TLeaveAbsenceKinds AllLeaveAbsenceKinds() {
    TLeaveAbsenceKinds kinds;
    for (TAbsenceKind kind : LeaveKindsInDisplayOrder) kinds.Include(kind);
    return kinds;
}

bool IsLeaveAbsenceKind(TAbsenceKind kind) {
    return AllLeaveAbsenceKinds().Contains(kind);
}
bool IsUrgentLeaveKind(TAbsenceKind kind) {
    return kind == akLeaveOnDemand;
}
// On-demand leave is the only kind that may not start before today.
bool IsBackdatableLeaveKind(TAbsenceKind kind) {
    return kind != akLeaveOnDemand;
}

TLeaveRequest TLeaveRequest::Make(int32_t companyId, int32_t personId, TAbsenceKind absenceKind,
                                  TDateTime dateFrom, TDateTime dateTo) {
    // Kind and State keep their defaults, lrkLeave and lrsSubmitted, so the result is a new
    // waiting leave.
    TLeaveRequest r;
    r.CompanyId = companyId;
    r.PersonId = personId;
    r.AbsenceKind = absenceKind;
    r.DateFrom = DateOf(dateFrom);
    r.DateTo = DateOf(dateTo);
    return r;
}

// Id, Number and State stay at their defaults, so the cancellation is a new waiting request that
// points back to the accepted leave through CancelledRequestId and CancelledNumber.
TLeaveRequest TLeaveRequest::MakeCancellation(const TLeaveRequest& accepted) {
    TLeaveRequest r =
        Make(accepted.CompanyId, accepted.PersonId, accepted.AbsenceKind, accepted.DateFrom, accepted.DateTo);
    r.Hours = accepted.Hours;
    r.Kind = lrkCancellation;
    r.CancelledRequestId = accepted.Id;
    r.CancelledNumber = accepted.Number;
    r.PersonName = accepted.PersonName;
    return r;
}

TLeaveRequest TLeaveRequest::Normalized() const {
    TLeaveRequest r = *this;
    r.Number = AsciiUpperCase(Trim(Number));
    r.DateFrom = DateOf(DateFrom);
    r.DateTo = DateOf(DateTo);
    // Positive hours are rounded to two decimals; zero or negative hours become 0.
    r.Hours = Hours > Money(0) ? RoundMoneyToGrosz(Hours) : Money(0);
    r.Notes = Trim(Notes);
    r.DecisionNote = Trim(DecisionNote);
    // A leave request never refers to a cancelled request; only a cancellation keeps that id.
    if (r.Kind == lrkLeave) r.CancelledRequestId = 0;
    // Deciding on one's own behalf is stored as 0, the same rule ApplyDecision and
    // TLeaveHistoryEntry::Make keep.
    if (r.DecidedOnBehalfOfUserId == r.DecidedByUserId) r.DecidedOnBehalfOfUserId = 0;
    // A waiting request carries no decision, so every decision field is cleared even if the caller
    // left one set.
    if (r.State == lrsSubmitted) {
        r.DecidedByUserId = 0;
        r.DecidedOnBehalfOfUserId = 0;
        r.DecisionReason = ldrNone;
        r.DecidedAt = 0;
        r.DecisionNote.clear();
    }
    return r;
}

bool TLeaveRequest::CanRequestCancellation(TDateTime today) const {
    // Strictly after today: a leave that starts today can no longer be cancelled.
    return Kind == lrkLeave && State == lrsAccepted && DateOf(DateFrom) > DateOf(today);
}

bool TLeaveRequest::IsUrgent(TDateTime today, int32_t escalationDays) const {
    if (State != lrsSubmitted) return false;
    if (IsUrgentLeaveKind(AbsenceKind)) return true;
    // With escalationDays 3, a request starting three days after today gives 3 <= 3 and is urgent,
    // four days gives 4 and is not; a start in the past gives a negative difference and is always
    // urgent.
    return DayNumber(DateFrom) - DayNumber(today) <= std::max(escalationDays, 0);
}

int32_t TLeaveRequest::DayCount() const {
    const int64_t from = DayNumber(DateFrom), to = DayNumber(DateTo);
    // For 1 to 5 July the day numbers differ by 4, so the count is 5.
    if (DateFrom == 0 || from > to) return 0;
    return static_cast<int32_t>(to - from + 1);
}

bool TLeaveRequest::Overlaps(TDateTime from, TDateTime to) const {
    // Both ends are inclusive: a request of 1 to 5 July overlaps 5 to 10 July because they share
    // the 5th.
    return DayNumber(to) >= DayNumber(DateFrom) && DayNumber(DateTo) >= DayNumber(from);
}

std::string TLeaveRequest::NumberText() const {
    std::string text = Trim(Number);
    return text.empty() ? "(nowy)" : text;
}

TLeaveDecider TLeaveRequest::Decider() const {
    if (DecidedByUserId == 0) return {};
    TLeaveDecider d = TLeaveDecider::Make(DecidedByUserId, DecisionReason, DecidedOnBehalfOfUserId);
    d.UserName = DecidedByName;
    d.OnBehalfOfName = DecidedOnBehalfOfName;
    return d;
}

void TLeaveRequest::ApplyDecision(TLeaveRequest& request, bool accept, const TLeaveDecider& decider,
                                  TDateTime date, std::string_view note) {
    request.State = accept ? lrsAccepted : lrsRejected;
    request.DecidedByUserId = decider.UserId;
    // When the decider acts in his own right the on-behalf id is stored as 0, not repeated.
    request.DecidedOnBehalfOfUserId =
        decider.OnBehalfOfUserId == decider.UserId ? 0 : decider.OnBehalfOfUserId;
    request.DecisionReason = decider.Reason;
    request.DecidedAt = date;
    request.DecisionNote = Trim(note);
    request.DecidedByName = decider.UserName;
    request.DecidedOnBehalfOfName = decider.OnBehalfOfName;
}

TAbsence TLeaveRequest::ToAbsence() const {
    // The payroll absence gets company, person, kind and period; the request number goes only into
    // its notes.
    TAbsence a = TAbsence::Make(CompanyId, PersonId, AbsenceKind, DateFrom, DateTo);
    const std::string number = Trim(Number);
    if (!number.empty()) a.Notes = "Wniosek " + number;
    return a;
}

// Sequence 3 in year 2025 gives "WU/3/2025".
std::string FormatLeaveRequestNumber(int32_t sequence, int32_t year) {
    return Format("%s/%d/%d", NumberPrefix, sequence, year);
}

std::string LeaveDateText(TDateTime date) {
    return IsoDateText(date);
}

std::string LeavePeriodText(TDateTime from, TDateTime to) {
    // A zero end, or one on or after LeaveLastDate, is shown as an open end rather than as a date.
    if (to == 0 || DateOf(to) >= LeaveLastDate) return LeaveDateText(from) + " - bez końca";
    if (DayNumber(from) == DayNumber(to)) return LeaveDateText(from);
    return LeaveDateText(from) + " - " + LeaveDateText(to);
}

std::string LeaveHoursText(Money hours) {
    // The "0.##" mask drops trailing zeros, so 8 hours read "8 godz.".
    return FormatCurr("0.##", hours) + " godz.";
}

std::string LeaveRequestSummaryText(const TLeaveRequest& request) {
    std::string text =
        AbsenceKindText(request.AbsenceKind) + " " + LeavePeriodText(request.DateFrom, request.DateTo);
    // Zero hours are left out of the summary entirely.
    if (request.Hours > Money(0)) text += " (" + LeaveHoursText(request.Hours) + ")";
    return request.IsCancellation() ? "Anulowanie: " + text : text;
}

std::string LeaveHistoryText(TLeaveHistoryEvent event, const TLeaveRequest& request, std::string_view note) {
    std::string text = LeaveHistoryEventText(event);
    const std::string number = Trim(request.Number);
    if (!number.empty()) text += " " + number;
    text += ": " + LeaveRequestSummaryText(request);
    const std::string trimmedNote = Trim(note);
    // The note is appended only when it is not blank after trimming.
    if (!trimmedNote.empty()) text += " - " + trimmedNote;
    return text;
}

TLeaveHistoryEntry TLeaveHistoryEntry::Make(int32_t requestId, TLeaveHistoryEvent event, int32_t userId,
                                            int32_t onBehalfOfUserId, TDateTime date, std::string_view author,
                                            std::string_view description) {
    TLeaveHistoryEntry e;
    e.RequestId = requestId;
    e.Event = event;
    e.UserId = userId;
    // Same own-behalf rule as the request's decision fields.
    e.OnBehalfOfUserId = onBehalfOfUserId == userId ? 0 : onBehalfOfUserId;
    e.Date = date;
    e.Author = Trim(author);
    e.Description = Trim(description);
    return e;
}

bool TLeaveRequestFilter::Matches(const TLeaveRequest& request) const {
    // The date bounds test overlap with an inclusive window: with DateFrom 10 and DateTo 20, a
    // request of 5 to 12 matches and one of 21 to 25 does not.
    return (CompanyId == 0 || CompanyId == request.CompanyId) &&
           (PersonId == 0 || PersonId == request.PersonId) &&
           (States.Empty() || States.Contains(request.State)) &&
           (Kinds.Empty() || Kinds.Contains(request.AbsenceKind)) &&
           (DecidedByUserId == 0 || DecidedByUserId == request.DecidedByUserId) &&
           (DateFrom == 0 || DayNumber(request.DateTo) >= DayNumber(DateFrom)) &&
           (DateTo == 0 || DayNumber(DateTo) >= DayNumber(request.DateFrom));
}

// The counts narrow size_t to int32_t.
int32_t LeaveRequestCount(const TLeaveRequests& list) {
    return static_cast<int32_t>(list.size());
}
void AddLeaveRequest(TLeaveRequests& list, const TLeaveRequest& request) {
    list.push_back(request);
}
int32_t LeaveHistoryEntryCount(const TLeaveHistoryEntries& list) {
    return static_cast<int32_t>(list.size());
}
void AddLeaveHistoryEntry(TLeaveHistoryEntries& list, const TLeaveHistoryEntry& entry) {
    list.push_back(entry);
}
