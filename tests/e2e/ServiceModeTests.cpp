// The server run as the service (no mode option), as systemd runs it: settings from the ini file only,
// readiness through $NOTIFY_SOCKET, stopped by SIGTERM or SIGINT.
#include <gtest/gtest.h>

#include <future>

#include "e2e/E2eKit.h"
#include "platform/service/NotifySocketForTests.h"

namespace {

using namespace e2e;

class ServiceMode : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("NOTIFY_SOCKET", NotifyPath.c_str(), 1);
        Port = FreePort();
    }
    void TearDown() override { unsetenv("NOTIFY_SOCKET"); }

    void WriteIni(const std::string& connections) {
        WriteText(Env.IniFile(), "[Serwer]\r\nPort=" + std::to_string(Port) +
                                     "\r\nHttps=0\r\nPlikPolaczen=" + connections + "\r\n");
    }
    void PrepareDatabase(const std::string& AOptions = "") {
        ASSERT_EQ(FillDemoDatabase(Database, "haslo-demo").ExitCode, 0);
        WriteConnectionsFile(Env.Work("polaczenia.txt"), Database, AOptions);
        WriteIni(Env.Work("polaczenia.txt"));
    }
    std::string ApiUrl() const { return "http://127.0.0.1:" + std::to_string(Port) + "/api/nieznana"; }

    THermeticEnvironment Env;
    std::string NotifyPath = Env.Work("notify.sock");
    TNotifySocketForTests Manager{NotifyPath};
    std::string Database = Env.Work("portal.db");
    int Port = 0;
};

TEST_F(ServiceMode, ReportsReadyAndStopsCleanlyOnSigtermOrSigint) {
    PrepareDatabase();
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TProgram service({ServerExe()});
        ASSERT_EQ(Manager.Receive(60000), "READY=1") << service.Output();
        EXPECT_EQ(HttpGet(ApiUrl()).Body, UnknownApiPathBody);
        service.Signal(signal);
        EXPECT_EQ(Manager.Receive(60000), "STOPPING=1");
        EXPECT_EQ(service.WaitExit(), 0);
        EXPECT_EQ(service.Output(), "");
    }
    const std::string log = Env.Log();
    const std::string stopped = "[INFORMACJA] Velmora zatrzymany.\r\n";
    const size_t first = log.find(stopped);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(stopped, first + 1), std::string::npos) << log;
}

TEST_F(ServiceMode, SigtermLetsTheRequestInProgressFinish) {
    // The server waits for a database lock as long as the test may hold it.
    PrepareDatabase(
        "Option.SQLite.BusyTimeout=" + std::to_string(std::chrono::milliseconds(MaxWait).count()) + "\r\n");
    TProgram service({ServerExe()});
    ASSERT_EQ(Manager.Receive(60000), "READY=1") << service.Output();

    // The first request purges the portal store; holding the database locked keeps it in progress.
    TSqliteFile lock(Database);
    lock.Exec("BEGIN EXCLUSIVE");
    const std::set<std::string> asleep = ThreadsAlreadyAsleep(service.Pid());
    auto answer = std::async(std::launch::async, [&] { return HttpGet(ApiUrl()); });
    ASSERT_TRUE(WaitForASleepingThread(service.Pid(), asleep));  // the purge waits for the lock
    service.Signal(SIGTERM);
    EXPECT_EQ(Manager.Receive(60000), "STOPPING=1");
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(service.Running());  // the stop waits for the request
    EXPECT_EQ(answer.wait_for(0ms), std::future_status::timeout);
    lock.Exec("COMMIT");

    const THttpAnswer finished = answer.get();
    EXPECT_EQ(finished.Status, 404);
    EXPECT_EQ(finished.Body, UnknownApiPathBody);
    EXPECT_EQ(service.WaitExit(), 0);
    const std::string log = Env.Log();
    EXPECT_NE(log.find("[INFORMACJA] Velmora zatrzymany.\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("[BŁĄD]"), std::string::npos) << log;  // the purge waited for the lock and ran
}

TEST_F(ServiceMode, AFailedStartIsLoggedAndEndsWithANonZeroCode) {
    const std::string missing = Env.Work("brak.txt");
    WriteIni(missing);
    TProgram service({ServerExe()});
    EXPECT_EQ(service.WaitExit(), 1);
    EXPECT_EQ(Manager.Receive(100), "");  // never reported ready
    EXPECT_NE(
        Env.Log().find("[BŁĄD] Usługa Velmora nie uruchomiła się: Brak połączenia z bazą danych w pliku " +
                       missing + " - "),
        std::string::npos)
        << Env.Log();
}

}  // namespace
