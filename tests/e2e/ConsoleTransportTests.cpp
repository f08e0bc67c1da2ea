// The real server's HTTP transport as a client sees it: its built-in web files, the same answers over
// HTTPS as over HTTP, and a descriptor limit that many idle clients would otherwise use up.
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>

#include <functional>
#include <memory>

#include "core/DateTime.h"
#include "core/Json.h"
#include "e2e/E2ePortalApi.h"
#include "platform/httpapi/RawHttpClient.h"
#include "platform/httpapi/RawTlsClient.h"
#include "platform/netsh/TestCertificate.h"

namespace {

using namespace e2e;
using rawhttp::TRawConnection;

class ConsoleTransport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Demo = new TTempDir;
        const TRunResult run = FillDemoDatabase(Demo->File("demo.db"), "haslo-demo");
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
    }
    static void TearDownTestSuite() { delete Demo; }

    void SetUp() override {
        std::filesystem::copy_file(Demo->File("demo.db"), Database);
        WriteConnectionsFile(Connections, Database);
        Port = FreePort();
        std::filesystem::create_directories(Env.Work("bin"));
        std::filesystem::copy_file(ServerExe(), Exe);
    }

    // The console run over HTTP with the open-file limit, soft and hard, set to `descriptors`.
    std::unique_ptr<TProgram> Start(int descriptors) {
        const std::string limit = std::to_string(descriptors);
        auto server = std::make_unique<TProgram>(std::vector<std::string>{
            "/usr/bin/prlimit", "--nofile=" + limit + ":" + limit, "--", Exe, "/konsola", "/http",
            "/port=" + std::to_string(Port), "/polaczenia=" + Connections});
        EXPECT_TRUE(server->WaitForOutput("Naciśnij Enter, aby zatrzymać serwer.\r\n")) << server->Output();
        return server;
    }
    std::string ApiUrl() const { return "http://127.0.0.1:" + std::to_string(Port) + "/api/nieznana"; }

    static inline TTempDir* Demo = nullptr;
    THermeticEnvironment Env;
    std::string Database = Env.Work("portal.db");
    std::string Connections = Env.Work("polaczenia.txt");
    std::string Exe = Env.Work("bin/Quillmere");
    int Port = 0;
};

std::string HeaderOf(const rawhttp::TAnswer& answer, const std::string& name) {
    for (const auto& [n, value] : answer.Headers)
        if (n == name) return value;
    return "";
}

TEST_F(ConsoleTransport, HeadOfAWebFileSendsTheLengthGetSendsAndNoBody) {
    auto server = Start(1024);
    TRawConnection client(Port);
    // On one connection: a body sent after the HEAD answer would be read as the GET's answer.
    client.Send("HEAD /app.css HTTP/1.1\r\nHost: h\r\n\r\nGET /app.css HTTP/1.1\r\nHost: h\r\n\r\n");
    const rawhttp::TAnswer head = client.ReadAnswer(true);
    const rawhttp::TAnswer get = client.ReadAnswer();
    ASSERT_TRUE(head.Ok && get.Ok) << head.Head << get.Head;
    EXPECT_EQ(head.Status, 200);
    EXPECT_EQ(get.Status, 200);
    EXPECT_EQ(get.Body, ReadText(std::string(QUILL_TEST_DATA) + "/../web/app.css"));  // the built-in style sheet
    EXPECT_EQ(HeaderOf(head, "Content-Length"), std::to_string(get.Body.size()));
    EXPECT_EQ(HeaderOf(head, "Content-Type"), HeaderOf(get, "Content-Type"));
    server->CloseInput();
    EXPECT_EQ(server->WaitExit(), 0) << server->Output();
}

