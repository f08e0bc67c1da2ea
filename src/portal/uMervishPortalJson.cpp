/*
 * Builds the JSON values the portal API answers with. It covers the shared value forms (ISO dates,
 * trimmed text or null, id-and-name pairs), the user, company, person and profile objects, the
 * two-factor set-up and state objects, and the leave-request objects. BuildView and ViewFor gather
 * the caller's facts once: today, the company's escalation days, the user and person ids, the
 * right to submit, and the requests already under a waiting cancellation. RequestJson then derives
 * each request's "mozeWycofac" and "mozeAnulowac" from that view without further lookups.
 * Non-positive dates become JSON null, so a missing date never reaches the front-end as a zero
 * date.
 */
#include "portal/uMervishPortalJson.h"

#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "leave/uLeaveApproverRepository.h"
#include "leave/uLeaveRequestRepository.h"
#include "portal/uMervishPortalApi.h"
#include "portal/uMervishPortalQrCode.h"
#include "portal/uMervishPortalServices.h"
#include "portal/uMervishPortalTrustedBrowser.h"
#include "users/uTotp.h"
#include "users/uUserTwoFactor.h"

namespace {

// The three permission names that RightsJson and BuildView test. "Own" is tested for view and add,
// "approval" for view and edit, and "all" for view and edit.
constexpr const char* PermissionOwn = "MERVISH_WNIOSKI_WLASNE";
constexpr const char* PermissionApproval = "MERVISH_WNIOSKI_AKCEPTACJA";
constexpr const char* PermissionAll = "MERVISH_WNIOSKI_WSZYSTKIE";

// Each flag comes from one permission, except "decyzja", which admins always get and others get
// with edit on either approval or all requests. MeJson reads "akceptacja" and "wszystkie" back
// from this object to decide whether to count the requests to decide.
TJson RightsJson(const TUser& AUser) {
    return {
        {"wlasne", AUser.HasPermission(PermissionOwn, upView)},
        {"skladanie", AUser.HasPermission(PermissionOwn, upAdd)},
        {"akceptacja", AUser.HasPermission(PermissionApproval, upView)},
        {"decyzja", AUser.IsAdmin || AUser.HasPermission(PermissionApproval, upEdit) ||
                        AUser.HasPermission(PermissionAll, upEdit)},
        {"wszystkie", AUser.HasPermission(PermissionAll, upView)},
    };
}

// Both the set-up object and the state object use this label, so the account shown in the portal
// matches the one added in the authenticator app.
std::string AccountLabel(const TMervishPortalServices& AServices, const TUser& AUser) {
    return TwoFactorAccountLabel(AUser.Login, AServices.DatabaseName());
}

// The first character through the Polish upper-casing, the rest as it stands.
std::string UpperFirst(const std::string& AText) {
    if (AText.empty()) return AText;
    // Counts the bytes of the first UTF-8 character: continuation bytes have their top two bits 10
    // (byte & 0xC0 == 0x80). For "łączny", 'ł' is 0xC5 0x82, so length stops at 2 and the whole
    // letter goes through PolishUpperCase instead of half a sequence.
    size_t length = 1;
    while (length < AText.size() && (static_cast<unsigned char>(AText[length]) & 0xC0) == 0x80) ++length;
    return PolishUpperCase(AText.substr(0, length)) + AText.substr(length);
}

TJson KindJson(TAbsenceKind AKind) {
    return {{"kod", AbsenceKindCode(AKind)}, {"nazwa", AbsenceKindText(AKind)}};
}

// Null while no decider is recorded (id below 1). "akceptacja" is true for any decided state other
// than lrsRejected.
TJson DecisionJson(const TLeaveRequest& ARequest) {
    if (ARequest.DecidedByUserId < 1) return nullptr;
    return {
        {"akceptacja", ARequest.State != lrsRejected},
        {"kto", ARequest.DecidedByName},
        {"wZastepstwieZa",
         ARequest.DecidedOnBehalfOfUserId != 0 ? TextOrNullJson(ARequest.DecidedOnBehalfOfName) : nullptr},
        {"kiedy", IsoDateTimeJson(ARequest.DecidedAt)},
        {"uzasadnienie", ARequest.DecisionNote},
    };
}

}  // namespace

TJson IsoDateJson(TDateTime AValue) {
    // TDateTime 0 or below stands for "no date" throughout this file.
    if (AValue <= 0) return nullptr;
    return IsoDateText(AValue);
}

std::string IsoDateTimeText(TDateTime AValue) {
    if (AValue <= 0) return "";
    int year, month, day, hour, minute, second, msec;
    DecodeDateTime(AValue, year, month, day, hour, minute, second, msec);
    // DecodeDateTime yields milliseconds, but the pattern drops them. Each field is zero-padded,
    // so year 5 prints as "0005" and hour 7 as "07".
    return Format("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d", year, month, day, hour, minute, second);
}

