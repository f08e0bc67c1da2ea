/*
 * Answers every HTTP request of the portal. API paths are matched against the route table, and the
 * body is limited, decoded and parsed. The caller is then authorised to the route's level and the
 * handler's value is wrapped in the success envelope. Other paths go to the built-in web files,
 * and exceptions are mapped to error envelopes. With a password pool, a request whose handler
 * needs a password check is parked in a TWaitingRequest. It is admitted to the pool per client
 * address, holds its login so one check per login runs at a time, and submits the check. When the
 * check completes it is handled again from the start with the stored outcome, until Finish answers
 * it and frees its place and login.
 */
#include "portal/uMervishPortalApi.h"

#include <utility>

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uLogger.h"
#include "leave/uLeaveRequest.h"
#include "payroll/model/uPayroll.h"
#include "portal/uMervishPortalAccount.h"
#include "portal/uMervishPortalLeave.h"
#include "portal/uMervishPortalLogin.h"
#include "portal/uMervishPortalRepository.h"
#include "portal/uMervishPortalServices.h"
#include "portal/uMervishPortalWebContent.h"
#include "users/uCompanyRepository.h"
#include "users/uUser.h"
#include "users/uUserRepository.h"

namespace {

// Larger bodies are refused with 413 before any decoding.
constexpr size_t MaxBodyBytes = 65536;
// The answer to a sign-in while the address already waits for as many checks as it may.
constexpr const char* AddressBusyText =
    "Za dużo prób logowania naraz z tego adresu - spróbuj ponownie za chwilę.";
// The answer to a sign-in while the pool's places are all taken and its address holds as many as any.
constexpr const char* ServerBusyText =
    "Serwer jest teraz zajęty logowaniem innych osób - spróbuj ponownie za chwilę.";
// Sent as Retry-After by BusyResponse.
constexpr int ServerBusyRetrySeconds = 2;
constexpr const char* ServerErrorMessage =
    "Błąd serwera portalu - spróbuj ponownie za chwilę. Szczegóły są w dzienniku serwera.";

// Every slash splits, and empty pieces are kept: "/api/v1/firma" gives "", "api", "v1", "firma". A
// trailing slash adds one more empty piece, so such a path no longer has the pattern's piece
// count.
std::vector<std::string_view> SplitPieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        const size_t slash = text.find('/', start);
        if (slash == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
}

bool IsApiPath(std::string_view path) {
    // "/api" itself and anything under "/api/"; "/apix" goes to the web files.
    return StartsText("/api/", path) || SameText(path, "/api");
}

void LogServerError(const std::string& AMethod, const std::string& APath, const char* AClass,
                    const std::string& AMessage) {
    LogErrorFmt("Velmora: %s %s - %s: %s", AMethod, APath, AClass, AMessage);
}

}  // namespace

// The results object is created on first use when the context was given none, and it then lives as
// long as the context. Each call sets the login the next checks belong to.
TMervishPortalPasswordResults& TMervishPortalContext::Passwords(std::string_view ALogin) {
    if (!FPasswords) {
        FOwnPasswords = std::make_unique<TMervishPortalPasswordResults>(true);
        FPasswords = FOwnPasswords.get();
    }
    FPasswords->SetLogin(ALogin);
    return *FPasswords;
}

void TMervishPortalContext::AddResponseHeader(std::string AName, std::string AValue) {
    AddHeader(FResponseHeaders, std::move(AName), std::move(AValue));
}

std::string TMervishPortalContext::Str(std::string_view AName) const {
    return JsonString(FBody, AName, "");
}

std::string TMervishPortalContext::Text(std::string_view AName, int AMaxLength,
                                        std::string_view ACaption) const {
    // The length is counted in UTF-16 units after trimming. With a limit of 3, "  abcd " trims to
    // "abcd" (4) and is refused.
    std::string value = Trim(Str(AName));
    if (Utf16Length(value) > AMaxLength)
        throw EMervishPortalApiError(400, "dane",
                                     Format("%s może mieć najwyżej %d znaków.", ACaption, AMaxLength));
    return value;
}

