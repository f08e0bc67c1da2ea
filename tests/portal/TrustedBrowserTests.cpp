/*
 * Checks the trusted-browser cookie helpers and the labels shown for devices and accounts. The
 * cookie name carries the user id and its value is "selector.key". The Set-Cookie text is checked
 * for storing and deleting the cookie, and a Cookie header is parsed back into a lowercase
 * selector and key under strict limits. Further tests check hex validation, browser and system
 * names taken from user agents, the device label, the database label and the account label joined
 * from login and database.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Text.h"
#include "platform/db/UniConnection.h"
#include "portal/uMervishPortalTrustedBrowser.h"

namespace {

// 32 and 64 hexadecimal characters, well within the limits of 64 and 128 checked in the parse
// cases.
const std::string Selector = "0123456789abcdef0123456789abcdef";
const std::string Key = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";

// A negative Max-Age becomes 0, values beyond 32 bits such as 5000000000 are written as given, and
// "; Secure" is added only when the last flag is true.
TEST(TrustedCookie, HeadersThatStoreAndDelete) {
    EXPECT_EQ(TrustedCookieName(17), "zeq_portal_zaufanie_17");
    EXPECT_EQ(TrustedCookieValue("ab", "cd"), "ab.cd");
    EXPECT_EQ(
        TrustedCookieHeader(17, Selector, Key, 2592000, false),
        "zeq_portal_zaufanie_17=" + Selector + "." + Key + "; Max-Age=2592000; HttpOnly; SameSite=Strict");
    EXPECT_EQ(TrustedCookieHeader(3, "a", "b", -5, true),
              "zeq_portal_zaufanie_3=a.b; Max-Age=0; HttpOnly; SameSite=Strict; Secure");
    EXPECT_EQ(TrustedCookieHeader(3, "a", "b", 5000000000LL, false),
              "zeq_portal_zaufanie_3=a.b; Max-Age=5000000000; HttpOnly; SameSite=Strict");
    EXPECT_EQ(ClearTrustedCookieHeader(17, false),
              "zeq_portal_zaufanie_17=; Max-Age=0; HttpOnly; SameSite=Strict");
    EXPECT_EQ(ClearTrustedCookieHeader(17, true),
              "zeq_portal_zaufanie_17=; Max-Age=0; HttpOnly; SameSite=Strict; Secure");
}

// A single parse case; Found, Selector and Key are the expected results, with both strings empty
// whenever nothing valid is found.
struct TParseCase {
    const char* Title;
    std::string Header;
    int32_t UserId;
    bool Found;
    std::string Selector;
    std::string Key;
};

// Pieces split on ';' with blanks trimmed around names and values. The name must match exactly,
// and only the first piece with the user's name is used. Quotes are dropped from the value, which
// is split at its first dot. The selector may hold 1 to 64 hex digits and the key 1 to 128, both
// returned in lower case. Ids of 0 or below never match.
TEST(TrustedCookie, ParsesTheUsersCookieFromTheHeader) {
    const std::string own = "zeq_portal_zaufanie_7";
    const std::vector<TParseCase> cases = {
        {"alone", own + "=ab12.cd34", 7, true, "ab12", "cd34"},
        {"after others, blanks around ; and =",
         "sid=x;  theme = dark ;  " + own + " =  " + Selector + "." + Key + " ", 7, true, Selector, Key},
        {"upper case comes back lower", own + "=AB12.CD34EF", 7, true, "ab12", "cd34ef"},
        {"quoted", own + "=\"ab.cd\"", 7, true, "ab", "cd"},
        {"quote inside a quoted value is dropped", own + "=\"a\"b.cd\"", 7, true, "ab", "cd"},
        {"longest selector and key", own + "=" + std::string(64, 'a') + "." + std::string(128, 'B'), 7, true,
         std::string(64, 'a'), std::string(128, 'b')},
        {"empty pieces are skipped", ";;=x;" + own + "=a.b;", 7, true, "a", "b"},
        {"first occurrence decides, though malformed", own + "=zz.cd; " + own + "=ab.cd", 7, false, "", ""},
        {"first occurrence decides when valid", own + "=ab.cd; " + own + "=zz", 7, true, "ab", "cd"},
        {"another user's cookie", "zeq_portal_zaufanie_70=ab.cd; zeq_portal_zaufanie_8=ab.cd", 7, false, "",
         ""},
        {"name in another letter case", "ZEQ_portal_zaufanie_7=ab.cd", 7, false, "", ""},
        {"selector of 65", own + "=" + std::string(65, 'a') + ".cd", 7, false, "", ""},
        {"key of 129", own + "=ab." + std::string(129, 'c'), 7, false, "", ""},
        {"empty selector", own + "=.cd", 7, false, "", ""},
        {"empty key", own + "=ab.", 7, false, "", ""},
        {"no dot", own + "=abcd", 7, false, "", ""},
        {"second dot stays in the key", own + "=ab.cd.ef", 7, false, "", ""},
        {"not hexadecimal", own + "=ab.cg", 7, false, "", ""},
        {"piece without =", own, 7, false, "", ""},
        {"empty header", "", 7, false, "", ""},
        {"user id 0", "zeq_portal_zaufanie_0=ab.cd", 0, false, "", ""},
        {"negative user id", "zeq_portal_zaufanie_-1=ab.cd", -1, false, "", ""},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Title);
        // Starting both outputs as "stale" shows that the parser writes them on every path,
        // emptying them when it finds nothing.
        std::string selector = "stale", key = "stale";
        EXPECT_EQ(ParseTrustedCookie(item.Header, item.UserId, selector, key), item.Found);
        EXPECT_EQ(selector, item.Selector);
        EXPECT_EQ(key, item.Key);
    }
}

// IsHexText is true only for non-empty text made wholly of hex digits in either case and no longer
// than the limit: "09afAF" is six characters, so it fails with a limit of 5.
TEST(TrustedCookie, HexText) {
    EXPECT_TRUE(IsHexText("09afAF", 6));
    EXPECT_FALSE(IsHexText("09afAF", 5));
    EXPECT_FALSE(IsHexText("", 5));
    EXPECT_FALSE(IsHexText("0x1", 5));
    EXPECT_FALSE(IsHexText("ą", 5));
}

struct TAgentCase {
    std::string Agent;
    std::string Browser;
    std::string System;
};

// More specific markers win over "Chrome", which their agents also contain: Edg, OPR,
// SamsungBrowser, and the iOS forms CriOS, FxiOS and EdgiOS. Unknown agents give "przeglądarka"
// and no system. Markers are matched case-sensitively.
TEST(DeviceLabel, RecognisesBrowserAndSystemOfRealAgents) {
    const std::vector<TAgentCase> cases = {
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 "
         "Safari/537.36",
         "Chrome", "Windows"},
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 "
         "Safari/537.36 Edg/124.0.2478.51",
         "Edge", "Windows"},
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 "
         "Safari/537.36 OPR/109.0.0.0",
         "Opera", "Windows"},
        {"Mozilla/5.0 (X11; Linux x86_64; rv:125.0) Gecko/20100101 Firefox/125.0", "Firefox", "Linux"},
        {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
         "Version/17.4 "
         "Safari/605.1.15",
         "Safari", "macOS"},
        {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
         "CriOS/124.0.6367.88 Mobile/15E148 Safari/604.1",
         "Chrome", "iPhone"},
        {"Mozilla/5.0 (iPad; CPU OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) FxiOS/124.0 "
         "Mobile/15E148 Safari/605.1.15",
         "Firefox", "iPad"},
        {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
         "EdgiOS/124.2478.50 Version/17.0 Mobile/15E148 Safari/604.1",
         "Edge", "iPhone"},
        {"Mozilla/5.0 (Linux; Android 13; SM-S918B) AppleWebKit/537.36 (KHTML, like Gecko) "
         "SamsungBrowser/24.0 "
         "Chrome/117.0.0.0 Mobile Safari/537.36",
         "Samsung Internet", "Android"},
        {"Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Mobile "
         "Safari/537.36 EdgA/124.0.2478.64",
         "Edge", "Android"},
        {"Mozilla/5.0 (X11; CrOS x86_64 14541.0.0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 "
         "Safari/537.36",
         "Chrome", "ChromeOS"},
        {"Opera/9.80 (Windows NT 6.1; U; pl) Presto/2.12.388 Version/12.16", "Opera", "Windows"},
        {"curl/8.5.0", "przeglądarka", ""},
        {"mozilla/5.0 (windows nt 10.0) chrome/124.0", "przeglądarka", ""},  // markers are case-sensitive
        {"", "przeglądarka", ""},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Agent);
        EXPECT_EQ(BrowserName(item.Agent), item.Browser);
        EXPECT_EQ(OperatingSystemName(item.Agent), item.System);
    }
}

// The label is the prefix, the browser, then ", system" if one is known, then the trimmed address
// in brackets if it is not blank, cut to 100 UTF-16 units. With 90 digits the cut keeps 23 + 77 =
// 100 and loses the bracket; with 76 digits, 23 + 76 + 1 = 100 fits whole.
TEST(DeviceLabel, AddsSystemAndAddressAndCutsAtOneHundredCharacters) {
    const std::string chrome = "Mozilla/5.0 (Windows NT 10.0) Chrome/124.0.0.0 Safari/537.36";
    EXPECT_EQ(DeviceLabel(chrome, " 192.168.1.20 "), "Velmora: Chrome, Windows (192.168.1.20)");
    EXPECT_EQ(DeviceLabel(chrome, "  "), "Velmora: Chrome, Windows");
    EXPECT_EQ(DeviceLabel("curl/8.5.0", ""), "Velmora: przeglądarka");
    EXPECT_EQ(DeviceLabel("curl/8.5.0", "::1"), "Velmora: przeglądarka (::1)");
    // "Velmora: przeglądarka (" is 23 characters; the cut falls inside the brackets.
    const std::string longLabel = DeviceLabel("curl", std::string(90, '7'));
    EXPECT_EQ(longLabel, "Velmora: przeglądarka (" + std::string(77, '7'));
    EXPECT_EQ(Utf16Length(longLabel), 100);
    EXPECT_EQ(DeviceLabel("curl", std::string(76, '7')),
              "Velmora: przeglądarka (" + std::string(76, '7') + ")");
}

TEST(AccountLabels, DatabaseLabelOfFilesAndServerDatabases) {
    EXPECT_EQ(DatabaseLabel(nullptr), "");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\ProgramData\\ZEQ Software\\Dane\\Firma ABC.sqlite", "Firma ABC"},
        {"  /var/lib/zeq/kadry.db  ", "kadry"},
        {"D:/dane/kopia.2024.db", "kopia.2024"},
        {"\\\\serwer\\udzial\\baza", "baza"},
        {"KADRY_2024", "KADRY_2024"},
        {" Płace.Główna ", "Płace.Główna"},  // no separator: a server database keeps its name
        {"", ""},
    };
    for (const auto& [database, label] : cases) {
        TUniConnection connection;
        connection.SetDatabase(database);
        EXPECT_EQ(DatabaseLabel(&connection), label) << database;
    }
}

// Login and database are trimmed and joined with '@'; a blank database leaves the login alone,
// with no '@'.
TEST(AccountLabels, AccountLabelJoinsLoginAndDatabase) {
    EXPECT_EQ(TwoFactorAccountLabel(" jan.kowalski ", " Kadry "), "jan.kowalski@Kadry");
    EXPECT_EQ(TwoFactorAccountLabel("Żaneta", "Płace"), "Żaneta@Płace");
    EXPECT_EQ(TwoFactorAccountLabel("jan", ""), "jan");
    EXPECT_EQ(TwoFactorAccountLabel("jan", "  "), "jan");
}

}  // namespace
