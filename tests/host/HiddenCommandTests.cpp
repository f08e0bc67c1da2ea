/*
 * Tests RunHiddenCommandIn, which runs a command line taken from a given program folder and
 * returns its exit code. Each test makes a fresh temporary folder holding programs/sub, writes
 * small sh scripts there as the programs, and removes the whole tree afterwards. The tests cover
 * argument splitting by Windows quoting rules with no shell involved, program lookup confined to
 * the program folder, and a time limit.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/FileUtils.h"
#include "host/uQuillmereService.h"
#include "platform/service/ChildProcess.h"

namespace {

class HiddenCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array
        // rather than a literal.
        char tmpl[] = "/tmp/quill-hidden-XXXXXX";
        Dir = mkdtemp(tmpl);
        Programs = JoinPath(Dir, "programs");
        ForceDirectories(JoinPath(Programs, "sub"));
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    void Script(const std::string& path, const std::string& body) const {
        WriteFileAtomic(path, "#!/bin/sh\n" + body + "\n", 0755);
    }

    std::string Dir, Programs;
};

}  // namespace

// The script succeeds only if it gets exactly four arguments. Quotes group words, \" inside quotes
// yields a literal quote, and a backslash not before a quote stays as it is. "$(...)" and "|"
// arrive as plain text and no shell runs them, so no file x is created. An absolute program path
// runs, and its exit code 4 is passed through.
TEST_F(HiddenCommand, SplitsByWindowsRulesWithoutAShell) {
    Script(
        JoinPath(Programs, "tool"),
        R"([ "$#" = 4 ] && [ "$1" = "name=ZEQ Velmora - serwer" ] && [ "$2" = 'a"b' ] && [ "$3" = 'c\d' ] &&)"
        R"( [ "$4" = '$(touch x);|' ] && exit 0; exit 1)");
    EXPECT_EQ(RunHiddenCommandIn(Programs, R"(tool name="ZEQ Velmora - serwer" "a\"b" c\d "$(touch x);|")"),
              0);
    EXPECT_FALSE(FileExists("x"));
    EXPECT_EQ(RunHiddenCommandIn(Programs, R"(/bin/sh -c "exit 4")"), 4);
}

// PATH and the working folder both point at "elsewhere", yet bare names found there, including sh,
// give -1. A relative path is resolved under the program folder. Both settings are restored before
// the checks run.
TEST_F(HiddenCommand, TakesProgramsOnlyFromTheProgramFolder) {
    const std::string elsewhere = JoinPath(Dir, "elsewhere");
    ForceDirectories(elsewhere);
    Script(JoinPath(elsewhere, "stray"), "exit 0");
    Script(JoinPath(Programs, "sub/tool"), "exit 6");
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::string oldFolder = std::filesystem::current_path();
    setenv("PATH", (elsewhere + ":" + oldPath).c_str(), 1);
    std::filesystem::current_path(elsewhere);
    const int stray = RunHiddenCommandIn(Programs, "stray");
    const int shell = RunHiddenCommandIn(Programs, "sh -c \"exit 0\"");
    const int relative = RunHiddenCommandIn(Programs, "sub/tool");
    std::filesystem::current_path(oldFolder);
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(stray, -1);
    EXPECT_EQ(shell, -1);
    EXPECT_EQ(relative, 6);
    EXPECT_EQ(RunHiddenCommandIn(Programs, "   "), -1);
}

TEST_F(HiddenCommand, AbandonsACommandAfterTheLimit) {
    Script(JoinPath(Programs, "hang"), "exec sleep 30");
    // The script would sleep for 30 seconds. With a limit of 200 the command is abandoned and the
    // call returns 259.
    EXPECT_EQ(RunHiddenCommandIn(Programs, "hang", 200), 259);
}