THuxHttpResponse TMervishPortalApi::ErrorResponse(int32_t AStatus, std::string_view ACode,
                                                  std::string_view AMessage) {
    // Gives {"ok": false, "blad": {"kod": code, "komunikat": message}}.
    TJson envelope;
    envelope["ok"] = false;
    envelope["blad"] = {{"kod", ACode}, {"komunikat", AMessage}};
    return JsonResponse(AStatus, JsonText(envelope));
}

void TMervishPortalApi::AddSecurityHeaders(THuxHttpResponse& AResponse) {
    static const std::pair<const char*, const char*> headers[] = {
        {"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
    };
    for (const auto& [name, value] : headers)
        if (FindHeader(AResponse.Headers, name).empty()) AddHeader(AResponse.Headers, name, value);
}

bool TMervishPortalApi::MatchRoute(std::string_view APattern, std::string_view APath, int32_t& AId) {
    // AId is reset first, so a failed match leaves 0.
    AId = 0;
    const auto pattern = SplitPieces(APattern), path = SplitPieces(APath);
    if (pattern.size() != path.size()) return false;
    int32_t id = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == "{id}") {
            const std::string_view piece = path[i];
            // At most 9 digits, so 999999999 is the largest value and the sum cannot pass the
            // int32 range. "0" or "000" add up to 0 and are refused. With several "{id}" pieces
            // the last one is kept.
            if (piece.empty() || piece.size() > 9) return false;
            int32_t value = 0;
            for (char c : piece) {
                if (c < '0' || c > '9') return false;
                value = value * 10 + (c - '0');
            }
            if (value <= 0) return false;
            id = value;
        } else if (!SameText(pattern[i], path[i])) {
            return false;
        }
    }
    AId = id;
    return true;
}

void TMervishPortalApi::AddRoute(std::string_view AMethod, std::string_view APath, TMervishPortalAuth AAuth,
                                 TMervishPortalHandler AHandler, bool APasswordChange) {
    // The method is stored upper case, and routes are kept in registration order, which is the
    // order Dispatch tries them.
    FRoutes.push_back(
        {AsciiUpperCase(AMethod), std::string(APath), AAuth, APasswordChange, std::move(AHandler)});
}

std::vector<std::string> TMervishPortalApi::Routes() const {
    std::vector<std::string> result;
    for (const TMervishPortalRoute& r : FRoutes) result.push_back(r.Method + " " + r.Path);
    return result;
}

TMervishPortalApi::TMervishPortalApi(TMervishPortalServices* AServices) : FServices(AServices) {
    // Route registration order is login, account, leave, so on equal paths and methods the earlier
    // group wins in Dispatch.
    if (!FServices) throw EArgumentNilException("API Velmora wymaga repozytoriów serwera.");
    AddLoginRoutes(*this, *FServices);
    AddAccountRoutes(*this, *FServices);
    AddLeaveRoutes(*this, *FServices);
}

