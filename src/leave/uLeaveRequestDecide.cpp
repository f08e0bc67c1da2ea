// How a waiting request ends on the portal: withdrawn by its employee or submitter, accepted or rejected
// by a decider (an accepted leave becomes a payroll absence, an accepted cancellation cancels its leave),
// and the filing of a request to cancel an accepted leave.
#include "leave/uLeaveRequestRepository.h"

#include "core/Format.h"
#include "core/Text.h"
#include "leave/uLeaveRights.h"
#include "leave/uLeaveValidation.h"
#include "payroll/model/uPayroll.h"

namespace {

// The limit on a withdrawal note, counted by Utf16Length after trimming, so it is in UTF-16 code
// units rather than bytes.
constexpr int MaxWithdrawNoteLength = 500;

}  // namespace

// Withdraws a request for either its own employee or the user who submitted it, then returns the
// request as reloaded after the commit, with work days filled. The checks run in a fixed order
// (access, state, note length), and each failure throws its own exception type.
TLeaveRequest TLeaveRequestRepository::Withdraw(int32_t AId, const TUser& AUser, std::string_view ANote) {
    const TLeaveRequest request = LoadRequest(AId);
    const bool employee = IsOwnPerson(AUser, request.CompanyId, request.PersonId, upAdd);
    // The submitter route needs a real user id (above zero) that equals the stored submitter. That
    // user must also still be allowed to submit for this person or hold the own-requests add
    // right; having submitted the request once is not enough on its own.
    const bool submitter = AUser.Id > 0 && AUser.Id == request.SubmittedByUserId &&
                           (CanSubmitFor(AUser, request.CompanyId, request.PersonId) ||
                            AUser.HasPermission(LeaveOwnRequestsFunction, upAdd));
    if (!employee && !submitter)
        throw ELeaveRequestAccessError(Format(
            "Wniosek %s może wycofać tylko pracownik albo osoba, która go złożyła.", request.NumberText()));
    // A request that has left the waiting state is a conflict, and ConflictMessage reports its
    // current state.
    if (!request.CanWithdraw())
        throw ELeaveRequestConflictError(ConflictMessage(request) +
                                         " Wycofać można tylko wniosek czekający na decyzję.");
    const std::string note = Trim(ANote);
    // In UTF-16 units a character outside the Basic Multilingual Plane counts as two, so 250 such
    // characters already reach the limit of 500.
    if (Utf16Length(note) > MaxWithdrawNoteLength)
        throw ELeaveRequestError(
            Format("Uwaga do wycofania może mieć najwyżej %d znaków.", MaxWithdrawNoteLength));
    // Whom to tell is who was to decide before the request left them.
    const TLeaveDeciders deciders = FResolver->Deciders(request, Today());
    // One stamp from FClock is shared by the state change and its history event, so both record
    // the same instant.
    const TDateTime stamp = FClock();
    const std::string author = AuthorName(AUser);

    // The state change and its history event commit together; a throw from either leaves neither
    // in the store.
    InTransaction([&] {
        // A false return is treated as a change made by someone else meanwhile, so the request is
        // reloaded and the message shows its present state.
        if (!UpdateState(request, lrsWithdrawn, author, stamp))
            throw ELeaveRequestConflictError(ConflictMessage(LoadRequest(request.Id)));
        // The history event is written for a copy already marked withdrawn, because the loaded
        // request is const and still shows the old state.
        TLeaveRequest withdrawn = request;
        withdrawn.State = lrsWithdrawn;
        AddEvent(withdrawn, lheWithdrawn, AUser.Id, 0, stamp, author, note);
    });

    // Reloaded after the commit, so the caller and the mail see the stored row and not the local
    // copy.
    TLeaveRequest stored = LoadRequest(request.Id);
    FillWorkDays(stored);
    // The notice comes after the transaction, so a withdrawal that rolled back never reaches it.
    SafeRequestWithdrawn(FNotifier, stored, deciders);
    return stored;
}

