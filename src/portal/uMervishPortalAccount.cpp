/*
 * Serves the portal's account requests: sign-out, password change, listing the caller's companies,
 * choosing the session's company and the caller's profile. Each handler gets the services and the
 * already authorised request context and returns the value sent under "dane". AddAccountRoutes
 * registers them from one static table. The table pairs each path with its authorisation level and
 * with whether the route stays open while a password change is forced.
 */
#include "portal/uMervishPortalAccount.h"

#include "foundation/uLogger.h"
#include "portal/uMervishPortalApi.h"
#include "portal/uMervishPortalJson.h"
#include "portal/uMervishPortalLogin.h"
#include "portal/uMervishPortalRepository.h"
#include "portal/uMervishPortalServices.h"
#include "users/uUserRepository.h"

namespace {

using TServices = TMervishPortalServices;
using TContext = TMervishPortalContext;

// Builds the exception the API frame turns into an error answer with this status, code and
// message.
EMervishPortalApiError Refusal(int32_t AStatus, const char* ACode, std::string AMessage) {
    return EMervishPortalApiError(AStatus, ACode, std::move(AMessage));
}

// Ends only the caller's own session; null gives an empty "dane".
TJson HandleLogout(TServices& S, TContext& C) {
    S.Portal().EndSession(C.Session().Id);
    return nullptr;
}

// The new password is checked only once the current one is proven, so every guess counts towards the
// same lock-out as a sign-in.
void CheckNewPassword(TServices& S, IPasswordWork& APasswords, const TUser& AUser, const std::string& ANew) {
    // The password rules accept anything; an empty password would leave the account open to anyone.
    if (ANew.empty()) throw Refusal(400, "haslo", "Podaj nowe hasło.");
    const TUserValidationResult result = ValidatePassword(ANew, ANew);
    if (result.HasError()) throw Refusal(400, "haslo", result.Message);
    if (APasswords.Verify(ANew, AUser.PasswordHash)) throw Refusal(400, "haslo", "Nowe hasło musi być inne niż dotychczasowe.");
    if (S.IsDefaultPassword(ANew)) throw Refusal(400, "haslo", "To hasło domyślne programów ZEQ - wybierz inne.");
}

TJson HandlePassword(TServices& S, TContext& C) {
    const TUser& user = C.User();
    TMervishPortalRepository& portal = S.Portal();
    TMervishPortalLoginAttempts attempts = portal.LoginAttempts(user.Login);
    // The lock is checked before any password is verified, so a locked login spends no check and
    // gets the lock error at once.
    if (IsLoginLocked(attempts, S.Now())) throw LoginLockError(attempts, S.Now());
    const std::string oldPassword = C.Str("stare"), newPassword = C.Str("nowe");
    IPasswordWork& passwords = C.Passwords(user.Login);
    // A default password that really is the current one is refused with 403. This is tested before
    // the general check, so it is not counted as a failed guess.
    if (S.IsDefaultPassword(oldPassword) && passwords.Verify(oldPassword, user.PasswordHash))
        throw Refusal(403, "haslo_domyslne",
                      "Hasło domyślne nie działa w portalu - zaloguj się do programu i ustaw nowe hasło.");
    // Only a wrong current password registers a failure. The lock is tested again so that the
    // guess which reaches the limit already gets the lock error.
    if (!passwords.Verify(oldPassword, user.PasswordHash)) {
        attempts = portal.RegisterFailure(user.Login);
        if (IsLoginLocked(attempts, S.Now())) throw LoginLockError(attempts, S.Now());
        throw Refusal(400, "haslo", "Obecne hasło jest nieprawidłowe.");
    }
    CheckNewPassword(S, passwords, user, newPassword);
    // Order matters: change, clear the failures, and give the current session the new stamp so
    // Authorize keeps accepting it. Only then are the user's other sessions ended. If the user
    // cannot be re-read, the stamp stays old and Authorize ends this session on its next request.
    S.Users().ChangePassword(user.Id, newPassword, passwords);
    portal.ResetFailures(user.Login);
    TUser changed;
    if (S.Users().FindById(user.Id, changed))
        portal.SetPasswordStamp(C.Session().Id, PasswordStampOf(changed.PasswordHash));
    portal.EndUserSessions(user.Id, C.Session().Id);
    LogInfoFmt("Velmora: zmiana hasła użytkownika %s.", LoggedLogin(user.Login));
    return nullptr;
}

TJson HandleCompanies(TServices& S, TContext& C) {
    TJson list = TJson::array();
    // Lists only what CompaniesOf returns for the caller; no companies gives an empty array.
    for (const TCompany& company : S.CompaniesOf(C.User())) list.push_back(CompanyListEntryJson(company));
    return list;
}

TJson HandleCompany(TServices& S, TContext& C) {
    // A missing or non-numeric "id" reads as 0 and is refused like any id at or below 0.
    const int id = JsonInteger(C.Body(), "id", 0);
    if (id <= 0) throw Refusal(400, "dane", "Podaj firmę.");
    for (const TCompany& company : S.CompaniesOf(C.User())) {
        if (company.Id != id) continue;
        S.Portal().SetSessionCompany(C.Session().Id, company.Id);
        // A copy of the caller gets the chosen company's rights; the context's user is left as it
        // was.
        TUser user = C.User();
        S.Users().ApplyCompany(user, company.Id);
        const int32_t person = S.Leave().PersonOfUser(company.Id, user.Id);
        return MeJson(S, user, company, person);
    }
    // Reached when the id is not among the caller's companies; the session's company is then left
    // unchanged.
    throw Refusal(403, "firma",
                  "Brak dostępu do tej firmy w portalu (firma bez modułu Mervish albo poza firmami konta).");
}

TJson HandleMe(TServices& S, TContext& C) {
    return MeJson(S, C.User(), C.Company(), C.PersonId());
}

}  // namespace

void AddAccountRoutes(TMervishPortalApi& AApi, TMervishPortalServices& AServices) {
    using THandler = TJson (*)(TServices&, TContext&);
    struct TEntry {
        const char *Method, *Path;
        TMervishPortalAuth Auth;
        bool PasswordChange;
        THandler Handler;
    };
    // Logout and the password change are marked true, so they stay reachable while the user must
    // change the password. "ja" alone needs a chosen company.
    static const TEntry routes[] = {
        {"POST", "/api/v1/wylogowanie", mpaSession, true, HandleLogout},
        {"POST", "/api/v1/haslo", mpaSession, true, HandlePassword},
        {"GET", "/api/v1/firmy", mpaSession, false, HandleCompanies},
        {"POST", "/api/v1/firma", mpaSession, false, HandleCompany},
        {"GET", "/api/v1/ja", mpaCompany, false, HandleMe},
    };
    // The lambdas capture this pointer, not a copy, which is why the services must outlive the
    // API.
    TServices* services = &AServices;
    for (const TEntry& r : routes)
        AApi.AddRoute(
            r.Method, r.Path, r.Auth, [services, h = r.Handler](TContext& C) { return h(*services, C); },
            r.PasswordChange);
}
