/*
 * Composes the plain-text mails about leave requests and sends them to deciders and employees. The
 * free functions build the subject and body lines, join them with CRLF and append a fixed footer.
 * TLeaveRequestNotifier checks the company's mail setting, picks each recipient from the user
 * repository, records forwarding to substitutes as history rows, and hands each mail to the sender
 * with a logging callback. Two pieces of member state link its calls. The last submitted request
 * and its mailed deciders let RequestUrgent skip users that RequestSubmitted already mailed. The
 * last cancelled leave id lets RequestCancelled skip the employee mail that RequestDecided already
 * covered.
 */
#include "leave/uLeaveRequestNotifier.h"

#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uAppDateText.h"
#include "foundation/uDbMigrations.h"
#include "foundation/uLogger.h"
#include "foundation/uProgramParameters.h"
#include "foundation/uStoreQuery.h"
#include "leave/uLeaveRequestRepository.h"
#include "users/uUserRepository.h"

namespace {

// Fixed lines shared by several of the mails below.
constexpr const char* Greeting = "Dzień dobry,";
constexpr const char* DecideInProgram = "Wniosek rozpatrzysz w programie: okno „Wnioski do akceptacji”.";
constexpr const char* SeeInProgram = "Wniosek zobaczysz w programie: okno „Moje wnioski”.";

void Append(std::vector<std::string>& ALines, const std::vector<std::string>& AMore) {
    ALines.insert(ALines.end(), AMore.begin(), AMore.end());
}

// Only the fields common to every mail are set here; SendMail adds the recipient fields.
TLeaveMail NewLeaveMail(TLeaveMailEvent AEvent, const TLeaveRequest& ARequest) {
    TLeaveMail mail;
    mail.CompanyId = ARequest.CompanyId;
    mail.Event = AEvent;
    mail.RequestIds = {ARequest.Id};
    return mail;
}

std::string KindOf(const TLeaveRequest& ARequest) {
    return CapitalizeFirst(RequestKindText(ARequest));
}

// The lines about the decider's own part in a mail to a decider.
std::vector<std::string> OnBehalfLines(const TLeaveDecider& ADecider) {
    // Decisions made in the decider's own name add no line.
    if (!ADecider.IsOnBehalf()) return {};
    return {"Rozpatrujesz w zastępstwie za: " + OnBehalfOfText(ADecider)};
}

std::string ToDecideLink(const std::string& AAddress, const TLeaveRequest& ARequest) {
    return DecisionLink(AAddress, ARequest.Id);
}

}  // namespace

// ---- texts