// Accepts or rejects a pending request on behalf of a decider who is routed to it today. An
// AVersion below zero skips the optimistic version test. Accepting a leave saves a payroll absence
// and links it to the request. Accepting a cancellation sets the referred leave to cancelled and
// deletes its absence. Every write shares one transaction with the decision row.
TLeaveRequest TLeaveRequestRepository::Decide(int32_t AId, bool AAccept, std::string_view ANote,
                                              const TUser& AUser, int32_t AVersion) {
    const TLeaveRequest request = LoadRequest(AId);
    const std::string number = request.NumberText();
    if (!request.IsPending()) throw ELeaveRequestConflictError(ConflictMessage(request));
    // Example: the client loaded version 3 and another user has since raised it to 4, so passing 3
    // fails here, while passing -1 skips the test.
    if (AVersion >= 0 && AVersion != request.Version)
        throw ELeaveRequestConflictError(
            Format("Wniosek %s zmienił w międzyczasie inny użytkownik - odśwież listę wniosków.", number));
    if (AUser.Id <= 0 || !AUser.HasCompany(request.CompanyId))
        throw ELeaveRequestAccessError("Nie masz dostępu do wniosków urlopowych tej firmy.");
    // A user cannot decide a request for the person linked to them. This test comes before the
    // admin test, so it also binds administrators.
    if (FResolver->UserOfPerson(request.CompanyId, request.PersonId) == AUser.Id)
        throw ELeaveRequestAccessError(
            "Nie można rozpatrzyć własnego wniosku - rozpatruje go przełożony albo akceptujący domyślny.");
    const TDate today = Today();
    TLeaveDecider decider;
    // CanDecide tests the routing for today and fills decider, whose reason and on-behalf user are
    // stored with the decision.
    if (!FResolver->CanDecide(request, AUser.Id, today, decider))
        throw ELeaveRequestAccessError(
            Format("Nie możesz rozpatrzyć wniosku %s - w dniu %s czeka na decyzję innej "
                   "osoby.",
                   number, DateText(today)));
    // Being routed is not enough: the user must also be an admin, see all the company's requests
    // with edit, or hold the approval edit right.
    if (!AUser.IsAdmin && !SeesAllRequests(AUser, request.CompanyId, upEdit) &&
        !AUser.HasPermission(LeaveApprovalFunction, upEdit))
        throw ELeaveRequestAccessError(
            "Brakuje prawa „Wnioski urlopowe - do akceptacji” (edycja) - wniosków nie można rozpatrywać bez "
            "tego "
            "uprawnienia.");
    // The acting user and both display names are set here, so the decision is stored under whoever
    // actually decides.
    decider.UserId = AUser.Id;
    decider.UserName = UserNameOf(AUser.Id);
    decider.OnBehalfOfName = UserNameOf(decider.OnBehalfOfUserId);
    // The note rule is chosen by the outcome passed in AAccept.
    const TLeaveRequestValidationResult note = ValidateDecisionNote(AAccept, ANote);
    if (!note.Valid) throw ELeaveRequestError(note.Message);

    // There are three paths: accepting a cancellation, accepting a leave, or rejecting either
    // kind. A rejection needs no further checks.
    const bool cancelsLeave = AAccept && request.IsCancellation();
    TLeaveRequest referred;
    if (cancelsLeave) {
        // The referred leave must still be accepted. If it is in any other state there is nothing
        // to cancel, and the message tells the user to reject the cancellation instead.
        referred = LoadRequest(request.CancelledRequestId);
        if (referred.State != lrsAccepted)
            throw ELeaveRequestError(Format(
                "Wniosek %s nie jest już zaakceptowany (%s) - anulowanie nie jest potrzebne; odrzuć wniosek "
                "o "
                "anulowanie %s.",
                referred.NumberText(), PolishLowerCase(LeaveRequestStateText(referred.State)), number));
    } else if (AAccept) {
        // Accepting a leave re-runs the leave checks against payroll data; a failure throws before
        // any write.
        TLeaveWorkCalc calc(*FPayroll);
        CheckLeave(request, true, calc);
    }

    const TDateTime stamp = FClock();
    const std::string author = AuthorName(AUser);
    // The decision fields are applied to a copy, and the UPDATE below takes its values from that
    // copy.
    TLeaveRequest decided = request;
    TLeaveRequest::ApplyDecision(decided, AAccept, decider, stamp, ANote);
    // Only payroll errors are reworded here. Conflicts and any other exceptions pass through
    // unchanged, after the same rollback.
    try {
        InTransaction([&] {
            // The UPDATE matches only while the row still has the loaded version and the submitted
            // state, and it raises the version by one. A decision or withdrawal that slips in
            // between leaves zero rows changed.
            const int64_t changed = Exec(
                "UPDATE mervish_wniosek SET stan = :stan, id_uzytkownik_decyzja = :decyzja, "
                "id_uzytkownik_decyzja_zastepowany = :zastepowany, decyzja_podstawa = :podstawa, "
                "data_decyzji = "
                ":data, uzasadnienie = :uzasadnienie, zmienil = :zmienil, data_modyfikacji = "
                ":data_modyfikacji, "
                "wersja = wersja + 1 WHERE id = :id AND wersja = :wersja AND stan = :stan_przed",
                {StoreQuery::Int("stan", LeaveRequestStateCode(decided.State)),
                 StoreQuery::IntOrNull("decyzja", decided.DecidedByUserId),
                 StoreQuery::IntOrNull("zastepowany", decided.DecidedOnBehalfOfUserId),
                 StoreQuery::Int("podstawa", LeaveDeciderReasonCode(decided.DecisionReason)),
                 StoreQuery::Date("data", decided.DecidedAt),
                 StoreQuery::TextOrNull("uzasadnienie", decided.DecisionNote),
                 StoreQuery::TextOrNull("zmienil", author), StoreQuery::Date("data_modyfikacji", stamp),
                 StoreQuery::Int("id", request.Id), StoreQuery::Int("wersja", request.Version),
                 StoreQuery::Int("stan_przed", LeaveRequestStateCode(lrsSubmitted))});
            if (changed == 0) throw ELeaveRequestConflictError(ConflictMessage(LoadRequest(request.Id)));
            if (cancelsLeave) {
                // Cancelling the referred leave is guarded the same way; if it fails, the throw
                // rolls back the decision as well.
                if (!UpdateState(referred, lrsCancelled, author, stamp))
                    throw ELeaveRequestConflictError(ConflictMessage(LoadRequest(referred.Id)));
                // The absence is deleted only when the leave is linked to one (id above zero);
                // otherwise only the state changes.
                if (referred.AbsenceId > 0) FPayroll->DeleteAbsence(referred.AbsenceId);
                TLeaveRequest cancelled = referred;
                cancelled.State = lrsCancelled;
                AddEvent(cancelled, lheCancelled, decided.DecidedByUserId, decided.DecidedOnBehalfOfUserId,
                         stamp, author, "wniosek o anulowanie " + request.Number);
            } else if (AAccept) {
                // absence.Id is read after SaveAbsence and written into the request row. This link
                // is what the by-absence look-ups use later.
                TAbsence absence = decided.ToAbsence();
                FPayroll->SaveAbsence(absence, author);
                Exec("UPDATE mervish_wniosek SET id_nieobecnosc = :id_nieobecnosc WHERE id = :id",
                     {StoreQuery::Int("id_nieobecnosc", absence.Id), StoreQuery::Int("id", request.Id)});
            }
            // Every path ends with one history event for the decision itself, written after the
            // path's own changes.
            AddEvent(decided, AAccept ? lheAccepted : lheRejected, decided.DecidedByUserId,
                     decided.DecidedOnBehalfOfUserId, stamp, author, decided.DecisionNote);
        });
    } catch (const EPayrollError& e) {
        // The transaction has rolled back: the request waits as it did.
        throw ELeaveRequestError(Format(
            "Nie można zaakceptować wniosku %s: %s Wniosek nadal czeka na decyzję.", number, e.Message()));
    }

    // Reloaded after the commit so the caller gets the stored row, including its new version.
    TLeaveRequest stored = LoadRequest(request.Id);
    FillWorkDays(stored);
    SafeRequestDecided(FNotifier, stored);
    TLeaveRequest leave;
    // The notifier's RequestDecided remembers the referred leave id. If this notice reaches
    // RequestCancelled right after it, that remembered id makes it skip a second mail to the
    // employee. If the referred leave cannot be found, no notice is sent.
    if (cancelsLeave && FindRequest(referred.Id, leave)) SafeRequestCancelled(FNotifier, leave);
    return stored;
}

