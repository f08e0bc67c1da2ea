/*
 * Tests the file and database logger through two fakes: TFakeCalls passes file calls to the real
 * IFileCalls but records pauses instead of sleeping and fails appends, renames and folder creation
 * on demand, while TFakeConnection records inserts or throws. The fixture gives each test a fresh
 * temporary folder, fresh fakes and a fixed clock, and resets them all in TearDown. The tests pin
 * the line format, the byte order mark on a new file, roll-over by size, retries of busy files,
 * the faults that stop at once, cutting back and ending a partial line, whole lines from many
 * threads, and the database row.
 */
#include "foundation/uLogger.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/Exception.h"
#include "core/FileUtils.h"
#include "foundation/FileCalls.h"

namespace {

namespace fs = std::filesystem;
// UTF-8 byte order mark, expected at the start of every new log file and nowhere else.
const std::string KBom = "\xEF\xBB\xBF";

// Real file calls with pauses recorded instead of taken, and faults on demand.
class TFakeCalls : public IFileCalls {
public:
    // Lengths of the pauses asked for, in milliseconds, in the order they were asked.
    std::vector<int> Sleeps;
    std::function<void()> OnSleep;  // runs at every pause, e.g. to let another writer go
    int AppendFailures = 0;         // the next N appends fail with AppendError and AppendCode
    std::string AppendError = "Plik jest zajęty.";
    int AppendCode = EWOULDBLOCK;
    size_t FragmentBytes = 0;  // a failing append leaves this many bytes it could not cut back
    // Counts every append call, whether it fails, throws or succeeds.
    int Appends = 0;
    bool AppendThrows = false;
    bool FailRename = false;
    int RenameCode = EACCES;
    bool FailFolders = false;
    int FolderCode = EACCES;

    // Throws before anything else when AppendThrows is set; otherwise fails while AppendFailures
    // is above zero, counting it down, and hands every later call to the real implementation.
    bool AppendToFile(const std::string& APath, const std::string& APrefixWhenEmpty,
                      const std::string& APrefixOtherwise, const std::string& ABytes,
                      TFileFault& AFault) override {
        ++Appends;
        if (AppendThrows) throw std::runtime_error("awaria wewnętrzna");
        if (AppendFailures == 0)
            return IFileCalls::AppendToFile(APath, APrefixWhenEmpty, APrefixOtherwise, ABytes, AFault);
        --AppendFailures;
        if (FragmentBytes > 0) {
            // Picks the prefix the real call would use for an empty or non-empty file, so the
            // fragment is the first bytes the real write would have put there.
            std::string data = (FileSize(APath) > 0 ? APrefixOtherwise : APrefixWhenEmpty) + ABytes;
            TFileFault ignored;
            // The fragment is written without prefixes of its own, and any fault of this write is
            // ignored.
            IFileCalls::AppendToFile(APath, "", "", data.substr(0, FragmentBytes), ignored);
            AFault.FragmentLeft = true;
        }
        // The code decides whether the logger retries; the text ends up in LogLastError.
        AFault.Code = AppendCode;
        AFault.Text = AppendError;
        return false;
    }
    bool RenameFile(const std::string& AFrom, const std::string& ATo, TFileFault& AFault) override {
        if (!FailRename) return IFileCalls::RenameFile(AFrom, ATo, AFault);
        AFault.Code = RenameCode;
        // Ends with a dot, a space and CR LF; the expected messages show the fault text with these
        // trimmed.
        AFault.Text = "Odmowa dostępu. \r\n";
        return false;
    }
    bool ForceDirectories(const std::string& APath, TFileFault& AFault) override {
        // Only the code is set, with no text, so the logger must word the message itself.
        if (!FailFolders) return IFileCalls::ForceDirectories(APath, AFault);
        AFault.Code = FolderCode;
        return false;
    }
    // Nothing waits, so retries run at once; OnSleep lets a test change things between attempts.
    void SleepMs(int AMilliseconds) override {
        Sleeps.push_back(AMilliseconds);
        if (OnSleep) OnSleep();
    }
};

class TFakeConnection : public ILogConnection {
public:
    bool IsConnected = true;
    bool Throws = false;
    std::vector<std::pair<std::string, TLogRow>> Inserts;

