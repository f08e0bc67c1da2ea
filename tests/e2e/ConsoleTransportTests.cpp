// The real server's HTTP transport as a client sees it: its built-in web files, and
// a descriptor limit that many idle clients would otherwise use up.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>

#include <memory>

#include "e2e/E2eKit.h"
#include "platform/httpapi/RawHttpClient.h"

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

}  // namespace