// Files a new cancellation request for an accepted leave that has not started yet. The new request
// goes through the same validation, insert and notice as any submitted request, and is returned.
TLeaveRequest TLeaveRequestRepository::RequestCancellation(int32_t AOriginalId, const TUser& AUser,
                                                           std::string_view ANotes) {
    const TLeaveRequest original = LoadRequest(AOriginalId);
    const std::string number = original.NumberText();
    RequireSubmitFor(AUser, original.CompanyId, original.PersonId);
    if (original.IsCancellation())
        throw ELeaveRequestError(
            Format("Wniosek %s jest wnioskiem o anulowanie - anuluje się wniosek o urlop.", number));
    if (original.State != lrsAccepted)
        throw ELeaveRequestError(Format("Anulować można tylko zaakceptowany wniosek - wniosek %s jest %s.",
                                        number, PolishLowerCase(LeaveRequestStateText(original.State))));
    const TDate today = Today();
    // Once the leave has started, a cancellation can no longer be requested here; the message
    // points the user to the absence window instead.
    if (!original.CanRequestCancellation(today))
        throw ELeaveRequestError(
            Format("Urlop z wniosku %s już się rozpoczął (%s) - zmianę albo anulowanie "
                   "wpisują mervish w oknie nieobecności.",
                   number, DateText(original.DateFrom)));
    // A leave may have only one waiting cancellation. An earlier cancellation that was rejected or
    // withdrawn does not block a new one, because the query looks only at the submitted state.
    const TLeaveRequests waiting =
        QueryRequests("w.id_mervish_wniosek_anulowany = :id AND w.stan = :stan",
                      {{"id", original.Id}, {"stan", LeaveRequestStateCode(lrsSubmitted)}});
    if (!waiting.empty())
        throw ELeaveRequestError(Format("Wniosek o anulowanie %s (%s) czeka już na decyzję.",
                                        waiting.front().Number, DateTimeText(waiting.front().SubmittedAt)));

    // The cancellation is built from the original and its notes are replaced with ANotes.
    // Normalized returns a new value, so the result has to be assigned back.
    TLeaveRequest cancellation = TLeaveRequest::MakeCancellation(original);
    cancellation.Notes = std::string(ANotes);
    cancellation = cancellation.Normalized();
    // Validation uses today and the kinds enabled in the company's settings.
    const TLeaveRequestValidationResult valid =
        ValidateLeaveRequest(cancellation, today, FResolver->Settings(original.CompanyId).EnabledKinds());
    if (!valid.Valid) throw ELeaveRequestError(valid.Message);
    FillWorkDays(cancellation);
    // InsertSubmitted takes the request by reference, and the same object is then announced and
    // returned.
    InsertSubmitted(cancellation, AUser);
    NotifySubmitted(cancellation);
    return cancellation;
}
