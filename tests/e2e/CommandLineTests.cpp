// The executable's help and option errors, as a user at a console sees them.
#include <gtest/gtest.h>

#include "e2e/E2eKit.h"

namespace {

using namespace e2e;

class ExecutableCommandLine : public ::testing::Test {
protected:
    THermeticEnvironment Env;
};

// Each list holds a help switch in another spelling ("/?", "--help", "-H") next to options that
// are errors when given alone, such as an unknown option or "/port=abc", so help wins over them
// whether they come before or after it.
TEST_F(ExecutableCommandLine, HelpIsPrintedWithExitCodeZeroWhateverFollows) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"/?"}, {"--help", "/nieznana"}, {"/konsola", "-H", "/port=abc"}}) {
        std::vector<std::string> args{ServerExe()};
        args.insert(args.end(), options.begin(), options.end());
        const TRunResult run = RunProgram(args);
        SCOPED_TRACE(options[0]);
        EXPECT_EQ(run.ExitCode, 0);
        // rfind(text, 0) returns 0 only when the output begins with the text, so this checks the
        // whole first line of the help.
        EXPECT_EQ(run.Output.rfind(
                      "ZEQ Velmora - serwer (Quillmere.exe) - wnioski urlopowe pracowników w przeglądarce "
                      "(komputer i telefon).\r\n",
                      0),
                  0u);
        // The help must name the exact settings file path of this hermetic environment on a line
        // of its own.
        EXPECT_NE(run.Output.find("\r\nUstawienia: " + Env.IniFile() + "\r\n"), std::string::npos);
        EXPECT_TRUE(run.Output.ends_with("\r\n  Quillmere.exe /odinstaluj\r\n"));
    }
}

// The second case mirrors the help test: with the unknown option before "/?" the error is printed,
// not the help.
TEST_F(ExecutableCommandLine, EveryOptionErrorIsOneLineWithExitCodeTwo) {
    const std::string certificateDigits =
        "Odcisk certyfikatu - same znaki szesnastkowe (40 znaków, bez spacji).";
    const std::string port = "Port serwera musi być liczbą 1-65535.";
    // Each case pairs the options with the single line the program must print; nothing else may
    // appear in the output.
    const struct {
        std::vector<std::string> Options;
        std::string Message;
    } cases[] = {
        {{"--konsola"}, "Nieznana opcja: --konsola. Opcje: Quillmere.exe /?"},
        {{"/nieznana", "/?"}, "Nieznana opcja: /nieznana. Opcje: Quillmere.exe /?"},
        {{"/port = 8444"}, "Nieznana opcja: /port = 8444. Opcje: Quillmere.exe /?"},
        {{"/port=abc"}, "Nieprawidłowy port: abc."},
        {{"/konsola", "/port"}, "Nieprawidłowy port: ."},
        {{"/konsola", "/port=0"}, port},
        {{"/konsola", "/instaluj", "/port=70000"}, port},  // the later mode installs, and is validated
        {{"/konsola", "/program=KSIEGI"},
         "Nieznany program. Dozwolone wartości to BRANTOLL (Brantoll) albo ZEQ_MERVISH (Mervish)."},
        {{"/konsola", "/certyfikat=0123456789ABCDEF0123456789ABCDEF0123456X"}, certificateDigits},
        {{"/instaluj", "/certyfikat=\"01 23\""}, "Odcisk certyfikatu ma 40 znaków szesnastkowych."},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{ServerExe()};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const TRunResult run = RunProgram(args);
        // The last option labels a failing case in the test output.
        SCOPED_TRACE(c.Options.back());
        EXPECT_EQ(run.ExitCode, 2);
        // The output is compared whole, so a second line or a missing CRLF fails the case.
        EXPECT_EQ(run.Output, c.Message + "\r\n");
    }
    // Nothing was installed or saved on the way.
    EXPECT_FALSE(std::filesystem::exists(Env.IniFile()));
}

}  // namespace
