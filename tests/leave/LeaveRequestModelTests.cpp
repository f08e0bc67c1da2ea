/*
 * Tests for the leave-request record and its helpers, with no database. They cover how state,
 * kind, event and decider codes are stored and read back, and which absence kinds can be
 * requested. They also cover the record rules: making, normalising, urgency, cancellation, day
 * counts, overlaps, decisions and conversion to an absence. The remaining tests check the display
 * texts, history entries, filter matching and list appends. The tests share only the D and Units
 * helpers and the AcceptedLeave builder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "leave/uLeaveRequest.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::ThrowsMessage;

// Builds a whole-day date; tests add fractions such as +0.75 to model a time of day that the code
// under test must cut off or ignore.
TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}
Money Units(int64_t units) {
    return Money::FromUnits(units);
}

// An accepted leave WU/3/2025 of person 4 in company 2, 1 to 5 July 2025.
TLeaveRequest AcceptedLeave() {
    // Make leaves a new request (Id 0, submitted), so id, number, name and state are overwritten
    // to get a stored, accepted leave.
    TLeaveRequest r = TLeaveRequest::Make(2, 4, akLeave, D(2025, 7, 1), D(2025, 7, 5));
    r.Id = 30;
    r.Number = "WU/3/2025";
    r.PersonName = "Kowalska Anna";
    r.State = lrsAccepted;
    return r;
}

// State codes are the enumerator plus one, so lrsSubmitted is stored as 1 and a stored 0 is
// refused rather than read as a state.
TEST(LeaveRequestCodes, EncodeAndDecodeEveryValueAndRefuseUnknownCodes) {
    for (int s = lrsSubmitted; s <= lrsCancelledByHr; ++s) {
        EXPECT_EQ(LeaveRequestStateCode(TLeaveRequestState(s)), s + 1);
        EXPECT_EQ(LeaveRequestStateFromCode(s + 1), TLeaveRequestState(s));
    }
    // Events are only checked to round-trip; their stored values are not pinned here.
    for (int e = lheSubmitted; e <= lheCancelledByHr; ++e)
        EXPECT_EQ(LeaveHistoryEventFromCode(LeaveHistoryEventCode(TLeaveHistoryEvent(e))),
                  TLeaveHistoryEvent(e));
    EXPECT_EQ(LeaveRequestKindCode(lrkCancellation), 2);
    EXPECT_EQ(LeaveRequestKindFromCode(1), lrkLeave);
    EXPECT_EQ(LeaveDeciderReasonCode(ldrHr), 5);
    // Unlike states, decider reason code 0 is valid and means ldrNone; ldrHr stores 5 and 6 is
    // refused.
    EXPECT_EQ(LeaveDeciderReasonFromCode(0), ldrNone);

    // Each decode is wrapped in a lambda so ThrowsMessage can call it; the expected message
    // repeats the refused code as given.
    struct Case {
        std::function<void()> decode;
        const char* message;
    } cases[] = {
        {[] { LeaveRequestStateFromCode(0); }, "Nieznany stan wniosku urlopowego: 0."},
        {[] { LeaveRequestStateFromCode(7); }, "Nieznany stan wniosku urlopowego: 7."},
        {[] { LeaveRequestKindFromCode(3); }, "Nieznany rodzaj wniosku urlopowego: 3."},
        {[] { LeaveHistoryEventFromCode(9); }, "Nieznane zdarzenie historii wniosku urlopowego: 9."},
        {[] { LeaveDeciderReasonFromCode(-1); }, "Nieznana podstawa decyzji o wniosku urlopowym: -1."},
        {[] { LeaveDeciderReasonFromCode(6); }, "Nieznana podstawa decyzji o wniosku urlopowym: 6."},
    };
    // The exception must be an ELeaveRequestError and its message must equal the case text
    // exactly.
    for (const Case& c : cases) EXPECT_THAT(c.decode, ThrowsMessage<ELeaveRequestError>(c.message));
}

// The text lookups answer an empty string for a value outside the enumeration, while the FromCode
// decoders throw.
TEST(LeaveRequestCodes, StateAndEventTextsWithNothingOutsideTheEnumeration) {
    EXPECT_EQ(LeaveRequestStateText(lrsSubmitted), "Złożony");
    EXPECT_EQ(LeaveRequestStateText(lrsCancelledByHr), "Anulowany przez mervish");
    EXPECT_EQ(LeaveRequestStateText(TLeaveRequestState(6)), "");
    EXPECT_EQ(LeaveHistoryEventText(lheForwarded), "Przekazanie zastępcy");
    EXPECT_EQ(LeaveHistoryEventText(lheEscalated), "Wniosek pilny");
    EXPECT_EQ(LeaveHistoryEventText(lheCancelledByHr), "Anulowanie przez mervish");
    EXPECT_EQ(LeaveHistoryEventText(TLeaveHistoryEvent(8)), "");
}

TEST(LeaveKinds, SevenRequestableKindsInDisplayOrder) {
    EXPECT_THAT(LeaveAbsenceKindList(), ElementsAre(akLeave, akLeaveOnDemand, akOccasional, akChildCare,
                                                    akForceMajeure, akCarerLeave, akUnpaidLeave));
    // The whole set is pinned as one mask, so adding or dropping a requestable kind fails here as
    // well as in the list check.
    EXPECT_EQ(AllLeaveAbsenceKinds().Bits(), 0xFC80u);
    int requestable = 0;
    // Counts requestable kinds over the range from akSickness to akHealthLeave; seven must pass,
    // matching the seven-element list above.
    for (int k = akSickness; k <= akHealthLeave; ++k) requestable += IsLeaveAbsenceKind(TAbsenceKind(k));
    EXPECT_EQ(requestable, 7);
    EXPECT_FALSE(IsLeaveAbsenceKind(akSickness));
    EXPECT_FALSE(IsLeaveAbsenceKind(akParentalLeave));
    // On-demand leave is urgent by kind but cannot be backdated, while occasional leave can.
    EXPECT_TRUE(IsUrgentLeaveKind(akLeaveOnDemand));
    EXPECT_FALSE(IsUrgentLeaveKind(akLeave));
    EXPECT_FALSE(IsBackdatableLeaveKind(akLeaveOnDemand));
    EXPECT_TRUE(IsBackdatableLeaveKind(akOccasional));
}

TEST(LeaveRequestRecord, MakeCutsDaysAndCancellationCopiesTheAcceptedLeave) {
    // Make cuts both dates to whole days: 1 July 18:00 becomes 1 July and 2 July 12:00 becomes 2
    // July. It sets the request kind to lrkLeave and the state to submitted, whatever the absence
    // kind.
    const TLeaveRequest made =
        TLeaveRequest::Make(2, 4, akOccasional, D(2025, 7, 1) + 0.75, D(2025, 7, 2) + 0.5);
    EXPECT_EQ(made.DateFrom, D(2025, 7, 1));
    EXPECT_EQ(made.DateTo, D(2025, 7, 2));
    EXPECT_EQ(made.Kind, lrkLeave);
    EXPECT_EQ(made.State, lrsSubmitted);
    EXPECT_TRUE(made.IsNew());
    EXPECT_TRUE(made.IsPendingLeave());

    TLeaveRequest accepted = AcceptedLeave();
    accepted.Hours = Money(4);
    accepted.Notes = "wyjazd";
    accepted.AbsenceId = 77;
    // The cancellation copies company, person, absence kind, dates and hours, and points at the
    // leave by id 30 and number. It starts as a new request with no number, notes or absence link
    // of its own.
    const TLeaveRequest c = TLeaveRequest::MakeCancellation(accepted);
    EXPECT_EQ(c.Id, 0);
    EXPECT_EQ(c.Kind, lrkCancellation);
    EXPECT_EQ(c.State, lrsSubmitted);
    EXPECT_EQ(c.CompanyId, 2);
    EXPECT_EQ(c.PersonId, 4);
    EXPECT_EQ(c.AbsenceKind, akLeave);
    EXPECT_EQ(c.DateFrom, D(2025, 7, 1));
    EXPECT_EQ(c.DateTo, D(2025, 7, 5));
    EXPECT_EQ(c.Hours, Money(4));
    EXPECT_EQ(c.CancelledRequestId, 30);
    EXPECT_EQ(c.CancelledNumber, "WU/3/2025");
    EXPECT_EQ(c.PersonName, "Kowalska Anna");
    EXPECT_EQ(c.Number, "");
    EXPECT_EQ(c.Notes, "");
    EXPECT_EQ(c.AbsenceId, 0);
    // IsPending covers waiting cancellations too, while IsPendingLeave only covers leave requests.
    EXPECT_TRUE(c.IsCancellation());
    EXPECT_FALSE(c.IsPendingLeave());
    EXPECT_TRUE(c.IsPending());
}

TEST(LeaveRequestRecord, NormalizedTrimsRoundsAndClearsTheDecisionOfAWaitingRequest) {
    TLeaveRequest r = TLeaveRequest::Make(1, 2, akLeave, D(2025, 7, 1), D(2025, 7, 2));
    // Fractions of 0.4 and 0.9 day must be dropped by Normalized, not rounded up to the next day.
    r.DateFrom += 0.4;
    r.DateTo += 0.9;
    // The number is trimmed and upper-cased: " wu/3/2025 " becomes "WU/3/2025".
    r.Number = " wu/3/2025 ";
    // Hours are brought to a multiple of 100 units (hundredths of an hour): 74560 becomes 74600.
    r.Hours = Units(74560);
    r.Notes = "  urlop  ";
    // A waiting leave request carries no cancelled reference and no decision, so Normalized clears
    // all of these.
    r.CancelledRequestId = 12;
    r.DecidedByUserId = 5;
    r.DecidedOnBehalfOfUserId = 6;
    r.DecisionReason = ldrSubstitution;
    r.DecidedAt = D(2025, 6, 30);
    r.DecisionNote = "ok";

    TLeaveRequest n = r.Normalized();
    EXPECT_EQ(n.Number, "WU/3/2025");
    EXPECT_EQ(n.DateFrom, D(2025, 7, 1));
    EXPECT_EQ(n.DateTo, D(2025, 7, 2));
    EXPECT_EQ(n.Hours, Units(74600));
    EXPECT_EQ(n.Notes, "urlop");
    EXPECT_EQ(n.CancelledRequestId, 0);
    EXPECT_EQ(n.DecidedByUserId, 0);
    EXPECT_EQ(n.DecidedOnBehalfOfUserId, 0);
    EXPECT_EQ(n.DecisionReason, ldrNone);
    EXPECT_EQ(n.DecidedAt, 0);
    EXPECT_EQ(n.DecisionNote, "");

    // Negative hours are clamped to zero.
    r.Hours = Money(-2);
    EXPECT_EQ(r.Normalized().Hours, Money(0));

    // A decided cancellation keeps its decision and its reference; acting for oneself is stored as 0.
    r.Kind = lrkCancellation;
    r.State = lrsAccepted;
    r.DecidedOnBehalfOfUserId = 5;
    // The decision note is trimmed like the other texts.
    r.DecisionNote = " zgoda ";
    n = r.Normalized();
    EXPECT_EQ(n.CancelledRequestId, 12);
    EXPECT_EQ(n.DecidedByUserId, 5);
    EXPECT_EQ(n.DecidedOnBehalfOfUserId, 0);
    EXPECT_EQ(n.DecisionReason, ldrSubstitution);
    EXPECT_EQ(n.DecisionNote, "zgoda");
}

// Urgency compares whole days between today and the first day with the escalation limit; the time
// of day in today is ignored.
TEST(LeaveRequestRecord, UrgencyCountsDaysBeforeTheFirstDay) {
    const TDate today = D(2025, 7, 1) + 0.6;  // the time of day plays no part
    struct Case {
        TAbsenceKind kind;
        TLeaveRequestState state;
        TDate from;
        int escalationDays;
        bool urgent;
    } cases[] = {
        {akLeave, lrsSubmitted, D(2025, 7, 3), 2, true},
        {akLeave, lrsSubmitted, D(2025, 7, 4), 2, false},
        {akLeave, lrsSubmitted, D(2025, 6, 20), 2, true},  // already begun
        {akLeave, lrsSubmitted, D(2025, 7, 1), -5, true},
        {akLeave, lrsSubmitted, D(2025, 7, 2), -5, false},
        {akLeave, lrsSubmitted, D(2025, 7, 2), 0, false},
        {akLeaveOnDemand, lrsSubmitted, D(2025, 9, 1), 2, true},
        {akLeaveOnDemand, lrsRejected, D(2025, 7, 1), 2, false},
        {akLeave, lrsAccepted, D(2025, 7, 1), 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(IsoDateText(c.from) + " / " + std::to_string(c.escalationDays));
        // Only the first day matters for urgency, so every case uses a two-day span.
        TLeaveRequest r = TLeaveRequest::Make(1, 2, c.kind, c.from, c.from + 1);
        r.State = c.state;
        EXPECT_EQ(r.IsUrgent(today, c.escalationDays), c.urgent);
    }
}

TEST(LeaveRequestRecord, CancellationCanBeAskedOnlyForAnAcceptedLeaveNotYetBegun) {
    TLeaveRequest leave = TLeaveRequest::Make(1, 2, akLeave, D(2025, 7, 10), D(2025, 7, 12));
    leave.State = lrsAccepted;
    // Cancellation may be asked up to the last moment before the first day (9 July 23:45) but not
    // from 10 July 00:00 on.
    EXPECT_TRUE(leave.CanRequestCancellation(D(2025, 7, 9) + 0.99));
    EXPECT_FALSE(leave.CanRequestCancellation(D(2025, 7, 10)));
    // An accepted leave can only be cancelled by a cancellation request, and a waiting one can
    // only be withdrawn.
    EXPECT_FALSE(leave.CanWithdraw());

    TLeaveRequest waiting = leave;
    waiting.State = lrsSubmitted;
    EXPECT_FALSE(waiting.CanRequestCancellation(D(2025, 7, 1)));
    EXPECT_TRUE(waiting.CanWithdraw());

    TLeaveRequest cancellation = TLeaveRequest::MakeCancellation(leave);
    cancellation.State = lrsAccepted;
    // An accepted cancellation cannot itself be cancelled.
    EXPECT_FALSE(cancellation.CanRequestCancellation(D(2025, 7, 1)));
}

TEST(LeaveRequestRecord, DayCountAndOverlapInWholeDays) {
    // Both ends are counted: all of leap year 2024 is 366 days and a single day is 1. A reversed
    // range or a zero start gives 0.
    EXPECT_EQ(TLeaveRequest::Make(1, 2, akLeave, D(2024, 1, 1), D(2024, 12, 31)).DayCount(), 366);
    EXPECT_EQ(TLeaveRequest::Make(1, 2, akLeave, D(2025, 7, 1), D(2025, 7, 1)).DayCount(), 1);
    EXPECT_EQ(TLeaveRequest::Make(1, 2, akLeave, D(2025, 7, 2), D(2025, 7, 1)).DayCount(), 0);
    EXPECT_EQ(TLeaveRequest::Make(1, 2, akLeave, 0, D(2025, 7, 1)).DayCount(), 0);

    const TLeaveRequest r = TLeaveRequest::Make(1, 2, akLeave, D(2025, 7, 3), D(2025, 7, 5));
    // Overlap is by whole days: a range starting at 21:36 on the last day still touches, and one
    // ending at 21:36 on 2 July does not reach 3 July.
    EXPECT_TRUE(r.Overlaps(D(2025, 7, 5) + 0.9, D(2025, 7, 9)));
    EXPECT_TRUE(r.Overlaps(D(2025, 7, 1), D(2025, 7, 3) + 0.1));
    EXPECT_TRUE(r.Overlaps(D(2025, 7, 4), D(2025, 7, 4)));
    EXPECT_FALSE(r.Overlaps(D(2025, 7, 6), D(2025, 7, 9)));
    EXPECT_FALSE(r.Overlaps(D(2025, 6, 1), D(2025, 7, 2) + 0.9));
}

TEST(LeaveRequestRecord, DecisionIsAppliedAndReadBackAsItsDecider) {
    TLeaveRequest r = TLeaveRequest::Make(1, 2, akLeave, D(2025, 7, 1), D(2025, 7, 2));
    // An undecided request yields an empty decider: user 0 and ldrNone.
    EXPECT_EQ(r.Decider().UserId, 0);
    EXPECT_EQ(r.Decider().Reason, ldrNone);

    // User 12 decides for user 8 by substitution. ApplyDecision with false rejects, keeps the time
    // of DecidedAt, and trims the note.
    TLeaveDecider d = TLeaveDecider::Make(12, ldrSubstitution, 8);
    d.UserName = "Nowak Jan";
    d.OnBehalfOfName = "Wiśniewski Piotr";
    TLeaveRequest::ApplyDecision(r, false, d, D(2025, 6, 30) + 0.5, "  brak zastępstwa ");
    EXPECT_EQ(r.State, lrsRejected);
    EXPECT_EQ(r.DecidedByUserId, 12);
    EXPECT_EQ(r.DecidedOnBehalfOfUserId, 8);
    EXPECT_EQ(r.DecisionReason, ldrSubstitution);
    EXPECT_EQ(r.DecidedAt, D(2025, 6, 30) + 0.5);
    EXPECT_EQ(r.DecisionNote, "brak zastępstwa");
    const TLeaveDecider back = r.Decider();
    // The names set on the decider come back through the request, since the decider read from it
    // displays both.
    EXPECT_EQ(back.DisplayText(), "Nowak Jan (w zastępstwie za Wiśniewski Piotr)");
    EXPECT_EQ(back.Reason, ldrSubstitution);

    d.OnBehalfOfUserId = 12;  // a record built by hand that names himself
    // The on-behalf id equals the deciding user, so it is stored as 0 and the decider is not
    // acting for anyone else.
    TLeaveRequest::ApplyDecision(r, true, d, D(2025, 6, 30), "");
    EXPECT_EQ(r.State, lrsAccepted);
    EXPECT_EQ(r.DecidedOnBehalfOfUserId, 0);
    EXPECT_FALSE(r.Decider().IsOnBehalf());
}

TEST(LeaveRequestRecord, AcceptedLeaveBecomesAnAbsenceNotedWithItsNumber) {
    TLeaveRequest r = AcceptedLeave();
    r.Number = " WU/3/2025 ";
    r.Notes = "wyjazd";
    r.Hours = Money(3);
    // The absence is new (Id 0) and keeps company, person, kind and dates. Its note is "Wniosek "
    // plus the trimmed number, and the request's own notes and hours are not carried over.
    TAbsence a = r.ToAbsence();
    EXPECT_EQ(a.Id, 0);
    EXPECT_EQ(a.CompanyId, 2);
    EXPECT_EQ(a.PersonId, 4);
    EXPECT_EQ(a.Kind, akLeave);
    EXPECT_EQ(a.DateFrom, D(2025, 7, 1));
    EXPECT_EQ(a.DateTo, D(2025, 7, 5));
    EXPECT_EQ(a.Notes, "Wniosek WU/3/2025");
    EXPECT_EQ(a.PersonName, "");

    // A blank number gives no absence note, and NumberText shows the new-request label instead.
    r.Number = "  ";
    EXPECT_EQ(r.ToAbsence().Notes, "");
    EXPECT_EQ(r.NumberText(), "(nowy)");
}

TEST(LeaveRequestTexts, NumberDatesPeriodsAndHours) {
    // Number format is prefix/sequence/year with no padding.
    EXPECT_EQ(FormatLeaveRequestNumber(3, 2025), "WU/3/2025");
    EXPECT_EQ(FormatLeaveRequestNumber(120, 2026), "WU/120/2026");
    EXPECT_EQ(LeaveDateText(D(2025, 7, 1) + 0.5), "2025-07-01");

    const TDate from = D(2025, 7, 1);
    // An end of 0 or of 31 Dec 2099 reads as open-ended, but 30 Dec 2099 is printed. An end on the
    // same day, even with a time, prints a single date.
    EXPECT_EQ(LeavePeriodText(from, 0), "2025-07-01 - bez końca");
    EXPECT_EQ(LeavePeriodText(from, D(2099, 12, 31)), "2025-07-01 - bez końca");
    EXPECT_EQ(LeavePeriodText(from, D(2099, 12, 30)), "2025-07-01 - 2099-12-30");
    EXPECT_EQ(LeavePeriodText(from, from + 0.7), "2025-07-01");
    EXPECT_EQ(LeavePeriodText(from, D(2025, 7, 5)), "2025-07-01 - 2025-07-05");

    // Hours use a decimal comma with trailing zeros dropped: 75000 units gives "7,5", and 12345
    // units gives "1,23", two decimals at most.
    EXPECT_EQ(LeaveHoursText(Units(75000)), "7,5 godz.");
    EXPECT_EQ(LeaveHoursText(Money(8)), "8 godz.");
    EXPECT_EQ(LeaveHoursText(Units(12345)), "1,23 godz.");
    EXPECT_EQ(LeaveHoursText(Money(1234)), "1234 godz.");
}

TEST(LeaveRequestTexts, SummaryAndHistoryDescription) {
    TLeaveRequest r = AcceptedLeave();
    EXPECT_EQ(LeaveRequestSummaryText(r), "Urlop wypoczynkowy 2025-07-01 - 2025-07-05");
    // A blank note adds nothing; the text is the event word, the number, then the summary.
    EXPECT_EQ(LeaveHistoryText(lheSubmitted, r, "  "),
              "Złożenie WU/3/2025: Urlop wypoczynkowy 2025-07-01 - 2025-07-05");

    // The cancellation has an empty number and its history text carries none. Its summary is
    // prefixed and shows the hours, and the trimmed note follows after " - ".
    TLeaveRequest c = TLeaveRequest::MakeCancellation(r);
    c.Hours = Units(75000);
    EXPECT_EQ(LeaveRequestSummaryText(c),
              "Anulowanie: Urlop wypoczynkowy 2025-07-01 - 2025-07-05 (7,5 godz.)");
    EXPECT_EQ(
        LeaveHistoryText(lheRejected, c, " zmiana planów "),
        "Odrzucenie: Anulowanie: Urlop wypoczynkowy 2025-07-01 - 2025-07-05 (7,5 godz.) - zmiana planów");
}

TEST(LeaveHistoryEntry, MakeTrimsTextsAndDropsActingForOneself) {
    // Make trims author and description and keeps the time of the date. The on-behalf id 5 equals
    // the user 5, so it becomes 0.
    const TLeaveHistoryEntry e = TLeaveHistoryEntry::Make(9, lheAccepted, 5, 5, D(2025, 7, 1) + 0.25,
                                                          " Nowak Jan ", " Akceptacja WU/1/2025 ");
    EXPECT_EQ(e.Id, 0);
    EXPECT_EQ(e.RequestId, 9);
    EXPECT_EQ(e.Event, lheAccepted);
    EXPECT_EQ(e.UserId, 5);
    EXPECT_EQ(e.OnBehalfOfUserId, 0);
    EXPECT_EQ(e.Date, D(2025, 7, 1) + 0.25);
    EXPECT_EQ(e.Author, "Nowak Jan");
    EXPECT_EQ(e.Description, "Akceptacja WU/1/2025");
    // A different on-behalf user (7) is kept.
    EXPECT_EQ(TLeaveHistoryEntry::Make(9, lheAccepted, 5, 7, 0, "", "").OnBehalfOfUserId, 7);

    TLeaveHistoryEntries list;
    AddLeaveHistoryEntry(list, e);
    // An entry with user 0 and author "program" is accepted as is.
    AddLeaveHistoryEntry(list, TLeaveHistoryEntry::Make(9, lheCancelled, 0, 0, 0, "program", ""));
    EXPECT_EQ(LeaveHistoryEntryCount(list), 2);
    EXPECT_EQ(list[1].Event, lheCancelled);
}

TEST(LeaveRequestFilter, EveryCriterionThatIsSetMustHold) {
    TLeaveRequest r = AcceptedLeave();  // company 2, person 4, annual leave 1..5 July 2025
    r.DecidedByUserId = 7;
    // An empty filter sets no criterion and matches everything.
    EXPECT_TRUE(TLeaveRequestFilter{}.Matches(r));

    struct Case {
        const char* name;
        std::function<void(TLeaveRequestFilter&)> set;
        bool matches;
    } cases[] = {
        {"company", [](auto& f) { f.CompanyId = 2; }, true},
        {"other company", [](auto& f) { f.CompanyId = 3; }, false},
        {"person", [](auto& f) { f.PersonId = 4; }, true},
        {"other person", [](auto& f) { f.PersonId = 5; }, false},
        {"states",
         [](auto& f) {
             f.States = {lrsSubmitted, lrsAccepted};
         },
         true},
        {"other states", [](auto& f) { f.States = {lrsSubmitted}; }, false},
        {"kinds", [](auto& f) { f.Kinds = {akLeave}; }, true},
        {"other kinds",
         [](auto& f) {
             f.Kinds = {akOccasional, akLeaveOnDemand};
         },
         false},
        {"decider", [](auto& f) { f.DecidedByUserId = 7; }, true},
        {"other decider", [](auto& f) { f.DecidedByUserId = 8; }, false},
        {"from the last day", [](auto& f) { f.DateFrom = D(2025, 7, 5) + 0.5; }, true},
        {"from after it", [](auto& f) { f.DateFrom = D(2025, 7, 6); }, false},
        {"up to the first day", [](auto& f) { f.DateTo = D(2025, 7, 1); }, true},
        {"up to before it", [](auto& f) { f.DateTo = D(2025, 6, 30) + 0.9; }, false},
        {"a month around it",
         [](auto& f) {
             f.DateFrom = D(2025, 7, 1);
             f.DateTo = D(2025, 7, 31);
             f.States = {lrsAccepted};
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh filter per case, so criteria from earlier cases do not pile up.
        TLeaveRequestFilter f;
        c.set(f);
        EXPECT_EQ(f.Matches(r), c.matches);
    }
}

TEST(LeaveRequestList, AppendsInOrder) {
    TLeaveRequests list;
    // Requests are appended in call order, and the list keeps the values given.
    AddLeaveRequest(list, AcceptedLeave());
    AddLeaveRequest(list, TLeaveRequest::Make(1, 9, akOccasional, D(2025, 1, 1), D(2025, 1, 1)));
    ASSERT_EQ(LeaveRequestCount(list), 2);
    EXPECT_EQ(list[0].Id, 30);
    EXPECT_EQ(list[1].PersonId, 9);
}

}  // namespace