void TMervishPortalApi::Authorize(TMervishPortalContext& AContext, const TMervishPortalRoute& ARoute) {
    // Public routes leave session, user and company empty in the context.
    if (ARoute.Auth == mpaPublic) return;
    // The token comes from this header only: never from a cookie or the query, so no other site's page
    // can make a browser send it.
    std::string token;
    const std::string header = Trim(AContext.Request().HeaderValue("Authorization"));
    // "Bearer " is 7 characters; the rest, trimmed, is the token.
    if (StartsText("Bearer ", header)) token = Trim(header.substr(7));
    if (token.empty() || !FServices) throw EMervishPortalApiError(401, "sesja", "Zaloguj się do portalu.");

    TMervishPortalRepository& portal = FServices->Portal();
    TMervishPortalSession session;
    if (!portal.FindSession(token, session))
        throw EMervishPortalApiError(401, "sesja", "Sesja wygasła - zaloguj się ponownie.");
    TUser user;
    // A removed user, a login that no longer matches the session's, or an inactive account ends
    // the session in the store before refusing.
    if (!FServices->Users().FindById(session.UserId, user) || !SameText(user.Login, session.Login) ||
        !user.IsActive) {
        portal.EndSession(session.Id);
        throw EMervishPortalApiError(
            401, "sesja", "Konto użytkownika jest nieaktywne albo zostało usunięte - sesja zakończona.");
    }
    // A password changed after sign-in changes the stamp, so every other session of the user fails
    // here and is ended.
    if (!PasswordStampMatches(user.PasswordHash, session.PasswordStamp)) {
        portal.EndSession(session.Id);
        throw EMervishPortalApiError(401, "sesja", "Hasło konta zostało zmienione - zaloguj się ponownie.");
    }
    AContext.SetSession(session);
    AContext.SetUser(user);
    // Session and user are already set, but the 403 still stops every route not marked as a
    // password change route.
    if (user.MustChangePassword && !ARoute.PasswordChange)
        throw EMervishPortalApiError(403, "zmiana_hasla", "Ustaw nowe hasło, aby korzystać z portalu.");
    if (ARoute.Auth == mpaCompany) AuthorizeCompany(AContext, user);
}

void TMervishPortalApi::AuthorizeCompany(TMervishPortalContext& AContext, TUser& AUser) {
    const TMervishPortalSession& session = AContext.Session();
    // A session without a chosen company gets 409, so the client can ask the user to choose one.
    if (!SessionHasCompany(session)) throw EMervishPortalApiError(409, "firma", "Wybierz firmę.");
    TCompany company;
    if (!FServices->Companies().FindById(session.CompanyId, company) || !AUser.HasCompany(company.Id)) {
        // The session's company is cleared when the company is gone or the user lost it, so the
        // next request gets the 409 above.
        FServices->Portal().SetSessionCompany(session.Id, 0);
        throw EMervishPortalApiError(403, "firma", "Brak dostępu do firmy sesji - wybierz firmę ponownie.");
    }
    // The user gets the company's rights before being stored in the context, together with the
    // linked person (0 for none).
    FServices->Users().ApplyCompany(AUser, company.Id);
    AContext.SetPersonId(FServices->Leave().PersonOfUser(company.Id, AUser.Id));
    AContext.SetUser(std::move(AUser));
    AContext.SetCompany(std::move(company));
}

THuxHttpResponse TMervishPortalApi::MapException(const THuxHttpRequest& ARequest, const std::string& APath) {
    try {
        // Rethrows the exception being handled, so this may only be called inside a catch block.
        // Expected errors become 4xx answers without a log line. Any other Exception or
        // std::exception is logged and answered with 500.
        throw;
    } catch (const EMervishPortalApiError& e) {
        THuxHttpResponse response = ErrorResponse(e.Status(), e.Code(), e.Message());
        if (e.RetryAfter() > 0) AddHeader(response.Headers, "Retry-After", std::to_string(e.RetryAfter()));
        return response;
    } catch (const ELeaveRequestConflictError& e) {
        return ErrorResponse(409, "konflikt", e.Message());
    } catch (const ELeaveRequestAccessError& e) {
        return ErrorResponse(403, "uprawnienia", e.Message());
    } catch (const ELeaveRequestError& e) {
        return ErrorResponse(400, "blad", e.Message());
    } catch (const EPayrollError& e) {
        return ErrorResponse(400, "blad", e.Message());
    } catch (const EUserError& e) {
        return ErrorResponse(400, "blad", e.Message());
    } catch (const Exception& e) {
        LogServerError(ARequest.Method, APath, e.ClassName(), e.Message());
    } catch (const std::exception& e) {
        LogServerError(ARequest.Method, APath, "Exception", e.what());
    }
    return ErrorResponse(500, "serwer", ServerErrorMessage);
}

THuxHttpResponse TMervishPortalApi::Dispatch(const THuxHttpRequest& ARequest) {
    // Without a given results object, password checks run inline.
    TMervishPortalPasswordResults passwords(true);
    return Dispatch(ARequest, passwords);
}

