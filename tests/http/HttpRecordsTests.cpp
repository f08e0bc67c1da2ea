/*
 * Unit tests for the request and response record helpers: percent-decoding, URL splitting, query
 * and header lookup, strict body text, response builders, reason phrases and the JSON member
 * readers. No server runs here. Each test builds records directly and checks the result, mostly
 * from a table of cases that prints the input on failure.
 */
#include <gtest/gtest.h>

#include "core/DateTime.h"
#include "core/Exception.h"
#include "http/uHuxHttp.h"

namespace {

// Copies the characters into a TBytes so bodies can be compared byte for byte, with no terminating
// zero.
TBytes Bytes(std::string_view text) {
    return TBytes(text.begin(), text.end());
}

// A percent sequence is decoded only when two hex digits follow and the decoded bytes form valid
// UTF-8; otherwise the text is kept as written. For example, "%C4%85" becomes two bytes, but
// "%C3%28" stays because 0xC3 followed by '(' is not a UTF-8 sequence. A raw '+' becomes a space
// only with PlusAsSpace, while an encoded "%2B" gives '+' either way.
TEST(PercentDecode, DecodesOnlyWhatIsValid) {
    struct Case {
        const char* Input;
        bool PlusAsSpace;
        const char* Expected;
    } cases[] = {
        {"a%2", false, "a%2"},
        {"%zz", false, "%zz"},
        {"a+b", false, "a+b"},
        {"a+b", true, "a b"},
        {"%C4%85", false, "\xC4\x85"},
        {"%C3%28", false, "%C3%28"},
        {"%2B", true, "+"},
        {"%2B", false, "+"},
        {"a%41", false, "aA"},
        {"%41%", true, "A%"},
        {"", false, ""},
        {"%e2%82%ac+", true, "\xE2\x82\xAC "},
    };
    for (const auto& c : cases) EXPECT_EQ(PercentDecode(c.Input, c.PlusAsSpace), c.Expected) << c.Input;
}

// The scheme and authority are dropped, the path is decoded and the query is kept raw, and an
// empty path becomes "/". Only the first '?' splits, so "/a+b?q=%41?z" gives the query "q=%41?z",
// and '+' in the path is not turned into a space.
TEST(SplitUrl, SeparatesDecodedPathFromRawQuery) {
    struct Case {
        const char* Url;
        const char* Path;
        const char* Query;
    } cases[] = {
        {"scheme://h:8444/a%20b?x=1&y", "/a b", "x=1&y"},
        {"scheme://h", "/", ""},
        {"/x?", "/x", ""},
        {"", "/", ""},
        {"/a+b?q=%41?z", "/a+b", "q=%41?z"},
        {"?only", "/", "only"},
    };
    for (const auto& c : cases) {
        THuxUrlParts parts = SplitUrl(c.Url);
        EXPECT_EQ(parts.Path, c.Path) << c.Url;
        EXPECT_EQ(parts.Query, c.Query) << c.Url;
    }
}

// Names are compared without regard to case and the first match wins, so "A" finds "1". A name
// without '=' gives an empty value, the same as a missing name, and the empty pair from "&&" is
// skipped. Names and values are decoded with '+' as a space before comparing, so "m%20n" matches
// "m n", while the invalid escape "%zz" stays in the value.
TEST(HttpRequest, QueryValueTakesFirstMatchIgnoringCase) {
    THuxHttpRequest request;
    request.Query = "a=1&A=2&flag&&x=%zz";
    EXPECT_EQ(request.QueryValue("a"), "1");
    EXPECT_EQ(request.QueryValue("A"), "1");
    EXPECT_EQ(request.QueryValue("flag"), "");
    EXPECT_EQ(request.QueryValue("b"), "");
    EXPECT_EQ(request.QueryValue("x"), "%zz");
    request.Query = "n=Jan+Kowalski%21&m%20n=v";
    EXPECT_EQ(request.QueryValue("n"), "Jan Kowalski!");
    EXPECT_EQ(request.QueryValue("m n"), "v");
}

// A leading UTF-8 byte order mark is removed, so a bare mark yields empty text. The incomplete
// mark "\xEF\xBB" is not valid UTF-8 and throws EEncodingError, just like the stray 0xFF.
TEST(HttpRequest, BodyTextIsStrictUtf8WithoutByteOrderMark) {
    THuxHttpRequest request;
    request.Body = Bytes("\xEF\xBB\xBF");
    EXPECT_EQ(request.BodyText(), "");
    request.Body = Bytes("\xEF\xBB\xBF{\"a\":\"\xC4\x85\"}");
    EXPECT_EQ(request.BodyText(), "{\"a\":\"\xC4\x85\"}");
    request.Body = Bytes("\xEF\xBB");
    EXPECT_THROW(request.BodyText(), EEncodingError);
    request.Body = Bytes("ok\xFF");
    EXPECT_THROW(request.BodyText(), EEncodingError);
}

// Make builds a request as the server would deliver it: the method is upper-cased, the URL is
// split by SplitUrl's rules, and the remote address is loopback without TLS. The JSON content type
// header appears with the "{}" body but not with an empty one.
TEST(HttpRequest, MakeBuildsWhatTheServerDelivers) {
    THuxHttpRequest request = THuxHttpRequest::Make("post", "http://x:1/api/v1/a%C4%85?p=%20", "{}");
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Path, "/api/v1/a\xC4\x85");
    EXPECT_EQ(request.Query, "p=%20");
    EXPECT_EQ(request.Body, Bytes("{}"));
    EXPECT_EQ(request.RemoteAddress, "127.0.0.1");
    EXPECT_FALSE(request.Secure);
    ASSERT_EQ(request.Headers.size(), 1u);
    EXPECT_EQ(request.HeaderValue("content-type"), "application/json; charset=utf-8");
    EXPECT_TRUE(THuxHttpRequest::Make("GET", "/", "").Headers.empty());
}

