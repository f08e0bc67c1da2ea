/*
 * Checks the pieces that turn URL text into routing decisions. ParseUrlPrefix reads registered
 * prefixes into a TUrlPrefix; PathMatches compares a prefix path with a request path; CookUrl
 * splits and normalises a request target; KnownHeaderSlot maps header names to fixed slots. The
 * routing test feeds parsed prefixes into a TListener and checks which TRequestQueue Route picks
 * for a host and path, and that RemoveRoute takes a route away.
 */
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "platform/httpapi/CookedUrl.h"
#include "platform/httpapi/HttpApi.h"
#include "platform/httpapi/Listener.h"
#include "platform/httpapi/UrlPrefix.h"

namespace {

using namespace httpapi;

// "+" gives a strong host, "*" a weak one and any other host a named one. Named hosts come back
// lowercased and without IPv6 brackets, the scheme is read regardless of case, and port 0 is
// accepted.
TEST(UrlPrefix, ParsesTheRegisteredForms) {
    struct Case {
        const char* Text;
        bool Https;
        THostKind Kind;
        const char* Host;
        int Port;
        const char* Path;
    } cases[] = {
        {"http://+:8081/", false, THostKind::Strong, "", 8081, "/"},
        {"https://+:8444/portal/", true, THostKind::Strong, "", 8444, "/portal/"},
        {"HTTP://*:80/a/b/", false, THostKind::Weak, "", 80, "/a/b/"},
        {"http://Serwer.Firma.PL:8080/x/", false, THostKind::Named, "serwer.firma.pl", 8080, "/x/"},
        {"http://[::1]:81/", false, THostKind::Named, "::1", 81, "/"},
        {"http://127.0.0.1:0/", false, THostKind::Named, "127.0.0.1", 0, "/"},
    };
    for (const auto& c : cases) {
        TUrlPrefix prefix;
        ASSERT_TRUE(ParseUrlPrefix(c.Text, prefix)) << c.Text;
        EXPECT_EQ(prefix.Https, c.Https) << c.Text;
        EXPECT_EQ(prefix.HostKind, c.Kind) << c.Text;
        EXPECT_EQ(prefix.Host, c.Host) << c.Text;
        EXPECT_EQ(prefix.Port, c.Port) << c.Text;
        EXPECT_EQ(prefix.Path, c.Path) << c.Text;
    }
    // Refused forms: no port, no trailing slash on the path, a port outside 0..65535, a space in
    // the host, a query, an empty or ".." segment, a percent escape, a missing host, another
    // scheme and an unclosed IPv6 bracket.
    for (const char* bad : {"", "http://+/", "http://+:80", "http://+:80/a", "ftp://+:80/", "http://:80/",
                            "http://+:65536/", "http://+:-1/", "http://a b:80/", "http://+:80/a?/",
                            "http://+:80//", "http://+:80/../", "http://+:80/a%20b/", "http://[::1/"}) {
        TUrlPrefix prefix;
        EXPECT_FALSE(ParseUrlPrefix(bad, prefix)) << bad;
    }
    // Key ignores the case of both scheme and path, so "/Portal/" and "/portal/" registrations
    // collide.
    TUrlPrefix a, b;
    ASSERT_TRUE(ParseUrlPrefix("http://+:80/Portal/", a));
    ASSERT_TRUE(ParseUrlPrefix("HTTP://+:80/portal/", b));
    EXPECT_EQ(a.Key(), b.Key());
}

// Matching stops at segment edges: "/portal" matches the prefix "/portal/" without its trailing
// slash, but "/portalx" does not. Only the root prefix "/" matches every path.
TEST(UrlPrefix, PathMatchesAtSegmentsIgnoringCase) {
    EXPECT_TRUE(PathMatches("/portal/", "/portal/app.js"));
    EXPECT_TRUE(PathMatches("/portal/", "/PORTAL/"));
    EXPECT_TRUE(PathMatches("/portal/", "/portal"));
    EXPECT_FALSE(PathMatches("/portal/", "/portalx"));
    EXPECT_FALSE(PathMatches("/portal/", "/"));
    EXPECT_TRUE(PathMatches("/", "/anything"));
}

// The path is percent-decoded and its dot segments resolved, with ".." above the root clamped, so
// "/../../etc/passwd" gives "/etc/passwd" and an encoded "%2E%2E" counts as "..". The query keeps
// its "?" and escapes; an absolute target fills Host and gets "/" when it has no path.
TEST(CookedUrl, DecodesPathKeepsQueryRaw) {
    struct Case {
        const char* Target;
        const char* Path;  // null: refused
        const char* Query;
        const char* Host;
    } cases[] = {
        {"/a%20b/%C4%85?x=%41+1", "/a b/\xC4\x85", "?x=%41+1", ""},
        {"/a/./b/../c", "/a/c", "", ""},
        {"/../../etc/passwd", "/etc/passwd", "", ""},
        {"/a/%2E%2E/b", "/b", "", ""},
        {"/a/..", "/", "", ""},
        {"/a+b?", "/a+b", "?", ""},
        {"http://Host:81/p?q", "/p", "?q", "Host:81"},
        {"http://host", "/", "", "host"},
        {"http://host?x", "/", "?x", "host"},
        {"*", nullptr, "", ""},
        {"host:443", nullptr, "", ""},
        {"/%zz", nullptr, "", ""},
        {"/%4", nullptr, "", ""},
        {"/a%00", nullptr, "", ""},
        {"/%FF", nullptr, "", ""},
    };
    for (const auto& c : cases) {
        TCookedUrl url;
        bool ok = CookUrl(c.Target, url);
        ASSERT_EQ(ok, c.Path != nullptr) << c.Target;
        // Fields are only compared for targets that were accepted.
        if (!ok) continue;
        EXPECT_EQ(url.Path, c.Path) << c.Target;
        EXPECT_EQ(url.Query, c.Query) << c.Target;
        EXPECT_EQ(url.Host, c.Host) << c.Target;
    }
}

// Lookup ignores case and returns the position in the fixed table; names outside it, Set-Cookie
// included, give -1.
TEST(KnownHeaders, SlotsFollowTheFixedOrder) {
    EXPECT_EQ(KnownHeaderSlot("cache-control"), 0);
    EXPECT_EQ(KnownHeaderSlot("Content-Length"), 11);
    EXPECT_EQ(KnownHeaderSlot("EXPECT"), 26);
    EXPECT_EQ(KnownHeaderSlot("Host"), 28);
    EXPECT_EQ(KnownHeaderSlot("User-Agent"), 40);
    EXPECT_EQ(KnownHeaderSlot("X-Forwarded-For"), -1);
    EXPECT_EQ(KnownHeaderSlot("Set-Cookie"), -1);
}

TEST(Routing, StrongHostsFirstThenNamedThenWeakLongestPathWins) {
    boost::asio::io_context io;
    TConnectionTable connections;
    // Only the route table is used: the io_context never runs, and the listener gets a null second
    // argument and default limits.
    auto listener = std::make_shared<TListener>(io, nullptr, TLimits{}, connections);
    // Route returns the queue pointer itself, so each route gets its own queue to compare by
    // identity.
    auto strong = std::make_shared<TRequestQueue>(1), named = std::make_shared<TRequestQueue>(1),
         namedDeep = std::make_shared<TRequestQueue>(1), weak = std::make_shared<TRequestQueue>(1);
    auto add = [&](const char* text, std::shared_ptr<TRequestQueue> queue) {
        TUrlPrefix prefix;
        ASSERT_TRUE(ParseUrlPrefix(text, prefix)) << text;
        listener->AddRoute(prefix, queue);
    };
    add("http://+:80/api/", strong);
    add("http://portal.local:80/", named);
    add("http://portal.local:80/app/", namedDeep);
    add("http://*:80/", weak);
    // The strong "/api/" route wins over the named host's routes. "/apix" is not under "/api/", so
    // it falls to the named "/" route for portal.local and to the weak route for any other host.
    EXPECT_EQ(listener->Route("portal.local", "/api/v1"), strong);
    EXPECT_EQ(listener->Route("other", "/api"), strong);
    EXPECT_EQ(listener->Route("portal.local", "/app/x"), namedDeep);
    EXPECT_EQ(listener->Route("portal.local", "/apix"), named);
    EXPECT_EQ(listener->Route("other", "/apix"), weak);
    // After the only weak route is removed, a host with no named route and a path outside "/api/"
    // has no queue left.
    EXPECT_TRUE(listener->RemoveRoute("http://*:80/"));
    EXPECT_EQ(listener->Route("other", "/apix"), nullptr);
}

}  // namespace
