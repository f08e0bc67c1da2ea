/*
 * Tests the server host's command-line parser and its program entry. Parse runs ParseCommandLine
 * over DefaultConfig, so each case shows only what the options change. ProgramRun drives
 * QuillmereMain with a recording runtime factory, install and uninstall callbacks that record what
 * they get, an in-memory input stream and a captured output. The parser takes the last mode
 * option, reports the first bad option and then validates the merged settings. The entry returns 0
 * for help, success and a stopped console, 2 for option errors and 1 for failures.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "core/FileUtils.h"
#include "core/Text.h"
#include "foundation/uLogger.h"
#include "host/QuillmereProgram.h"
#include "host/QuillmereTestKit.h"
#include "platform/system/WindowsEnvironment.h"

namespace {

// Every unknown-option message ends with this tail, as the error cases below expect.
const char* const UnknownTail = ". Opcje: Quillmere.exe /?";

struct ParseResult {
    TRunMode Mode;
    std::string Error;
    TQuillmereConfig Config;
};

ParseResult Parse(const std::vector<std::string>& args) {
    // Mode and error are preset to service and "x", so the checks prove that ParseCommandLine
    // overwrites both and clears the error on success.
    ParseResult r{TRunMode::rmService, "x", DefaultConfig()};
    r.Mode = ParseCommandLine(args, r.Config, r.Error);
    return r;
}

// A distinct exception class, so the start-failure test can check that the printed class name
// comes from the thrown type.
QUILL_DECLARE_EXCEPTION(EFakeFault, Exception);

// Runs the program with the fake runtime, the given standard input and recorded install calls.
class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed host name makes the employee address in console output predictable:
        // "KOMPUTER1.firma.local" is printed as "komputer1".
        SetHostNameSourceForTests([] { return std::string("KOMPUTER1.firma.local"); });
    }
    // Cleared so that later tests see the normal host name source again.
    void TearDown() override { SetHostNameSourceForTests(nullptr); }

    // The default input "\n" lets a console run stop at once. Out, Runtimes and Installed outlive
    // each call, so tests that run several times clear them or check the accumulated text.
    int Run(const std::vector<std::string>& args, const std::string& input = "\n") {
        std::istringstream in(input);
        TProgramContext context;
        context.NewRuntime = Runtimes.Factory();
        // Install reports InstallOk and uninstall always reports failure, so /odinstaluj is
        // expected to end with exit code 1. Both record the configuration they were handed.
        context.Install = [this](const TQuillmereConfig& c, std::string& m) {
            Installed.push_back(c);
            m = "zainstalowano";
            return InstallOk;
        };
        context.Uninstall = [this](const TQuillmereConfig& c, std::string& m) {
            Installed.push_back(c);
            m = "usunięto";
            return false;
        };
        context.Input = &in;
        context.Output = &Out;
        return QuillmereMain(args, context);
    }

    // The tests below expect ConfigFileName and the log folder to lie under this temporary data
    // folder.
    TTempProgramData Data;
    // The runtime log records "new <port>", "start", "stop" and "free" in order. Its OnStart hook
    // can throw to simulate a failed start.
    TRuntimeLog Runtimes;
    std::vector<TQuillmereConfig> Installed;
    bool InstallOk = true;
    std::ostringstream Out;
};

}  // namespace

// Options match without regard to case, with a "/" or "-" prefix, no prefix or surrounding spaces,
// and blank arguments are ignored. A value on a mode option such as "=teraz" is ignored. Help
// takes over from any other option and silences unknown options and bad values. Uninstall skips
// port validation, so "/port=0" passes with it.
TEST(CommandLine, ChoosesTheModeByTheLastModeOption) {
    struct Case {
        std::vector<std::string> Args;
        TRunMode Mode;
    } cases[] = {
        {{}, TRunMode::rmService},
        {{"   ", "\t"}, TRunMode::rmService},
        {{"/KONSOLA"}, TRunMode::rmConsole},
        {{"-konsola"}, TRunMode::rmConsole},
        {{"konsola"}, TRunMode::rmConsole},
        {{"/konsola", "/instaluj"}, TRunMode::rmInstall},
        {{"/instaluj=teraz", "-Odinstaluj"}, TRunMode::rmUninstall},
        {{"/odinstaluj", "/port=0"}, TRunMode::rmUninstall},
        {{"/http=0"}, TRunMode::rmService},
        {{"/?", "/nieznana"}, TRunMode::rmHelp},
        {{" /HELP "}, TRunMode::rmHelp},
        {{"--help"}, TRunMode::rmHelp},
        {{"-H"}, TRunMode::rmHelp},
        {{"/port=0", "-?"}, TRunMode::rmHelp},
    };
    for (const Case& c : cases) {
        const ParseResult r = Parse(c.Args);
        EXPECT_EQ(r.Mode, c.Mode) << JoinStrings(c.Args, " ");
        EXPECT_EQ(r.Error, "") << JoinStrings(c.Args, " ");
    }
}

// A double dash is not a prefix, and the spaces in "/port = 8444" make the whole text the option
// name. A bad option value is reported before a later unknown option. Range and certificate checks
// run on the merged settings after parsing, so "/port=0" fails only once a non-help mode is
// chosen.
TEST(CommandLine, ReportsTheFirstBadOptionOrInvalidSettings) {
    struct Case {
        std::vector<std::string> Args;
        std::string Error;
    } cases[] = {
        {{"--konsola"}, std::string("Nieznana opcja: --konsola") + UnknownTail},
        {{"/nieznana", "/?"}, std::string("Nieznana opcja: /nieznana") + UnknownTail},
        {{"/port = 8444"}, std::string("Nieznana opcja: /port = 8444") + UnknownTail},
        {{"=konsola"}, std::string("Nieznana opcja: =konsola") + UnknownTail},
        {{"/port=abc", "/xyz"}, "Nieprawidłowy port: abc."},
        {{"/port"}, "Nieprawidłowy port: ."},
        {{"/konsola", "/port=0"}, "Port serwera musi być liczbą 1-65535."},
        {{"/port=70000", "/instaluj"}, "Port serwera musi być liczbą 1-65535."},
        {{"/konsola", "/certyfikat=12 34"}, "Odcisk certyfikatu ma 40 znaków szesnastkowych."},
        {{"/instaluj", "/certyfikat=xyz"},
         "Odcisk certyfikatu - same znaki szesnastkowe (40 znaków, bez spacji)."},
    };
    for (const Case& c : cases) {
        const ParseResult r = Parse(c.Args);
        EXPECT_EQ(r.Mode, TRunMode::rmOptionError) << c.Error;
        EXPECT_EQ(r.Error, c.Error);
    }
}

// Values are trimmed, the certificate loses its spaces and is uppercased, a doubled quote inside a
// quoted value becomes one quote, and the product is uppercased. The later "-https" undoes
// "/http". "$20FC" is read as 8444. "/http" turns HTTPS off even with the value 1.
TEST(CommandLine, OptionsOverlayTheConfiguration) {
    const ParseResult r = Parse(
        {"/http", "/PORT= 8081 ",
         R"(/certyfikat=" ab cd ef 01 23 45 67 89 ab cd ef 01 23 45 67 89 ab cd ef 01 ")",
         R"(/polaczenia="/srv/a ""b"" c".dat")", "/program=zeq_mervish", "/adres=https://portal/", "-https"});
    EXPECT_EQ(r.Mode, TRunMode::rmService);
    EXPECT_TRUE(r.Config.Https);
    EXPECT_EQ(r.Config.Port, 8081);
    EXPECT_EQ(r.Config.CertificateHash, "ABCDEF0123456789ABCDEF0123456789ABCDEF01");
    EXPECT_EQ(r.Config.ConnectionFile, R"(/srv/a "b" c.dat)");
    EXPECT_EQ(r.Config.Product, "ZEQ_MERVISH");
    EXPECT_EQ(r.Config.PublicAddress, "https://portal/");
    EXPECT_EQ(Parse({"/port=$20FC", "/http=1"}).Config.Port, 8444);
    EXPECT_FALSE(Parse({"/port=$20FC", "/http=1"}).Config.Https);
}

TEST(CommandLine, HelpTextLayout) {
    TTempProgramData data;
    const std::string help = HelpText();
    // The help text uses CRLF line ends and has no break after its last line; the entry adds that
    // break when it prints.
    EXPECT_FALSE(EndsText("\r\n", help));
    EXPECT_EQ(help.find('\n'), help.find("\r\n") + 1);
    const std::vector<std::string> lines = SplitString(StringReplaceAll(help, "\r\n", "\n"), '\n');
    ASSERT_EQ(lines.size(), 29u);
    EXPECT_EQ(lines[0],
              "ZEQ Velmora - serwer (Quillmere.exe) - wnioski urlopowe pracowników w przeglądarce (komputer "
              "i telefon).");
    // Option lines: a 25-character option column, then the description.
    for (size_t i = 5; i <= 16; ++i) {
        // Columns are counted in UTF-16 units, so a Polish letter counts as one character.
        // Position 24 must be a space and position 25 the first character of the description.
        const std::u16string line = Utf8ToUtf16(lines[i]);
        EXPECT_EQ(line.substr(0, 2), u"  ") << lines[i];
        EXPECT_EQ(line[24], u' ') << lines[i];
        EXPECT_NE(line[25], u' ') << lines[i];
    }
    EXPECT_EQ(lines[7], std::string(25, ' ') + "z portem i reguła zapory - uruchamiać jako administrator");
    EXPECT_TRUE(ContainsText(lines[14], "/program") && ContainsText(lines[15], "BRANTOLL") &&
                ContainsText(lines[15], "ZEQ_MERVISH"));
    EXPECT_EQ(lines[18], "Ustawienia: " + ConfigFileName());
    EXPECT_EQ(lines[18], "Ustawienia: " + data.Path + "/ZEQ Software/Quillmere/Quillmere.ini");
    EXPECT_EQ(lines[28], "  Quillmere.exe /odinstaluj");
}

// Help prints its text plus CRLF and returns 0. Option and validation errors print one line and
// return 2. None of these creates a runtime, calls install or writes the ini file.
TEST_F(ProgramRun, HelpAndOptionErrorsStartNothing) {
    EXPECT_EQ(Run({"/?"}), 0);
    EXPECT_EQ(Out.str(), HelpText() + "\r\n");
    Out.str("");
    EXPECT_EQ(Run({"/konsola", "/port=abc"}), 2);
    EXPECT_EQ(Out.str(), "Nieprawidłowy port: abc.\r\n");
    Out.str("");
    EXPECT_EQ(Run({"/instaluj", "/port=0"}), 2);
    EXPECT_EQ(Out.str(), "Port serwera musi być liczbą 1-65535.\r\n");
    EXPECT_TRUE(Runtimes.Events.empty());
    EXPECT_TRUE(Installed.empty());
    EXPECT_FALSE(FileExists(ConfigFileName()));
}

// End of input stops the server as an Enter does, and extra lines are left unread. The listen
// prefix shows "+" as the host, while the employee address uses the short host name.
TEST_F(ProgramRun, ConsoleRunsUntilALineOrTheEndOfInput) {
    for (const std::string input : {"\n", "", "stop\nmore\n"}) {
        Runtimes.Events.clear();
        Out.str("");
        EXPECT_EQ(Run({"/konsola", "/http", "/port=8081"}, input), 0);
        EXPECT_EQ(
            Out.str(),
            "ZEQ Velmora - serwer działa: http://+:8081/ (adres dla pracowników http://komputer1:8081/).\r\n"
            "Naciśnij Enter, aby zatrzymać serwer.\r\n");
        EXPECT_EQ(Runtimes.Events, (std::vector<std::string>{"new 8081", "start", "stop", "free"}));
    }
}

// The ini file supplies port 9001 and a listen prefix when no option overrides them. The employee
// address is still built from the host name and port, not from the prefix.
TEST_F(ProgramRun, IniSettingsUnderlieTheOptionsAndTheLogGoesToTheDataFolder) {
    ForceDirectories(ServerDataFolder());
    WriteFileAtomic(ConfigFileName(), "[Serwer]\nPort=9001\nHttps=0\nPrefiks=http://+:9001/portal/\n");
    EXPECT_EQ(Run({"/konsola"}), 0);
    EXPECT_EQ(Runtimes.Events.front(), "new 9001");
    EXPECT_TRUE(
        StartsText("ZEQ Velmora - serwer działa: http://+:9001/portal/ (adres dla pracowników "
                   "http://komputer1:9001/).",
                   Out.str()));
    EXPECT_EQ(LogFolder(), ServerDataFolder());
}

// A start failure still frees the runtime without a stop and exits with 1. An EQuillmereError
// prints only its message after a fixed lead-in.
TEST_F(ProgramRun, ConsoleStartFailures) {
    Runtimes.OnStart = [] { throw EQuillmereError("Brak połączenia z bazą danych w pliku /x."); };
    EXPECT_EQ(Run({"/konsola"}), 1);
    EXPECT_EQ(Out.str(), "Velmora nie uruchomił się: Brak połączenia z bazą danych w pliku /x.\r\n");
    EXPECT_EQ(Runtimes.Events, (std::vector<std::string>{"new 8444", "start", "free"}));

    // Any other error reaches the program entry: class name, message, exit code 1.
    const struct {
        std::function<void()> Fault;
        std::string Printed;
    } others[] = {
        {[] { throw EFakeFault("coś poszło źle"); }, "EFakeFault: coś poszło źle\r\n"},
        {[] { throw std::runtime_error("brak zasobów"); }, "Exception: brak zasobów\r\n"},
    };
    for (const auto& c : others) {
        Runtimes.Events.clear();
        Out.str("");
        Runtimes.OnStart = c.Fault;
        EXPECT_EQ(Run({"/konsola"}), 1);
        EXPECT_EQ(Out.str(), c.Printed);
        EXPECT_EQ(Runtimes.Events, (std::vector<std::string>{"new 8444", "start", "free"}));
    }
}

// "/konsola /instaluj" installs because the last mode wins. The callback's message is printed
// whether it succeeds or fails, and a failure gives 1. Uninstall receives port 0 unvalidated, and
// neither mode touches the runtime.
TEST_F(ProgramRun, InstallAndUninstallPrintTheirMessage) {
    EXPECT_EQ(Run({"/konsola", "/instaluj", "/port=9443"}), 0);
    EXPECT_EQ(Out.str(), "zainstalowano\r\n");
    InstallOk = false;
    EXPECT_EQ(Run({"/instaluj"}), 1);
    EXPECT_EQ(Run({"/odinstaluj", "/port=0"}), 1);
    EXPECT_EQ(Out.str(), "zainstalowano\r\nzainstalowano\r\nusunięto\r\n");
    ASSERT_EQ(Installed.size(), 3u);
    EXPECT_EQ(Installed[0].Port, 9443);
    EXPECT_EQ(Installed[2].Port, 0);
    EXPECT_TRUE(Runtimes.Events.empty());
}

// -1 tells the caller to run as a service, and nothing is printed. This context leaves install and
// uninstall null, which service mode must not call.
TEST_F(ProgramRun, NoOptionsMeansTheServiceMode) {
    std::istringstream in;
    TProgramContext context{Runtimes.Factory(), nullptr, nullptr, &in, &Out};
    EXPECT_EQ(RunCommandLine({}, context), -1);
    EXPECT_EQ(RunCommandLine({" "}, context), -1);
    EXPECT_EQ(Out.str(), "");
    EXPECT_TRUE(Runtimes.Events.empty());
}
