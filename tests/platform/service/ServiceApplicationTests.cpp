/*
 * Forks a child that runs TServiceApplication around TFakeService, while the test process binds
 * the notify socket the child reaches through NOTIFY_SOCKET. A successful start must send READY=1;
 * a TERM or INT must lead to STOPPING=1, a clean exit, and the stop marker file. A failed start
 * must exit 1 without READY and without ServiceStop running. NotifyServiceManager itself is
 * checked against unset, relative and usable socket paths.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "core/FileUtils.h"
#include "platform/service/NotifySocketForTests.h"
#include "platform/service/ServiceApplication.h"

namespace {

struct TempDir {
    std::string Path;
    TempDir() {
        char tmpl[] = "/tmp/quill-svc-XXXXXX";
        Path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(Path); }
};

// Starts a worker thread, as the server does, and marks its stop in a file.
class TFakeService : public service::TService {
public:
    TFakeService(bool startOk, std::string stopMarker)
        : service::TService({"QuillTest", "Quill test"}),
          FStartOk(startOk),
          FStopMarker(std::move(stopMarker)) {}
    ~TFakeService() override { Join(); }
    // The worker only polls FQuit every 5 ms; on a refused start it is joined before returning, so
    // no thread is left running.
    void ServiceStart(bool& started) override {
        FWorker = std::thread([this] {
            while (!FQuit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        started = FStartOk;
        if (!started) Join();
    }
    // The marker is written only after the worker has joined, so its presence shows that a full
    // stop took place.
    void ServiceStop(bool& stopped) override {
        Join();
        WriteFileAtomic(FStopMarker, "stopped");
        stopped = true;
    }

private:
    void Join() {
        FQuit = true;
        if (FWorker.joinable()) FWorker.join();
    }
    bool FStartOk;
    std::string FStopMarker;
    std::atomic<bool> FQuit{false};
    std::thread FWorker;
};

// The socket is bound before the fork, so a READY sent early waits in it rather than being lost.
pid_t RunInChild(const std::string& notifyPath, bool startOk, const std::string& stopMarker) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("NOTIFY_SOCKET", notifyPath.c_str(), 1);
        service::TServiceApplication application;
        application.SetService(std::make_unique<TFakeService>(startOk, stopMarker));
        // _exit ends the forked copy without running the test framework's exit handlers or static
        // destructors a second time.
        _exit(application.Run());
    }
    return pid;
}

int ExitStatus(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal is mapped to 1000 plus the signal number, so it can never equal an exit
    // code between 0 and 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

}  // namespace

TEST(ServiceApplication, ReportsReadyAndStopsCleanlyOnTermOrInterrupt) {
    for (int signal : {SIGTERM, SIGINT}) {
        TempDir dir;
        TNotifySocketForTests manager(JoinPath(dir.Path, "notify"));
        const std::string marker = JoinPath(dir.Path, "stopped");
        const pid_t pid = RunInChild(JoinPath(dir.Path, "notify"), true, marker);
        ASSERT_GT(pid, 0);
        // The default 60-second wait is only a bound; it is reached only when the message never
        // comes.
        EXPECT_EQ(manager.Receive(), "READY=1") << signal;
        kill(pid, signal);
        EXPECT_EQ(manager.Receive(), "STOPPING=1");
        EXPECT_EQ(ExitStatus(pid), 0) << signal;
        EXPECT_TRUE(FileExists(marker));
    }
}

TEST(ServiceApplication, FailedStartEndsWithNonZeroCodeAndNoReadiness) {
    TempDir dir;
    TNotifySocketForTests manager(JoinPath(dir.Path, "notify"));
    const pid_t pid = RunInChild(JoinPath(dir.Path, "notify"), false, JoinPath(dir.Path, "stopped"));
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ExitStatus(pid), 1);
    // A zero timeout makes poll return at once, showing that nothing was sent before the child
    // exited.
    EXPECT_EQ(manager.Receive(0), "");
    EXPECT_FALSE(FileExists(JoinPath(dir.Path, "stopped")));
}

TEST(ServiceApplication, NotifiesOnlyThroughAUsableSocket) {
    TempDir dir;
    TNotifySocketForTests manager(JoinPath(dir.Path, "n"));
    unsetenv("NOTIFY_SOCKET");
    // Fails when the variable is unset and when it holds a relative path; only the absolute path
    // reaches the socket.
    EXPECT_FALSE(service::NotifyServiceManager("READY=1"));
    setenv("NOTIFY_SOCKET", "relative/path", 1);
    EXPECT_FALSE(service::NotifyServiceManager("READY=1"));
    setenv("NOTIFY_SOCKET", JoinPath(dir.Path, "n").c_str(), 1);
    EXPECT_TRUE(service::NotifyServiceManager("STATUS=x"));
    EXPECT_EQ(manager.Receive(), "STATUS=x");
    unsetenv("NOTIFY_SOCKET");
}