    bool Connected() const override { return IsConnected; }
    // The statement and row are kept for checks; with Throws set, the exception's message is what
    // the logger must report.
    void ExecuteLogInsert(const std::string& ASql, const TLogRow& ARow) override {
        if (Throws) throw Exception("naruszenie ograniczenia");
        Inserts.emplace_back(ASql, ARow);
    }
};

class LoggerTest : public ::testing::Test {
protected:
    // The clock lambda reads Clock through `this` at each call, so a test moves the time by
    // assigning Clock.
    void SetUp() override {
        char pattern[] = "/tmp/logger-XXXXXX";
        // mkdtemp fills in the X's and creates the folder; the logs folder under it is left for
        // the logger to create.
        Dir = mkdtemp(pattern);
        ResetLogSettings();
        SetLogFolder(Dir + "/logs");
        Calls = std::make_shared<TFakeCalls>();
        SetFileCalls(Calls);
        SetLogClock([this] { return Clock; });
    }
    void TearDown() override {
        // Passing nullptr puts back the real file calls and clock, as
        // ThreadsWritingAtOnceLeaveWholeLines also relies on.
        ResetLogSettings();
        SetFileCalls(nullptr);
        SetLogClock(nullptr);
        fs::remove_all(Dir);
    }
    // The log file is named after the test program, with .log, in the logs folder.
    std::string LogPath() const { return Dir + "/logs/foundation_LoggerTests.log"; }

    std::string Dir;
    std::shared_ptr<TFakeCalls> Calls;
    TDateTime Clock = EncodeDateTime(2024, 3, 5, 7, 8, 9, 12);
};

// Each line is the time with milliseconds, the level in brackets, the text and CR LF; only the
// first write into the new file puts the BOM before it, and no write pauses.
TEST_F(LoggerTest, LinesHaveExactFormatAndOnlyANewFileGetsTheMark) {
    EXPECT_EQ(LogFileName(), LogPath());
    ASSERT_TRUE(LogInfo("Zażółć gęślą jaźń"));
    Clock = EncodeDateTime(2024, 12, 31, 23, 59, 58, 999);
    ASSERT_TRUE(LogWarning("b"));
    ASSERT_TRUE(LogError("c"));
    ASSERT_TRUE(LogWrite(llDiagnostic, "d"));
    EXPECT_EQ(ReadFileBytes(LogPath()), KBom +
                                            "2024-03-05 07:08:09.012 [INFORMACJA] Zażółć gęślą jaźń\r\n"
                                            "2024-12-31 23:59:58.999 [OSTRZEŻENIE] b\r\n"
                                            "2024-12-31 23:59:58.999 [BŁĄD] c\r\n"
                                            "2024-12-31 23:59:58.999 [DIAGNOSTYKA] d\r\n");
    EXPECT_EQ(LogLastError(), "");
    EXPECT_TRUE(Calls->Sleeps.empty());
}

// The suffix joins the name with an underscore and shows up in the file actually created.
TEST_F(LoggerTest, SuffixIsPartOfTheFileName) {
    SetLogSuffix("http");
    EXPECT_EQ(LogFileName(), Dir + "/logs/foundation_LoggerTests_http.log");
    ASSERT_TRUE(LogInfo("x"));
    EXPECT_TRUE(fs::exists(Dir + "/logs/foundation_LoggerTests_http.log"));
}

// ResetLogSettings must undo every setter, the connection included; 104857600 bytes is 100 MiB.
TEST_F(LoggerTest, DefaultsAreRestoredByReset) {
    SetLogSuffix("a");
    SetLogTableName("b");
    SetLogMaxFileSize(5);
    SetLogMinLevel(3);
    SetLogToFile(false);
    SetLogToDatabase(false);
    SetLogConnection(std::make_shared<TFakeConnection>());
    ResetLogSettings();
    EXPECT_EQ(LogFolder(), "");
    EXPECT_EQ(LogSuffix(), "");
    EXPECT_EQ(LogTableName(), "dziennik");
    EXPECT_EQ(LogMaxFileSize(), 104857600);
    EXPECT_EQ(LogMinLevel(), 0);
    EXPECT_TRUE(LogToFile());
    EXPECT_TRUE(LogToDatabase());
    EXPECT_EQ(LogConnection(), nullptr);
}

// An entry dropped by level or by the file switch still counts as success, and with no connection
// set the database side adds no failure either.
TEST_F(LoggerTest, EntriesBelowTheMinimumLevelOrWithTheFileOffAreNotWritten) {
    SetLogMinLevel(llWarning);
    EXPECT_TRUE(LogInfo("dropped"));
    EXPECT_FALSE(fs::exists(LogPath()));
    EXPECT_TRUE(LogWarning("kept"));
    SetLogToFile(false);
    EXPECT_TRUE(LogError("not in the file"));
    EXPECT_EQ(ReadFileBytes(LogPath()), KBom + "2024-03-05 07:08:09.012 [OSTRZEŻENIE] kept\r\n");
}

// Roll-over happens only when the existing size plus the new line would exceed the limit; a line
// alone never triggers it.
TEST_F(LoggerTest, FileIsRolledOverBeforeALineWouldPassTheLimit) {
    struct Case {
        int64_t Existing;  // bytes already in the file
        size_t Text;       // length of the new entry's text
        bool RollsOver;
    } cases[] = {
        // a line is 39 bytes of time stamp, level and CR LF plus the text
        {900, 100, false},  // 1039 stays under the limit of 1100
        {961, 100, false},  // reaches the limit exactly
        {962, 100, true},   // one byte past it
        {1000, 161, true},  // a file 100 bytes short of the limit and a 200-byte line
        {0, 2000, false},   // an empty file takes even an overlong line
    };
    SetLogMaxFileSize(1100);
    fs::create_directories(Dir + "/logs");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Existing);
        // WriteFileAtomic replaces the file each round, without a BOM, so its size is exactly
        // Existing.
        std::string old(static_cast<size_t>(c.Existing), 'o');
        std::string text(c.Text, 't');
        WriteFileAtomic(LogPath(), old);
        ASSERT_TRUE(LogInfo(text)) << LogLastError();
        // The stamp "2024-03-05 07:08:09.012 " is 24 bytes and "[INFORMACJA] " 13, and with CR LF
        // that makes the 39 bytes the cases count.
        std::string line = "2024-03-05 07:08:09.012 [INFORMACJA] " + text + "\r\n";
        // The copy takes the file's name with the clock's date and time, to the second, appended.
        std::string rolled = Dir + "/logs/foundation_LoggerTests_20240305-070809.log";
        if (c.RollsOver) {
            EXPECT_EQ(ReadFileBytes(rolled), old);
            EXPECT_EQ(ReadFileBytes(LogPath()), KBom + line);
        } else {
            EXPECT_FALSE(fs::exists(rolled));
            // An empty file counts as new and gets the BOM; a file with content gets the line
            // straight after it.
            EXPECT_EQ(ReadFileBytes(LogPath()), (old.empty() ? KBom : old) + line);
        }
        // Removing the copy keeps the plain name free, so a later rolled case does not get a
        // numbered name.
        fs::remove(rolled);
    }
}