THuxHttpResponse TMervishPortalApi::Dispatch(const THuxHttpRequest& ARequest,
                                             TMervishPortalPasswordResults& APasswords) {
    std::string path = ARequest.Path;
    // One trailing slash is dropped ("/api/v1/ja/" matches "/api/v1/ja"), but "/" stays as it is.
    if (path.size() > 1 && path.back() == '/') path.pop_back();

    const TMervishPortalRoute* route = nullptr;
    int32_t id = 0;
    std::vector<std::string> allowed;
    for (const TMervishPortalRoute& r : FRoutes) {
        int32_t matchedId;
        // The first route with the same path and method wins. Routes with the same path but
        // another method only collect their method for the Allow header.
        if (!MatchRoute(r.Path, path, matchedId)) continue;
        if (SameText(r.Method, ARequest.Method)) {
            route = &r;
            id = matchedId;
            break;
        }
        allowed.push_back(r.Method);
    }
    if (!route) {
        // No route with this path gives 404. A route with this path but only other methods gives
        // 405: a GET to a path registered only as POST answers 405 with "Allow: POST".
        if (allowed.empty()) return ErrorResponse(404, "brak", "Nieznana ścieżka API.");
        THuxHttpResponse response =
            ErrorResponse(405, "metoda", "Niedozwolona metoda " + ARequest.Method + " dla tej ścieżki API.");
        AddHeader(response.Headers, "Allow", JoinStrings(allowed, ", "));
        return response;
    }

    // The size limit is checked only after a route matched, so an unknown path always gets 404.
    if (ARequest.Body.size() > MaxBodyBytes) return ErrorResponse(413, "dane", "Za duża treść żądania.");
    std::string text;
    try {
        text = Trim(ARequest.BodyText());
    } catch (const EEncodingError&) {
        return ErrorResponse(400, "dane", "Nieprawidłowa treść żądania (oczekiwano tekstu UTF-8).");
    }
    TJson body;
    // An empty or blank body leaves the body null. Anything else must parse and be a JSON object.
    if (!text.empty() && (!TryParseClientJson(text, body) || !body.is_object()))
        return ErrorResponse(400, "dane", "Nieprawidłowa treść żądania (oczekiwano obiektu JSON).");

    TMervishPortalContext context(ARequest, std::move(body), id, &APasswords);
    try {
        Authorize(context, *route);
        TJson envelope;
        envelope["ok"] = true;
        envelope["dane"] = route->Handler(context);
        THuxHttpResponse response = JsonResponse(200, JsonText(envelope));
        // Headers a handler added are sent only with a success; error answers drop them.
        for (const THuxHttpHeader& h : context.ResponseHeaders())
            AddHeader(response.Headers, h.Name, h.Value);
        return response;
    } catch (const TMervishPortalPasswordPending&) {
        // Left for Run, which parks the request and handles it again once the check is made.
        throw;  // handled again once the check is made
    } catch (...) {
        return MapException(ARequest, path);
    }
}

THuxHttpResponse TMervishPortalApi::Handle(const THuxHttpRequest& ARequest) {
    // Inline checks: every answer is ready when this returns.
    TMervishPortalPasswordResults passwords(true);
    return HandleWith(ARequest, passwords);
}

