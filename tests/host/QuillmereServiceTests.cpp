/*
 * Runs TQuillmereService and the whole program against TRuntimeLog fakes, whose lives are recorded
 * as "new <port>", "start", "stop" and "free" so each test compares the exact sequence. The
 * fixture points the file log at ServerDataFolder() and turns each event-log write into a "source:
 * text" entry in Events. The last test forks a child running QuillmereMain; the parent waits on
 * the notify socket, sends SIGTERM and reads the child's events back from a file.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

#include "core/FileUtils.h"
#include "core/Text.h"
#include "foundation/uLogger.h"
#include "host/QuillmereProgram.h"
#include "host/QuillmereTestKit.h"
#include "host/uQuillmereService.h"
#include "platform/service/EventLog.h"
#include "platform/service/NotifySocketForTests.h"

namespace {

using Strings = std::vector<std::string>;

// Data is a member, so its temporary ProgramData and machine store are already set when SetUp asks
// for ServerDataFolder().
class QuillmereServiceRun : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogFolder(ServerDataFolder());
        service::SetEventLogSinkForTests([this](const std::string& source, const std::string& text) {
            Events.push_back(source + ": " + text);
        });
    }
    void TearDown() override {
        // The sink lambda captures this; clearing it keeps later writes from reaching a destroyed
        // fixture's Events.
        service::SetEventLogSinkForTests(nullptr);
        ResetLogSettings();
    }
    static std::string Log() { return FileExists(LogFileName()) ? ReadFileBytes(LogFileName()) : ""; }

    TTempProgramData Data;
    TRuntimeLog Runtimes;
    Strings Events;
};

}  // namespace

TEST_F(QuillmereServiceRun, StartsFromTheIniFileAndStopsItsRuntime) {
    SaveConfig(
        [] {
            TQuillmereConfig c;
            c.Port = 9100;
            return c;
        }(),
        ConfigFileName());
    TQuillmereService svc(Runtimes.Factory());
    EXPECT_EQ(svc.Settings().Name, "ZEQQuillmere");
    bool started = false, stopped = false;
    svc.ServiceStart(started);
    EXPECT_TRUE(started);
    svc.ServiceStart(started);  // a runtime still held is released before the new one
    svc.ServiceStop(stopped);
    EXPECT_TRUE(stopped);
    // Each start makes a runtime from the saved port 9100 rather than the default 8444 the other
    // tests see.
    EXPECT_EQ(Runtimes.Events,
              (Strings{"new 9100", "start", "stop", "free", "new 9100", "start", "stop", "free"}));
    svc.ServiceStop(stopped);
    EXPECT_EQ(Runtimes.Events.size(), 8u);
    EXPECT_TRUE(Events.empty());
}

TEST_F(QuillmereServiceRun, AFailedStartIsLoggedReportedAndLeavesNoRuntime) {
    const std::string message = "Nie można połączyć się z bazą danych \"Firma\": brak pliku";
    // The runtime's own error, and a library's error that is not of the base class.
    const std::function<void()> faults[] = {[&] { throw EQuillmereError(message); },
                                            [&] { throw std::runtime_error(message); }};
    // Events are cleared for each fault but the file log is not, so after the loop it holds both
    // failure lines.
    for (const auto& fault : faults) {
        Runtimes.Events.clear();
        Events.clear();
        Runtimes.OnStart = fault;
        {
            TQuillmereService svc(Runtimes.Factory());
            bool started = true;
            svc.ServiceStart(started);
            EXPECT_FALSE(started);
            // The runtime whose start threw is freed at once, without a stop.
            EXPECT_EQ(Runtimes.Events, (Strings{"new 8444", "start", "free"}));
        }
        EXPECT_EQ(Runtimes.Events.size(), 3u);  // nothing left to stop when the service goes
        EXPECT_EQ(Events, Strings{"ZEQQuillmere: Velmora nie uruchomił się: " + message});
    }
    const std::string line = "[BŁĄD] Usługa Velmora nie uruchomiła się: " + message + "\r\n";
    const std::string log = Log();
    // Searching again from just past the first match shows that the line was written at least
    // twice.
    EXPECT_NE(log.find(line, log.find(line) + 1), std::string::npos) << log;  // once for each
}

TEST_F(QuillmereServiceRun, DestroyStopsARunningRuntime) {
    {
        TQuillmereService svc(Runtimes.Factory());
        bool started = false;
        svc.ServiceStart(started);
    }
    EXPECT_EQ(Runtimes.Events, (Strings{"new 8444", "start", "stop", "free"}));
}

// The whole program without options, in a child process, as systemd runs it.
TEST_F(QuillmereServiceRun, ServiceModeRunsUntilTermAndFailsWithANonZeroCode) {
    for (const bool startFails : {false, true}) {
        const std::string socketPath = JoinPath(Data.Path, "notify");
        const std::string eventsFile = JoinPath(Data.Path, "events");
        TNotifySocketForTests manager(socketPath);
        const pid_t pid = fork();
        if (pid == 0) {
            // Set only in the child, which sends READY=1 to the parent's socket at this path.
            setenv("NOTIFY_SOCKET", socketPath.c_str(), 1);
            TRuntimeLog log;
            if (startFails) log.OnStart = [] { throw EQuillmereError("Brak połączenia."); };
            std::ostringstream out;
            TProgramContext context{log.Factory(), nullptr, nullptr, nullptr, &out};
            const int code = QuillmereMain({}, context);
            // The child's runtime log lives in its own memory, so its events and captured output
            // go to a file the parent reads after waitpid, with "|" between them.
            WriteFileAtomic(eventsFile, JoinStrings(log.Events, ",") + "|" + out.str());
            // _exit ends the child with the program's code without running atexit handlers or
            // static destructors copied from the test process.
            _exit(code);
        }
        ASSERT_GT(pid, 0);
        if (!startFails) {
            // Waiting for READY=1 means SIGTERM is sent only after the program has reported a
            // finished start.
            EXPECT_EQ(manager.Receive(), "READY=1");
            kill(pid, SIGTERM);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), startFails ? 1 : 0);
        EXPECT_EQ(ReadFileBytes(eventsFile),
                  startFails ? "new 8444,start,free|" : "new 8444,start,stop,free|");
        // Only a failed start writes this error line to the shared log.
        EXPECT_EQ(ContainsText(Log(), "Usługa Velmora nie uruchomiła się: Brak połączenia."), startFails);
        std::remove(socketPath.c_str());
    }
}