TJson IsoDateTimeJson(TDateTime AValue) {
    if (AValue <= 0) return nullptr;
    return IsoDateTimeText(AValue);
}

TJson TextOrNullJson(std::string_view AText) {
    // Text of spaces alone counts as empty and so becomes null.
    std::string text = Trim(AText);
    if (text.empty()) return nullptr;
    return text;
}

TJson IdNameJson(int32_t AId, std::string_view AName) {
    return {{"id", AId}, {"nazwa", Trim(AName)}};
}

bool TryJsonBoolean(const TJson& ABody, std::string_view AName, bool& AValue) {
    // AValue is written only on success, so a caller can preload a default (TrustChoice relies on
    // this).
    if (!ABody.is_object()) return false;
    const auto member = ABody.find(AName);
    if (member == ABody.end() || !member->is_boolean()) return false;
    AValue = member->get<bool>();
    return true;
}

TJson UserJson(const TUser& AUser) {
    std::string name = Trim(AUser.FullName);
    // An account with a blank full name is shown by its login.
    if (name.empty()) name = AUser.Login;
    return {{"id", AUser.Id}, {"nazwa", name}, {"login", AUser.Login}};
}

TJson CompanyJson(const TCompany& ACompany) {
    return IdNameJson(ACompany.Id, ACompany.ShortName.empty() ? ACompany.Name : ACompany.ShortName);
}

TJson CompanyListEntryJson(const TCompany& ACompany) {
    TJson entry = CompanyJson(ACompany);
    // A company without a tax number gets empty text, not null, so "nip" is always a string.
    entry["nip"] = ACompany.Nip.empty() ? std::string() : ACompany.FormattedNip();
    return entry;
}

TJson PersonJson(TMervishPortalServices& AServices, int32_t APersonId) {
    TContractPerson person;
    // Null both for a missing id (0 or below) and for an id the leave module does not find. The
    // name is written last name first.
    if (APersonId <= 0 || !AServices.Leave().FindPerson(APersonId, person)) return nullptr;
    return IdNameJson(APersonId, person.LastName + " " + person.FirstName);
}

TJson MeJson(TMervishPortalServices& AServices, const TUser& AUser, const TCompany& ACompany,
             int32_t APersonId) {
    TJson rights = RightsJson(AUser);
    int32_t toDecide = 0, urgent = 0;
    // The to-decide list is queried only for callers who may see approvals or all requests;
    // otherwise both counts stay 0. The rights object is moved into the answer only after these
    // reads.
    if (rights["akceptacja"].get<bool>() || rights["wszystkie"].get<bool>()) {
        const TLeaveRequestsToDecide list = AServices.Leave().ToDecide(ACompany.Id, AUser);
        toDecide = LeaveRequestToDecideCount(list);
        urgent = CountUrgentToDecide(list);
    }
    return {
        {"uzytkownik", UserJson(AUser)},      {"firma", CompanyJson(ACompany)},
        {"osoba", PersonJson(AServices, APersonId)}, {"prawa", std::move(rights)},
        {"doAkceptacji", toDecide},           {"pilne", urgent},
    };
}

TJson TwoFactorSetupJson(const TMervishPortalServices& AServices, const TUser& AUser,
                         std::string_view ASecret) {
    const std::string account = AccountLabel(AServices, AUser);
    // The same address text feeds the QR symbol. Scanning the code and typing the formatted key
    // therefore give the app one account with one secret.
    const std::string address = TotpUri(MervishPortalIssuer, account, ASecret);
    return {
        {"wystawca", MervishPortalIssuer}, {"konto", account},       {"klucz", FormatTotpSecret(ASecret)},
        {"adres", address},                {"qr", QrCodeJson(address)},
    };
}

TJson SecondStepJson(const std::string& ATicketToken, const TMervishPortalTicket& ATicket,
                     const TJson& ASetup) {
    TJson answer = {
        {"drugiKrok", TicketKindText(ATicket.Kind)},
        {"bilet", ATicketToken},
        {"waznyDo", IsoDateTimeJson(ATicket.ExpiresAt)},
        {"minuty", TicketLifetimeMinutes(ATicket.Kind)},
        {"zaufanieDni", TrustedBrowserDays},
        {"wystawca", MervishPortalIssuer},
    };
    // For a code ticket ASetup is ignored; BeginSecondStep passes an empty TJson then.
    if (ATicket.Kind == mptSetup) answer["wlaczenie"] = ASetup;
    return answer;
}

