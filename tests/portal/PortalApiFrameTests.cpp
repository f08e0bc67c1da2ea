/*
 * Tests TMervishPortalApi's request frame: route matching, unknown-path and wrong-method answers,
 * body size and shape checks, and the conversion of handler exceptions into JSON error answers.
 * The fixture registers three routes in SetUp, and Call passes each built request through Handle.
 * ExpectError checks the status, that "ok" is false, the "blad" code and message, and that each of
 * four security headers appears exactly once. Logging is pointed at a temporary folder only where
 * a test reads the log, and TearDown resets it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>

#include "core/FileUtils.h"
#include "core/Json.h"
#include "core/Text.h"
#include "foundation/uLogger.h"
#include "payroll/model/uPayroll.h"
#include "portal/uMervishPortalApi.h"
#include "users/uUser.h"

namespace {

TJson BodyOf(const THuxHttpResponse& r) {
    return ParseClientJson(std::string(r.Body.begin(), r.Body.end()));
}

size_t CountText(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search restarts one character past each hit, so overlapping occurrences are counted too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

int CountHeader(const THuxHttpResponse& r, const std::string& name) {
    int n = 0;
    // Adds 1 per header whose name compares exactly equal, so a duplicate header gives 2.
    for (const auto& h : r.Headers) n += h.Name == name;
    return n;
}

void ExpectError(const THuxHttpResponse& r, int status, const char* code, const std::string& message) {
    EXPECT_EQ(r.Status, status);
    const TJson body = BodyOf(r);
    EXPECT_EQ(body["ok"], false);
    EXPECT_EQ(body["blad"]["kod"], code);
    EXPECT_EQ(body["blad"]["komunikat"], message);
    // Exactly once, so a header sent twice also fails.
    for (const char* h :
         {"Content-Security-Policy", "X-Content-Type-Options", "X-Frame-Options", "Referrer-Policy"})
        EXPECT_EQ(CountHeader(r, h), 1) << h;
}

class PortalApiFrame : public ::testing::Test {
protected:
    void SetUp() override {
        // Registered with a lowercase method, yet Routes() lists it as "POST" and "POST" requests
        // reach it. The handler returns the length of string member "a" and the route id, which is
        // 0 here because the pattern has none.
        Api.AddRoute(
            "post", "/api/v1/wnioski", mpaPublic,
            [](TMervishPortalContext& c) {
                return TJson{{"dlugosc", c.Str("a").size()}, {"id", c.Id()}};
            },
            false);
        Api.AddRoute(
            "GET", "/api/v1/wnioski/{id}", mpaPublic,
            [](TMervishPortalContext& c) -> TJson {
                c.AddResponseHeader("Set-Cookie", "x=1");
                if (c.Id() == 7) throw EMervishPortalApiError(429, "blokada", "Za dużo prób.", 30);
                if (c.Id() == 8) throw EPayrollError("Błąd płac.");
                if (c.Id() == 9) throw EUserError("Błąd użytkownika.");
                if (c.Id() == 10) throw EConvertError("coś innego");
                if (c.Id() == 11) c.Text("t", 3, "Tytuł");
                return c.Id() == 12 ? TJson() : TJson(c.Id());
            },
            false);
        // A company-level route, reached without a session, answers 401.
        Api.AddRoute(
            "GET", "/api/v1/ja", mpaCompany, [](TMervishPortalContext&) { return TJson(1); }, false);
    }
    void TearDown() override {
        ResetLogSettings();
        // The folder exists only if LogToTemporaryFolder ran; ResetLogSettings first stops logging
        // into it.
        if (!LogDir.empty()) std::filesystem::remove_all(LogDir);
    }
    THuxHttpResponse Call(const char* method, const char* url, const std::string& body = "") {
        return Api.Handle(THuxHttpRequest::Make(method, url, body));
    }
    // Points the logger at a fresh folder; the log's text so far.
    void LogToTemporaryFolder() {
        char pattern[] = "/tmp/quill-api-XXXXXX";
        // mkdtemp replaces the XXXXXX in the buffer itself and returns that buffer.
        LogDir = mkdtemp(pattern);
        SetLogFolder(LogDir);
    }
    // An empty string when nothing has been logged yet, so that no file exists.
    static std::string Log() { return FileExists(LogFileName()) ? ReadFileBytes(LogFileName()) : ""; }

    TMervishPortalApi Api;
    std::string LogDir;
};

}  // namespace

// Paths match case-insensitively, and a trailing slash does not match here. {id} takes leading
// zeros but rejects 0, a sign, a ten-digit number and an empty segment. On every failure, and for
// patterns without {id}, id ends up 0.
TEST(PortalRouteMatching, Segments) {
    struct Case {
        const char *Pattern, *Path;
        bool Match;
        int Id;
    } cases[] = {
        {"/api/v1/ja", "/API/V1/JA", true, 0},
        {"/api/v1/ja", "/api/v1/ja/", false, 0},
        {"/api/v1/wnioski/{id}", "/api/v1/wnioski/000000012", true, 12},
        {"/api/v1/wnioski/{id}", "/api/v1/wnioski/0", false, 0},
        {"/api/v1/wnioski/{id}", "/api/v1/wnioski/-3", false, 0},
        {"/api/v1/wnioski/{id}", "/api/v1/wnioski/1234567890", false, 0},
        {"/api/v1/wnioski/{id}", "/api/v1/wnioski/", false, 0},
        {"/api/v1/wnioski/{id}/kolizje", "/api/v1/wnioski/5/KOLIZJE", true, 5},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows that MatchRoute writes 0 rather than leaving id untouched.
        int32_t id = -1;
        EXPECT_EQ(TMervishPortalApi::MatchRoute(c.Pattern, c.Path, id), c.Match) << c.Path;
        EXPECT_EQ(id, c.Id) << c.Path;
    }
}

TEST_F(PortalApiFrame, RoutingAnswers) {
    // Routes keeps registration order and shows methods in upper case.
    EXPECT_EQ(Api.Routes(), (std::vector<std::string>{"POST /api/v1/wnioski", "GET /api/v1/wnioski/{id}",
                                                      "GET /api/v1/ja"}));
    ExpectError(Call("GET", "/api"), 404, "brak", "Nieznana ścieżka API.");
    ExpectError(Call("GET", "/api/"), 404, "brak", "Nieznana ścieżka API.");
    // "/apix" is not under /api, so it gets the portal-page message instead of the API one.
    ExpectError(Call("GET", "/apix"), 404, "brak", "Nie ma takiej strony portalu.");
    // A doubled trailing slash is not trimmed, unlike the single one at the 200 answer below.
    ExpectError(Call("GET", "/api/v1/ja//"), 404, "brak", "Nieznana ścieżka API.");
    THuxHttpResponse r = Call("GET", "/api/v1/wnioski");
    ExpectError(r, 405, "metoda", "Niedozwolona metoda GET dla tej ścieżki API.");
    // Allow lists the methods registered for the matched path.
    EXPECT_EQ(FindHeader(r.Headers, "Allow"), "POST");
    r = Call("DELETE", "/api/v1/wnioski/5");
    EXPECT_EQ(FindHeader(r.Headers, "Allow"), "GET");
    // A non-API path allows only GET and HEAD.
    r = Call("PUT", "/index.html");
    ExpectError(r, 405, "metoda", "Niedozwolona metoda.");
    EXPECT_EQ(FindHeader(r.Headers, "Allow"), "GET, HEAD");
    // The trailing slash is trimmed and the leading zeros give id 12, whose null result becomes
    // "dane": null.
    r = Call("GET", "/api/v1/wnioski/000000012/");
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(BodyOf(r), (TJson{{"ok", true}, {"dane", nullptr}}));
    ExpectError(Call("GET", "/api/v1/ja"), 401, "sesja", "Zaloguj się do portalu.");
}

TEST_F(PortalApiFrame, BodyLimitsAndShapes) {
    const std::string prefix = "{\"a\":\"", suffix = "\"}";
    // Exactly 65536 bytes in all: prefix 6 and suffix 2, so "a" holds 65528 characters.
    const std::string exact = prefix + std::string(65536 - prefix.size() - suffix.size(), 'x') + suffix;
    THuxHttpResponse r = Call("POST", "/api/v1/wnioski", exact);
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(BodyOf(r)["dane"]["dlugosc"], 65536 - prefix.size() - suffix.size());
    // One byte more is rejected with 413 before any parsing.
    ExpectError(Call("POST", "/api/v1/wnioski", exact + " "), 413, "dane", "Za duża treść żądania.");
    // An array, non-JSON text, a truncated object and a bare string: any body that is not a JSON
    // object gives 400.
    for (const char* bad : {"[1]", "nie json", "{\"a\":", "\"tekst\""})
        ExpectError(Call("POST", "/api/v1/wnioski", bad), 400, "dane",
                    "Nieprawidłowa treść żądania (oczekiwano obiektu JSON).");
    // The two bytes inside the string are not valid UTF-8, which gets its own message.
    ExpectError(Call("POST", "/api/v1/wnioski", "{\"a\":\"\xC3\x28\"}"), 400, "dane",
                "Nieprawidłowa treść żądania (oczekiwano tekstu UTF-8).");
    // A body of whitespace only is taken as an empty object: "a" reads as "" and the id is 0.
    r = Call("POST", "/api/v1/wnioski", "  \r\n ");
    EXPECT_EQ(BodyOf(r)["dane"], (TJson{{"dlugosc", 0}, {"id", 0}}));
}

TEST_F(PortalApiFrame, WideBodyIsReadWithoutSearchingItsMembersOneByOne) {
    // Nearly 64 KiB of distinct names, the one the route reads last: parsed before any login is checked.
    std::string body = "{";
    // Grows the body to at least 65000 bytes, still under the 65536 limit once "a" is added.
    for (int i = 0; body.size() < 65000; ++i) body += "\"k" + std::to_string(i) + "\":0,";
    body += "\"a\":\"xyz\"}";
    // Names and values hold no colon, so colons count members exactly.
    const size_t members = size_t(std::count(body.begin(), body.end(), ':'));
    const std::uint64_t before = ClientJsonKeyComparisons();
    const THuxHttpResponse r = Call("POST", "/api/v1/wnioski", body);
    // Only comparisons made during this one request are counted.
    const std::uint64_t made = ClientJsonKeyComparisons() - before;
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(BodyOf(r)["dane"]["dlugosc"], 3);
    EXPECT_GT(members, 6000u);
    // With 6000 members, bit_width is 13, so the bound is 156000, against about 18000000 for a
    // one-by-one search per member.
    EXPECT_LE(made, members * 2 * std::bit_width(members));  // a search of the list: members² / 2
}

TEST_F(PortalApiFrame, ExceptionsBecomeAnswers) {
    THuxHttpResponse r = Call("GET", "/api/v1/wnioski/7");
    ExpectError(r, 429, "blokada", "Za dużo prób.");
    // Retry-After carries the 30 seconds from the exception.
    EXPECT_EQ(FindHeader(r.Headers, "Retry-After"), "30");
    EXPECT_EQ(FindHeader(r.Headers, "Set-Cookie"), "");  // headers of a failed handler are not sent
    ExpectError(Call("GET", "/api/v1/wnioski/8"), 400, "blad", "Błąd płac.");
    ExpectError(Call("GET", "/api/v1/wnioski/9"), 400, "blad", "Błąd użytkownika.");
    // Logging starts only now, so only the calls that follow can write to the log.
    LogToTemporaryFolder();
    ExpectError(Call("GET", "/api/v1/wnioski/10/"), 500, "serwer",
                "Błąd serwera portalu - spróbuj ponownie za chwilę. Szczegóły są w dzienniku serwera.");
    // Only the unexpected error is logged, with the path as routed.
    EXPECT_TRUE(EndsText(" [BŁĄD] Velmora: GET /api/v1/wnioski/10 - EConvertError: coś innego\r\n", Log()))
        << Log();
    // The value in "t" is longer than the 3 characters allowed, so the answer is a validation
    // error.
    ExpectError(Call("GET", "/api/v1/wnioski/11", "{\"t\":\" abcd \"}"), 400, "dane",
                "Tytuł może mieć najwyżej 3 znaków.");
    // The validation error adds no log entry, so the count stays at 1.
    EXPECT_EQ(CountText(Log(), "[BŁĄD]"), 1u) << Log();
    r = Call("GET", "/api/v1/wnioski/5");
    EXPECT_EQ(r.Status, 200);
    // The handler's header after those of the JSON answer and before the security headers.
    std::vector<std::string> names;
    // Headers are collected in the order sent, since the expectation checks order as well as
    // presence.
    for (const auto& h : r.Headers) names.push_back(h.Name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Cache-Control", "X-Content-Type-Options", "Set-Cookie",
                                        "Content-Security-Policy", "X-Frame-Options", "Referrer-Policy"}));
    EXPECT_EQ(FindHeader(r.Headers, "Set-Cookie"), "x=1");
}