// The server's own open-file limit is 1024 and cannot be raised: the connections it keeps stay below it,
// so the oldest idle ones make room and a normal client is answered, again and again while the idle
// ones come back.
TEST_F(ConsoleTransport, IdleConnectionsBeyondTheDescriptorLimitDoNotLockOthersOut) {
    rlimit own{};
    getrlimit(RLIMIT_NOFILE, &own);
    own.rlim_cur = own.rlim_max;  // this process holds the other end of every connection
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &own), 0);
    ASSERT_GT(own.rlim_cur, 2400u);
    auto server = Start(1024);

    std::vector<std::unique_ptr<TRawConnection>> idle;
    for (int i = 0; i < 1100; ++i) idle.push_back(std::make_unique<TRawConnection>(Port));
    size_t closedByServer = 0;
    for (int round = 0; round < 4; ++round) {
        const THttpAnswer answer = HttpGet(ApiUrl());  // its time-out only bounds the wait
        ASSERT_EQ(answer.Code, CURLE_OK) << "round " << round;
        EXPECT_EQ(answer.Status, 404);
        // The idle clients the server closed come back on new connections.
        std::vector<pollfd> fds;
        for (const auto& connection : idle) fds.push_back({connection->Fd(), POLLIN | POLLRDHUP, 0});
        ASSERT_GE(poll(fds.data(), fds.size(), 1000), 0);
        for (size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents) {
                ++closedByServer;
                idle[i] = std::make_unique<TRawConnection>(Port);
            }
    }
    EXPECT_GE(closedByServer, 1100u - 1024u);
    idle.clear();
    server->CloseInput();
    EXPECT_EQ(server->WaitExit(), 0) << server->Output();
}

// The staffed demo data with a certificate for localhost bound to the port; the employee's own list of
// requests is made longer than 64 KiB.
class ConsoleTransportOverTls : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(SharedStaffedDemoDatabase(), Database);
        WriteConnectionsFile(Connections, Database);
        const std::string thumbprint = StoreTestCertificate(Env.Work(""), "localhost");
        ASSERT_FALSE(thumbprint.empty());
        const TRunResult bind = RunProgram(
            {NetshExe(), "http", "add", "sslcert", "ipport=0.0.0.0:" + std::to_string(Port),
             "certhash=" + thumbprint, "appid={6C1B3F0E-5A2D-4C8B-9E7F-1D2A3B4C5D6E}", "certstorename=MY"});
        ASSERT_EQ(bind.ExitCode, 0) << bind.Output;
    }

    // With `stackBytes` its threads' stacks are that large (0: the system's).
    std::unique_ptr<TProgram> Start(const std::string& scheme, size_t stackBytes = 0) {
        std::vector<std::string> command{ServerExe(), "/konsola", "/" + scheme,
                                         "/port=" + std::to_string(Port), "/polaczenia=" + Connections};
        if (stackBytes)
            command.insert(command.begin(),
                           {"/usr/bin/prlimit", "--stack=" + std::to_string(stackBytes), "--"});
        auto server = std::make_unique<TProgram>(command);
        EXPECT_TRUE(server->WaitForOutput("Naciśnij Enter, aby zatrzymać serwer.\r\n")) << server->Output();
        return server;
    }
    std::string Url(const std::string& scheme, const std::string& path) const {
        return scheme + "://localhost:" + std::to_string(Port) + path;
    }
    std::string CaFile(const std::string& scheme) { return scheme == "https" ? Env.Work("cert.pem") : ""; }
    // The employee's session in the demo company.
    std::string SignIn(const std::string& scheme) {
        const TCall call = HttpCall("POST", Url(scheme, "/api/v1/logowanie"),
                                    JsonText(TJson{{"login", "pracownik"}, {"haslo", DemoEmployeePassword}}),
                                    {}, CaFile(scheme));
        EXPECT_EQ(call.Status, 200) << call.Body;
        const std::string token = call.Data().value("token", "");
        if (!call.Data().contains("ja")) {
            const std::string company =
                TSqliteFile(Database).Column("SELECT id FROM firma WHERE nip = '1234563218'")[0];
            const TCall chosen = HttpCall("POST", Url(scheme, "/api/v1/firma"), "{\"id\":" + company + "}",
                                          {"Authorization: Bearer " + token}, CaFile(scheme));
            EXPECT_EQ(chosen.Status, 200) << chosen.Body;
        }
        return token;
    }
    // The web files and the employee's list, as the scheme's run of the server answers them.
    std::vector<THttpAnswer> Answers(const std::string& scheme) {
        auto server = Start(scheme);
        const std::string token = SignIn(scheme);
        std::vector<THttpAnswer> answers;
        for (const char* path : {"/", "/app.js", "/app.css"})
            answers.push_back(HttpGet(Url(scheme, path), CaFile(scheme)));
        answers.push_back(
            HttpGet(Url(scheme, "/api/v1/wnioski/moje"), CaFile(scheme), {"Authorization: Bearer " + token}));
        server->CloseInput();
        EXPECT_EQ(server->WaitExit(), 0) << server->Output();
        return answers;
    }

    THermeticEnvironment Env;
    std::string Database = Env.Work("portal.db");
    std::string Connections = Env.Work("polaczenia.txt");
    int Port = FreePort();
};