TJson TwoFactorStateJson(TMervishPortalServices& AServices, const TUser& AUser,
                         const THuxHttpRequest& ARequest) {
    TUserTwoFactor& twoFactor = AServices.TwoFactor();
    const TTwoFactorState state = twoFactor.State(AUser.Id);
    bool thisBrowser = false;
    std::string selector, key;
    // The cookie is checked only when two-factor sign-in is enabled. Without it, "taPrzegladarka"
    // stays false whatever cookie is sent.
    if (state.Enabled && ParseTrustedCookie(ARequest.HeaderValue("Cookie"), AUser.Id, selector, key))
        thisBrowser = twoFactor.IsTrusted(AUser.Id, selector, key);
    // "mozeWylaczyc" mirrors the refusals of the disable route: enabled and not required by the
    // administrator.
    return {
        {"wlaczone", state.Enabled},
        {"wymagane", state.Required},
        {"wlaczoneOd", IsoDateTimeJson(state.EnabledAt)},
        {"kodyZapasowePozostalo", state.RecoveryCodesLeft},
        {"zaufane", state.TrustedCount},
        {"taPrzegladarka", thisBrowser},
        {"blokadaDo", IsoDateTimeJson(state.LockedUntil)},
        {"mozeWylaczyc", state.Enabled && !state.Required},
        {"zaufanieDni", TrustedBrowserDays},
        {"wystawca", MervishPortalIssuer},
        {"konto", AccountLabel(AServices, AUser)},
    };
}

std::vector<int32_t> OpenCancellationIds(const TLeaveRequests& ARequests) {
    std::vector<int32_t> ids;
    // Only pending cancellations with a positive referenced id count. Two pending cancellations of
    // one leave give its id twice, which the std::find in RequestJson tolerates.
    for (const TLeaveRequest& request : ARequests)
        if (request.IsCancellation() && request.IsPending() && request.CancelledRequestId > 0)
            ids.push_back(request.CancelledRequestId);
    return ids;
}

TMervishPortalView BuildView(TMervishPortalServices& AServices, const TMervishPortalContext& AContext,
                             const TLeaveRequests& ARequests) {
    TMervishPortalView view;
    view.Today = AServices.Today();
    // Escalation days come from the company's approver settings; RequestJson passes them to
    // IsUrgent.
    view.EscalationDays = AServices.Approvers()->Settings(AContext.CompanyId()).EscalationDays;
    view.UserId = AContext.User().Id;
    view.PersonId = AContext.PersonId();
    // Uses the same permission as "skladanie" in RightsJson. A caller who lost the add right
    // therefore sees no cancel button even on their own requests.
    view.CanSubmit = AContext.User().HasPermission(PermissionOwn, upAdd);
    view.OpenCancellations = OpenCancellationIds(ARequests);
    return view;
}

TMervishPortalView ViewFor(TMervishPortalServices& AServices, const TMervishPortalContext& AContext) {
    // Without a linked person the caller has no own requests, so the lookup is skipped and no
    // request is seen as under a waiting cancellation.
    if (AContext.PersonId() <= 0) return BuildView(AServices, AContext, {});
    return BuildView(AServices, AContext, AServices.Requests()->Mine(AContext.CompanyId(), AContext.User()));
}

TJson DaysJson(Money ADays) {
    // A whole number of days goes out as an integer, anything else as a double. An amount whose
    // units divide exactly by Money::Scale gives 26; half a day more gives 26.5.
    if (ADays.Units() % Money::Scale == 0) return ADays.Units() / Money::Scale;
    return ADays.ToDouble();
}

TJson LeaveKindJson(TAbsenceKind AKind) {
    TJson entry = KindJson(AKind);
    entry["pilny"] = IsUrgentLeaveKind(AKind);
    entry["wstecz"] = IsBackdatableLeaveKind(AKind);
    return entry;
}

// Hour amounts are turned into days by the balance's own HoursToDays. The on-demand figures are
// already days and go out as stored.
TJson BalanceJson(const TLeaveBalance& ABalance) {
    return {
        {"rok", ABalance.Year},
        {"wymiarDni", DaysJson(ABalance.HoursToDays(ABalance.EntitlementHours))},
        {"zaleglyDni", DaysJson(ABalance.HoursToDays(ABalance.CarryHours))},
        {"wykorzystaneDni", DaysJson(ABalance.HoursToDays(ABalance.UsedHours))},
        {"oczekujaceDni", DaysJson(ABalance.HoursToDays(ABalance.PendingHours))},
        {"pozostaloDni", DaysJson(ABalance.HoursToDays(ABalance.RemainingHours))},
        {"naZadanie",
         {{"wykorzystane", ABalance.OnDemandUsedDays},
          {"oczekujace", ABalance.OnDemandPendingDays},
          {"pozostalo", ABalance.OnDemandRemainingDays}}},
        {"tekst", UpperFirst(ABalance.RemainingText())},
    };
}

