/*
 * Builds and reads the portal's trusted-browser cookie and the labels shown for trusted devices
 * and authenticator entries. The cookie name carries the user id, and the value joins a selector
 * and a key with a dot. The two header builders write the Set-Cookie texts, while
 * ParseTrustedCookie locates the name in a Cookie header, unquotes the value and accepts it only
 * when both halves are bounded hexadecimal, lower-casing them. The name functions scan User-Agent
 * text against ordered marker tables through FirstMatch, and the label functions trim and assemble
 * short display texts.
 */
#include "portal/uMervishPortalTrustedBrowser.h"

#include <algorithm>
#include <initializer_list>

#include "core/Format.h"
#include "core/Text.h"
#include "platform/db/UniConnection.h"

namespace {

// The length bounds that ParseCookieValue passes to IsHexText for each half of the cookie value.
constexpr int MaxSelectorLength = 64;
constexpr int MaxKeyLength = 128;
// The cut that DeviceLabel applies through Utf16Left.
constexpr int MaxDeviceLabelLength = 100;

std::string SecureSuffix(bool secure) {
    return secure ? "; Secure" : "";
}

// A value in double quotes loses them; inside, a quote is dropped and the character after it kept
// whatever it is, so a doubled quote stands for one.
std::string Unquoted(const std::string& value) {
    // A value shorter than 2 or not quoted at both ends passes through unchanged; for example, a
    // lone quote stays a lone quote.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return value;
    const std::string_view inner(value.data() + 1, value.size() - 2);
    std::string result;
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '"') {
            // For example, the inner text a""b gives a"b, and a trailing lone quote ends the loop
            // unadded, so the inner text a" gives a.
            if (++i >= inner.size()) break;
        }
        result += inner[i];
    }
    return result;
}

bool ParseCookieValue(const std::string& value, std::string& selector, std::string& key) {
    const size_t dot = value.find('.');
    // A dot at position 0 means an empty selector. Splitting is at the first dot, so "ab.cd.ef"
    // leaves the key "cd.ef", which the hex check then rejects.
    if (dot == std::string::npos || dot == 0) return false;
    const std::string candidateSelector = value.substr(0, dot);
    const std::string candidateKey = value.substr(dot + 1);
    if (!IsHexText(candidateSelector, MaxSelectorLength) || !IsHexText(candidateKey, MaxKeyLength))
        return false;
    // Both halves are lower-cased, so the case of the hex digits the browser sent does not matter
    // after parsing.
    selector = AsciiLowerCase(candidateSelector);
    key = AsciiLowerCase(candidateKey);
    return true;
}

// The name of the first row whose markers occur in the text, or `fallback`.
struct TMarkerRow {
    std::initializer_list<std::string_view> Markers;
    const char* Name;
};

// Rows are tried in order, and markers within each row in order; the first hit wins, so the row
// order sets the priority.
std::string FirstMatch(std::string_view text, std::initializer_list<TMarkerRow> rows, const char* fallback) {
    for (const auto& row : rows)
        for (std::string_view marker : row.Markers)
            if (text.find(marker) != std::string_view::npos) return row.Name;
    return fallback;
}

}  // namespace

std::string TrustedCookieName(int32_t userId) {
    return "zeq_portal_zaufanie_" + IntToStr(userId);
}

std::string TrustedCookieValue(std::string_view selector, std::string_view key) {
    std::string value(selector);
    value += '.';
    value += key;
    return value;
}

std::string TrustedCookieHeader(int32_t userId, std::string_view selector, std::string_view key,
                                int64_t maxAgeSeconds, bool secure) {
    // A negative max age is clamped to 0, which makes the browser drop the cookie at once.
    return Format("%s=%s; Max-Age=%d; HttpOnly; SameSite=Strict", TrustedCookieName(userId),
                  TrustedCookieValue(selector, key),
                  static_cast<long long>(std::max<int64_t>(maxAgeSeconds, 0))) +
           SecureSuffix(secure);
}

// An empty value with Max-Age=0 and the same attributes as the stored cookie deletes it.
std::string ClearTrustedCookieHeader(int32_t userId, bool secure) {
    return TrustedCookieName(userId) + "=; Max-Age=0; HttpOnly; SameSite=Strict" + SecureSuffix(secure);
}