THuxHttpResponse TMervishPortalApi::HandleWith(const THuxHttpRequest& ARequest,
                                               TMervishPortalPasswordResults& APasswords) {
    THuxHttpResponse response;
    try {
        if (IsApiPath(ARequest.Path)) {
            response = Dispatch(ARequest, APasswords);
        } else if (!SameText(ARequest.Method, "GET") && !SameText(ARequest.Method, "HEAD")) {
            response = ErrorResponse(405, "metoda", "Niedozwolona metoda.");
            AddHeader(response.Headers, "Allow", "GET, HEAD");
        } else if (!ServeWebFile(ARequest.Path, response)) {
            response = ErrorResponse(404, "brak", "Nie ma takiej strony portalu.");
        }
        // A HEAD of a web file keeps its body: the transport writes none for HEAD, and the
        // Content-Length it sends is then the one GET gets.
    } catch (const Exception& e) {
        LogServerError(ARequest.Method, ARequest.Path, e.ClassName(), e.Message());
        response = ErrorResponse(500, "serwer", ServerErrorMessage);
    } catch (const std::exception& e) {
        LogServerError(ARequest.Method, ARequest.Path, "Exception", e.what());
        response = ErrorResponse(500, "serwer", ServerErrorMessage);
    }
    // Every answer, including errors and web files, gets the security headers here.
    AddSecurityHeaders(response);
    return response;
}

// A request waiting for its password checks: what is needed to handle it again and to answer it.
struct TMervishPortalApi::TWaitingRequest {
    // A copy, because the request is handled again after the original call has returned.
    THuxHttpRequest Request;
    THuxHttpReply Reply;
    // Holds the checks' outcomes across reruns, so each rerun finds the checks already made.
    TMervishPortalPasswordResults Passwords{false};
    uint64_t Place = 0;  // its place in the pool; 0: none
    std::string Login;   // the login whose check it holds or waits for
    // True while this request holds its login's single check; Finish releases it.
    bool HoldsLogin = false;
    uint64_t LoginWait = 0;   // its wait for another request's check of its login; 0: none
    uint64_t Piece = 0;       // its check, submitted and maybe not begun; 0: none
    bool ClientGone = false;  // the client closed the connection: nothing more is done for it
    // Once set, Run, TakeBack and Finish do nothing for this request.
    bool Finished = false;
};

void TMervishPortalApi::Handle(const THuxHttpRequest& ARequest, THuxHttpReply AReply) {
    // Without a pool the request is answered before this call returns.
    if (!FPool) {
        AReply(Handle(ARequest));
        return;
    }
    auto waiting = std::make_shared<TWaitingRequest>();
    waiting->Request = ARequest;
    waiting->Reply = std::move(AReply);
    Run(waiting);
}

// Handles the request with the checks made so far: it is answered, or it needs one more check.
void TMervishPortalApi::Run(const std::shared_ptr<TWaitingRequest>& ARequest) {
    if (ARequest->Finished) return;
    // Whatever it waited for has come, so neither the wait nor the check is pending any more.
    ARequest->LoginWait = 0;
    ARequest->Piece = 0;
    // A client that has gone gets no second round: no session, no log line of a sign-in.
    if (ARequest->ClientGone) return Finish(ARequest, BusyResponse());
    THuxHttpResponse response;
    try {
        // Handled from the start again; checks already made are served from Passwords, and a new
        // one raises pending.
        response = HandleWith(ARequest->Request, ARequest->Passwords);
    } catch (TMervishPortalPasswordPending& pending) {
        Defer(ARequest, pending);
        return;
    }
    Finish(ARequest, std::move(response));
}

// The request leaves the pool before its check is begun; false once a worker has it.
bool TMervishPortalApi::TakeBack(const std::shared_ptr<TWaitingRequest>& ARequest) {
    if (ARequest->Finished) return false;
    // A request waiting for another request's check of its login can always be taken back.
    if (ARequest->LoginWait) {
        // Out of the login's list now, not when the check in flight ends: the list holds the request.
        FPool->LeaveLoginWait(ARequest->Login, std::exchange(ARequest->LoginWait, 0));
        return true;
    }
    // Withdraw succeeds only while the check is still queued; once a worker runs it, the request
    // is not taken back.
    return ARequest->Piece != 0 && FPool->Withdraw(ARequest->Piece);
}

THuxHttpResponse TMervishPortalApi::AddressBusyResponse() {
    THuxHttpResponse refused = ErrorResponse(429, "blokada", AddressBusyText);
    // Tells the client to retry after 1 second.
    AddHeader(refused.Headers, "Retry-After", "1");
    return refused;
}

