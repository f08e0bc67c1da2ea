#pragma once
// The trusted-browser cookie of the portal (name per user, value "selector.key", the Set-Cookie texts
// that store and delete it, the parser of the request's Cookie header), the device label stored with a
// trusted browser, and the short labels of the authenticator entry. Pure functions; none raises.
#include <cstdint>
#include <string>
#include <string_view>

class TUniConnection;

// "zeq_portal_zaufanie_" and the user id in decimal.
std::string TrustedCookieName(int32_t userId);
// selector + "." + key
std::string TrustedCookieValue(std::string_view selector, std::string_view key);
// "<name>=<value>; Max-Age=<seconds>; HttpOnly; SameSite=Strict", then "; Secure" when `secure`.
// A negative max age is written as 0.
std::string TrustedCookieHeader(int32_t userId, std::string_view selector, std::string_view key,
                                int64_t maxAgeSeconds, bool secure);
// "<name>=; Max-Age=0; HttpOnly; SameSite=Strict", then "; Secure" when `secure`.
std::string ClearTrustedCookieHeader(int32_t userId, bool secure);
// Finds the user's cookie in a Cookie header. The first piece that carries the user's cookie name
// (case-sensitive) decides, even when malformed. True, with the selector (1..64 hexadecimal digits) and
// the key (1..128) in lower case, only when that value is well formed; otherwise false with both empty.
bool ParseTrustedCookie(std::string_view header, int32_t userId, std::string& selector, std::string& key);
// Not empty, at most maxLength characters, each 0-9, A-F or a-f.
bool IsHexText(std::string_view text, int maxLength);

// Browser by the first marker found in the User-Agent text (case-sensitive): "Edge", "Opera",
// "Samsung Internet", "Firefox", "Chrome", "Safari", else "przeglądarka".
std::string BrowserName(std::string_view userAgent);
// "Android", "iPhone", "iPad", "Windows", "ChromeOS", "macOS", "Linux", else empty.
std::string OperatingSystemName(std::string_view userAgent);
// "Velmora: <browser>[, <system>][ (<trimmed address>)]", cut to its first 100 characters.
std::string DeviceLabel(std::string_view userAgent, std::string_view address);
// The connection's database setting, trimmed; for a file path only the file's base name. Empty for no
// connection.
std::string DatabaseLabel(const TUniConnection* connection);
// The trimmed login, then "@" and the trimmed database label when that is not empty.
std::string TwoFactorAccountLabel(std::string_view login, std::string_view databaseLabel);
