#pragma once
// The portal's JSON API frame: one entry for every HTTP request (Handle), the route table and its
// matching, the body limits, the success and error envelopes, the security headers and the mapping of
// exceptions to answers. Runs on the HTTP server's one receive thread; no locks.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Exception.h"
#include "core/Json.h"
#include "http/uHuxHttp.h"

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

// One API request: a copy of the request, the body object (null when there was none) and the {id}.
class TMervishPortalContext {
public:
    TMervishPortalContext(THuxHttpRequest ARequest, TJson ABody, int32_t AId)
        : FRequest(std::move(ARequest)), FBody(std::move(ABody)), FId(AId) {}
    const THuxHttpRequest& Request() const { return FRequest; }
    const TJson& Body() const { return FBody; }
    int32_t Id() const { return FId; }
    const THuxHttpHeaders& ResponseHeaders() const { return FResponseHeaders; }
    void AddResponseHeader(std::string AName, std::string AValue);
    // A string member, or the text of a number member; empty otherwise.
    std::string Str(std::string_view AName) const;
    // Str trimmed; longer than AMaxLength UTF-16 units raises 400 "dane" "<caption> może mieć najwyżej %d
    // znaków.".
    std::string Text(std::string_view AName, int AMaxLength, std::string_view ACaption) const;

private:
    THuxHttpRequest FRequest;
    TJson FBody;
    int32_t FId;
    THuxHttpHeaders FResponseHeaders;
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
    // The table of routes starts empty; the API's route handlers register themselves through AddRoute.
    TMervishPortalApi() = default;

    // The whole answer to one request: API paths to Dispatch, other paths to the built-in web files;
    // never raises; every answer carries the security headers.
    THuxHttpResponse Handle(const THuxHttpRequest& ARequest);
    // "<METHOD> <path>" per route, in registration order.
    std::vector<std::string> Routes() const;
    void AddRoute(std::string_view AMethod, std::string_view APath, TMervishPortalAuth AAuth,
                  TMervishPortalHandler AHandler, bool APasswordChange);
    THuxHttpResponse Dispatch(const THuxHttpRequest& ARequest);

    static THuxHttpResponse ErrorResponse(int32_t AStatus, std::string_view ACode, std::string_view AMessage);
    static void AddSecurityHeaders(THuxHttpResponse& AResponse);
    // Segment matching; "{id}" takes 1 to 9 ASCII digits with a value above 0.
    static bool MatchRoute(std::string_view APattern, std::string_view APath, int32_t& AId);

private:
    // The checks of the route's level. Without the session services a request that needs a session
    // cannot be signed in and is refused as one without a token.
    void Authorize(TMervishPortalContext& AContext, const TMervishPortalRoute& ARoute);
    THuxHttpResponse MapException(const THuxHttpRequest& ARequest, const std::string& APath);

    std::vector<TMervishPortalRoute> FRoutes;
};
