#include "portal/uMervishPortalJson.h"

#include "core/Format.h"
#include "core/Text.h"
#include "portal/uMervishPortalQrCode.h"
#include "portal/uMervishPortalServices.h"
#include "portal/uMervishPortalTrustedBrowser.h"
#include "users/uTotp.h"
#include "users/uUserTwoFactor.h"

namespace {

constexpr const char* PermissionOwn = "MERVISH_WNIOSKI_WLASNE";
constexpr const char* PermissionApproval = "MERVISH_WNIOSKI_AKCEPTACJA";
constexpr const char* PermissionAll = "MERVISH_WNIOSKI_WSZYSTKIE";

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

std::string AccountLabel(const TMervishPortalServices& AServices, const TUser& AUser) {
    return TwoFactorAccountLabel(AUser.Login, AServices.DatabaseName());
}

}  // namespace

TJson IsoDateJson(TDateTime AValue) {
    if (AValue <= 0) return nullptr;
    return IsoDateText(AValue);
}

std::string IsoDateTimeText(TDateTime AValue) {
    if (AValue <= 0) return "";
    int year, month, day, hour, minute, second, msec;
    DecodeDateTime(AValue, year, month, day, hour, minute, second, msec);
    return Format("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d", year, month, day, hour, minute, second);
}

TJson IsoDateTimeJson(TDateTime AValue) {
    if (AValue <= 0) return nullptr;
    return IsoDateTimeText(AValue);
}

TJson TextOrNullJson(std::string_view AText) {
    std::string text = Trim(AText);
    if (text.empty()) return nullptr;
    return text;
}

TJson IdNameJson(int32_t AId, std::string_view AName) {
    return {{"id", AId}, {"nazwa", Trim(AName)}};
}

bool TryJsonBoolean(const TJson& ABody, std::string_view AName, bool& AValue) {
    if (!ABody.is_object()) return false;
    const auto member = ABody.find(AName);
    if (member == ABody.end() || !member->is_boolean()) return false;
    AValue = member->get<bool>();
    return true;
}

TJson UserJson(const TUser& AUser) {
    std::string name = Trim(AUser.FullName);
    if (name.empty()) name = AUser.Login;
    return {{"id", AUser.Id}, {"nazwa", name}, {"login", AUser.Login}};
}

TJson CompanyJson(const TCompany& ACompany) {
    return IdNameJson(ACompany.Id, ACompany.ShortName.empty() ? ACompany.Name : ACompany.ShortName);
}

TJson CompanyListEntryJson(const TCompany& ACompany) {
    TJson entry = CompanyJson(ACompany);
    entry["nip"] = ACompany.Nip.empty() ? std::string() : ACompany.FormattedNip();
    return entry;
}

TJson PersonJson(TMervishPortalServices& AServices, int32_t APersonId) {
    TContractPerson person;
    if (APersonId <= 0 || !AServices.Leave().FindPerson(APersonId, person)) return nullptr;
    return IdNameJson(APersonId, person.LastName + " " + person.FirstName);
}

TJson MeJson(TMervishPortalServices& AServices, const TUser& AUser, const TCompany& ACompany,
             int32_t APersonId) {
    TJson rights = RightsJson(AUser);
    int32_t toDecide = 0, urgent = 0;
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
    if (ATicket.Kind == mptSetup) answer["wlaczenie"] = ASetup;
    return answer;
}

TJson TwoFactorStateJson(TMervishPortalServices& AServices, const TUser& AUser,
                         const THuxHttpRequest& ARequest) {
    TUserTwoFactor& twoFactor = AServices.TwoFactor();
    const TTwoFactorState state = twoFactor.State(AUser.Id);
    bool thisBrowser = false;
    std::string selector, key;
    if (state.Enabled && ParseTrustedCookie(ARequest.HeaderValue("Cookie"), AUser.Id, selector, key))
        thisBrowser = twoFactor.IsTrusted(AUser.Id, selector, key);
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
