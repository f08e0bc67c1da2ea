/*
 * Handles the portal's sign-in and the account screen's two-factor settings. The password step
 * checks the login lock and hashes the password, with extra dummy work when the login is unknown
 * or stored with a cheaper hash. It then, in one transaction, resets failures, finds the companies
 * and either completes the sign-in (session, company when there is one, profile) or issues a
 * ticket for a code or a set-up. The ticket steps resolve the ticket, check the code's shape, then
 * verify and finish in one transaction. TLinesAfterCommit holds audit log lines until that
 * transaction commits. LoginLockError and CodeLockError build the 429 answers that carry a retry
 * delay in seconds.
 */
#include "portal/uMervishPortalLogin.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/Text.h"
#include "foundation/uLogger.h"
#include "foundation/uTransactionGuard.h"
#include "portal/uMervishPortalApi.h"
#include "portal/uMervishPortalJson.h"
#include "portal/uMervishPortalRepository.h"
#include "portal/uMervishPortalServices.h"
#include "portal/uMervishPortalTrustedBrowser.h"
#include "users/uTotp.h"
#include "users/uUserRepository.h"
#include "users/uUserTwoFactor.h"

namespace {

// Refusal texts shared by several handlers. The code-form texts match the lengths the handlers
// accept: 6 digits for an app code, 8 for a backup code, and only 6 while setting up.
constexpr const char* TicketExpiredText = "Czas na wpisanie kodu minął - zaloguj się ponownie.";
constexpr const char* NoCompanyText =
    "Konto nie ma dostępu do firmy z modułem Mervish - dostęp nadaje administrator programu.";
constexpr const char* WrongSetupCodeText =
    "Niepoprawny kod. Sprawdź, czy konto dodano w aplikacji z tego kodu QR (albo klucza), i wpisz aktualny "
    "kod - zmienia się co 30 sekund.";
constexpr const char* SetupCodeFormText =
    "Wpisz 6 cyfr kodu, który pokazuje aplikacja Google Authenticator po dodaniu konta.";
constexpr const char* CodeFormText =
    "Wpisz 6 cyfr kodu z aplikacji Google Authenticator (kod zapasowy ma 8 cyfr).";
constexpr const char* AlreadyEnabledText = "Logowanie dwuetapowe jest już włączone.";
constexpr const char* NotEnabledText = "Logowanie dwuetapowe nie jest włączone dla tego konta.";
constexpr const char* AccountSetupTicketText =
    "Czas na wpisanie kodu minął albo kod QR zmienił się - zacznij włączanie od nowa.";

using TServices = TMervishPortalServices;
using TContext = TMervishPortalContext;

// Returns instead of throwing, so a call reads "throw Refusal(...)" and TicketCodeFailure can hand
// a finished error back to its caller.
EMervishPortalApiError Refusal(int32_t AStatus, const char* ACode, std::string AMessage) {
    return EMervishPortalApiError(AStatus, ACode, std::move(AMessage));
}

std::string CookieHeader(const TContext& C) {
    return C.Request().HeaderValue("Cookie");
}

// The trust choice of a body: the member's flag, true when it is not a JSON flag.
bool TrustChoice(const TContext& C) {
    bool trust = true;
    // The result is ignored on purpose: TryJsonBoolean leaves trust at true when "zaufaj" is
    // missing or not a flag.
    TryJsonBoolean(C.Body(), "zaufaj", trust);
    return trust;
}

// Log lines of writes that are not yet committed, written once they are: the log is what sign-ins are
// audited by, and it must never tell of one that a failed commit (or a killed process) undid.
class TLinesAfterCommit {
public:
    template <class... A>
    void Info(std::string_view APattern, const A&... AArgs) {
        // The text is formatted now and only the level and text are kept, so the arguments need
        // not live until the commit.
        FLines.emplace_back(llInfo, SafeFormat(APattern, AArgs...));
    }
    template <class... A>
    void Warning(std::string_view APattern, const A&... AArgs) {
        FLines.emplace_back(llWarning, SafeFormat(APattern, AArgs...));
    }
    // Called after the commit; lines of a transaction that failed are dropped with the object.
    void Write() {
        // Clears after writing, so a second call writes nothing twice.
        for (const auto& [level, text] : FLines) LogWrite(level, text);
        FLines.clear();
    }

private:
    // The level and the formatted text, in the order the lines were added.
    std::vector<std::pair<uint8_t, std::string>> FLines;
};

// The writes of a sign-in's last steps, or of a code and what it allows, in one transaction (one disk
// sync in place of one per statement, and a code used only when its outcome is stored); a refusal keeps
// what was written before it (a wrong code counted, a ticket used up), as it would without the
// transaction. AWork gets the lines to write after the commit.
template <class F>
TJson InOneTransaction(TServices& S, F&& AWork) {
    TTransactionGuard transaction(S.Users().Connection());
    TLinesAfterCommit lines;
    TJson answer;
    try {
        // A refusal (EMervishPortalApiError) is committed and its lines are written before it is
        // rethrown. Any other exception leaves without Commit and without the lines, so the log
        // records nothing that was not stored.
        answer = AWork(lines);
    } catch (const EMervishPortalApiError&) {
        transaction.Commit();
        lines.Write();
        throw;
    }
    transaction.Commit();
    lines.Write();
    return answer;
}

// ---- password step ----

TJson CompleteLogin(TServices& S, TContext& C, TLinesAfterCommit& ALines, TUser AUser,
                    const TCompanyList& ACompanies) {
    TMervishPortalSession session;
    // The session is created first; with exactly one company it is bound to it at once. With
    // several, the session starts without a company for the caller to choose.
    const std::string token = S.Portal().CreateSession(AUser, C.Address(), session);
    const TCompany* chosen = nullptr;
    if (ACompanies.size() == 1) {
        chosen = &ACompanies.front();
        S.Portal().SetSessionCompany(session.Id, chosen->Id);
    }
    TJson answer = {{"token", token}, {"uzytkownik", UserJson(AUser)}, {"zmianaHasla", AUser.MustChangePassword}};
    // The profile "ja" is added, and the company applied to the user, only when a company was
    // chosen and no password change is pending.
    if (chosen && !AUser.MustChangePassword) {
        S.Users().ApplyCompany(AUser, chosen->Id);
        const int32_t person = S.Leave().PersonOfUser(chosen->Id, AUser.Id);
        answer["ja"] = MeJson(S, AUser, *chosen, person);
    }
    ALines.Info("Velmora: zalogowano %s (adres %s).", LoggedLogin(AUser.Login), C.Address());
    return answer;
}

TJson BeginSecondStep(TServices& S, TContext& C, TLinesAfterCommit& ALines, const TUser& AUser,
                      TTwoFactorNeed ANeed) {
    const bool setup = ANeed == tfnSetup;
    std::string secret;
    if (setup) {
        secret = S.TwoFactor().BeginSetup(AUser.Id);
    } else {
        const TTwoFactorState state = S.TwoFactor().State(AUser.Id);
        // A code ticket is not issued while codes are locked. CodeLockError is a refusal, so
        // InOneTransaction still commits and writes this warning.
        if (S.Now() < state.LockedUntil) {
            ALines.Warning(
                "Velmora: logowanie dwuetapowe zablokowane po błędnych kodach (login \"%s\", adres %s).",
                LoggedLogin(AUser.Login), C.Address());
            throw CodeLockError(state.LockedUntil, S.Now());
        }
    }
    const TMervishPortalTicketKind kind = setup ? mptSetup : mptCode;
    TMervishPortalTicket ticket;
    const std::string token = S.Portal().CreateTicket(AUser, kind, C.Address(), ticket);
    // A code ticket gets an empty TJson, which SecondStepJson ignores.
    TJson answer = SecondStepJson(token, ticket, setup ? TwoFactorSetupJson(S, AUser, secret) : TJson());
    ALines.Info("Velmora: %s - poprawne hasło, drugi krok logowania: %s (adres %s).",
                LoggedLogin(AUser.Login), TicketKindText(kind), C.Address());
    return answer;
}

// A wrong password for a login whose stored hash costs less than a current one (a legacy MD5 or fewer
// iterations) gets the rest of a full verification, so the time taken does not tell which logins exist.
void EvenOutFailedCheck(TServices& S, TMervishPortalPasswordResults& APasswords, std::string_view ALogin,
                        std::string_view APassword) {
    TUser stored;
    // Only a stored hash that needs an upgrade gets the top-up. For a current hash, the failed
    // check already cost a full verification.
    if (S.Users().FindByLogin(ALogin, stored) && PasswordHashNeedsUpgrade(stored.PasswordHash))
        APasswords.VerifyDummy(S, APassword, EvenOutIterations(stored.PasswordHash));
}

TJson HandleLogin(TServices& S, TContext& C) {
    // The login is trimmed and the password is not; an empty password still goes through
    // Authenticate and its failure path.
    const std::string login = Trim(C.Str("login"));
    const std::string password = C.Str("haslo");
    if (login.empty()) throw Refusal(400, "dane", "Podaj login i hasło.");
    TMervishPortalRepository& portal = S.Portal();
    // A locked login is refused before any hashing.
    TMervishPortalLoginAttempts attempts = portal.LoginAttempts(login);
    // A locked login answers 429 with the remaining minutes, and this attempt counts as no new
    // failure.
    if (IsLoginLocked(attempts, S.Now())) throw LoginLockError(attempts, S.Now());

    TUser user;
    TMervishPortalPasswordResults& passwords = C.Passwords(login);
    passwords.EvenOutWith(S);
    const TLoginResult result = S.Users().Authenticate(login, password, user, passwords);
    switch (result) {
        case lrUnknownUser:
        case lrWrongPassword:
            // An unknown login costs one full dummy verification and a wrong password is topped up
            // to one, so both take about equal time. Both answer with the wrong-password text, so
            // the answer does not tell them apart either.
            if (result == lrUnknownUser)
                passwords.VerifyDummy(S, password);
            else
                EvenOutFailedCheck(S, passwords, login, password);
            // Failures are counted and logged outside any transaction, right away; the attempt
            // that reaches the limit already answers 429.
            attempts = portal.RegisterFailure(login);
            LogWarningFmt("Velmora: nieudane logowanie (login \"%s\", adres %s, próba %d).",
                          LoggedLogin(LoginKey(login)), C.Address(), attempts.FailedAttempts);
            if (IsLoginLocked(attempts, S.Now())) throw LoginLockError(attempts, S.Now());
            throw Refusal(401, "logowanie", LoginResultText(lrWrongPassword));
        case lrInactive:
            throw Refusal(403, "konto", LoginResultText(lrInactive));
        // An expired remember entry answers as a wrong password but counts no failure.
        case lrRememberExpired:
            throw Refusal(401, "logowanie", LoginResultText(lrWrongPassword));
        case lrSuccess:
            break;
    }
    // Tested only after a successful authentication, so the default password is refused even when
    // it is correct.
    if (S.IsDefaultPassword(password)) {
        LogWarningFmt("Velmora: odmowa logowania hasłem domyślnym (login \"%s\", adres %s).",
                      LoggedLogin(LoginKey(login)), C.Address());
        throw Refusal(403, "haslo_domyslne",
                      "Hasło domyślne nie działa w portalu - zaloguj się do programu i ustaw nowe hasło.");
    }
    // Begun only now: a transaction must never be held open while a password is hashed.
    return InOneTransaction(S, [&](TLinesAfterCommit& lines) {
        // The failure counter resets inside the transaction. A refusal for no company is still
        // committed, so the reset stays.
        portal.ResetFailures(login);
        const TCompanyList companies = S.CompaniesOf(user);
        if (companies.empty()) throw Refusal(403, "firma", NoCompanyText);
        std::string selector, key;
        // The trusted-browser cookie lets LoginNeed skip the second step for a browser trusted
        // before.
        ParseTrustedCookie(CookieHeader(C), user.Id, selector, key);  // both stay empty without a cookie
        const TTwoFactorNeed need = S.TwoFactor().LoginNeed(user.Id, selector, key);
        if (need == tfnNone) return CompleteLogin(S, C, lines, user, companies);
        return BeginSecondStep(S, C, lines, user, need);
    });
}

// ---- second step ----

struct TResolvedTicket {
    TUser User;
    TMervishPortalTicket Ticket;
    TCompanyList Companies;
};

TResolvedTicket ResolveTicket(TServices& S, TContext& C, TMervishPortalTicketKind AKind) {
    TResolvedTicket r;
    const std::string token = Trim(C.Str("bilet"));
    // A blank token, an unknown token and a ticket of the other kind all answer 401 "bilet".
    if (token.empty() || !S.Portal().FindTicket(token, r.Ticket) || r.Ticket.Kind != AKind)
        throw Refusal(401, "bilet", TicketExpiredText);
    // The account must still match what the password step saw: found, same login by SameText,
    // active, and with an unchanged password stamp. On any mismatch the ticket is used up so it
    // cannot be tried again.
    if (!S.Users().FindById(r.Ticket.UserId, r.User) || !SameText(r.User.Login, r.Ticket.Login) ||
        !r.User.IsActive || !PasswordStampMatches(r.User.PasswordHash, r.Ticket.PasswordStamp)) {
        S.Portal().UseTicket(r.Ticket.Id);
        throw Refusal(401, "bilet", "Dane konta zmieniły się od podania hasła - zaloguj się ponownie.");
    }
    // These checks run before any transaction, so a ticket used up here stays used.
    r.Companies = S.CompaniesOf(r.User);
    if (r.Companies.empty()) {
        S.Portal().UseTicket(r.Ticket.Id);
        throw Refusal(403, "firma", NoCompanyText);
    }
    return r;
}

EMervishPortalApiError TicketCodeFailure(TServices& S, TContext& C, TLinesAfterCommit& ALines,
                                         const TResolvedTicket& R, const std::string& AMessage) {
    // The failure is stored on the ticket. The returned ticket decides whether the caller may try
    // again or must sign in anew.
    const TMervishPortalTicket ticket = S.Portal().RegisterTicketFailure(R.Ticket.Id);
    ALines.Warning(
        "Velmora: błędny kod logowania dwuetapowego (login \"%s\", adres %s, próba %d na bilecie).",
        LoggedLogin(R.User.Login), C.Address(), ticket.FailedAttempts);
    // An id of 0, a used ticket or no attempts left all mean the ticket is spent; the answer's
    // code "bilet" tells the front-end to restart the sign-in.
    if (ticket.Id == 0 || ticket.Used || TicketAttemptsLeft(ticket) == 0)
        return Refusal(401, "bilet", "Zbyt wiele błędnych kodów - zaloguj się ponownie (login i hasło).");
    return Refusal(401, "kod", AMessage);
}

void ApplyTrustChoice(TServices& S, TContext& C, TLinesAfterCommit& ALines, const TUser& AUser, bool ATrust,
                      TJson& AAnswer) {
    // The Secure flag follows the request, so cookies set over plain HTTP are not marked secure.
    const bool secure = C.Request().Secure;
    if (ATrust) {
        std::string selector, key;
        TDateTime validTo = 0;
        S.TwoFactor().Trust(AUser.Id, DeviceLabel(C.Request().HeaderValue("User-Agent"), C.Address()), selector,
                            key, validTo);
        // The cookie's max-age runs in seconds until the trust ends, or 0 when validTo is not in
        // the future.
        const int64_t maxAge = validTo > S.Now() ? SecondsBetween(S.Now(), validTo) : 0;
        C.AddResponseHeader("Set-Cookie", TrustedCookieHeader(AUser.Id, selector, key, maxAge, secure));
        AAnswer["zaufanieDo"] = IsoDateTimeJson(validTo);
        ALines.Info("Velmora: %s - przeglądarka zaufana do %s (adres %s).", LoggedLogin(AUser.Login),
                    IsoDateTimeText(validTo), C.Address());
        return;
    }
    std::string selector, key;
    // The cookie is cleared only when the request carries one for this user; the answer then says
    // the browser is not trusted.
    if (ParseTrustedCookie(CookieHeader(C), AUser.Id, selector, key))
        C.AddResponseHeader("Set-Cookie", ClearTrustedCookieHeader(AUser.Id, secure));
    AAnswer["zaufanieDo"] = nullptr;
}

// Runs in the transaction of the code's use, so that a commit that fails leaves the code unused.
TJson FinishSecondStep(TServices& S, TContext& C, TLinesAfterCommit& ALines, const TResolvedTicket& R,
                       const std::vector<std::string>& ABackupCodes) {
    // UseTicket failing means another call already spent the ticket, so only one of two parallel
    // code entries can finish the sign-in.
    if (!S.Portal().UseTicket(R.Ticket.Id)) throw Refusal(401, "bilet", TicketExpiredText);
    TJson answer = CompleteLogin(S, C, ALines, R.User, R.Companies);
    ApplyTrustChoice(S, C, ALines, R.User, TrustChoice(C), answer);
    // Backup codes are sent only after a set-up; a plain code step passes none.
    if (!ABackupCodes.empty()) answer["kodyZapasowe"] = ABackupCodes;
    return answer;
}

TJson HandleLoginCode(TServices& S, TContext& C) {
    const TResolvedTicket r = ResolveTicket(S, C, mptCode);
    const std::string code = CodeDigits(C.Str("kod"));
    // The length is checked before the transaction; 7 digits or 5 are refused with no attempt
    // counted.
    if (code.size() != 6 && code.size() != 8) throw Refusal(400, "dane", CodeFormText);
    // The code's use (its step, or the backup code spent) and the session stand or fall together.
    return InOneTransaction(S, [&](TLinesAfterCommit& lines) {
        switch (S.TwoFactor().Verify(r.User.Id, code)) {
            case tfcWrongCode:
                throw TicketCodeFailure(S, C, lines, r, TwoFactorCheckText(tfcWrongCode));
            // The ticket is used up here, and since Refusal is an API error, InOneTransaction
            // commits that use.
            case tfcNotEnabled:
                S.Portal().UseTicket(r.Ticket.Id);
                throw Refusal(401, "bilet",
                              "Ustawienia logowania dwuetapowego konta zmieniły się - zaloguj się ponownie.");
            case tfcLocked:
                S.Portal().UseTicket(r.Ticket.Id);
                lines.Warning(
                    "Velmora: blokada logowania dwuetapowego po błędnych kodach (login \"%s\", adres %s).",
                    LoggedLogin(r.User.Login), C.Address());
                // The lock end is read again after Verify, which is what set the lock.
                throw CodeLockError(S.TwoFactor().State(r.User.Id).LockedUntil, S.Now());
            case tfcOk:
                break;
        }
        lines.Info("Velmora: %s - poprawny kod logowania dwuetapowego.", LoggedLogin(r.User.Login));
        return FinishSecondStep(S, C, lines, r, {});
    });
}

TJson HandleLoginSetup(TServices& S, TContext& C) {
    const TResolvedTicket r = ResolveTicket(S, C, mptSetup);
    const std::string code = CodeDigits(C.Str("kod"));
    // Only 6 digits are accepted here, since backup codes do not exist before the set-up is
    // confirmed.
    if (code.size() != 6) throw Refusal(400, "dane", SetupCodeFormText);
    // The switch to the new secret joins the sign-in's transaction: a failed commit leaves the set-up
    // pending, so the same code on the same ticket can still finish it.
    return InOneTransaction(S, [&](TLinesAfterCommit& lines) {
        std::vector<std::string> backupCodes;
        const TTwoFactorCheck check = S.TwoFactor().ConfirmSetup(r.User.Id, code, backupCodes);
        if (check == tfcWrongCode) throw TicketCodeFailure(S, C, lines, r, WrongSetupCodeText);
        // Any outcome other than a wrong code or success means the pending secret no longer
        // matches this ticket, so the ticket is used up.
        if (check != tfcOk) {
            S.Portal().UseTicket(r.Ticket.Id);
            throw Refusal(
                401, "bilet",
                "Kod QR do włączenia logowania dwuetapowego zmienił się (np. logowanie w innym miejscu) "
                "- zaloguj się ponownie i dodaj konto w aplikacji z nowego kodu.");
        }
        lines.Info("Velmora: %s - włączono logowanie dwuetapowe (adres %s).", LoggedLogin(r.User.Login),
                   C.Address());
        return FinishSecondStep(S, C, lines, r, backupCodes);
    });
}

// ---- account screen ----

void CheckAccountPassword(TServices& S, TContext& C) {
    const TUser& user = C.User();
    // Shares the per-login failure counter and lock with the password step, so wrong passwords
    // here count toward the same sign-in lock.
    TMervishPortalLoginAttempts attempts = S.Portal().LoginAttempts(user.Login);
    if (IsLoginLocked(attempts, S.Now())) throw LoginLockError(attempts, S.Now());
    const std::string password = C.Str("haslo");
    if (password.empty()) throw Refusal(400, "haslo", "Podaj hasło.");
    // A correct password resets the counter; this runs outside any transaction, as the hashing
    // must.
    if (C.Passwords(user.Login).Verify(password, user.PasswordHash)) {
        S.Portal().ResetFailures(user.Login);
        return;
    }
    attempts = S.Portal().RegisterFailure(user.Login);
    LogWarningFmt("Velmora: %s - błędne hasło przy logowaniu dwuetapowym w „Konto” (adres %s).",
                  LoggedLogin(user.Login), C.Address());
    if (IsLoginLocked(attempts, S.Now())) throw LoginLockError(attempts, S.Now());
    throw Refusal(400, "haslo", "Hasło jest nieprawidłowe.");
}

std::string ReadCode(const TContext& C, bool ASetup) {
    const std::string code = CodeDigits(C.Str("kod"));
    // By precedence this reads ASetup ? (size != 6) : (size != 6 && size != 8). With ASetup, 8
    // digits are refused; without it, both 6 and 8 pass.
    if (ASetup ? code.size() != 6 : code.size() != 6 && code.size() != 8)
        throw Refusal(400, "dane", ASetup ? SetupCodeFormText : CodeFormText);
    return code;
}

// Runs in the transaction of what the code allows, so that a commit that fails leaves the code unused.
void VerifyAccountCode(TServices& S, TContext& C, TLinesAfterCommit& ALines, const std::string& ACode) {
    const TUser& user = C.User();
    // The session is already valid, so a wrong code answers 400 rather than 401 and uses up no
    // ticket.
    switch (S.TwoFactor().Verify(user.Id, ACode)) {
        case tfcOk:
            return;
        case tfcWrongCode:
            ALines.Warning("Velmora: %s - błędny kod logowania dwuetapowego w „Konto” (adres %s).",
                           LoggedLogin(user.Login), C.Address());
            throw Refusal(400, "kod", TwoFactorCheckText(tfcWrongCode));
        case tfcLocked:
            throw CodeLockError(S.TwoFactor().State(user.Id).LockedUntil, S.Now());
        // Falls through to 409: codes cannot be checked when two-factor sign-in is off.
        case tfcNotEnabled:
            break;
    }
    throw Refusal(409, "stan", NotEnabledText);
}

void ClearTrustCookie(TContext& C) {
    C.AddResponseHeader("Set-Cookie", ClearTrustedCookieHeader(C.User().Id, C.Request().Secure));
}

TJson HandleTwoFactorState(TServices& S, TContext& C) {
    return TwoFactorStateJson(S, C.User(), C.Request());
}

TJson HandleTwoFactorEnable(TServices& S, TContext& C) {
    const TUser& user = C.User();
    // Refused before the password check, so an account that already has two-factor sign-in counts
    // no password failure here.
    if (S.TwoFactor().State(user.Id).Enabled) throw Refusal(409, "stan", AlreadyEnabledText);
    CheckAccountPassword(S, C);
    // Begins a new pending secret and answers with a set-up ticket shaped like the sign-in's
    // second step; the confirm route finishes it.
    const std::string secret = S.TwoFactor().BeginSetup(user.Id);
    TMervishPortalTicket ticket;
    const std::string token = S.Portal().CreateTicket(user, mptSetup, C.Address(), ticket);
    TJson answer = SecondStepJson(token, ticket, TwoFactorSetupJson(S, user, secret));
    LogInfoFmt("Velmora: %s - rozpoczęto włączanie logowania dwuetapowego w „Konto” (adres %s).",
               LoggedLogin(user.Login), C.Address());
    return answer;
}

TJson HandleTwoFactorConfirm(TServices& S, TContext& C) {
    const TUser& user = C.User();
    if (S.TwoFactor().State(user.Id).Enabled) throw Refusal(409, "stan", AlreadyEnabledText);
    const std::string token = Trim(C.Str("bilet"));
    TMervishPortalTicket ticket;
    // The ticket must be a set-up ticket of this same user, issued before any password change.
    // Otherwise the set-up must start anew.
    if (token.empty() || !S.Portal().FindTicket(token, ticket) || ticket.Kind != mptSetup ||
        ticket.UserId != user.Id || !PasswordStampMatches(user.PasswordHash, ticket.PasswordStamp))
        throw Refusal(400, "bilet", AccountSetupTicketText);
    const std::string code = ReadCode(C, true);
    // The switch to the new secret and the trusted browser are one outcome: an answer that cannot
    // carry the backup codes leaves the set-up pending for the same code.
    return InOneTransaction(S, [&](TLinesAfterCommit& lines) {
        std::vector<std::string> backupCodes;
        const TTwoFactorCheck check = S.TwoFactor().ConfirmSetup(user.Id, code, backupCodes);
        if (check == tfcWrongCode) {
            // The failure is stored on the ticket; once it is spent, the answer's code "bilet"
            // asks for a new start.
            ticket = S.Portal().RegisterTicketFailure(ticket.Id);
            lines.Warning("Velmora: %s - błędny pierwszy kod przy włączaniu w „Konto” (adres %s, próba %d).",
                          LoggedLogin(user.Login), C.Address(), ticket.FailedAttempts);
            if (ticket.Id == 0 || ticket.Used || TicketAttemptsLeft(ticket) == 0)
                throw Refusal(400, "bilet", "Zbyt wiele błędnych kodów - zacznij włączanie od nowa.");
            throw Refusal(400, "kod", WrongSetupCodeText);
        }
        if (check != tfcOk) {
            S.Portal().UseTicket(ticket.Id);
            throw Refusal(400, "bilet", AccountSetupTicketText);
        }
        lines.Info("Velmora: %s - włączono logowanie dwuetapowe w „Konto” (adres %s).",
                   LoggedLogin(user.Login), C.Address());
        // Used only after success, inside the transaction. A failed commit therefore leaves both
        // the ticket and the pending set-up for the same code.
        S.Portal().UseTicket(ticket.Id);
        TJson answer = TJson::object();
        ApplyTrustChoice(S, C, lines, user, TrustChoice(C), answer);
        // Backup codes are always in this answer, unlike a plain sign-in, because confirming a
        // set-up always creates them.
        answer["kodyZapasowe"] = backupCodes;
        return answer;
    });
}

TJson HandleRecoveryCodes(TServices& S, TContext& C) {
    const TUser& user = C.User();
    // Without two-factor sign-in enabled, 409 answers before any code is read.
    if (!S.TwoFactor().State(user.Id).Enabled) throw Refusal(409, "stan", NotEnabledText);
    const std::string code = ReadCode(C, false);
    return InOneTransaction(S, [&](TLinesAfterCommit& lines) {
        // The code's use and the new backup codes commit together, so a failed commit leaves the
        // old codes and the code unspent.
        VerifyAccountCode(S, C, lines, code);
        TJson answer = {{"kodyZapasowe", S.TwoFactor().NewRecoveryCodes(user.Id)}};
        lines.Info("Velmora: %s - nowe kody zapasowe logowania dwuetapowego (adres %s).",
                   LoggedLogin(user.Login), C.Address());
        return answer;
    });
}

TJson HandleTwoFactorDisable(TServices& S, TContext& C) {
    const TUser& user = C.User();
    const TTwoFactorState state = S.TwoFactor().State(user.Id);
    // Refused when it is off or required by the administrator, before the password is checked, so
    // neither case counts a password failure.
    if (!state.Enabled) throw Refusal(409, "stan", NotEnabledText);
    if (state.Required)
        throw Refusal(403, "wymagane",
                      "Administrator programu wymaga logowania dwuetapowego dla tego konta - nie ma możliwości "
                      "wyłączenia go w portalu.");
    // The form of the code before the password: a mistyped code costs no password failure.
    const std::string code = ReadCode(C, false);
    CheckAccountPassword(S, C);
    // Begun after the password check: a transaction is never held open while a password is hashed.
    return InOneTransaction(S, [&](TLinesAfterCommit& lines) {
        // Disable and the cleared cookie follow only a correct code; the state is then read within
        // the same transaction.
        VerifyAccountCode(S, C, lines, code);
        S.TwoFactor().Disable(user.Id);
        ClearTrustCookie(C);
        lines.Info("Velmora: %s - wyłączono logowanie dwuetapowe w „Konto” (adres %s).",
                   LoggedLogin(user.Login), C.Address());
        return TwoFactorStateJson(S, user, C.Request());
    });
}

TJson HandleForgetTrusted(TServices& S, TContext& C) {
    const TUser& user = C.User();
    // Runs without a transaction or a code; any signed-in session may forget all trusted browsers,
    // and the cookie is cleared whether sent or not.
    S.TwoFactor().ForgetTrusted(user.Id);
    ClearTrustCookie(C);
    LogInfoFmt("Velmora: %s - zapomniano zaufane przeglądarki i urządzenia (adres %s).", LoggedLogin(user.Login),
               C.Address());
    return TwoFactorStateJson(S, user, C.Request());
}

}  // namespace

