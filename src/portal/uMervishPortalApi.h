#pragma once
// The portal's JSON API frame: one entry for every HTTP request (Handle), the route table and its
// matching, the body limits, the success and error envelopes, the security headers and the mapping of
// exceptions to answers. Runs on the HTTP server's one receive thread; no locks. With a password pool a
// request that needs a password check is handled again once its check is made (see
// uMervishPortalPasswordWork.h); the handler still runs only on the receive thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Exception.h"
#include "core/Json.h"
#include "http/uHuxHttp.h"
#include "portal/uMervishPortal.h"
#include "portal/uMervishPortalPasswordWork.h"
#include "users/uCompany.h"
#include "users/uUser.h"

class TMervishPortalServices;

// An answer chosen by a handler or the frame: status, short code (sent as "kod"), Polish message (sent as
// "komunikat") and the seconds of a "Retry-After" header (0: none).
class EMervishPortalApiError : public Exception {
public:
    EMervishPortalApiError(int32_t AStatus, std::string ACode, std::string AMessage, int32_t ARetryAfter = 0)
        : Exception(std::move(AMessage)),
          FStatus(AStatus),
          FCode(std::move(ACode)),
          FRetryAfter(ARetryAfter) {}
    const char* ClassName() const noexcept override { return "EMervishPortalApiError"; }
    int32_t Status() const { return FStatus; }
    const std::string& Code() const { return FCode; }
    int32_t RetryAfter() const { return FRetryAfter; }

private:
    int32_t FStatus;
    std::string FCode;
    int32_t FRetryAfter;
};

enum TMervishPortalAuth { mpaPublic, mpaSession, mpaCompany };

// One API request: a copy of the request, the body object (null when there was none) and the {id}; the
// authorisation adds the caller's session, user, company and linked person.
class TMervishPortalContext {
public:
    TMervishPortalContext(THuxHttpRequest ARequest, TJson ABody, int32_t AId,
                          TMervishPortalPasswordResults* APasswords = nullptr)
        : FRequest(std::move(ARequest)), FBody(std::move(ABody)), FId(AId), FPasswords(APasswords) {}
    const THuxHttpRequest& Request() const { return FRequest; }
    const TJson& Body() const { return FBody; }
    int32_t Id() const { return FId; }
    // The caller's session; empty on public routes.
    const TMervishPortalSession& Session() const { return FSession; }
    void SetSession(TMervishPortalSession AValue) { FSession = std::move(AValue); }
    // The caller as just read from the user store; on company routes with that company's rights.
    const TUser& User() const { return FUser; }
    void SetUser(TUser AValue) { FUser = std::move(AValue); }
    // The session's company on company routes; empty otherwise.
    const TCompany& Company() const { return FCompany; }
    void SetCompany(TCompany AValue) { FCompany = std::move(AValue); }
    int32_t CompanyId() const { return FCompany.Id; }
    // The person linked to the caller in the company; 0 when none or off company routes.
    int32_t PersonId() const { return FPersonId; }
    void SetPersonId(int32_t AValue) { FPersonId = AValue; }
    // The client's address, for the log lines.
    const std::string& Address() const { return FRequest.RemoteAddress; }
    const THuxHttpHeaders& ResponseHeaders() const { return FResponseHeaders; }
    void AddResponseHeader(std::string AName, std::string AValue);
    // A string member, or the text of a number member; empty otherwise.
    std::string Str(std::string_view AName) const;
    // Str trimmed; longer than AMaxLength UTF-16 units raises 400 "dane" "<caption> może mieć najwyżej %d
    // znaków.".
    std::string Text(std::string_view AName, int AMaxLength, std::string_view ACaption) const;
    // Where this request's password checks for the login run (see uMervishPortalPasswordWork.h).
    TMervishPortalPasswordResults& Passwords(std::string_view ALogin);

private:
    THuxHttpRequest FRequest;
    TJson FBody;
    int32_t FId;
    TMervishPortalSession FSession;
    TUser FUser;
    TCompany FCompany;
    int32_t FPersonId = 0;
    THuxHttpHeaders FResponseHeaders;
    TMervishPortalPasswordResults* FPasswords;
    std::unique_ptr<TMervishPortalPasswordResults> FOwnPasswords;  // inline, when none was given
};