// AddHeader appends even when a name differs only in case. FindHeader compares names without
// regard to case and returns the first value, or empty text when the name is absent.
TEST(HttpHeaders, AddAppendsAndFindTakesTheFirst) {
    THuxHttpHeaders headers;
    AddHeader(headers, "Authorization", "first");
    AddHeader(headers, "authorization", "second");
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(FindHeader(headers, "AUTHORIZATION"), "first");
    EXPECT_EQ(FindHeader(headers, "Cookie"), "");
    EXPECT_EQ(THuxHttpHeader::Make("A", "b").Value, "b");
}

// JsonResponse keeps the given status and adds its two headers in a fixed order, no-store first
// and nosniff second. The file response here gets status 200 and uses no-cache in the first slot.
TEST(HttpResponse, JsonAndFileResponsesCarryTheirHeadersInOrder) {
    THuxHttpResponse json = JsonResponse(409, "{\"ok\":false}");
    EXPECT_EQ(json.Status, 409);
    EXPECT_EQ(json.ContentType, "application/json; charset=utf-8");
    EXPECT_EQ(json.Body, Bytes("{\"ok\":false}"));
    ASSERT_EQ(json.Headers.size(), 2u);
    EXPECT_EQ(json.Headers[0].Name, "Cache-Control");
    EXPECT_EQ(json.Headers[0].Value, "no-store");
    EXPECT_EQ(json.Headers[1].Name, "X-Content-Type-Options");
    EXPECT_EQ(json.Headers[1].Value, "nosniff");

    THuxHttpResponse file = FileResponse("text/css; charset=utf-8", Bytes("a{}"));
    EXPECT_EQ(file.Status, 200);
    EXPECT_EQ(file.ContentType, "text/css; charset=utf-8");
    EXPECT_EQ(file.Body, Bytes("a{}"));
    ASSERT_EQ(file.Headers.size(), 2u);
    EXPECT_EQ(file.Headers[0].Value, "no-cache");
    EXPECT_EQ(file.Headers[1].Name, "X-Content-Type-Options");
}