TEST_F(ConsoleTransportOverTls, WebFilesAndALongApiAnswerArriveOverHttpsAsOverHttp) {
    {  // one leave filed with a long note, copied into many rows of the employee
        TDate monday = IncDay(Today(), 14);  // a working week ahead within one year
        while (DayOfTheWeek(monday) != 1 || YearOf(monday) != YearOf(IncDay(monday, 4)))
            monday = IncDay(monday, 1);
        auto server = Start("http");
        const std::string token = SignIn("http");
        const TCall filed = HttpCall("POST", Url("http", "/api/v1/wnioski"),
                                     JsonText(TJson{{"rodzaj", 11},
                                                    {"od", IsoDateText(monday)},
                                                    {"do", IsoDateText(IncDay(monday, 4))},
                                                    {"uwagi", std::string(500, 'u')}}),
                                     {"Authorization: Bearer " + token});
        ASSERT_EQ(filed.Status, 200) << filed.Body;
        server->CloseInput();
        ASSERT_EQ(server->WaitExit(), 0) << server->Output();
        TSqliteFile db(Database);
        for (int copy = 1; copy <= 150; ++copy)
            db.Exec("CREATE TEMP TABLE kopia AS SELECT * FROM mervish_wniosek WHERE id = " +
                    std::to_string(int(filed.Data()["id"])) +
                    "; UPDATE kopia SET id = NULL, numer_w_roku = numer_w_roku + " + std::to_string(copy) +
                    ", numer = numer || '-" + std::to_string(copy) +
                    "'; INSERT INTO mervish_wniosek SELECT * FROM kopia; DROP TABLE kopia");
    }
    const std::vector<THttpAnswer> secure = Answers("https");
    const std::vector<THttpAnswer> plain = Answers("http");
    ASSERT_EQ(secure.size(), plain.size());
    for (size_t i = 0; i < secure.size(); ++i) {
        EXPECT_EQ(secure[i].Code, CURLE_OK) << i;
        EXPECT_EQ(secure[i].Status, 200) << i;
        EXPECT_EQ(plain[i].Status, 200) << i;
        EXPECT_TRUE(secure[i].Body == plain[i].Body)
            << i << ": " << secure[i].Body.size() << " bytes over HTTPS, " << plain[i].Body.size()
            << " over HTTP";
    }
    EXPECT_EQ(secure[1].Body, ReadText(std::string(QUILL_TEST_DATA) + "/../web/app.js"));
    EXPECT_GT(secure[3].Body.size(), 65536u);
}