// 90 bytes plus a 43-byte line passes the limit of 100; the plain name and -1 are taken, so the
// copy gets -2 and the files already there stay as they were.
TEST_F(LoggerTest, RolledOverNameGetsANumberWhenTaken) {
    SetLogMaxFileSize(100);
    fs::create_directories(Dir + "/logs");
    std::string stem = Dir + "/logs/foundation_LoggerTests_20240305-070809";
    WriteFileAtomic(stem + ".log", "first");
    WriteFileAtomic(stem + "-1.log", "second");
    WriteFileAtomic(LogPath(), std::string(90, 'o'));
    ASSERT_TRUE(LogInfo("line"));
    EXPECT_EQ(ReadFileBytes(stem + ".log"), "first");
    EXPECT_EQ(ReadFileBytes(stem + "-1.log"), "second");
    EXPECT_EQ(ReadFileBytes(stem + "-2.log"), std::string(90, 'o'));
    EXPECT_EQ(ReadFileBytes(LogPath()), KBom + "2024-03-05 07:08:09.012 [INFORMACJA] line\r\n");
}

// Six attempts in all with 250 ms between: one failure costs one pause, five failures are still
// written on the sixth attempt, and six or more fail after five pauses with the fault text
// appended.
TEST_F(LoggerTest, BusyFileIsRetriedSixTimesAQuarterSecondApart) {
    struct Case {
        int Failures;
        bool Written;
    } cases[] = {{1, true}, {5, true}, {6, false}, {100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Failures);
        // Removing the folder makes each round start with no log file, so a round that never
        // writes leaves none behind.
        fs::remove_all(Dir + "/logs");
        Calls->Sleeps.clear();
        Calls->Appends = 0;
        Calls->AppendFailures = c.Failures;
        EXPECT_EQ(LogInfo("x"), c.Written);
        EXPECT_EQ(Calls->Appends, std::min(c.Failures + 1, 6));
        EXPECT_EQ(Calls->Sleeps, std::vector<int>(static_cast<size_t>(std::min(c.Failures, 5)), 250));
        EXPECT_EQ(fs::exists(LogPath()), c.Written);
        EXPECT_EQ(LogLastError(), c.Written
                                      ? ""
                                      : "Plik logu \"" + LogPath() +
                                            "\": zapis przerwany po 5 powtórzeniach. Plik jest zajęty.");
    }
}