EMervishPortalApiError LoginLockError(const TMervishPortalLoginAttempts& AAttempts, TDateTime ANow) {
    const int minutes = LockMinutesLeft(AAttempts, ANow);
    // The retry delay is at least 1 second, even when the lock has just ended.
    const int64_t seconds = AAttempts.LockedUntil > ANow ? SecondsBetween(ANow, AAttempts.LockedUntil) : 0;
    return EMervishPortalApiError(
        429, "blokada",
        Format("Za dużo błędnych prób logowania - logowanie jest zablokowane (jeszcze %d min). Spróbuj "
               "ponownie później.",
               minutes),
        int32_t(std::max<int64_t>(seconds, 1)));
}

EMervishPortalApiError CodeLockError(TDateTime ALockEnd, TDateTime ANow) {
    // When the lock end is not in the future, the full lock length is used. Minutes round up: 61
    // seconds give 2 min, 60 give 1.
    int64_t seconds = ALockEnd > ANow ? SecondsBetween(ANow, ALockEnd) : TwoFactorLockSeconds;
    seconds = std::max<int64_t>(seconds, 1);
    const int64_t minutes = (seconds + 59) / 60;
    return EMervishPortalApiError(
        429, "blokada_kodu",
        Format("Zbyt wiele błędnych kodów z aplikacji - logowanie dwuetapowe jest zablokowane (jeszcze %d min). "
               "Spróbuj ponownie później.",
               int(minutes)),
        int32_t(seconds));
}