std::string CapitalizeFirst(const std::string& AText) {
    // Only an ASCII a–z first byte is raised. Example: "wniosek urlopowy" becomes "Wniosek
    // urlopowy", while a multi-byte UTF-8 first letter stays as it is.
    std::string text = AText;
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string RequestKindText(const TLeaveRequest& ARequest) {
    return ARequest.IsCancellation() ? "wniosek o anulowanie urlopu" : "wniosek urlopowy";
}

std::string RequestPersonText(const TLeaveRequest& ARequest) {
    const std::string name = Trim(ARequest.PersonName);
    return name.empty() ? "pracownik" : name;
}

std::string OnBehalfOfText(const TLeaveDecider& ADecider) {
    const std::string name = Trim(ADecider.OnBehalfOfName);
    // A blank name falls back to the user number, such as "użytkownik 17".
    return name.empty() ? Format("użytkownik %d", ADecider.OnBehalfOfUserId) : name;
}

std::string UrgencyText(const TLeaveRequest& ARequest) {
    // The on-demand kind needs a decision at once; any other kind needs one before its start date.
    if (IsUrgentLeaveKind(ARequest.AbsenceKind)) return "urlop na żądanie, decyzja jest potrzebna od razu";
    return "urlop zaczyna się " + AppDateText::DateText(ARequest.DateFrom) +
           ", decyzja jest potrzebna przed jego początkiem";
}

std::string MailPeriodText(TDateTime AFrom, TDateTime ATo) {
    // Only the date parts are compared. Example: the 3rd to the 7th prints both dates, the 3rd to
    // the 3rd prints one date, and an end of zero prints the start date alone.
    if (ATo != 0 && DateOf(ATo) != DateOf(AFrom))
        return AppDateText::DateText(AFrom) + " - " + AppDateText::DateText(ATo);
    return AppDateText::DateText(AFrom);
}

// A cancellation adds a line naming the request it refers to, with a placeholder when that number
// is blank.
std::string RequestDetailsText(const TLeaveRequest& ARequest) {
    std::vector<std::string> lines = {"Numer wniosku: " + ARequest.NumberText()};
    if (ARequest.IsCancellation()) {
        const std::string cancelled = Trim(ARequest.CancelledNumber);
        lines.push_back("Dotyczy wniosku: " + (cancelled.empty() ? std::string("(brak numeru)") : cancelled));
    }
    lines.push_back("Wnioskodawca: " + RequestPersonText(ARequest));
    lines.push_back("Rodzaj: " + AbsenceKindText(ARequest.AbsenceKind));
    lines.push_back("Okres: " + MailPeriodText(ARequest.DateFrom, ARequest.DateTo));
    return JoinStrings(lines, "\r\n");
}

std::string PortalBaseAddress(const std::string& AAddress) {
    std::string base = Trim(AAddress);
    // Adds one trailing slash so a route can be appended. A blank address stays empty, which means
    // no link.
    if (!base.empty() && base.back() != '/') base += '/';
    return base;
}

std::string DecisionLink(const std::string& AAddress, int32_t ARequestId) {
    const std::string base = PortalBaseAddress(AAddress);
    // The link is the base, then "#/decyzja/", then the id. An empty base or an id of zero or
    // below gives an empty string, and PortalLinkLines then drops the line.
    return base.empty() || ARequestId <= 0 ? "" : base + "#/decyzja/" + std::to_string(ARequestId);
}

std::string RequestLink(const std::string& AAddress, int32_t ARequestId) {
    const std::string base = PortalBaseAddress(AAddress);
    // Same rule as DecisionLink, with the route for viewing a request.
    return base.empty() || ARequestId <= 0 ? "" : base + "#/wniosek/" + std::to_string(ARequestId);
}

std::vector<std::string> PortalLinkLines(const std::string& ALink) {
    if (ALink.empty()) return {};
    return {"W Velmora (przeglądarka na komputerze albo telefonie): " + ALink};
}

// The footer is a blank line, a signature separator and a do-not-reply line, all joined with CRLF.
std::string WithMailFooter(const std::vector<std::string>& ALines) {
    std::vector<std::string> lines = ALines;
    Append(lines, {"", "--", "Wiadomość wysłana automatycznie przez program - nie odpowiadaj na nią."});
    return JoinStrings(lines, "\r\n");
}

// ---- mails

TLeaveMail SubmittedMail(const TLeaveRequest& ARequest, const TLeaveDecider& ADecider, bool AUrgent,
                         const std::string& AAddress) {
    // The urgent prefix in the subject and the extra urgency line appear only when AUrgent is set.
    TLeaveMail mail = NewLeaveMail(lmeSubmitted, ARequest);
    mail.Urgent = AUrgent;
    const std::string kind = KindOf(ARequest);
    mail.Subject = std::string(AUrgent ? "PILNY: " : "") +
                   Format("%s %s do decyzji - %s", kind, ARequest.NumberText(), RequestPersonText(ARequest));
    std::vector<std::string> lines = {Greeting, "", kind + " czeka na Twoją decyzję."};
    if (AUrgent) lines.push_back("Wniosek jest pilny: " + UrgencyText(ARequest) + ".");
    Append(lines, {"", RequestDetailsText(ARequest)});
    Append(lines, OnBehalfLines(ADecider));
    Append(lines, {"", DecideInProgram});
    Append(lines, PortalLinkLines(ToDecideLink(AAddress, ARequest)));
    mail.Body = WithMailFooter(lines);
    return mail;
}

// Always urgent: this mail goes out when a request is still waiting and has become pressing.
TLeaveMail UrgentMail(const TLeaveRequest& ARequest, const TLeaveDecider& ADecider, const std::string& AAddress) {
    TLeaveMail mail = NewLeaveMail(lmeUrgent, ARequest);
    mail.Urgent = true;
    const std::string kind = KindOf(ARequest);
    mail.Subject = "PILNY: " + Format("%s %s czeka na decyzję - %s", kind, ARequest.NumberText(),
                                      RequestPersonText(ARequest));
    std::vector<std::string> lines = {
        Greeting, "", kind + " nadal czeka na decyzję i jest już pilny: " + UrgencyText(ARequest) + ".", "",
        RequestDetailsText(ARequest)};
    Append(lines, OnBehalfLines(ADecider));
    Append(lines, {"", DecideInProgram});
    Append(lines, PortalLinkLines(ToDecideLink(AAddress, ARequest)));
    mail.Body = WithMailFooter(lines);
    return mail;
}

// Builds one mail for several requests. It is urgent when any of them is urgent on AToday, and its
// company is taken from the first request, or 0 for an empty list. Each request line is followed
// by its own link when there is one.
TLeaveMail ForwardedMail(const TLeaveDecider& ASubstitute, const TLeaveRequests& ARequests, TDate AToday,
                         int32_t AEscalationDays, const std::string& AAddress) {
    TLeaveMail mail;
    mail.CompanyId = ARequests.empty() ? 0 : ARequests.front().CompanyId;
    mail.Event = lmeForwarded;
    std::vector<std::string> requestLines;
    for (const TLeaveRequest& request : ARequests) {
        mail.RequestIds.push_back(request.Id);
        const bool urgent = request.IsUrgent(AToday, AEscalationDays);
        mail.Urgent = mail.Urgent || urgent;
        requestLines.push_back(Format("- %s, %s: %s%s, %s%s", request.NumberText(), RequestPersonText(request),
                                      request.IsCancellation() ? "anulowanie urlopu - " : "",
                                      AbsenceKindText(request.AbsenceKind),
                                      MailPeriodText(request.DateFrom, request.DateTo), urgent ? " (PILNY)" : ""));
        const std::string link = DecisionLink(AAddress, request.Id);
        if (!link.empty()) requestLines.push_back("  " + link);
    }
    const std::string substituted = OnBehalfOfText(ASubstitute);
    const int count = static_cast<int>(ARequests.size());
    mail.Subject = std::string(mail.Urgent ? "PILNY: " : "") +
                   Format("Zastępstwo za %s - wnioski urlopowe do decyzji (%d)", substituted, count);
    std::vector<std::string> lines = {
        Greeting, "",
        Format("Zastępujesz: %s. Na Twoją decyzję w zastępstwie czekają wnioski urlopowe (%d):", substituted,
               count)};
    Append(lines, requestLines);
    Append(lines, {"", "Wnioski rozpatrzysz w programie: okno „Wnioski do akceptacji”."});
    // The portal hint is added only when a portal address is set.
    if (!PortalBaseAddress(AAddress).empty()) lines.push_back("Albo w Velmora - odnośnik pod każdym wnioskiem.");
    mail.Body = WithMailFooter(lines);
    return mail;
}

// Tells the employee the outcome. The word comes from the state text for accepted or rejected and
// is generic otherwise. An accepted cancellation says the leave was removed, a rejected
// cancellation says the leave stays, an accepted leave says it is recorded, and a rejected leave
// gets no closing line.
TLeaveMail DecidedMail(const TLeaveRequest& ARequest, const std::string& AAddress) {
    TLeaveMail mail = NewLeaveMail(lmeDecided, ARequest);
    const bool accepted = ARequest.State == lrsAccepted;
    const std::string word = ARequest.State == lrsAccepted || ARequest.State == lrsRejected
                                 ? PolishLowerCase(LeaveRequestStateText(ARequest.State))
                                 : "rozpatrzony";
    const bool cancelledLeave = accepted && ARequest.IsCancellation();
    mail.Subject = Format("%s %s - %s", KindOf(ARequest), ARequest.NumberText(), word) +
                   (cancelledLeave ? ", urlop anulowany" : "");
    std::vector<std::string> lines = {Greeting, "", Format("Twój %s został %s.", RequestKindText(ARequest), word),
                                      "", RequestDetailsText(ARequest)};
    lines.push_back("Decyzja: " + word +
                    (ARequest.DecidedAt != 0 ? ", " + AppDateText::DateTimeText(ARequest.DecidedAt) : ""));
    // The decider line appears only when a deciding user is stored.
    if (ARequest.DecidedByUserId != 0) lines.push_back("Decydujący: " + ARequest.Decider().DisplayText());
    const std::string note = Trim(ARequest.DecisionNote);
    if (!note.empty()) lines.push_back("Uzasadnienie: " + note);
    const std::string cancelled = Trim(ARequest.CancelledNumber);
    const std::string ref = cancelled.empty() ? "anulowanego wniosku" : cancelled;
    if (cancelledLeave)
        Append(lines, {"", Format("Urlop z wniosku %s został anulowany i usunięty z Mervish.", ref)});
    else if (ARequest.IsCancellation())
        Append(lines, {"", Format("Urlop z wniosku %s pozostaje bez zmian.", ref)});
    else if (accepted)
        Append(lines, {"", "Urlop jest wpisany w mervishach."});
    Append(lines, {"", SeeInProgram});
    Append(lines, PortalLinkLines(RequestLink(AAddress, ARequest.Id)));
    mail.Body = WithMailFooter(lines);
    return mail;
}

// Withdrawal mails carry no link, since the request no longer waits for the decider.
TLeaveMail WithdrawnMail(const TLeaveRequest& ARequest) {
    TLeaveMail mail = NewLeaveMail(lmeWithdrawn, ARequest);
    const std::string kind = KindOf(ARequest);
    mail.Subject = Format("%s %s wycofany - %s", kind, ARequest.NumberText(), RequestPersonText(ARequest));
    mail.Body = WithMailFooter({Greeting, "",
                                kind + " został wycofany przed " + "decyzją - nie czeka już na Twoją decyzję.", "",
                                RequestDetailsText(ARequest)});
    return mail;
}

TLeaveMail CancelledMail(const TLeaveRequest& ARequest, const std::string& AAddress) {
    TLeaveMail mail = NewLeaveMail(lmeCancelled, ARequest);
    std::string message;
    // An HR-side cancellation gets its own subject and text; every other state is worded as a
    // cancellation accepted on the portal.
    if (ARequest.State == lrsCancelledByHr) {
        mail.Subject = Format("Urlop z wniosku %s anulowany przez mervish", ARequest.NumberText());
        message =
            "Mervish usunęły albo zmieniły nieobecność z Twojego wniosku, więc wniosek ma stan „Anulowany przez "
            "mervish”. W razie pytań skontaktuj się z mervishami.";
    } else {
        mail.Subject = Format("Urlop z wniosku %s anulowany", ARequest.NumberText());
        message = "Urlop z Twojego wniosku został anulowany i usunięty z Mervish.";
    }
    std::vector<std::string> lines = {Greeting, "", message, "", RequestDetailsText(ARequest), "", SeeInProgram};
    Append(lines, PortalLinkLines(RequestLink(AAddress, ARequest.Id)));
    mail.Body = WithMailFooter(lines);
    return mail;
}

// ---- storage look-ups

std::string ReadPortalAddress(TUniConnection* AConnection) {
    // With no connection, no live connection or no parameter table, the address is empty and mails
    // go out without links.
    if (!AConnection || !AConnection->Connected() || !TableExists(AConnection, "parametr_programu")) return "";
    TProgramParameters parameters(AConnection);
    return Trim(parameters.GetString("mervish_portal_adres", ""));
}

// Counts forwarding events for this request and user, so each substitute gets at most one
// forwarding row per request.
bool ForwardingRecorded(TUniConnection* AConnection, int32_t ARequestId, int32_t AUserId) {
    return StoreQuery::Scalar(AConnection,
                              "SELECT COUNT(*) FROM mervish_wniosek_historia WHERE id_mervish_wniosek = :id AND "
                              "zdarzenie = :zdarzenie AND id_uzytkownik = :uzytkownik",
                              {StoreQuery::Int("id", ARequestId),
                               StoreQuery::Int("zdarzenie", LeaveHistoryEventCode(lheForwarded)),
                               StoreQuery::Int("uzytkownik", AUserId)}) > 0;
}

// ---- the notifier

TLeaveRequestNotifier::TLeaveRequestNotifier(TLeaveRequestRepository* ARequests, TUserRepository* AUsers,
                                             std::shared_ptr<ILeaveMailSender> ASender)
    : FRequests(ARequests), FUsers(AUsers), FSender(std::move(ASender)) {
    // Both repositories are required. The sender may be null, in which case MailEnabled is false
    // and no mail is sent.
    if (!FRequests)
        throw EArgumentNilException("Powiadomienia o wnioskach urlopowych wymagają repozytorium wniosków.");
    if (!FUsers)
        throw EArgumentNilException("Powiadomienia o wnioskach urlopowych wymagają repozytorium użytkowników.");
}

TDate TLeaveRequestNotifier::Today() const {
    return FRequests->Today();
}

bool TLeaveRequestNotifier::MailEnabled(int32_t ACompanyId) {
    // Mail needs both a sender and the company's send-email setting.
    return FSender && FRequests->Resolver().Settings(ACompanyId).SendEmail;
}

std::string TLeaveRequestNotifier::PortalAddress() {
    // A failed read is logged and gives an empty address, so the mail still goes out without a
    // link.
    try {
        return ReadPortalAddress(FRequests->Connection());
    } catch (const Exception& e) {
        LogWarningFmt("Wnioski urlopowe - odczyt adresu Velmora nie powiódł się (e-mail bez odnośnika): %s",
                      e.Message());
        return "";
    }
}

bool TLeaveRequestNotifier::FindRecipient(int32_t AUserId, TUser& AUser) {
    // Returns false for an id of zero or below, an unknown user, an inactive user or a blank
    // e-mail address. Only the blank-address case is logged.
    if (AUserId <= 0 || !FUsers->FindById(AUserId, AUser) || !AUser.IsActive) return false;
    if (!Trim(AUser.Email).empty()) return true;
    // Once for each mail the user misses, or an administrator has no clue why he never hears of a request.
    LogWarningFmt("Wnioski urlopowe - nie wysłano e-maila: konto %s nie ma adresu e-mail.", AUser.DisplayName());
    return false;
}

bool TLeaveRequestNotifier::FindEmployeeRecipient(const TLeaveRequest& ARequest, TUser& AUser) {
    // The employee's user account is resolved from the request's company and person.
    return FindRecipient(FRequests->Resolver().UserOfPerson(ARequest.CompanyId, ARequest.PersonId), AUser);
}

std::string TLeaveRequestNotifier::UserDisplayName(int32_t AUserId) {
    TUser user;
    if (AUserId <= 0 || !FUsers->FindById(AUserId, user)) return "";
    const std::string name = Trim(user.FullName);
    return name.empty() ? Trim(user.Login) : name;
}

// Fills only the names that are blank, keeping any the resolver already supplied.
TLeaveDecider TLeaveRequestNotifier::WithNames(const TLeaveDecider& ADecider) {
    TLeaveDecider decider = ADecider;
    if (Trim(decider.UserName).empty()) decider.UserName = UserDisplayName(decider.UserId);
    if (decider.OnBehalfOfUserId != 0 && Trim(decider.OnBehalfOfName).empty())
        decider.OnBehalfOfName = UserDisplayName(decider.OnBehalfOfUserId);
    return decider;
}

// AMail is taken by value so the recipient fields can be set on a private copy.
void TLeaveRequestNotifier::SendMail(TLeaveMail AMail, const TUser& AUser) {
    AMail.UserId = AUser.Id;
    AMail.ToAddress = Trim(AUser.Email);
    AMail.ToName = Trim(AUser.FullName);
    if (AMail.ToName.empty()) AMail.ToName = Trim(AUser.Login);
    // The outcome may come later from the delivery thread; the logger takes lines from any thread.
    auto report = [subject = AMail.Subject, address = AMail.ToAddress](const std::string& AError) {
        if (AError.empty())
            LogInfoFmt("Wnioski urlopowe - wysłano e-mail „%s” na adres %s.", subject, address);
        else
            LogWarningFmt("Wnioski urlopowe - nie wysłano e-maila „%s” na adres %s: %s", subject, address, AError);
    };
    // A synchronous throw is reported through the same callback as a delayed failure; the
    // exception does not propagate.
    try {
        FSender->Send(AMail, report);
    } catch (const Exception& e) {
        report(e.Message());
    }
}

void TLeaveRequestNotifier::RecordForwardedTo(const TLeaveRequest& ARequest, const TLeaveDecider& ADecider) {
    // Missing ids and a forwarding row already recorded for this user are both skipped. Each
    // substitute is named in the row's description.
    if (ARequest.Id <= 0 || ADecider.UserId <= 0) return;
    if (ForwardingRecorded(FRequests->Connection(), ARequest.Id, ADecider.UserId)) return;
    FRequests->AddHistory(TLeaveHistoryEntry::Make(
        ARequest.Id, lheForwarded, ADecider.UserId, ADecider.OnBehalfOfUserId, 0, "program",
        LeaveHistoryText(lheForwarded, ARequest, "zastępca: " + ADecider.DisplayText())));
}

// Only on-behalf deciders are recorded. A failure for one is logged and does not stop the others
// or the mails.
void TLeaveRequestNotifier::RecordForwarding(const TLeaveRequest& ARequest, const TLeaveDeciders& ADeciders) {
    for (const TLeaveDecider& decider : ADeciders) {
        if (!decider.IsOnBehalf()) continue;
        try {
            RecordForwardedTo(ARequest, WithNames(decider));
        } catch (const Exception& e) {
            LogErrorFmt("Wnioski urlopowe - zapis przekazania wniosku %s zastępcy (użytkownik %d) nie powiódł się: %s",
                        ARequest.NumberText(), decider.UserId, e.Message());
        }
    }
}

// The request id and its decider ids are remembered before anything else, and forwarding is
// recorded even when mail is off. The submitter is never mailed about their own request, even when
// routed to it.
void TLeaveRequestNotifier::RequestSubmitted(const TLeaveRequest& ARequest, const TLeaveDeciders& ADeciders) {
    FLastSubmittedId = ARequest.Id;
    FLastSubmittedUsers = LeaveDeciderUserIds(ADeciders);
    RecordForwarding(ARequest, ADeciders);
    if (!MailEnabled(ARequest.CompanyId)) return;
    const bool urgent =
        ARequest.IsUrgent(Today(), FRequests->Resolver().Settings(ARequest.CompanyId).EscalationDays);
    const std::string address = PortalAddress();
    for (const TLeaveDecider& decider : ADeciders) {
        TUser user;
        if (decider.UserId == ARequest.SubmittedByUserId || !FindRecipient(decider.UserId, user)) continue;
        SendMail(SubmittedMail(ARequest, WithNames(decider), urgent, address), user);
    }
}

// Example: submitting urgent request 42 mailed users 5 and 8, so RequestUrgent(42) with deciders
// 5, 8 and 9 mails only 9. The remembered state is then cleared, so a later urgent call for 42
// targets every decider.
void TLeaveRequestNotifier::RequestUrgent(const TLeaveRequest& ARequest, const TLeaveDeciders& ADeciders) {
    std::vector<int32_t> alreadyMailed;
    if (ARequest.Id != 0 && ARequest.Id == FLastSubmittedId) {
        alreadyMailed = FLastSubmittedUsers;
        FLastSubmittedId = 0;
        FLastSubmittedUsers.clear();
    }
    TLeaveDeciders targets;
    for (const TLeaveDecider& decider : ADeciders)
        if (std::find(alreadyMailed.begin(), alreadyMailed.end(), decider.UserId) == alreadyMailed.end())
            AddLeaveDecider(targets, decider);
    // Forwarding is recorded for the remaining targets even when mail is off.
    RecordForwarding(ARequest, targets);
    if (targets.empty() || !MailEnabled(ARequest.CompanyId)) return;
    const std::string address = PortalAddress();
    for (const TLeaveDecider& target : targets) {
        TUser user;
        if (FindRecipient(target.UserId, user)) SendMail(UrgentMail(ARequest, WithNames(target), address), user);
    }
}

// One combined mail goes to the substitute, using the company of the first request.
void TLeaveRequestNotifier::RequestsForwarded(const TLeaveDecider& ASubstitute, const TLeaveRequests& ARequests) {
    if (ARequests.empty()) return;
    const int32_t companyId = ARequests.front().CompanyId;
    TUser user;
    if (!MailEnabled(companyId) || !FindRecipient(ASubstitute.UserId, user)) return;
    SendMail(ForwardedMail(WithNames(ASubstitute), ARequests, Today(),
                           FRequests->Resolver().Settings(companyId).EscalationDays, PortalAddress()),
             user);
}

void TLeaveRequestNotifier::RequestDecided(const TLeaveRequest& ARequest) {
    // Remembers the referred leave of an accepted cancellation and resets to 0 otherwise, so the
    // mark covers only the decision just made.
    FLastCancelledId =
        ARequest.IsCancellation() && ARequest.State == lrsAccepted ? ARequest.CancelledRequestId : 0;
    TUser user;
    if (MailEnabled(ARequest.CompanyId) && FindEmployeeRecipient(ARequest, user))
        SendMail(DecidedMail(ARequest, PortalAddress()), user);
}

// Each decider passed in is mailed; the caller resolves them before the withdrawal.
void TLeaveRequestNotifier::RequestWithdrawn(const TLeaveRequest& ARequest, const TLeaveDeciders& ADeciders) {
    if (!MailEnabled(ARequest.CompanyId)) return;
    for (const TLeaveDecider& decider : ADeciders) {
        TUser user;
        if (FindRecipient(decider.UserId, user)) SendMail(WithdrawnMail(ARequest), user);
    }
}

void TLeaveRequestNotifier::RequestCancelled(const TLeaveRequest& ARequest) {
    // The skip applies once, and only to the ordinary cancelled state; an HR-side cancellation is
    // always mailed.
    if (ARequest.State == lrsCancelled && ARequest.Id != 0 && ARequest.Id == FLastCancelledId) {
        FLastCancelledId = 0;
        return;
    }
    TUser user;
    if (MailEnabled(ARequest.CompanyId) && FindEmployeeRecipient(ARequest, user))
        SendMail(CancelledMail(ARequest, PortalAddress()), user);
}
