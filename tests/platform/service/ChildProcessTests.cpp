/*
 * Tests service::RunChildProcess, which runs a program with an argument vector and a time limit,
 * and service::SplitWindowsCommandLine. Most children are /bin/sh scripts whose exit codes report
 * the checks made inside them. The results covered are the exit code, 128 plus the signal number
 * for a killed child, -1 when nothing can be started, and StillActive once the limit passes.
 * Output passed in a string is appended to it, stdout and stderr in the order written.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/FileUtils.h"
#include "platform/service/ChildProcess.h"

using service::RunChildProcess;
using service::SplitWindowsCommandLine;

namespace {

struct TempDir {
    std::string Path;
    TempDir() {
        char tmpl[] = "/tmp/quill-child-XXXXXX";
        Path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(Path); }
};

// The "sh" after the script becomes $0, so the extra arguments arrive as $1, $2 and so on.
int Shell(const std::string& script, std::vector<std::string> args = {}, int timeoutMs = 60000) {
    args.insert(args.begin(), {"/bin/sh", "-c", script, "sh"});
    return RunChildProcess(args, timeoutMs);
}

}  // namespace

// Backslashes are literal unless they precede a quote; 2n of them before a quote yield n and the
// quote toggles quoting; a doubled quote inside quotes yields one quote; an unclosed quote runs to
// the end; an empty line gives one empty argument.
TEST(WindowsCommandLine, SplitsAsWindowsProgramsDo) {
    struct Case {
        const char* Line;
        std::vector<std::string> Args;
    } cases[] = {
        {R"(netsh advfirewall firewall delete rule name="ZEQ Velmora - serwer")",
         {"netsh", "advfirewall", "firewall", "delete", "rule", "name=ZEQ Velmora - serwer"}},
        {"netsh http add sslcert ipport=0.0.0.0:8444",
         {"netsh", "http", "add", "sslcert", "ipport=0.0.0.0:8444"}},
        {R"("C:\Program Files\q.exe" a)", {R"(C:\Program Files\q.exe)", "a"}},
        {"p  \t a   b\t", {"p", "a", "b"}},
        {R"(p a\\b c\)", {"p", R"(a\\b)", R"(c\)"}},
        {R"(p "a\"b" \"x)", {"p", R"(a"b)", R"("x)"}},
        {R"(p a\\\\"b c" d)", {"p", R"(a\\b c)", "d"}},
        {R"(p "a""b" "" e)", {"p", R"(a"b)", "", "e"}},
        {R"(p "unterminated arg)", {"p", "unterminated arg"}},
        {"", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitWindowsCommandLine(c.Line), c.Args) << c.Line;
}

TEST(ChildProcess, ReportsExitCodesAndPassesArgumentsIntact) {
    EXPECT_EQ(Shell("exit 7"), 7);
    EXPECT_EQ(Shell(R"([ "$1" = "a b" ] && [ -z "$2" ] && [ "$3" = '"q"' ] && exit 5; exit 1)",
                    {"a b", "", "\"q\""}),
              5);
    // The shell kills itself with SIGKILL, so the result is 128 + 9 = 137.
    EXPECT_EQ(Shell("kill -9 $$"), 128 + 9);
    EXPECT_EQ(RunChildProcess({"/nonexistent/program"}, 1000), -1);
    // An empty argument list names no program and fails the same way as a missing one.
    EXPECT_EQ(RunChildProcess({}, 1000), -1);
}

TEST(ChildProcess, InheritsNoDescriptorsAndReadsNothing) {
    TempDir dir;
    // Opened without O_CLOEXEC, so the descriptor would survive exec unless RunChildProcess closes
    // it for the child.
    const int fd = open(JoinPath(dir.Path, "held").c_str(), O_CREAT | O_WRONLY, 0600);  // no close-on-exec
    ASSERT_GE(fd, 3);
    // Exits 1 if the descriptor number is open in the child and 2 if stdin yields a line; only 0
    // passes.
    EXPECT_EQ(Shell("[ -e /proc/self/fd/" + std::to_string(fd) + " ] && exit 1; read x && exit 2; exit 0"),
              0);
    close(fd);
}

// Whether a process runs with exactly this command line.
bool ProcessRuns(const std::vector<std::string>& args) {
    std::string wanted;
    // /proc/<pid>/cmdline holds each argument followed by a NUL, including the last.
    for (const std::string& a : args) wanted += a + '\0';
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);  // gone meanwhile: reads nothing
        const std::string cmdline{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (cmdline == wanted) return true;
    }
    return false;
}

TEST(ChildProcess, KillsAChildThatOutlivesTheLimit) {
    // The shell becomes the sleep, with an argument that no other process has.
    const std::string seconds = "30." + std::to_string(getpid());
    // A 300 ms limit on a 30-second sleep, so the limit is what ends the child.
    EXPECT_EQ(Shell("exec sleep " + seconds, {}, 300), service::StillActive);
    // The sleep must be gone, not merely abandoned, once RunChildProcess returns.
    EXPECT_FALSE(ProcessRuns({"sleep", seconds}));
}

// Output collected in the order written, past what a pipe holds, and without waiting for a child's own
// child that keeps the pipe open.
TEST(ChildProcess, CollectsWhatTheChildPrints) {
    struct Case {
        std::string Script;
        int Code;
        std::string Output;
    } cases[] = {
        {"echo one; echo two >&2; printf three; exit 4", 4, "one\ntwo\nthree"},
        {"head -c 300000 /dev/zero | tr '\\0' x", 0, std::string(300000, 'x')},
        {"sleep 5 & echo started", 0, "started\n"},
    };
    for (const Case& c : cases) {
        // The string starts non-empty to show that output is appended to it, not assigned.
        std::string output = "kept ";
        EXPECT_EQ(RunChildProcess({"/bin/sh", "-c", c.Script}, 60000, &output), c.Code) << c.Script;
        // Checked with EXPECT_TRUE so that a failure prints the size instead of up to 300000
        // bytes.
        EXPECT_TRUE(output == "kept " + c.Output) << c.Script << ": " << output.size() << " bytes";
    }
}
