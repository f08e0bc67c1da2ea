/*
 * Checks leave requests, decision notes, dated substitutions and standing substitutes field by
 * field, stopping at the first broken rule. The request check works on a normalised copy and
 * returns the failing field with a Polish message, so a form can focus that field. The two
 * substitution checks return only the message text, empty when valid. The rules run in a fixed
 * order, so later rules may assume the earlier ones held.
 */
#include "leave/uLeaveValidation.h"

#include "core/Format.h"
#include "core/Text.h"

namespace {

using TResult = TLeaveRequestValidationResult;

std::string KindText(const TLeaveRequest& request) {
    return AbsenceKindText(request.AbsenceKind);
}

// The rules on the days; the request is normalised.
TResult ValidateDays(const TLeaveRequest& r) {
    // Order matters here: the later comparisons assume both dates are set, so a missing date is
    // reported first.
    if (r.DateFrom <= 0) return TResult::Fail(lrfDateFrom, "Podaj datę od.");
    if (r.DateTo <= 0) return TResult::Fail(lrfDateTo, "Podaj datę do.");
    if (r.DateFrom > r.DateTo) return TResult::Fail(lrfDateTo, "Data do jest wcześniejsza niż data od.");
    if (r.DateTo > LeaveLastDate) return TResult::Fail(lrfDateTo, "Data do może być najpóźniej 31.12.2099.");
    // The count is taken only after the order and the upper limit are known to hold. A range one
    // day longer than MaxLeaveRequestDays, 367 days, fails here.
    if (r.DayCount() > MaxLeaveRequestDays)
        return TResult::Fail(lrfDateTo,
                             Format("Wniosek może obejmować najwyżej %d dni.", MaxLeaveRequestDays));
    return TResult::Ok();
}

}  // namespace

TLeaveRequestValidationResult ValidateLeaveRequest(const TLeaveRequest& request, TDateTime today,
                                                   TLeaveAbsenceKinds enabledKinds) {
    // Every rule below reads the normalised copy, except the hours sign check, which reads the
    // request as given.
    const TLeaveRequest r = request.Normalized();
    if (r.PersonId <= 0) return TResult::Fail(lrfPerson, "Wskaż pracownika.");
    if (!IsLeaveAbsenceKind(r.AbsenceKind))
        return TResult::Fail(
            lrfKind,
            Format("Rodzaju „%s” nie składa się wnioskiem - nieobecność wpisują mervish.", KindText(r)));
    // The enabled set is only consulted for plain leave requests; a cancellation of a kind later
    // switched off still passes this rule.
    if (r.Kind == lrkLeave && !EffectiveLeaveKinds(enabledKinds).Contains(r.AbsenceKind))
        return TResult::Fail(
            lrfKind, Format("Rodzaj „%s” jest wyłączony w ustawieniach wniosków firmy.", KindText(r)));
    // The day rules return their own field and message, which are passed on unchanged.
    if (TResult days = ValidateDays(r); !days.Valid) return days;
    // Checks the hours as the caller sent them, before the positive-hours rule on the normalised
    // copy.
    if (request.Hours < Money(0)) return TResult::Fail(lrfHours, "Liczba godzin nie może być ujemna.");
    if (r.Hours > Money(0))
        return TResult::Fail(lrfHours,
                             Format("Wniosek „%s” składa się w pełnych dniach (nieobecności w mervishach "
                                    "nie mają godzin) - usuń godziny.",
                                    KindText(r)));
    // Today's date has its time stripped, so a request that starts today passes. With today on the
    // 10th, a DateFrom on the 9th fails for kinds that are not backdatable.
    if (r.Kind == lrkLeave && !IsBackdatableLeaveKind(r.AbsenceKind) && r.DateFrom < DateOf(today))
        return TResult::Fail(lrfDateFrom,
                             "Urlop na żądanie zgłasza się najpóźniej w dniu jego rozpoczęcia (art. "
                             "167² KP) - wcześniejsze dni wpisują mervish.");
    if (r.Kind == lrkCancellation && r.CancelledRequestId <= 0)
        return TResult::Fail(lrfCancelled, "Wskaż zaakceptowany wniosek, którego dotyczy anulowanie.");
    // The length is counted in UTF-16 units, so a character outside the basic plane counts as two.
    if (Utf16Length(r.Notes) > MaxLeaveNotesLength)
        return TResult::Fail(lrfNotes, Format("Uwaga może mieć najwyżej %d znaków.", MaxLeaveNotesLength));
    return TResult::Ok();
}

// The note is trimmed first, so a note of only spaces counts as empty. An acceptance may go
// without a note, but its length is still limited.
TLeaveRequestValidationResult ValidateDecisionNote(bool accept, std::string_view note) {
    const std::string trimmed = Trim(note);
    if (!accept && trimmed.empty())
        return TResult::Fail(lrfDecisionNote, "Odrzucenie wniosku wymaga uzasadnienia.");
    if (Utf16Length(trimmed) > MaxLeaveDecisionNoteLength)
        return TResult::Fail(lrfDecisionNote, Format("Uzasadnienie może mieć najwyżej %d znaków.",
                                                     MaxLeaveDecisionNoteLength));
    return TResult::Ok();
}

// Works on a normalised copy. There is no separate rule for a missing end date: a positive
// DateFrom that is not later than DateTo already makes DateTo positive.
std::string ValidateLeaveSubstitution(const TLeaveSubstitution& substitution) {
    const TLeaveSubstitution s = substitution.Normalized();
    if (s.UserId <= 0) return "Wskaż zastępowanego użytkownika.";
    if (s.SubstituteUserId <= 0) return "Wskaż zastępcę.";
    if (s.UserId == s.SubstituteUserId) return "Zastępca musi być inną osobą niż zastępowany.";
    if (s.DateFrom <= 0) return "Podaj datę od.";
    if (s.DateFrom > s.DateTo) return "Data do jest wcześniejsza niż data od.";
    if (s.DateTo > LeaveLastDate) return "Data do może być najpóźniej 31.12.2099 (zastępstwo bez końca).";
    if (Utf16Length(s.Reason) > MaxLeaveSubstitutionReasonLength)
        return Format("Powód może mieć najwyżej %d znaków.", MaxLeaveSubstitutionReasonLength);
    return "";
}

// Same person rules as a substitution, but no dates or reason are checked and the entry is not
// normalised.
std::string ValidateStandingSubstitute(const TLeaveStandingSubstitute& entry) {
    if (entry.UserId <= 0) return "Wskaż akceptującego.";
    if (entry.SubstituteUserId <= 0) return "Wskaż stałego zastępcę.";
    if (entry.UserId == entry.SubstituteUserId) return "Stały zastępca musi być inną osobą niż akceptujący.";
    return "";
}