// Only the listed statuses have their own phrase; 418 and 201, though valid HTTP codes, fall back
// to the generic "Status".
TEST(HttpResponse, ReasonPhrases) {
    const std::pair<int, const char*> cases[] = {
        {200, "OK"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {409, "Conflict"},
        {413, "Payload Too Large"},
        {429, "Too Many Requests"},
        {500, "Internal Server Error"},
        {503, "Service Unavailable"},
        {418, "Status"},
        {201, "Status"},
    };
    for (const auto& [status, phrase] : cases) EXPECT_EQ(ReasonPhrase(status), phrase) << status;
}

// JsonString returns strings as they are and writes numbers as text, while booleans, objects,
// missing members and documents that are not objects (null, array) give the default. JsonInteger
// accepts integers and strings that parse fully as integers and gives the default for other kinds.
// However, a fractional number or 3000000000 throws EConvertError instead of falling back.
TEST(JsonReaders, StringAndIntegerMembers) {
    TJson body =
        TJson::parse(R"({"s":"tekst","n":12,"f":1.5,"b":true,"o":{},"si":"42","sx":"4x","big":3000000000})");
    EXPECT_EQ(JsonString(body, "s", "d"), "tekst");
    EXPECT_EQ(JsonString(body, "n", "d"), "12");
    EXPECT_EQ(JsonString(body, "f", "d"), "1.5");
    EXPECT_EQ(JsonString(body, "b", "d"), "d");
    EXPECT_EQ(JsonString(body, "o", "d"), "d");
    EXPECT_EQ(JsonString(body, "missing", "d"), "d");
    EXPECT_EQ(JsonString(TJson(), "s", "d"), "d");
    EXPECT_EQ(JsonString(TJson::array({1}), "s", "d"), "d");

    EXPECT_EQ(JsonInteger(body, "n", 7), 12);
    EXPECT_EQ(JsonInteger(body, "si", 7), 42);
    EXPECT_EQ(JsonInteger(body, "sx", 7), 7);
    EXPECT_EQ(JsonInteger(body, "b", 7), 7);
    EXPECT_EQ(JsonInteger(body, "missing", 7), 7);
    EXPECT_EQ(JsonInteger(TJson(), "n", 7), 7);
    EXPECT_THROW(JsonInteger(body, "f", 7), EConvertError);
    EXPECT_THROW(JsonInteger(body, "big", 7), EConvertError);
}

// Surrounding spaces are ignored and only the first ten characters are read, so a time part is
// dropped. Both '-' and '/' separators pass, but the fields must be zero-padded ("2024-5-1" fails)
// and must form a real calendar date: 29 February passes in 2024 and fails in 2023. A failure
// yields 0.
TEST(JsonReaders, DateTakesTheFirstTenCharacters) {
    struct Case {
        const char* Text;
        int Year, Month, Day;  // 0: no date
    } cases[] = {
        {"2024-05-01", 2024, 5, 1}, {"2024/05/01", 2024, 5, 1}, {" 2024-05-01T10:30:00 ", 2024, 5, 1},
        {"2024-02-30", 0, 0, 0},    {"2024-5-1", 0, 0, 0},      {"2024-02-29", 2024, 2, 29},
        {"2023-02-29", 0, 0, 0},    {"abcd-ef-gh", 0, 0, 0},    {"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        TJson body = {{"d", c.Text}};
        TDate expected = c.Year ? EncodeDate(c.Year, c.Month, c.Day) : 0;
        EXPECT_EQ(JsonDate(body, "d"), expected) << c.Text;
    }
    // A number member is not read as a date even when its digits spell one, and a null document
    // yields 0 as well.
    EXPECT_EQ(JsonDate(TJson{{"d", 20240501}}, "d"), 0);
    EXPECT_EQ(JsonDate(TJson(), "d"), 0);
}

}  // namespace