// An exclusive flock held through another descriptor makes the real append fail as busy, so all
// five pauses are used; once it is closed, the empty file the holder created still counts as new
// and gets the BOM.
TEST_F(LoggerTest, FileLockedByAnotherWriterCountsAsBusy) {
    fs::create_directories(Dir + "/logs");
    int holder = ::open(LogPath().c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_FALSE(LogInfo("x"));
    EXPECT_EQ(Calls->Sleeps.size(), 5u);
    EXPECT_THAT(LogLastError(), ::testing::HasSubstr(SysErrorMessage(32)));
    ::close(holder);
    EXPECT_TRUE(LogInfo("y"));
    EXPECT_EQ(ReadFileBytes(LogPath()), KBom + "2024-03-05 07:08:09.012 [INFORMACJA] y\r\n");
}

// The file already sits at the 10-byte limit, so each entry first rolls it over; a failing rename,
// a failing folder creation and an exception from the append are each retried five times and then
// reported with the retries' sentence, never thrown.
TEST_F(LoggerTest, FailuresAreReportedNeverRaised) {
    struct Case {
        const char* Name;
        std::function<void(TFakeCalls&)> Arrange;
        std::string LastError;  // after the retries' sentence
    } cases[] = {
        {"rename", [](TFakeCalls& c) { c.FailRename = true; },
         "Nie można utworzyć kopii pliku logu \"@/logs/foundation_LoggerTests_20240305-070809.log\": "
         "Odmowa dostępu"},
        {"folder", [](TFakeCalls& c) { c.FailFolders = true; }, "Nie można utworzyć katalogu \"@/logs\"."},
        {"throw", [](TFakeCalls& c) { c.AppendThrows = true; }, "awaria wewnętrzna"},
    };
    SetLogMaxFileSize(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::create_directories(Dir + "/logs");
        WriteFileAtomic(LogPath(), "0123456789");
        // A fresh fake per case, so its counters and faults start clean.
        auto calls = std::make_shared<TFakeCalls>();
        c.Arrange(*calls);
        SetFileCalls(calls);
        bool result = true;
        EXPECT_NO_THROW(result = LogInfo("x"));
        EXPECT_FALSE(result);
        // @ stands for the test folder, which is known only at run time.
        std::string detail = std::regex_replace(c.LastError, std::regex("@"), Dir);
        EXPECT_EQ(LogLastError(),
                  "Plik logu \"" + LogPath() + "\": zapis przerwany po 5 powtórzeniach. " + detail);
        EXPECT_EQ(calls->Sleeps.size(), 5u);
    }
}

// Disk-full, quota, read-only and file-too-large codes end the entry at the first fault with no
// pause, whichever step meets them; busy and I/O errors go through all five pauses.
TEST_F(LoggerTest, FullOrReadOnlyDiskFailsTheLineAtOnceWhileOtherFaultsAreRetried) {
    using TArrange = std::function<void(TFakeCalls&, int)>;
    TArrange append = [](TFakeCalls& c, int code) {
        c.AppendFailures = 100;
        c.AppendCode = code;
    };
    TArrange rename = [](TFakeCalls& c, int code) {
        c.FailRename = true;
        c.RenameCode = code;
    };
    TArrange folder = [](TFakeCalls& c, int code) {
        c.FailFolders = true;
        c.FolderCode = code;
    };
    struct Case {
        const char* Name;
        TArrange Arrange;
        int Code;
        size_t Pauses;
    } cases[] = {
        {"append, disk full", append, ENOSPC, 0},   {"append, quota", append, EDQUOT, 0},
        {"append, read-only", append, EROFS, 0},    {"append, too large", append, EFBIG, 0},
        {"append, busy", append, EWOULDBLOCK, 5},   {"append, i/o error", append, EIO, 5},
        {"roll-over, read-only", rename, EROFS, 0}, {"roll-over, busy", rename, EBUSY, 5},
        {"folder, disk full", folder, ENOSPC, 0},   {"folder, read-only", folder, EROFS, 0},
    };
    SetLogMaxFileSize(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(Dir + "/logs");
        fs::create_directories(Dir + "/logs");
        WriteFileAtomic(LogPath(), "0123456789");  // the next line rolls the file over
        auto calls = std::make_shared<TFakeCalls>();
        c.Arrange(*calls, c.Code);
        SetFileCalls(calls);
        EXPECT_FALSE(LogInfo("x"));
        EXPECT_EQ(calls->Sleeps.size(), c.Pauses);
        // Only the append cases leave failures unused; there the calls must number one more than
        // the pauses.
        if (calls->AppendFailures > 0) {
            EXPECT_EQ(calls->Appends, static_cast<int>(c.Pauses) + 1);
        }
        EXPECT_THAT(LogLastError(), ::testing::StartsWith(Format("Plik logu \"%s\": zapis przerwany po %d "
                                                                 "powtórzeniach. ",
                                                                 LogPath(), c.Pauses)));
    }
}

// The holder lets go during the third pause, so the fourth append succeeds and no further pause is
// taken.
TEST_F(LoggerTest, BusyFileIsWrittenOnceTheOtherWriterLetsGoWithinTheRetries) {
    fs::create_directories(Dir + "/logs");
    int holder = ::open(LogPath().c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    Calls->OnSleep = [&] {
        if (Calls->Sleeps.size() == 3) ::close(holder);
    };
    EXPECT_TRUE(LogInfo("x")) << LogLastError();
    EXPECT_EQ(Calls->Appends, 4);
    EXPECT_EQ(Calls->Sleeps, std::vector<int>(3, 250));
    EXPECT_EQ(LogLastError(), "");
    EXPECT_EQ(ReadFileBytes(LogPath()), KBom + "2024-03-05 07:08:09.012 [INFORMACJA] x\r\n");
}

// Lowers the process's file-size limit, SIGXFSZ ignored, so a write reaching it is cut short and then
// fails with EFBIG as on a full disk; puts both back when it goes.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(size_t ABytes) {
        // getrlimit's success is kept and the current limits saved; the soft limit is then lowered
        // to ABytes while the hard limit stays as it was.
        FOk = ::getrlimit(RLIMIT_FSIZE, &FSaved) == 0;
        // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the
        // process; the previous handler is kept for the destructor.
        FHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered{static_cast<rlim_t>(ABytes), FSaved.rlim_max};
        FOk = FOk && ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    // Restores the saved limit and handler on every exit from the scope, a failed ASSERT included.
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &FSaved);
        ::signal(SIGXFSZ, FHandler);
    }
    // A copy would restore the limits a second time from its own saved values.
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
    bool Ok() const { return FOk; }

