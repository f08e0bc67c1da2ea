// Every way an operator stops the console run (Enter, SIGTERM from a service manager or `kill`, SIGINT
// from Ctrl+C, SIGHUP from a closed terminal), after a sign-in and while sign-ins arrive: the process
// ends with 0 and leaves the database whole. Built with a sanitizer, any report the server writes as it
// stops turns its exit code and fails these tests.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "e2e/E2eKit.h"

namespace {

using namespace e2e;

struct TStopWay {
    const char* Name;
    std::function<void(TProgram&)> Stop;
};

const std::vector<TStopWay> StopWays = {
    {"Enter", [](TProgram& AServer) { AServer.Write("\n"); }},
    {"SIGTERM", [](TProgram& AServer) { AServer.Signal(SIGTERM); }},
    {"SIGINT", [](TProgram& AServer) { AServer.Signal(SIGINT); }},
    {"SIGHUP", [](TProgram& AServer) { AServer.Signal(SIGHUP); }},
};

struct TAccount {
    const char* Login;
    const char* Password;
};

const std::vector<TAccount> Accounts = {
    {"demo", DemoPassword},
    {"pracownik", DemoEmployeePassword},
    {"kierownik", DemoSupervisorPassword},
};

class ServerStopRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(SharedStaffedDemoDatabase(), Database);
        WriteConnectionsFile(Connections, Database);
    }

    std::unique_ptr<TProgram> Start() {
        Port = FreePort();
        auto server = std::make_unique<TProgram>(std::vector<std::string>{
            ServerExe(), "/konsola", "/http", "/port=" + std::to_string(Port), "/polaczenia=" + Connections});
        EXPECT_TRUE(server->WaitForOutput("Naciśnij Enter, aby zatrzymać serwer.\r\n")) << server->Output();
        return server;
    }
    THttpAnswer SignIn(const TAccount& AAccount) const {
        return HttpPostJson("http://127.0.0.1:" + std::to_string(Port) + "/api/v1/logowanie",
                            std::string("{\"login\":\"") + AAccount.Login + "\",\"haslo\":\"" +
                                AAccount.Password + "\"}");
    }
    // The stop ended the process with 0, logged itself and left the database whole.
    void ExpectCleanStop(TProgram& AServer) {
        EXPECT_EQ(AServer.WaitExit(), 0) << AServer.Output();
        const std::string log = Env.Log();
        const size_t started = log.rfind("[INFORMACJA] Velmora uruchomiony: ");
        ASSERT_NE(started, std::string::npos) << log;
        EXPECT_NE(log.find("[INFORMACJA] Velmora zatrzymany.\r\n", started), std::string::npos) << log;
        EXPECT_FALSE(std::filesystem::exists(Database + "-journal"));
        EXPECT_EQ(TSqliteFile(Database).Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    }

    THermeticEnvironment Env;
    std::string Database = Env.Work("portal.db");
    std::string Connections = Env.Work("polaczenia.txt");
    int Port = 0;
};

TEST_F(ServerStopRun, EachStopAfterASignInEndsWithZero) {
    for (const TStopWay& way : StopWays) {
        SCOPED_TRACE(way.Name);
        auto server = Start();
        const THttpAnswer signIn = SignIn(Accounts[0]);
        EXPECT_EQ(signIn.Code, CURLE_OK) << curl_easy_strerror(signIn.Code);
        EXPECT_EQ(signIn.Status, 200) << signIn.Body;
        EXPECT_NE(Env.Log().find("Velmora: zalogowano demo"), std::string::npos) << Env.Log();
        way.Stop(*server);
        ExpectCleanStop(*server);
    }
}

// Clients keep signing in, each on its own connection, until the server no longer answers; the stop
// comes once every client has been signed in at least once, so sign-ins are at every stage of their
// way (being read, at the password check, in the database, being answered) when it arrives.
TEST_F(ServerStopRun, EachStopWhileSignInsArriveEndsWithZero) {
    constexpr int ClientsPerAccount = 2;
    constexpr int MostSignInsPerClient = 500;  // bounds the load should the stop never come
    for (const TStopWay& way : StopWays) {
        SCOPED_TRACE(way.Name);
        auto server = Start();
        std::mutex mutex;
        std::condition_variable changed;
        size_t signedInClients = 0;
        std::vector<THttpAnswer> unexpected;  // answers other than 200 and 503
        std::vector<std::thread> clients;
        for (const TAccount& account : Accounts)
            for (int i = 0; i < ClientsPerAccount; ++i)
                clients.emplace_back([&, account] {
                    bool signedIn = false;
                    for (int n = 0; n < MostSignInsPerClient; ++n) {
                        const THttpAnswer answer = SignIn(account);
                        std::lock_guard lock(mutex);
                        if (answer.Status != 0 && answer.Status != 200 && answer.Status != 503)
                            unexpected.push_back(answer);
                        if (answer.Status != 200) break;  // the stop has come
                        if (!signedIn) {
                            signedIn = true;
                            ++signedInClients;
                            changed.notify_all();
                        }
                    }
                });
        {
            std::unique_lock lock(mutex);
            EXPECT_TRUE(changed.wait_for(lock, MaxWait, [&] { return signedInClients == clients.size(); }));
        }
        way.Stop(*server);
        for (std::thread& client : clients) client.join();
        for (const THttpAnswer& answer : unexpected) ADD_FAILURE() << answer.Status << " " << answer.Body;
        ExpectCleanStop(*server);
    }
}

}  // namespace
