#pragma once
// The JSON objects the portal API writes (the user, companies, the profile "ja", the second sign-in
// step, the two-factor set-up and state), the value forms they share, and the reader of flags in request
// bodies. Members are written in the order the front-end reads them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "core/Json.h"
#include "http/uHuxHttp.h"
#include "leave/uLeaveRequest.h"
#include "leave/uLeaveRequestRepository.h"
#include "leave/uLeaveRequestToDecide.h"
#include "leave/uLeaveWorkCalc.h"
#include "portal/uMervishPortal.h"
#include "users/uCompany.h"
#include "users/uUser.h"

class TMervishPortalContext;
class TMervishPortalServices;

inline constexpr const char* MervishPortalIssuer = "ZEQ Software";

// "yyyy-mm-dd"; JSON null (the texts: empty) for 0 or a negative value.
TJson IsoDateJson(TDateTime AValue);
// "yyyy-mm-ddThh:nn:ss", local time, seconds without fraction; JSON null (the text: empty) for 0 or less.
std::string IsoDateTimeText(TDateTime AValue);
TJson IsoDateTimeJson(TDateTime AValue);
// The text trimmed; JSON null when nothing is left.
TJson TextOrNullJson(std::string_view AText);
// {"id": id, "nazwa": the name trimmed}
TJson IdNameJson(int32_t AId, std::string_view AName);

// True with the value when the member is JSON true or false; false (AValue untouched) when it is missing,
// of another kind, or the body is no object.
bool TryJsonBoolean(const TJson& ABody, std::string_view AName, bool& AValue);

// {"id", "nazwa" (the full name trimmed, else the login), "login"}
TJson UserJson(const TUser& AUser);
// {"id", "nazwa" (the short name, or the full name when the short one is empty)}
TJson CompanyJson(const TCompany& ACompany);
// CompanyJson and "nip": the formatted tax number, or empty text.
TJson CompanyListEntryJson(const TCompany& ACompany);
// {"id", "nazwa": last name and first name}, or JSON null without a person or when none is found.
TJson PersonJson(TMervishPortalServices& AServices, int32_t APersonId);
// The profile "ja" of the user (carrying the company's rights), the company and the linked person.
TJson MeJson(TMervishPortalServices& AServices, const TUser& AUser, const TCompany& ACompany,
             int32_t APersonId);
// The set-up of an authenticator for the user and a new secret, with the QR symbol of its address.
TJson TwoFactorSetupJson(const TMervishPortalServices& AServices, const TUser& AUser, std::string_view ASecret);
// The second sign-in step; ASetup (the set-up object) is written only for a set-up ticket.
TJson SecondStepJson(const std::string& ATicketToken, const TMervishPortalTicket& ATicket, const TJson& ASetup);
// The user's two-factor state; "taPrzegladarka" tells whether the request's cookie trusts this browser.
TJson TwoFactorStateJson(TMervishPortalServices& AServices, const TUser& AUser,
                         const THuxHttpRequest& ARequest);

// What the API knows of the caller when it writes leave requests: the per-user flags depend on it.
struct TMervishPortalView {
    TDate Today = 0;
    int32_t EscalationDays = 0;
    int32_t UserId = 0;
    int32_t PersonId = 0;  // the caller's linked person; 0 when none
    bool CanSubmit = false;
    // The requests a waiting cancellation of the caller's person refers to.
    std::vector<int32_t> OpenCancellations;
};

// The ids of the accepted leaves that waiting cancellations of the list refer to, in list order.
std::vector<int32_t> OpenCancellationIds(const TLeaveRequests& ARequests);
// The caller's view with the open cancellations of ARequests (the caller's own requests).
TMervishPortalView BuildView(TMervishPortalServices& AServices, const TMervishPortalContext& AContext,
                             const TLeaveRequests& ARequests);
// BuildView over the caller's own requests; over none without a linked person.
TMervishPortalView ViewFor(TMervishPortalServices& AServices, const TMervishPortalContext& AContext);

// A four-decimal amount of days as the shortest JSON number (26, 20.5).
TJson DaysJson(Money ADays);
// {"kod", "nazwa", "pilny", "wstecz"} of a leave kind.
TJson LeaveKindJson(TAbsenceKind AKind);
// The balance in days; "tekst" is the remaining text starting with a capital letter.
TJson BalanceJson(const TLeaveBalance& ABalance);
// A leave or cancellation request with the flags of what the caller may do with it.
TJson RequestJson(const TLeaveRequest& ARequest, const TMervishPortalView& AView);
TJson HistoryEntryJson(const TLeaveHistoryEntry& AEntry);
TJson CollisionJson(const TLeaveTeamOverlap& AOverlap);
// ABalance: the preview balance, JSON null when it could not be read.
TJson RequestToDecideJson(const TLeaveRequestToDecide& AItem, const TMervishPortalView& AView,
                          TJson ABalance);
