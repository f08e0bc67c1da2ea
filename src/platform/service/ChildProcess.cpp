/*
 * Splits Windows-style command lines into arguments and runs programs through posix_spawn,
 * optionally collecting their combined output. RunChildProcess builds argv and, when output is
 * wanted, makes a pipe. TSpawnSetup describes the child's descriptors and signal state for the
 * spawn. The parent then closes its write end and calls WaitFor, which alternates non-blocking
 * waitpid calls with timed drains of the pipe. A child still running at the deadline is killed and
 * reaped, and StillActive is returned.
 */
#include "platform/service/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace service {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The program name: up to the next quote when it starts with one, else up to a blank.
size_t SplitProgramName(std::string_view s, std::vector<std::string>& args) {
    size_t i = 0;
    std::string name;
    if (!s.empty() && s[0] == '"') {
        const size_t end = s.find('"', 1);
        // An unclosed quote makes the rest of the line the name; otherwise i moves past the
        // closing quote, and any non-blank characters right after it are appended ("a b"c gives a
        // bc).
        name = s.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
        i = end == std::string_view::npos ? s.size() : end + 1;
    }
    while (i < s.size() && !IsBlank(s[i])) name += s[i++];
    args.push_back(name);
    return i;
}

class TSpawnSetup {
public:
    // AOutputFd: the descriptor that becomes the child's standard output and error; -1 for /dev/null.
    explicit TSpawnSetup(int AOutputFd) {
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
        if (AOutputFd < 0) {
            posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
        } else {
            // Both outputs duplicate the same write end, so writes to standard output and error
            // land in one pipe in the order made.
            posix_spawn_file_actions_adddup2(&Actions, AOutputFd, 1);
            posix_spawn_file_actions_adddup2(&Actions, AOutputFd, 2);
        }
        // Closes every descriptor from 3 up in the child, including the pipe's original ends, so
        // only 0, 1 and 2 survive the exec.
        posix_spawn_file_actions_addclosefrom_np(&Actions, 3);
        posix_spawnattr_init(&Attributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        // The child starts with an empty mask and default handlers, so the SIGTERM/SIGINT blocking
        // set up by TStopSignals in the parent is not inherited.
        posix_spawnattr_setsigmask(&Attributes, &none);
        posix_spawnattr_setsigdefault(&Attributes, &all);
        posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~TSpawnSetup() {
        posix_spawnattr_destroy(&Attributes);
        posix_spawn_file_actions_destroy(&Actions);
    }
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;

    posix_spawn_file_actions_t Actions;
    posix_spawnattr_t Attributes;
};

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by SIGKILL (9) reports 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// The read end of the child's output pipe (non-blocking) and what came through it.
struct TOutputPipe {
    int Fd = -1;
    std::string* Text = nullptr;

    // Takes what is there now; at the end of input (every writer gone) the pipe is closed.
    void Drain() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(Fd, buffer, sizeof buffer);
            if (n > 0) {
                Text->append(buffer, size_t(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                if (n == 0) Close();
                return;
            }
        }
    }
    // Waits up to APause for output, taking it; a plain pause once the pipe is closed.
    void WaitAndDrain(std::chrono::milliseconds APause) {
        if (Fd < 0) {
            std::this_thread::sleep_for(APause);
            return;
        }
        pollfd p{Fd, POLLIN, 0};
        if (poll(&p, 1, int(APause.count())) > 0) Drain();
    }
    void Close() {
        if (Fd >= 0) close(Fd);
        Fd = -1;
    }
};

// Reaps the child within the limit (no limit when negative), collecting its output meanwhile; false
// when it is still running then.
bool WaitFor(pid_t pid, int timeoutMs, int& status, TOutputPipe& output) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        // Blocks in waitpid only with no pipe to read and no limit; otherwise it polls, so the
        // child never stalls on a full pipe while the parent waits.
        const pid_t r = waitpid(pid, &status, output.Fd < 0 && timeoutMs < 0 ? 0 : WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return true;
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) return false;
        if (r == 0) output.WaitAndDrain(pause);
        // The pause doubles 1, 2, 4 ... 32 ms, then stays at 50 ms.
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

}  // namespace

std::vector<std::string> SplitWindowsCommandLine(std::string_view s) {
    std::vector<std::string> args;
    size_t i = SplitProgramName(s, args);
    for (;;) {
        while (i < s.size() && IsBlank(s[i])) ++i;
        if (i >= s.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < s.size() && (quoted || !IsBlank(s[i]))) {
            size_t slashes = 0;
            while (i < s.size() && s[i] == '\\') ++slashes, ++i;
            if (i < s.size() && s[i] == '"') {
                // Backslashes before a quote halve: three backslashes then a quote give one
                // backslash and a literal quote; two give one backslash and the quote toggles
                // quoting.
                arg.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    arg += '"';
                } else if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
                    arg += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                // Backslashes not followed by a quote are copied as they are.
                arg.append(slashes, '\\');
                if (i < s.size() && (quoted || !IsBlank(s[i]))) arg += s[i++];
            }
        }
        args.push_back(arg);
    }
    return args;
}

int RunChildProcess(const std::vector<std::string>& AArgs, int ATimeoutMs, std::string* AOutput) {
    if (AArgs.empty() || AArgs[0].empty()) return -1;
    std::vector<char*> argv;
    for (const std::string& a : AArgs) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    TOutputPipe output;
    int writeEnd = -1;
    if (AOutput) {
        int ends[2];
        // O_CLOEXEC keeps these ends out of other programs; the child gets the write end only
        // through the dup2 actions.
        if (pipe2(ends, O_CLOEXEC) != 0) return -1;
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
        output = {ends[0], AOutput};
        writeEnd = ends[1];
    }
    pid_t pid = 0;
    int spawned;
    {
        TSpawnSetup setup(writeEnd);
        spawned = posix_spawn(&pid, argv[0], &setup.Actions, &setup.Attributes, argv.data(), environ);
    }
    // Without this close, the parent's own write end would keep the pipe open, and end of input
    // would never arrive.
    if (writeEnd >= 0) close(writeEnd);  // the child's copy is the only writer now
    if (spawned != 0) {
        output.Close();
        return -1;
    }
    int status = 0;
    if (!WaitFor(pid, ATimeoutMs, status, output)) {
        kill(pid, SIGKILL);
        // Reaping after SIGKILL leaves no zombie behind.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        output.Close();
        return StillActive;
    }
    // Takes what is left after exit without blocking, so a grandchild still holding the pipe does
    // not delay the return.
    if (output.Fd >= 0) output.Drain();
    output.Close();
    return ExitCodeOf(status);
}

}  // namespace service
