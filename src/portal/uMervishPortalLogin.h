#pragma once
// The sign-in and two-factor routes of the portal API: the password step with its lock-out, the second
// step on a short-lived ticket (a code, or enabling two-factor sign-in that the administrator requires),
// trusting a browser, and the two-factor settings of the account screen. Handlers run on the HTTP
// receive thread; every step writes its log line, never a password, token, ticket, code, secret or cookie.
#include <string>
#include <string_view>

#include "portal/uMervishPortal.h"

class TMervishPortalApi;
class TMervishPortalServices;
class EMervishPortalApiError;

// Registers, in this order: POST logowanie, logowanie/kod, logowanie/wlaczenie, GET
// logowanie/dwuetapowe, POST logowanie/dwuetapowe-wlacz, -potwierdz, -kody, -wylacz and
// logowanie/zaufane-zapomnij. The services must outlive the API.
void AddLoginRoutes(TMervishPortalApi& AApi, TMervishPortalServices& AServices);

// 429 "blokada" with the minutes left in the message and the seconds left (at least 1) as Retry-After.
EMervishPortalApiError LoginLockError(const TMervishPortalLoginAttempts& AAttempts, TDateTime ANow);
// 429 "blokada_kodu": the seconds to the lock end (900 when it has passed), at least 1.
EMervishPortalApiError CodeLockError(TDateTime ALockEnd, TDateTime ANow);
// A login as it may appear in a log line: control characters and line separators become "?", so a
// login can never start a forged line.
std::string LoggedLogin(std::string_view ALogin);
