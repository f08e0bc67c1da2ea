#include "platform/service/ChildProcess.h"

#include <fcntl.h>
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
        name = s.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
        i = end == std::string_view::npos ? s.size() : end + 1;
    }
    while (i < s.size() && !IsBlank(s[i])) name += s[i++];
    args.push_back(name);
    return i;
}

class TSpawnSetup {
public:
    TSpawnSetup() {
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&Actions, 3);
        posix_spawnattr_init(&Attributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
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
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Reaps the child within the limit; false when it is still running then.
bool WaitFor(pid_t pid, int timeoutMs, int& status) {
    if (timeoutMs < 0) {
        while (waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) return true;
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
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
                arg.append(slashes, '\\');
                if (i < s.size() && (quoted || !IsBlank(s[i]))) arg += s[i++];
            }
        }
        args.push_back(arg);
    }
    return args;
}

int RunChildProcess(const std::vector<std::string>& AArgs, int ATimeoutMs) {
    if (AArgs.empty() || AArgs[0].empty()) return -1;
    std::vector<char*> argv;
    for (const std::string& a : AArgs) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    TSpawnSetup setup;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &setup.Actions, &setup.Attributes, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (!WaitFor(pid, ATimeoutMs, status)) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return StillActive;
    }
    return ExitCodeOf(status);
}

}  // namespace service
