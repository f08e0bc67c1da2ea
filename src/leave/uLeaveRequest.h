#pragma once
// The value model of a leave request: the request record with its stored codes and texts, the seven
// requestable absence kinds, the predicates that say which operations a request admits, its number, its
// payroll absence, the texts written into history rows, mails and log lines, the history entry, the
// request filter and the module's errors. Pure computation: today's date is always an argument.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/Money.h"
#include "leave/uLeaveDecider.h"
#include "payroll/model/uPayrollAbsence.h"

// Every refusal of the leave module; the message is a complete Polish sentence shown as it stands.
QUILL_DECLARE_EXCEPTION(ELeaveRequestError, Exception);
// Changed by someone else meanwhile, or no longer in a state that admits the operation.
QUILL_DECLARE_EXCEPTION(ELeaveRequestConflictError, ELeaveRequestError);
// The user may not do this with the request or the person.
QUILL_DECLARE_EXCEPTION(ELeaveRequestAccessError, ELeaveRequestError);

// A set of a small enumeration as bits over its ordinals (Delphi `set of`); ordinals from 32 on are
// never members.
template <class E>
class TLeaveEnumSet {
public:
    constexpr TLeaveEnumSet() = default;
    constexpr TLeaveEnumSet(std::initializer_list<E> items) {
        for (E e : items) FBits |= Bit(e);
    }
    static constexpr TLeaveEnumSet FromBits(uint32_t bits) {
        TLeaveEnumSet s;
        s.FBits = bits;
        return s;
    }
    constexpr uint32_t Bits() const { return FBits; }
    constexpr bool Contains(E e) const { return (FBits & Bit(e)) != 0; }
    constexpr bool Empty() const { return FBits == 0; }
    void Include(E e) { FBits |= Bit(e); }
    void Exclude(E e) { FBits &= ~Bit(e); }
    constexpr TLeaveEnumSet operator+(TLeaveEnumSet o) const { return FromBits(FBits | o.FBits); }
    constexpr TLeaveEnumSet operator*(TLeaveEnumSet o) const { return FromBits(FBits & o.FBits); }
    constexpr TLeaveEnumSet operator-(TLeaveEnumSet o) const { return FromBits(FBits & ~o.FBits); }
    constexpr bool operator==(const TLeaveEnumSet&) const = default;

private:
    static constexpr uint32_t Bit(E e) {
        return static_cast<unsigned>(e) < 32 ? uint32_t(1) << static_cast<unsigned>(e) : 0;
    }
    uint32_t FBits = 0;
};

// Stored as ordinal + 1.
enum TLeaveRequestKind : uint8_t { lrkLeave, lrkCancellation };

// Stored as ordinal + 1 (1 to 6).
enum TLeaveRequestState : uint8_t {
    lrsSubmitted,
    lrsAccepted,
    lrsRejected,
    lrsWithdrawn,
    lrsCancelled,
    lrsCancelledByHr
};
using TLeaveRequestStates = TLeaveEnumSet<TLeaveRequestState>;

// Stored as ordinal + 1.
enum TLeaveHistoryEvent : uint8_t {
    lheSubmitted,
    lheForwarded,
    lheEscalated,
    lheAccepted,
    lheRejected,
    lheWithdrawn,
    lheCancelled,
    lheCancelledByHr
};

using TLeaveAbsenceKinds = TLeaveEnumSet<TAbsenceKind>;

// The latest day the module accepts (31.12.2099); an open end is read as this day.
constexpr TDate LeaveLastDate = 73050;

int32_t LeaveRequestStateCode(TLeaveRequestState value);
// Raise ELeaveRequestError with "Nieznany stan wniosku urlopowego: %d." and the like for an unknown code.
TLeaveRequestState LeaveRequestStateFromCode(int32_t code);
int32_t LeaveRequestKindCode(TLeaveRequestKind value);
TLeaveRequestKind LeaveRequestKindFromCode(int32_t code);
int32_t LeaveHistoryEventCode(TLeaveHistoryEvent value);
TLeaveHistoryEvent LeaveHistoryEventFromCode(int32_t code);
int32_t LeaveDeciderReasonCode(TLeaveDeciderReason value);  // the bare ordinal
TLeaveDeciderReason LeaveDeciderReasonFromCode(int32_t code);
// Empty for a value outside the enumeration.
std::string LeaveRequestStateText(TLeaveRequestState value);
std::string LeaveHistoryEventText(TLeaveHistoryEvent value);

// The seven kinds a request can be filed for, in display order (annual leave first, unpaid last).
std::vector<TAbsenceKind> LeaveAbsenceKindList();
TLeaveAbsenceKinds AllLeaveAbsenceKinds();
bool IsLeaveAbsenceKind(TAbsenceKind kind);
// On-demand leave: urgent from the moment it is filed, and never for days before today.
bool IsUrgentLeaveKind(TAbsenceKind kind);
bool IsBackdatableLeaveKind(TAbsenceKind kind);