std::string LoggedLogin(std::string_view ALogin) {
    std::u16string text = Utf8ToUtf16(ALogin);
    // C0 controls, DEL, C1 controls and the line and paragraph separators become '?'. A login of
    // "a\nb" is logged as "a?b", so it cannot start a new log line.
    for (char16_t& c : text)
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) c = u'?';
    return Utf16ToUtf8(text);
}

void AddLoginRoutes(TMervishPortalApi& AApi, TMervishPortalServices& AServices) {
    using THandler = TJson (*)(TServices&, TContext&);
    struct TEntry {
        const char *Method, *Path;
        TMervishPortalAuth Auth;
        THandler Handler;
    };
    // The three sign-in steps are public; the account-screen routes need a session but no company.
    static const TEntry routes[] = {
        {"POST", "/api/v1/logowanie", mpaPublic, HandleLogin},
        {"POST", "/api/v1/logowanie/kod", mpaPublic, HandleLoginCode},
        {"POST", "/api/v1/logowanie/wlaczenie", mpaPublic, HandleLoginSetup},
        {"GET", "/api/v1/logowanie/dwuetapowe", mpaSession, HandleTwoFactorState},
        {"POST", "/api/v1/logowanie/dwuetapowe-wlacz", mpaSession, HandleTwoFactorEnable},
        {"POST", "/api/v1/logowanie/dwuetapowe-potwierdz", mpaSession, HandleTwoFactorConfirm},
        {"POST", "/api/v1/logowanie/dwuetapowe-kody", mpaSession, HandleRecoveryCodes},
        {"POST", "/api/v1/logowanie/dwuetapowe-wylacz", mpaSession, HandleTwoFactorDisable},
        {"POST", "/api/v1/logowanie/zaufane-zapomnij", mpaSession, HandleForgetTrusted},
    };
    // The lambdas keep this raw pointer, so the services must outlive the API.
    TServices* services = &AServices;
    for (const TEntry& r : routes)
        AApi.AddRoute(
            r.Method, r.Path, r.Auth, [services, h = r.Handler](TContext& C) { return h(*services, C); }, false);
}