private:
    rlimit FSaved{};
    sighandler_t FHandler;
    bool FOk;
};

// The real append writes the first 20 bytes of the warning, gets EFBIG and the logger cuts the
// file back to its earlier bytes; EFBIG fails at once, so there are three appends in all and no
// pauses.
TEST_F(LoggerTest, LineThatHitsTheFileSizeLimitIsCutBackAndFailsAtOnce) {
    ASSERT_TRUE(LogInfo("pierwszy"));
    ASSERT_TRUE(LogInfo("drugi"));
    std::string before = ReadFileBytes(LogPath());
    {
        TFileSizeLimit limit(before.size() + 20);  // room for a part of the next line only
        ASSERT_TRUE(limit.Ok());
        EXPECT_FALSE(LogWarning("wiersz, który nie mieści się w pliku"));
    }
    EXPECT_EQ(Calls->Appends, 3);
    EXPECT_TRUE(Calls->Sleeps.empty());
    EXPECT_EQ(LogLastError(),
              Format("Plik logu \"%s\": zapis przerwany po 0 powtórzeniach. Błąd zapisu pliku "
                     "\"%s\". Plik jest za duży.",
                     LogPath(), LogPath()));
    EXPECT_EQ(ReadFileBytes(LogPath()), before);

    // With the limit gone the next line follows straight on; no CR LF is put before it, since the
    // earlier part was cut back.
    ASSERT_TRUE(LogInfo("po zwolnieniu limitu")) << LogLastError();
    EXPECT_EQ(ReadFileBytes(LogPath()),
              before + "2024-03-05 07:08:09.012 [INFORMACJA] po zwolnieniu limitu\r\n");
}