TJson RequestJson(const TLeaveRequest& ARequest, const TMervishPortalView& AView) {
    // "Own" requires three things: the request's person is the caller's linked person, the caller
    // has one, and the caller may submit. "Submitter" matches only the user who filed it.
    const bool own = AView.PersonId > 0 && ARequest.PersonId == AView.PersonId && AView.CanSubmit;
    const bool submitter = AView.UserId > 0 && ARequest.SubmittedByUserId == AView.UserId;
    const bool cancellationOpen = std::find(AView.OpenCancellations.begin(), AView.OpenCancellations.end(),
                                            ARequest.Id) != AView.OpenCancellations.end();
    // Cancellation is offered only for an accepted leave (never for a cancellation request) that
    // still allows it on the view's day and that no waiting cancellation refers to yet. Without
    // the last test a second cancellation could be requested for the same leave.
    const bool canCancel = own && !ARequest.IsCancellation() && ARequest.State == lrsAccepted &&
                           ARequest.CanRequestCancellation(AView.Today) && !cancellationOpen;
    TJson cancelled = nullptr;
    // For a cancellation request, "anulowany" names the leave it cancels; for a leave it stays
    // null.
    if (ARequest.IsCancellation())
        cancelled = {{"id", ARequest.CancelledRequestId}, {"numer", ARequest.CancelledNumber}};
    return {
        {"id", ARequest.Id},
        {"numer", ARequest.Number},
        {"rodzajWniosku", ARequest.IsCancellation() ? "anulowanie" : "urlop"},
        {"osoba", IdNameJson(ARequest.PersonId, ARequest.PersonName)},
        {"rodzaj", KindJson(ARequest.AbsenceKind)},
        {"od", IsoDateJson(ARequest.DateFrom)},
        {"do", IsoDateJson(ARequest.DateTo)},
        {"dniRobocze", ARequest.WorkDays},
        {"uwagi", ARequest.Notes},
        {"stan",
         {{"kod", LeaveRequestStateCode(ARequest.State)}, {"nazwa", LeaveRequestStateText(ARequest.State)}}},
        {"pilny", ARequest.IsUrgent(AView.Today, AView.EscalationDays)},
        {"zlozono", IsoDateTimeJson(ARequest.SubmittedAt)},
        {"zlozyl", ARequest.SubmittedByName},
        {"anulowany", std::move(cancelled)},
        {"decyzja", DecisionJson(ARequest)},
        {"wersja", ARequest.Version},
        {"mozeWycofac", ARequest.CanWithdraw() && (own || submitter)},
        {"mozeAnulowac", canCancel},
    };
}

TJson HistoryEntryJson(const TLeaveHistoryEntry& AEntry) {
    // The trimmed author wins; a blank author falls back to the user name.
    const std::string author = Trim(AEntry.Author);
    return {
        {"kiedy", IsoDateTimeJson(AEntry.Date)},
        {"zdarzenie", LeaveHistoryEventText(AEntry.Event)},
        {"kto", author.empty() ? AEntry.UserName : author},
        {"wZastepstwieZa", AEntry.OnBehalfOfUserId != 0 ? TextOrNullJson(AEntry.OnBehalfOfName) : nullptr},
        {"opis", AEntry.Description},
    };
}

TJson CollisionJson(const TLeaveTeamOverlap& AOverlap) {
    std::string description = AbsenceKindText(AOverlap.AbsenceKind);
    // A pending request reads "<kind> - wniosek N czeka na decyzję". An absence that came from
    // request N reads "<kind> (z wniosku N)". A plain absence gives the kind text alone.
    if (AOverlap.Source == ltsRequest)
        description += " - wniosek " + AOverlap.RequestNumber + " czeka na decyzję";
    else if (!AOverlap.RequestNumber.empty())
        description += " (z wniosku " + AOverlap.RequestNumber + ")";
    return {
        {"osoba", IdNameJson(AOverlap.PersonId, AOverlap.PersonName)},
        {"od", IsoDateJson(AOverlap.DateFrom)},
        {"do", IsoDateJson(AOverlap.DateTo)},
        {"opis", description},
        {"zrodlo", AOverlap.Source == ltsRequest ? "wniosek" : "nieobecnosc"},
    };
}

TJson RequestToDecideJson(const TLeaveRequestToDecide& AItem, const TMervishPortalView& AView,
                          TJson ABalance) {
    // "pilny" and the on-behalf name come from the item as the repository built it, not from the
    // view; the inner request gets its own "pilny" from the view.
    return {
        {"wniosek", RequestJson(AItem.Request, AView)},
        {"wZastepstwieZa",
         AItem.Decider.OnBehalfOfUserId != 0 ? TextOrNullJson(AItem.Decider.OnBehalfOfName) : nullptr},
        {"pilny", AItem.Urgent},
        {"saldo", std::move(ABalance)},
    };
}