THuxHttpResponse TMervishPortalApi::BusyResponse() {
    THuxHttpResponse busy = ErrorResponse(503, "zajety", ServerBusyText);
    // Tells the client to retry after ServerBusyRetrySeconds, 2 seconds.
    AddHeader(busy.Headers, "Retry-After", std::to_string(ServerBusyRetrySeconds));
    return busy;
}

void TMervishPortalApi::Defer(const std::shared_ptr<TWaitingRequest>& ARequest,
                              TMervishPortalPasswordPending& APending) {
    TMervishPortalPasswordPool& pool = *FPool;
    // Admission happens once per request; later deferrals of the same request keep its place.
    if (!ARequest->Place) {
        // A weak pointer, so the pool's and the transport's copies of the callbacks do not keep a
        // finished request alive.
        const std::weak_ptr<TWaitingRequest> weak = ARequest;
        // The pool may call this to push the request out. It succeeds only while the request's
        // check has not begun, and then answers 429.
        const auto takeBack = [this, weak] {
            const std::shared_ptr<TWaitingRequest> request = weak.lock();
            if (!request || !TakeBack(request)) return false;
            Finish(request, AddressBusyResponse());
            return true;
        };
        uint64_t place = 0;
        // A full pool answers 503 and an address at its limit answers 429; only an admitted
        // request gets a place.
        switch (pool.Admit(ARequest->Request.RemoteAddress, takeBack, place)) {
            case TMervishPortalPasswordPool::paFull:
                return Finish(ARequest, BusyResponse());
            case TMervishPortalPasswordPool::paAddressBusy:
                return Finish(ARequest, AddressBusyResponse());
            case TMervishPortalPasswordPool::paAdmitted:
                ARequest->Place = place;
                break;
        }
        // Registered only once admitted, so only requests in the pool react to the client going
        // away.
        if (ARequest->Request.WhenGone)
            ARequest->Request.WhenGone([this, weak] {
                const std::shared_ptr<TWaitingRequest> request = weak.lock();
                if (!request || request->Finished) return;
                request->ClientGone = true;
                // A check not begun is dropped now; one in a worker's hands ends in Run.
                if (TakeBack(request)) Finish(request, BusyResponse());
            });
    }
    // One check per login at a time: a second sign-in of the same login waits and is run again
    // from the start when woken.
    if (!ARequest->HoldsLogin) {
        ARequest->Login = ARequest->Passwords.LoginKey();
        if (!pool.HoldLogin(ARequest->Login)) {
            // Handled again from the start once the login's check in flight is recorded.
            ARequest->LoginWait = pool.WaitForLogin(ARequest->Login, [this, ARequest] { Run(ARequest); });
            return;
        }
        ARequest->HoldsLogin = true;
    }
    // The completion callback holds the request by shared pointer until the outcome is stored
    // under its key and the request is run again.
    ARequest->Piece =
        pool.Submit(ARequest->Request.RemoteAddress, std::move(APending.Work),
                    [this, ARequest, key = std::move(APending.Key)](TMervishPortalPasswordOutcome AOutcome) {
                        ARequest->Passwords.Store(key, std::move(AOutcome));
                        Run(ARequest);
                    });
}

void TMervishPortalApi::Finish(const std::shared_ptr<TWaitingRequest>& ARequest, THuxHttpResponse AResponse) {
    // Finish can be reached from the client going away, the pool pushing the request out and Run;
    // only the first call answers.
    if (ARequest->Finished) return;
    ARequest->Finished = true;
    AddSecurityHeaders(AResponse);
    ARequest->Reply(AResponse);  // to a client that has gone it goes nowhere, and the transport forgets it
    // The pool place and the login are freed only after the reply, so the next request is let in
    // after this one is answered.
    if (ARequest->Place) FPool->Leave(ARequest->Place);
    ARequest->Place = 0;
    if (ARequest->HoldsLogin) {
        ARequest->HoldsLogin = false;
        FPool->ReleaseLogin(ARequest->Login);  // the next sign-in of the login goes on
    }
}