// A failed append that leaves part of a line makes the next written line start with CR LF, so the
// part ends as a line of its own; a later failure that is cut back cleanly does not clear that,
// and once the CR LF is written later lines need nothing extra.
TEST_F(LoggerTest, PartOfALineThatCouldNotBeCutBackIsEndedBeforeTheNextLine) {
    const std::string stamp = "2024-03-05 07:08:09.012 [INFORMACJA] ";
    // The first 15 bytes of a stamp, the part the fake leaves behind.
    const std::string fragment = stamp.substr(0, 15);
    Calls->AppendCode = ENOSPC;
    Calls->AppendError = "Błąd zapisu pliku. Brak miejsca na urządzeniu.";
    ASSERT_TRUE(LogInfo("a"));
    Calls->AppendFailures = 1;
    Calls->FragmentBytes = fragment.size();
    EXPECT_FALSE(LogInfo("b"));
    Calls->AppendFailures = 1;
    Calls->FragmentBytes = 0;
    EXPECT_FALSE(LogInfo("c"));  // cut back cleanly, but the earlier part is still there
    EXPECT_TRUE(LogInfo("d"));
    EXPECT_TRUE(LogInfo("e"));
    std::string expected = KBom + stamp + "a\r\n" + fragment + "\r\n" + stamp + "d\r\n" + stamp + "e\r\n";
    EXPECT_EQ(ReadFileBytes(LogPath()), expected);

    // A part left at the end of a file that is then rolled over stays there; the new file starts clean.
    Calls->AppendFailures = 1;
    Calls->FragmentBytes = fragment.size();
    EXPECT_FALSE(LogInfo("f"));
    // The limit equals the file's size with the new fragment, so the next line must roll the file
    // over.
    SetLogMaxFileSize(static_cast<int64_t>(expected.size() + fragment.size()));
    EXPECT_TRUE(LogInfo("g"));
    EXPECT_TRUE(LogInfo("h"));
    // The copy keeps the unfinished part as it was, and the new file begins with the BOM and no CR
    // LF.
    EXPECT_EQ(ReadFileBytes(Dir + "/logs/foundation_LoggerTests_20240305-070809.log"), expected + fragment);
    EXPECT_EQ(ReadFileBytes(LogPath()), KBom + stamp + "g\r\n" + stamp + "h\r\n");
}

// SafeFormat turns a format that does not fit its arguments into the format string followed by the
// error in brackets, so the Fmt calls still log a line and return true.
TEST_F(LoggerTest, BadFormatBecomesAReadableLine) {
    EXPECT_EQ(SafeFormat("%d", "tekst"),
              "%d [błąd formatu komunikatu: Format '%d' invalid or incompatible with argument]");
    EXPECT_EQ(SafeFormat("Port %d, %s", 8443, "ok"), "Port 8443, ok");
    ASSERT_TRUE(LogInfoFmt("%d", "tekst"));
    ASSERT_TRUE(LogWarningFmt("%s: %d", "port", 80));
    ASSERT_TRUE(LogErrorFmt("%s", std::string("źle")));
    EXPECT_EQ(ReadFileBytes(LogPath()),
              KBom +
                  "2024-03-05 07:08:09.012 [INFORMACJA] %d [błąd formatu komunikatu: Format '%d' invalid or "
                  "incompatible with argument]\r\n"
                  "2024-03-05 07:08:09.012 [OSTRZEŻENIE] port: 80\r\n"
                  "2024-03-05 07:08:09.012 [BŁĄD] źle\r\n");
}