// A route's handler: the JSON value for "dane" (null for none).
using TMervishPortalHandler = std::function<TJson(TMervishPortalContext&)>;

struct TMervishPortalRoute {
    std::string Method;  // upper case
    std::string Path;    // segments separated by "/", "{id}" for a record id
    TMervishPortalAuth Auth = mpaPublic;
    bool PasswordChange = false;  // open while the user must change the password
    TMervishPortalHandler Handler;
};

class TMervishPortalApi {
public:
    // The frame alone: no services and no routes; a route added that needs a session is refused as a
    // request without a token.
    TMervishPortalApi() = default;
    // The API over the services (not owned; they must outlive it) with the sign-in, two-factor,
    // account and leave routes in their fixed order. Raises EArgumentNilException "API Velmora wymaga
    // repozytoriów serwera." without services.
    explicit TMervishPortalApi(TMervishPortalServices* AServices);
    TMervishPortalApi(const TMervishPortalApi&) = delete;
    TMervishPortalApi& operator=(const TMervishPortalApi&) = delete;

    TMervishPortalServices* Services() const { return FServices; }

    // The whole answer to one request: API paths to Dispatch, other paths to the built-in web files;
    // never raises; every answer carries the security headers. Password checks run inline.
    THuxHttpResponse Handle(const THuxHttpRequest& ARequest);
    // The same for the server's receive thread: with a password pool, a request that needs a check is
    // answered once its checks are made, later, on the receive thread; every other one at once.
    void Handle(const THuxHttpRequest& ARequest, THuxHttpReply AReply);
    // The pool the checks of Handle with a reply run on (not owned; null: inline). Set before the server
    // starts; it must outlive the requests in flight (stop the server first).
    void SetPasswordPool(TMervishPortalPasswordPool* APool) { FPool = APool; }
    // "<METHOD> <path>" per route, in registration order.
    std::vector<std::string> Routes() const;
    void AddRoute(std::string_view AMethod, std::string_view APath, TMervishPortalAuth AAuth,
                  TMervishPortalHandler AHandler, bool APasswordChange);
    THuxHttpResponse Dispatch(const THuxHttpRequest& ARequest);
    THuxHttpResponse Dispatch(const THuxHttpRequest& ARequest, TMervishPortalPasswordResults& APasswords);

    static THuxHttpResponse ErrorResponse(int32_t AStatus, std::string_view ACode, std::string_view AMessage);
    static void AddSecurityHeaders(THuxHttpResponse& AResponse);
    // Segment matching; "{id}" takes 1 to 9 ASCII digits with a value above 0.
    static bool MatchRoute(std::string_view APattern, std::string_view APath, int32_t& AId);

private:
    // The checks of the route's level, in their fixed order: token, session, user, password stamp,
    // forced password change, company. Fills the context or raises EMervishPortalApiError.
    void Authorize(TMervishPortalContext& AContext, const TMervishPortalRoute& ARoute);
    void AuthorizeCompany(TMervishPortalContext& AContext, TUser& AUser);
    THuxHttpResponse MapException(const THuxHttpRequest& ARequest, const std::string& APath);
    THuxHttpResponse HandleWith(const THuxHttpRequest& ARequest, TMervishPortalPasswordResults& APasswords);
    struct TWaitingRequest;
    void Run(const std::shared_ptr<TWaitingRequest>& ARequest);
    void Defer(const std::shared_ptr<TWaitingRequest>& ARequest, TMervishPortalPasswordPending& APending);
    bool TakeBack(const std::shared_ptr<TWaitingRequest>& ARequest);
    static THuxHttpResponse AddressBusyResponse();
    static THuxHttpResponse BusyResponse();
    void Finish(const std::shared_ptr<TWaitingRequest>& ARequest, THuxHttpResponse AResponse);

    TMervishPortalServices* FServices = nullptr;
    TMervishPortalPasswordPool* FPool = nullptr;
    std::vector<TMervishPortalRoute> FRoutes;
};