bool ParseTrustedCookie(std::string_view header, int32_t userId, std::string& selector, std::string& key) {
    // The outputs are cleared first, so every false return leaves both empty.
    selector.clear();
    key.clear();
    // A user id of zero or below never matches any cookie.
    if (userId <= 0) return false;
    const std::string name = TrustedCookieName(userId);
    for (const std::string& rawPiece : SplitString(header, ';')) {
        const std::string piece = Trim(rawPiece);
        const size_t equals = piece.find('=');
        // Pieces with no '=' or an empty name are skipped, not treated as a failure.
        if (equals == std::string::npos || equals == 0) continue;
        if (Trim(std::string_view(piece).substr(0, equals)) != name) continue;
        // For example, with user id 7, the piece zeq_portal_zaufanie_7= "AB.cd" is trimmed and
        // unquoted to AB.cd, giving selector "ab" and key "cd".
        return ParseCookieValue(Unquoted(Trim(std::string_view(piece).substr(equals + 1))), selector, key);
    }
    return false;
}

bool IsHexText(std::string_view text, int maxLength) {
    // The size is widened to 64 bits before the comparison, so a very long text cannot wrap past
    // maxLength.
    if (text.empty() || static_cast<int64_t>(text.size()) > maxLength) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    });
}

std::string BrowserName(std::string_view userAgent) {
    // Specific markers come first: a text holding both Edg/ and Chrome/ gives Edge, and one
    // holding Chrome/ and Safari/ gives Chrome.
    return FirstMatch(userAgent,
                      {{{"Edg/", "EdgA/", "EdgiOS/"}, "Edge"},
                       {{"OPR/", "Opera"}, "Opera"},
                       {{"SamsungBrowser/"}, "Samsung Internet"},
                       {{"Firefox/", "FxiOS/"}, "Firefox"},
                       {{"Chrome/", "CriOS/"}, "Chrome"},
                       {{"Safari/"}, "Safari"}},
                      "przeglądarka");
}

std::string OperatingSystemName(std::string_view userAgent) {
    // Android comes before Linux, and iPhone and iPad come before macOS, so a text containing both
    // markers gets the more specific name.
    return FirstMatch(userAgent,
                      {{{"Android"}, "Android"},
                       {{"iPhone"}, "iPhone"},
                       {{"iPad"}, "iPad"},
                       {{"Windows"}, "Windows"},
                       {{"CrOS"}, "ChromeOS"},
                       {{"Macintosh", "Mac OS X"}, "macOS"},
                       {{"Linux"}, "Linux"}},
                      "");
}

std::string DeviceLabel(std::string_view userAgent, std::string_view address) {
    std::string label = "Velmora: " + BrowserName(userAgent);
    const std::string system = OperatingSystemName(userAgent);
    // For example, Firefox/ and Windows markers with the address "  host " give the browser part,
    // then ", Windows", then " (host)".
    if (!system.empty()) label += ", " + system;
    const std::string trimmedAddress = Trim(address);
    if (!trimmedAddress.empty()) label += " (" + trimmedAddress + ")";
    return Utf16Left(label, MaxDeviceLabelLength);
}

std::string DatabaseLabel(const TUniConnection* connection) {
    if (!connection) return "";
    std::string label = Trim(connection->Database());
    // A setting with no slash or backslash, such as a plain database name, is returned trimmed and
    // otherwise untouched.
    if (label.find_first_of("\\/") == std::string::npos) return label;
    // Everything up to the last backslash, slash or colon is dropped, and then only the last
    // extension: C:\data\a.b.fdb becomes a.b.
    label = label.substr(label.find_last_of("\\/:") + 1);
    const size_t dot = label.rfind('.');
    if (dot != std::string::npos) label.erase(dot);
    return label;
}

std::string TwoFactorAccountLabel(std::string_view login, std::string_view databaseLabel) {
    // For example, "  user1 " with "Main" gives "user1@Main", while an empty or blank database
    // label gives just "user1".
    std::string label = Trim(login);
    const std::string database = Trim(databaseLabel);
    if (!database.empty()) label += "@" + database;
    return label;
}