// Real file calls and clock, so eight threads really append at once.
TEST_F(LoggerTest, ThreadsWritingAtOnceLeaveWholeLines) {
    SetFileCalls(nullptr);
    SetLogClock(nullptr);
    const int threads = 8, lines = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < lines; ++i) LogInfoFmt("wątek %d wiersz %d %s", t, i, std::string(50, 'x'));
        });
    for (std::thread& worker : workers) worker.join();

    std::string text = ReadFileBytes(LogPath());
    // The BOM appears once, at the start; the rest is split on LF, and every row must end in CR
    // and match the line pattern in full.
    ASSERT_EQ(text.compare(0, 3, KBom), 0);
    std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[INFORMACJA\] wątek (\d+) wiersz (\d+) x{50})");
    std::set<std::pair<int, int>> seen;
    std::istringstream stream(text.substr(3));
    for (std::string row; std::getline(stream, row);) {
        ASSERT_FALSE(row.empty());
        ASSERT_EQ(row.back(), '\r');
        row.pop_back();
        std::smatch match;
        ASSERT_TRUE(std::regex_match(row, match, line)) << row;
        // Each thread and line pair must appear once, and all 1600 must be there, so no line was
        // lost, split or doubled.
        EXPECT_TRUE(seen.emplace(std::stoi(match[1]), std::stoi(match[2])).second);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(threads * lines));
}

// Table names may be a dotted pair or start with an underscore; a leading digit, a semicolon or
// space, or an empty name is refused. The file line is written in every case, the insert only when
// nothing is reported.
TEST_F(LoggerTest, DatabaseRowsGoToAValidTableOfAConnectedDatabase) {
    struct Case {
        std::string Table;
        bool Connected;
        bool Throws;
        std::string LastError;
    } cases[] = {
        {"kadry.dziennik", true, false, ""},
        {"_log9", true, false, ""},
        {"1dziennik", true, false, "Baza danych: nieprawidłowa nazwa tabeli logu \"1dziennik\"."},
        {"dziennik; DROP TABLE x", true, false,
         "Baza danych: nieprawidłowa nazwa tabeli logu \"dziennik; DROP TABLE x\"."},
        {"", true, false, "Baza danych: nieprawidłowa nazwa tabeli logu \"\"."},
        {"dziennik", false, false, "Baza danych: brak połączenia."},
        {"dziennik", true, true, "Baza danych: naruszenie ograniczenia"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Table);
        fs::remove_all(Dir + "/logs");
        auto connection = std::make_shared<TFakeConnection>();
        connection->IsConnected = c.Connected;
        connection->Throws = c.Throws;
        SetLogConnection(connection);
        SetLogTableName(c.Table);
        EXPECT_EQ(LogWarning("treść"), c.LastError.empty());
        EXPECT_EQ(LogLastError(), c.LastError);
        EXPECT_TRUE(fs::exists(LogPath()));  // the file line is written either way
        if (!c.LastError.empty()) {
            EXPECT_TRUE(connection->Inserts.empty());
            continue;
        }
        ASSERT_EQ(connection->Inserts.size(), 1u);
        const auto& [sql, row] = connection->Inserts[0];
        // The table name goes into the statement text as given, while every value goes through a
        // named parameter.
        EXPECT_EQ(sql, "INSERT INTO " + c.Table +
                           " (czas, poziom, program, komputer, uzytkownik_windows, tresc) VALUES (:czas, "
                           ":poziom, :program, :komputer, :uzytkownik_windows, :tresc)");
        EXPECT_EQ(row.Time, Clock);
        EXPECT_EQ(row.Level, "OSTRZEŻENIE");
        // The program is the test binary's name, the same as the log file's stem.
        EXPECT_EQ(row.Program, "foundation_LoggerTests");
        EXPECT_EQ(row.Text, "treść");
    }
}

// A file failure and a database failure of one entry are reported together, file first, joined by
// CR LF.
TEST_F(LoggerTest, ProblemsOfOneEntryAreJoined) {
    auto connection = std::make_shared<TFakeConnection>();
    connection->IsConnected = false;
    SetLogConnection(connection);
    // Six failures use up all six attempts of the first entry, so the next entry's append goes
    // through.
    Calls->AppendFailures = 6;
    EXPECT_FALSE(LogInfo("x"));
    EXPECT_EQ(LogLastError(), "Plik logu \"" + LogPath() +
                                  "\": zapis przerwany po 5 powtórzeniach. Plik jest zajęty.\r\n"
                                  "Baza danych: brak połączenia.");
    SetLogToDatabase(false);
    // Turning the database off is enough for success, since the file is writable again, and
    // LogLastError is cleared.
    EXPECT_TRUE(LogInfo("y"));
    EXPECT_EQ(LogLastError(), "");
}

}  // namespace