struct TLeaveRequest {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t Year = 0;
    int32_t Sequence = 0;
    std::string Number;  // "WU/3/2025"
    int32_t PersonId = 0;
    TAbsenceKind AbsenceKind = akSickness;
    TDate DateFrom = 0;
    TDate DateTo = 0;  // inclusive
    Money Hours;       // always 0 once validated: requests are in whole days
    std::string Notes;
    TLeaveRequestKind Kind = lrkLeave;
    int32_t CancelledRequestId = 0;  // a cancellation: the accepted leave it asks to cancel
    TLeaveRequestState State = lrsSubmitted;
    TDateTime SubmittedAt = 0;
    int32_t SubmittedByUserId = 0;
    int32_t DecidedByUserId = 0;
    int32_t DecidedOnBehalfOfUserId = 0;
    TLeaveDeciderReason DecisionReason = ldrNone;
    TDateTime DecidedAt = 0;
    std::string DecisionNote;
    int32_t AbsenceId = 0;  // the payroll absence of an accepted leave
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;
    // Read with the row.
    std::string PersonName;
    std::string SubmittedByName;
    std::string DecidedByName;
    std::string DecidedOnBehalfOfName;
    std::string CancelledNumber;
    // Computed from the working time.
    int32_t WorkDays = 0;
    Money WorkHours;

    // A new waiting leave request with these fields, the days cut to whole days.
    static TLeaveRequest Make(int32_t companyId, int32_t personId, TAbsenceKind absenceKind,
                              TDateTime dateFrom, TDateTime dateTo);
    // The request to cancel an accepted leave request.
    static TLeaveRequest MakeCancellation(const TLeaveRequest& accepted);
    // A copy with the number trimmed and upper case, whole days, hours to the grosz (none when not
    // positive), texts trimmed, and no decision while it waits.
    TLeaveRequest Normalized() const;
    bool IsNew() const { return Id == 0; }
    bool IsPending() const { return State == lrsSubmitted; }
    bool IsPendingLeave() const { return Kind == lrkLeave && State == lrsSubmitted; }
    bool IsCancellation() const { return Kind == lrkCancellation; }
    bool CanWithdraw() const { return State == lrsSubmitted; }
    // An accepted leave that has not begun yet.
    bool CanRequestCancellation(TDateTime today) const;
    // Waiting and on-demand, or starting within the escalation days (negative ones count as 0).
    bool IsUrgent(TDateTime today, int32_t escalationDays) const;
    int32_t DayCount() const;  // calendar days; 0 when DateFrom is empty or after DateTo
    bool Overlaps(TDateTime from, TDateTime to) const;  // at least one common day
    std::string NumberText() const;                     // the trimmed number, or "(nowy)"
    // The decision's decider; empty while nobody decided.
    TLeaveDecider Decider() const;
    static void ApplyDecision(TLeaveRequest& request, bool accept, const TLeaveDecider& decider,
                              TDateTime date, std::string_view note);
    // The payroll absence of the accepted leave, noted "Wniosek <number>" when it has a number.
    TAbsence ToAbsence() const;
};
using TLeaveRequests = std::vector<TLeaveRequest>;

std::string FormatLeaveRequestNumber(int32_t sequence, int32_t year);  // "WU/3/2025"

std::string LeaveDateText(TDateTime date);  // "2025-07-01" whatever the regional settings
// "2025-07-01 - 2025-07-05", one date for one day, "2025-07-01 - bez końca" without an end.
std::string LeavePeriodText(TDateTime from, TDateTime to);
std::string LeaveHoursText(Money hours);  // "7,5 godz."
// "<kind> <period>[ (<hours>)]", preceded by "Anulowanie: " for a cancellation.
std::string LeaveRequestSummaryText(const TLeaveRequest& request);
// "<event>[ <number>]: <summary>[ - <note>]", the description of a history row.
std::string LeaveHistoryText(TLeaveHistoryEvent event, const TLeaveRequest& request, std::string_view note);

struct TLeaveHistoryEntry {
    int32_t Id = 0;
    int32_t RequestId = 0;
    TLeaveHistoryEvent Event = lheSubmitted;
    int32_t UserId = 0;            // 0: the program itself
    int32_t OnBehalfOfUserId = 0;  // 0: in his own right
    TDateTime Date = 0;
    std::string Author;
    std::string Description;
    std::string UserName;  // read with the row
    std::string OnBehalfOfName;

    // Acting on one's own behalf is stored as 0; author and description trimmed.
    static TLeaveHistoryEntry Make(int32_t requestId, TLeaveHistoryEvent event, int32_t userId,
                                   int32_t onBehalfOfUserId, TDateTime date, std::string_view author,
                                   std::string_view description);
};
using TLeaveHistoryEntries = std::vector<TLeaveHistoryEntry>;

// A selection of requests; an empty criterion (0, an empty set) admits every request.
struct TLeaveRequestFilter {
    int32_t CompanyId = 0;
    int32_t PersonId = 0;
    TLeaveRequestStates States;
    TLeaveAbsenceKinds Kinds;
    TDate DateFrom = 0;  // requests ending on or after this day
    TDate DateTo = 0;    // requests starting on or before this day
    int32_t DecidedByUserId = 0;

    bool Matches(const TLeaveRequest& request) const;
};

int32_t LeaveRequestCount(const TLeaveRequests& list);
void AddLeaveRequest(TLeaveRequests& list, const TLeaveRequest& request);
int32_t LeaveHistoryEntryCount(const TLeaveHistoryEntries& list);
void AddLeaveHistoryEntry(TLeaveHistoryEntries& list, const TLeaveHistoryEntry& entry);
