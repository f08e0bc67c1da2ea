/*
 * Tests of THuxHttpSysServer as users see it: construction checks, text helpers, start and stop,
 * how prefixes map request paths, header and method normalisation, the body size cap, the fixed
 * 500 answer for failing handlers or unsendable answers, start errors with their codes, servers
 * sharing a port, and the later-reply handler answered through Post. The ServerTest fixture starts
 * the server inside each test through StartServer. This lets a test first set FRecorder.Reply or
 * choose its own prefixes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/Exception.h"
#include "http/ServerTestSupport.h"
#include "http/uHuxHttpSys.h"

namespace {

using namespace servertest;
using rawhttp::TRawConnection;

// The fixed body sent whenever the handler fails or its answer cannot be written; comparing
// against it shows that no detail of the failure reaches the client.
const char* const ServerErrorJson =
    "{\"ok\":false,\"blad\":{\"kod\":\"serwer\",\"komunikat\":\"Błąd serwera\"}}";

// A started server on a free port with the recorder as its handler.
class ServerTest : public ::testing::Test {
protected:
    // With the default "/portal/" prefix, requests reach the handler with that base path cut off.
    // ASSERT_GT returns only from this helper, so a failed bind does not end the calling test by
    // itself.
    void StartServer(std::vector<std::string> prefixes = {"http://+:0/portal/"}) {
        FServer = std::make_unique<THuxHttpSysServer>(std::move(prefixes), FRecorder.Handler());
        FServer->Start();
        FPort = FServer->BoundPort(0);
        ASSERT_GT(FPort, 0);
    }

    TRecorder FRecorder;
    std::unique_ptr<THuxHttpSysServer> FServer;
    int FPort = 0;
};

// FAIL is reached only if the constructor returns normally. An empty prefix list throws
// EArgumentException, and a null handler throws EArgumentNilException.
TEST(HttpSysServerCreate, RefusesMissingPrefixesOrHandler) {
    try {
        THuxHttpSysServer server({}, [](const THuxHttpRequest&) { return THuxHttpResponse(); });
        FAIL();
    } catch (const EArgumentException& e) {
        EXPECT_STREQ(e.what(), "Serwer HTTP HUX wymaga co najmniej jednego adresu.");
    }
    try {
        THuxHttpSysServer server({"http://+:0/"}, nullptr);
        FAIL();
    } catch (const EArgumentNilException& e) {
        EXPECT_STREQ(e.what(), "Serwer HTTP HUX wymaga obsługi żądań.");
    }
}

// PrefixPath drops the scheme, host, port and trailing slash and decodes the rest, so a root
// prefix gives empty text. ErrorText gives its own wording for codes 5, 32, 87 and 183 and a
// general message for others, always followed by "(kod N)".
TEST(HttpSysServerTexts, PrefixPathTemporaryPrefixAndErrorText) {
    EXPECT_EQ(THuxHttpSysServer::PrefixPath("https://+:8444/"), "");
    EXPECT_EQ(THuxHttpSysServer::PrefixPath("http://+:80/portal/"), "/portal");
    EXPECT_EQ(THuxHttpSysServer::PrefixPath("http://+:80/a%20b/c/"), "/a b/c");
    EXPECT_EQ(THuxHttpSysServer::TemporaryPrefix("quill"), "http://+:80/Temporary_Listen_Addresses/quill/");
    EXPECT_EQ(
        THuxHttpSysServer::ErrorText(5),
        "brak uprawnień do adresu (uruchom jako administrator albo dodaj rezerwację: netsh http add urlacl) "
        "(kod 5)");
    EXPECT_EQ(THuxHttpSysServer::ErrorText(32),
              "port jest zajęty przez inny program (nie http.sys) (kod 32)");
    EXPECT_EQ(THuxHttpSysServer::ErrorText(87), "nieprawidłowy adres serwera (kod 87)");
    EXPECT_EQ(THuxHttpSysServer::ErrorText(183), "adres jest już zajęty przez inny program (kod 183)");
    EXPECT_EQ(THuxHttpSysServer::ErrorText(2), "Nie można odnaleźć określonego pliku (kod 2)");
}

// Stop before any Start and a second Start or Stop change nothing. After Stop, connections fail,
// and a new Start serves again. The count of 2 covers the requests before and after the restart.
TEST_F(ServerTest, StartAndStopAreIdempotentAndRestartable) {
    THuxHttpSysServer never({"http://+:0/"}, FRecorder.Handler());
    never.Stop();
    EXPECT_FALSE(never.Active());

    StartServer();
    EXPECT_TRUE(FServer->Active());
    FServer->Start();  // nothing: already active
    EXPECT_EQ(CurlRequest(Url(FPort, "/portal/")).Status, 200);
    FServer->Stop();
    FServer->Stop();
    EXPECT_FALSE(FServer->Active());
    EXPECT_NE(CurlRequest(Url(FPort, "/portal/")).Code, CURLE_OK);

    FServer->Start();
    EXPECT_TRUE(FServer->Active());
    // BoundPort is read again because the restarted server bound port 0 anew.
    EXPECT_EQ(CurlRequest(Url(FServer->BoundPort(), "/portal/x")).Status, 200);
    EXPECT_EQ(FRecorder.Count(), 2u);
}

// The base path matches without regard to case and only as a whole segment. Dot segments,
// including encoded "%2e%2e", are resolved before matching. So "/portal/%2e%2e/portal/q" ends up
// as "/q", while "/portal/../other" lies outside every prefix and gets 404 without reaching the
// handler.
TEST_F(ServerTest, PathArrivesDecodedWithoutBasePath) {
    StartServer();
    struct Case {
        const char* Sent;
        const char* Received;  // null: answered 404 without reaching the handler
    } cases[] = {
        {"/portal/app.js", "/app.js"},
        {"/portal", "/"},
        {"/portal/", "/"},
        {"/PORTAL/App.JS", "/App.JS"},
        {"/portal/a%20b/%C4%85", "/a b/\xC4\x85"},
        {"/portal/x/../y/./z", "/y/z"},
        {"/portal/%2e%2e/portal/q", "/q"},
        {"/portalx", nullptr},
        {"/other/app.js", nullptr},
        {"/portal/../other", nullptr},
    };
    for (const auto& c : cases) {
        size_t before = FRecorder.Count();
        TRawConnection client(FPort);
        client.Send(std::string("GET ") + c.Sent + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
        rawhttp::TAnswer answer = client.ReadAnswer();
        ASSERT_TRUE(answer.Ok) << c.Sent;
        if (c.Received) {
            EXPECT_EQ(answer.Status, 200) << c.Sent;
            EXPECT_EQ(FRecorder.Last().Path, c.Received) << c.Sent;
        } else {
            EXPECT_EQ(answer.Status, 404) << c.Sent;
            EXPECT_EQ(FRecorder.Count(), before) << c.Sent;
        }
    }
}

// Both prefixes name one concrete free port, so root and "/portal/" share it. "/portalx/a" is not
// under "/portal/" and reaches the handler whole through the root prefix. "/Portal" matches
// "/portal/" and becomes "/".
TEST_F(ServerTest, BasePathIsCutOnlyAtASegmentBoundary) {
    const std::string port = std::to_string(rawhttp::FreePort());
    StartServer({"http://+:" + port + "/", "http://+:" + port + "/portal/"});
    const std::pair<const char*, const char*> cases[] = {
        {"/portalx/a", "/portalx/a"}, {"/portal/a", "/a"}, {"/Portal", "/"}, {"/app.js", "/app.js"}};
    for (const auto& [sent, received] : cases) {
        EXPECT_EQ(CurlRequest(Url(FPort, sent)).Status, 200) << sent;
        EXPECT_EQ(FRecorder.Last().Path, received) << sent;
    }
}

// Under a root prefix the path keeps every segment. The query arrives untouched, with '+' and
// escapes intact, and is decoded only by QueryValue.
TEST_F(ServerTest, RootPrefixKeepsPathsAndQueryStaysRaw) {
    StartServer({"http://+:0/"});
    EXPECT_EQ(CurlRequest(Url(FPort, "/portal/a%C4%85?a=%C4%85&b=x+y&c")).Status, 200);
    THuxHttpRequest request = FRecorder.Last();
    EXPECT_EQ(request.Method, "GET");
    EXPECT_EQ(request.Path, "/portal/a\xC4\x85");
    EXPECT_EQ(request.Query, "a=%C4%85&b=x+y&c");
    EXPECT_EQ(request.QueryValue("a"), "\xC4\x85");
    EXPECT_EQ(request.RemoteAddress, "127.0.0.1");
    EXPECT_FALSE(request.Secure);
}

// Known headers come first in a fixed slot order, with repeats joined: Accept with ", " and Cookie
// with "; ". Unknown headers follow in arrival order with their own spelling, and repeats stay
// separate, as "X-B" and "x-b" show.
TEST_F(ServerTest, HeadersComeKnownInSlotOrderThenOthersAsReceived) {
    StartServer({"http://+:0/"});
    TRawConnection client(FPort);
    client.Send(
        "POST /x HTTP/1.1\r\nUser-Agent: t\r\nX-B: 1\r\nHost: localhost\r\nAccept: a\r\nX-A: 2\r\n"
        "accept: b\r\nx-b: 3\r\nContent-Length: 4\r\nCookie: c=1\r\nTranslate: f\r\nCookie: d=2\r\n\r\nbody");
    ASSERT_EQ(client.ReadAnswer().Status, 200);
    THuxHttpRequest request = FRecorder.Last();
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& h : request.Headers) headers.emplace_back(h.Name, h.Value);
    std::vector<std::pair<std::string, std::string>> expected = {{"Content-Length", "4"},
                                                                 {"Accept", "a, b"},
                                                                 {"Cookie", "c=1; d=2"},
                                                                 {"Host", "localhost"},
                                                                 {"Translate", "f"},
                                                                 {"User-Agent", "t"},
                                                                 {"X-B", "1"},
                                                                 {"X-A", "2"},
                                                                 {"x-b", "3"}};
    EXPECT_EQ(headers, expected);
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(BodyText(request), "body");
}

// Every verb reaches the handler upper-cased, whatever its case and whether or not it is a
// standard method.
TEST_F(ServerTest, UnknownVerbsArriveUpperCased) {
    StartServer({"http://+:0/"});
    for (const char* verb : {"PATCH", "patch", "TRACK", "Custom"}) {
        TRawConnection client(FPort);
        client.Send(std::string(verb) + " /v HTTP/1.1\r\nHost: h\r\n\r\n");
        ASSERT_EQ(client.ReadAnswer().Status, 200) << verb;
        std::string upper = verb;
        for (char& c : upper) c = char(std::toupper(c));
        EXPECT_EQ(FRecorder.Last().Method, upper);
    }
}

// The true argument makes the connection over IPv6, and the address is expected in its shortest
// form "::1".
TEST_F(ServerTest, Ipv6ClientAddressIsWrittenCompressed) {
    if (!rawhttp::Ipv6LoopbackAvailable()) GTEST_SKIP() << "no IPv6 loopback here";
    StartServer({"http://+:0/"});
    TRawConnection client(FPort, true);
    ASSERT_TRUE(client.Connected());
    client.Send("GET / HTTP/1.1\r\nHost: [::1]\r\n\r\n");
    ASSERT_EQ(client.ReadAnswer().Status, 200);
    EXPECT_EQ(FRecorder.Last().RemoteAddress, "::1");
}

// A 3 MiB body arrives whole, and a 5 MiB body is cut while the request is still answered 200.
// Marker bytes every 4099 positions make a shifted or reordered piece show up in the comparison.
TEST_F(ServerTest, BodyIsCutJustPastFourMebibytes) {
    StartServer({"http://+:0/"});
    FRecorder.Reply = [](const THuxHttpRequest& r) {
        return JsonResponse(200, std::to_string(r.Body.size()));
    };
    std::string whole(3 * 1024 * 1024, 'a');
    for (size_t i = 0; i < whole.size(); i += 4099) whole[i] = char('b' + i % 20);
    TCurlAnswer small = CurlRequest(Url(FPort, "/"), {"POST", whole, {}, ""});
    EXPECT_EQ(small.Body, std::to_string(whole.size()));
    EXPECT_EQ(BodyText(FRecorder.Last()), whole);

    std::string big(5 * 1024 * 1024, 'z');
    for (size_t i = 0; i < big.size(); i += 4099) big[i] = char('b' + i % 20);
    TCurlAnswer cut = CurlRequest(Url(FPort, "/"), {"POST", big, {}, ""});
    EXPECT_EQ(cut.Status, 200);
    // 4194304 (4 MiB) plus 65536 (64 KiB) = 4259840 bytes reach the handler.
    const size_t kept = 4194304 + 65536;
    EXPECT_EQ(cut.Body, std::to_string(kept));
    EXPECT_EQ(BodyText(FRecorder.Last()), big.substr(0, kept));
    EXPECT_EQ(CurlRequest(Url(FPort, "/after")).Status, 200);
}

// Stop is called from another thread while the handler is blocked on release. Once release is set,
// the waiting request still gets its full answer and Stop returns with the server inactive.
TEST_F(ServerTest, StopLetsTheRequestInProgressFinish) {
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    FRecorder.Reply = [&](const THuxHttpRequest&) {
        entered.set_value();
        released.wait();
        return JsonResponse(200, "{\"done\":true}");
    };
    StartServer({"http://+:0/"});
    auto answer = std::async(std::launch::async, [&] { return CurlRequest(Url(FPort, "/slow")); });
    entered.get_future().wait();
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        FServer->Stop();
        stopped = true;
    });
    EXPECT_FALSE(stopped.load());
    release.set_value();
    stopper.join();
    TCurlAnswer done = answer.get();
    EXPECT_EQ(done.Code, CURLE_OK);
    EXPECT_EQ(done.Status, 200);
    EXPECT_EQ(done.Body, "{\"done\":true}");
    EXPECT_FALSE(FServer->Active());
}

// A thrown Exception, a std::runtime_error and the bare int 42 all give the same 500 body and
// headers, so the thrown message never reaches the client.
TEST_F(ServerTest, HandlerFailuresGetTheFixedServerError) {
    StartServer({"http://+:0/"});
    int kind = 0;
    FRecorder.Reply = [&](const THuxHttpRequest&) -> THuxHttpResponse {
        switch (kind) {
            case 0:
                throw Exception("tajne szczegóły");
            case 1:
                throw std::runtime_error("not ours");
            default:
                throw 42;
        }
    };
    for (kind = 0; kind < 3; ++kind) {
        TRawConnection client(FPort);
        client.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
        rawhttp::TAnswer answer = client.ReadAnswer();
        ASSERT_TRUE(answer.Ok) << kind;
        EXPECT_EQ(answer.Status, 500);
        EXPECT_EQ(answer.Body, ServerErrorJson);
        EXPECT_NE(answer.Head.find("Cache-Control: no-store\r\n"), std::string::npos);
        EXPECT_NE(answer.Head.find("Content-Type: application/json; charset=utf-8\r\n"), std::string::npos);
        EXPECT_NE(answer.Head.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos);
    }
}

// Bytes that are not UTF-8 where the request record holds text are the client's fault.
TEST_F(ServerTest, UndecodableRequestTextIsAnsweredBadRequestWithoutReachingTheHandler) {
    // Invalid UTF-8 in an unknown header, a truncated sequence in a known header's slot, and a raw
    // 0xFF in the query. Each is answered 400 with an empty body and "Connection: close", then the
    // connection is closed and the handler is never called.
    StartServer({"http://+:0/"});
    const char* requests[] = {
        "GET /utf HTTP/1.1\r\nHost: h\r\nX-A: \xFF\xFE\r\n\r\n",
        "GET /utf HTTP/1.1\r\nHost: h\r\nX-Name: \xC5\xBC\xFF\r\n\r\n",
        "GET /utf HTTP/1.1\r\nHost: h\r\nUser-Agent: \xC3\r\n\r\n",  // a known header's slot
        "GET /utf?q=\xFF HTTP/1.1\r\nHost: h\r\n\r\n",
    };
    for (const char* request : requests) {
        TRawConnection client(FPort);
        client.Send(request);
        rawhttp::TAnswer answer = client.ReadAnswer();
        ASSERT_TRUE(answer.Ok) << request;
        EXPECT_EQ(answer.Status, 400) << request;
        EXPECT_EQ(answer.Body, "");
        EXPECT_NE(answer.Head.find("Connection: close\r\n"), std::string::npos);
        EXPECT_TRUE(client.ClosedByServer());
    }
    EXPECT_EQ(FRecorder.Count(), 0u);
    EXPECT_EQ(CurlRequest(Url(FPort, "/fine")).Status, 200);
}

// The handler runs in every case, but its answer cannot be written as given: a header value with
// CR LF, a default-constructed record, or the interim status 101. Each becomes the fixed 500, and
// the injected Set-Cookie never appears.
TEST_F(ServerTest, AnswersThatCannotBeSentGetTheServerError) {
    StartServer({"http://+:0/"});
    FRecorder.Reply = [](const THuxHttpRequest& r) {
        THuxHttpResponse response = JsonResponse(200, "{}");
        if (r.Path == "/crlf") AddHeader(response.Headers, "X-Bad", "a\r\nSet-Cookie: x=1");
        if (r.Path == "/cleared") response = THuxHttpResponse();
        if (r.Path == "/interim") response.Status = 101;
        return response;
    };
    struct Case {
        const char* Request;
        bool ReachesHandler;
    } cases[] = {
        {"GET /crlf HTTP/1.1\r\nHost: h\r\n\r\n", true},
        {"GET /cleared HTTP/1.1\r\nHost: h\r\n\r\n", true},
        {"GET /interim HTTP/1.1\r\nHost: h\r\n\r\n", true},
    };
    for (const auto& c : cases) {
        size_t before = FRecorder.Count();
        TRawConnection client(FPort);
        client.Send(c.Request);
        rawhttp::TAnswer answer = client.ReadAnswer();
        ASSERT_TRUE(answer.Ok) << c.Request;
        EXPECT_EQ(answer.Status, 500) << c.Request;
        EXPECT_EQ(answer.Body, ServerErrorJson);
        EXPECT_EQ(answer.Head.find("Set-Cookie"), std::string::npos);
        EXPECT_EQ(FRecorder.Count(), before + (c.ReachesHandler ? 1 : 0));
    }
    EXPECT_EQ(CurlRequest(Url(FPort, "/fine")).Status, 200);
}

// A repeated name among known headers keeps only its last value, written in standard spelling
// ahead of Content-Type. Other headers follow in order, with repeats such as Set-Cookie kept, and
// Content-Length comes last. Date is skipped because its value changes.
TEST_F(ServerTest, ResponseIsWrittenAsTheRecordSays) {
    StartServer({"http://+:0/"});
    FRecorder.Reply = [](const THuxHttpRequest& r) {
        THuxHttpResponse response;
        response.Status = r.Path == "/wrap" ? 65536 + 201 : 418;
        response.ContentType = "text/plain; charset=utf-8";
        response.Body = {'h', 'i'};
        AddHeader(response.Headers, "X-First", "1");
        AddHeader(response.Headers, "cache-control", "no-cache");
        AddHeader(response.Headers, "Set-Cookie", "a=1");
        AddHeader(response.Headers, "Cache-Control", "no-store");
        AddHeader(response.Headers, "Set-Cookie", "b=2");
        return response;
    };
    TRawConnection client(FPort);
    client.Send("GET /teapot HTTP/1.1\r\nHost: h\r\n\r\n");
    rawhttp::TAnswer answer = client.ReadAnswer();
    ASSERT_TRUE(answer.Ok);
    EXPECT_EQ(answer.Head.substr(0, answer.Head.find("\r\n")), "HTTP/1.1 418 Status");
    std::vector<std::string> names;
    for (const auto& [name, value] : answer.Headers)
        if (name != "Date") names.push_back(name + ": " + value);
    std::vector<std::string> expected = {"Cache-Control: no-store",
                                         "Content-Type: text/plain; charset=utf-8",
                                         "X-First: 1",
                                         "Set-Cookie: a=1",
                                         "Set-Cookie: b=2",
                                         "Content-Length: 2"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(answer.Body, "hi");

    // 65536 + 201 is written as 201, so only the low 16 bits of Status reach the status line.
    client.Send("GET /wrap HTTP/1.1\r\nHost: h\r\n\r\n");  // same connection: kept alive
    answer = client.ReadAnswer();
    EXPECT_EQ(answer.Head.substr(0, answer.Head.find("\r\n")), "HTTP/1.1 201 Status");
}

// A plain socket holds a port for IPv4 and IPv6 alike, with IPV6_V6ONLY off. Start with that port
// among the prefixes fails with code 32 and a message naming the busy prefix, and the earlier
// "/first/" prefix is not left running. Once the socket closes, the same server object starts.
TEST(HttpSysServerErrors, PortInUseByAnotherProgram) {
    int fd = socket(AF_INET6, SOCK_STREAM, 0);
    int off = 0;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const std::string busy = "http://+:" + std::to_string(ntohs(a.sin6_port)) + "/";

    TRecorder recorder;
    THuxHttpSysServer server({"http://+:0/first/", busy}, recorder.Handler());
    try {
        server.Start();
        FAIL();
    } catch (const EHuxHttpSysError& e) {
        EXPECT_EQ(e.ErrorCode(), 32u);
        EXPECT_EQ(e.Message(), "Nie można nasłuchiwać na adresie " + busy +
                                   ": port jest zajęty przez inny program (nie http.sys) (kod 32)");
    }
    EXPECT_FALSE(server.Active());
    close(fd);
    server.Start();  // the port is free now
    EXPECT_TRUE(server.Active());
}

// Two prefixes that differ only in case give 183. Each malformed prefix gives 87: a missing port,
// a wrong scheme, no trailing slash, a port out of range, a '?' in the path, a non-numeric port,
// or a space in the host. The message names the last, failing prefix.
TEST(HttpSysServerErrors, SamePrefixTwiceAndMalformedPrefixes) {
    TRecorder recorder;
    struct Case {
        std::vector<std::string> Prefixes;
        uint32_t Code;
    } cases[] = {
        {{"http://+:0/a/", "http://+:0/A/"}, 183},
        {{"http://+/"}, 87},
        {{"ftp://+:80/"}, 87},
        {{"http://+:80"}, 87},
        {{"http://+:99999/"}, 87},
        {{"http://+:80/a?b/"}, 87},
        {{"http://+:x/"}, 87},
        {{"http://a b:80/"}, 87},
    };
    for (const auto& c : cases) {
        THuxHttpSysServer server(c.Prefixes, recorder.Handler());
        try {
            server.Start();
            ADD_FAILURE() << c.Prefixes.back();
        } catch (const EHuxHttpSysError& e) {
            EXPECT_EQ(e.ErrorCode(), c.Code) << c.Prefixes.back();
            EXPECT_EQ(e.Message(), "Nie można nasłuchiwać na adresie " + c.Prefixes.back() + ": " +
                                       THuxHttpSysServer::ErrorText(c.Code));
        }
        EXPECT_FALSE(server.Active());
    }
}

// A second server can take a deeper path on the same port and receives its requests with its base
// path cut off. A third prefix differing only in case is refused with 183. After the second stops,
// its paths reach the first server whole.
TEST(HttpSysServerErrors, ServersShareAPortByPathAndAPrefixIsTakenOnce) {
    TRecorder site, api;
    THuxHttpSysServer first({"http://+:0/"}, site.Handler());
    first.Start();
    const std::string port = std::to_string(first.BoundPort());
    THuxHttpSysServer second({"http://+:" + port + "/api/"}, api.Handler());
    second.Start();
    EXPECT_EQ(CurlRequest(Url(first.BoundPort(), "/api/v1/x")).Status, 200);
    EXPECT_EQ(api.Last().Path, "/v1/x");
    EXPECT_EQ(CurlRequest(Url(first.BoundPort(), "/app.js")).Status, 200);
    EXPECT_EQ(site.Last().Path, "/app.js");

    THuxHttpSysServer third({"http://+:" + port + "/API/"}, api.Handler());
    try {
        third.Start();
        FAIL();
    } catch (const EHuxHttpSysError& e) {
        EXPECT_EQ(e.ErrorCode(), 183u);
    }
    second.Stop();  // its path falls back to the other server
    EXPECT_EQ(CurlRequest(Url(first.BoundPort(), "/api/v1/y")).Status, 200);
    EXPECT_EQ(site.Last().Path, "/api/v1/y");
}

}  // namespace

// A handler may keep the reply and answer later from a task that another thread posts to the receive
// thread; requests that arrive meanwhile are answered in between. Once stopped, nothing is posted.
TEST(HttpSysServerLater, AnswersFromAPostedTask) {
    // The handler moves the reply for "/later" here and returns without answering, so that request
    // stays open.
    THuxHttpReply kept;
    std::promise<void> keptOne;
    std::unique_ptr<THuxHttpSysServer> server;
    std::atomic<std::thread::id> receiveThread;
    server = std::make_unique<THuxHttpSysServer>(
        std::vector<std::string>{"http://+:0/"},
        THuxHttpLaterHandler([&](const THuxHttpRequest& request, THuxHttpReply reply) {
            // Every other path is answered at once, inside the handler call.
            if (request.Path != "/later") return reply(JsonResponse(200, "{\"teraz\":true}"));
            receiveThread = std::this_thread::get_id();
            kept = std::move(reply);
            keptOne.set_value();
        }));
    server->Start();
    const int port = server->BoundPort();
    auto later = std::async(std::launch::async, [&] { return CurlRequest(Url(port, "/later")); });
    keptOne.get_future().wait();
    // "/now" is answered while "/later" is still pending, so holding a reply does not block other
    // requests.
    EXPECT_EQ(CurlRequest(Url(port, "/now")).Body, "{\"teraz\":true}");

    std::atomic<std::thread::id> ranOn;
    std::thread worker([&] {
        // Post returns true while the server runs, and the task runs on the thread that called the
        // handler, which the stored thread ids confirm.
        EXPECT_TRUE(server->Post([&] {
            ranOn = std::this_thread::get_id();
            kept(JsonResponse(200, "{\"pozniej\":true}"));
        }));
    });
    worker.join();
    const TCurlAnswer answer = later.get();
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Body, "{\"pozniej\":true}");
    EXPECT_EQ(ranOn.load(), receiveThread.load());

    server->Stop();
    // After Stop, Post returns false and the task never runs.
    EXPECT_FALSE(server->Post([] { ADD_FAILURE() << "ran after the stop"; }));
}