// Thousands of TLS records of one byte each, in one burst, make one request: a sign-in whose body comes
// so (the right password and a wrong one), a GET whose headers do. Each is answered as it would be in one
// record, and the connection then serves the next request sent whole; over plain HTTP the same bytes go
// out one send each. The server runs on stacks of 1 MiB: one that read the next record from within the
// last one's completion went a frame deeper with every record and ran out of stack (of 8 MiB too, with
// the sign-in).
TEST_F(ConsoleTransportOverTls, RequestsInOneByteRecordsAreAnsweredAsInOne) {
    const std::string padding(6000, ' ');
    const auto signIn = [&](const std::string& password) {
        const std::string body = "{\"login\":\"pracownik\"," + padding + "\"haslo\":\"" + password + "\"}";
        return "POST /api/v1/logowanie HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
               "Content-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    const std::string getStyle =
        "GET /app.css HTTP/1.1\r\nHost: localhost\r\nX-Wypelnienie: " + std::string(6000, 'w') + "\r\n\r\n";
    const std::string style = ReadText(std::string(QUILL_TEST_DATA) + "/../web/app.css");
    struct Request {
        std::string Bytes;
        int Status;
    } requests[] = {{signIn(DemoEmployeePassword), 200}, {signIn("zle-haslo"), 401}, {getStyle, 200}};
    struct Case {
        const char* Name;
        int Version;         // 0: plain HTTP
        const char* Suites;  // TLS 1.2's
    } cases[] = {
        {"TLS 1.3", TLS1_3_VERSION, nullptr},
        {"TLS 1.2 with ChaCha20-Poly1305", TLS1_2_VERSION, "ECDHE-ECDSA-CHACHA20-POLY1305"},
        {"plain HTTP", 0, nullptr},
    };
    for (const Case& c : cases) {
        const std::string scheme = c.Version ? "https" : "http";
        auto server = Start(scheme, 1 << 20);
        std::unique_ptr<TRawConnection> client;
        std::function<bool(const std::string&)> sendInBytes;
        if (c.Version) {
            auto tls = std::make_unique<rawhttp::TPumpedTls>(Port, c.Version, CaFile(scheme), false);
            if (c.Suites) {
                ASSERT_TRUE(tls->OfferOnly(c.Suites));
            }
            ASSERT_TRUE(tls->Handshake()) << c.Name;
            if (c.Suites) {
                EXPECT_EQ(tls->Suite(), c.Suites);
            }
            sendInBytes = [pumped = tls.get()](const std::string& bytes) {
                if (!pumped->QueueByteRecords(bytes)) return false;
                pumped->Flush();  // all the records at once
                return true;
            };
            client = std::move(tls);
        } else {
            client = std::make_unique<TRawConnection>(Port);
            const int one = 1;
            setsockopt(client->Fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            sendInBytes = [fd = client->Fd()](const std::string& bytes) {
                for (char byte : bytes)
                    if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) return false;
                return true;
            };
        }
        for (const Request& request : requests) {
            ASSERT_TRUE(sendInBytes(request.Bytes)) << c.Name;
            const rawhttp::TAnswer answer = client->ReadAnswer();
            ASSERT_TRUE(answer.Ok) << c.Name << ": " << request.Bytes.substr(0, 30) << "\n"
                                   << server->Output();
            EXPECT_EQ(answer.Status, request.Status) << c.Name << ": " << request.Bytes.substr(0, 30);
            if (request.Bytes == getStyle) {
                EXPECT_TRUE(answer.Body == style) << c.Name;
            }
        }
        ASSERT_TRUE(client->Send("GET /app.css HTTP/1.1\r\nHost: localhost\r\n\r\n"));
        const rawhttp::TAnswer next = client->ReadAnswer();
        EXPECT_EQ(next.Status, 200) << c.Name;
        EXPECT_TRUE(next.Body == style) << c.Name;
        client.reset();
        server->CloseInput();
        EXPECT_EQ(server->WaitExit(), 0) << c.Name << "\n" << server->Output();
    }
}

}  // namespace
