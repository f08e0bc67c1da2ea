/*
 * Tests the connections file. It covers reading plain UTF-16 text, the rules for duplicate
 * sections, the default and options, and saving encrypted with owner-only permissions. It also
 * checks the error for a container sealed under another key, name checks while editing, and how
 * the accounting program's files are found: beside the server, in its installed data copy, and
 * through uninstall entries in the machine registry. Tests that set ProgramData and
 * ZEQ_MACHINE_ROOT unset them at the end.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/FileUtils.h"
#include "core/Text.h"
#include "foundation/uAppDataDirectory.h"
#include "foundation/uDbConnectionConfig.h"
#include "foundation/uFileEncryption.h"

namespace {

// A private temporary folder; the destructor removes the whole tree.
struct TempDir {
    std::string Path;
    TempDir() {
        char tmpl[] = "/tmp/quill-conn-XXXXXX";
        Path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(Path); }
};

// Sample file: a General section whose Default names no connection, a lowercase "connection:"
// prefix, a second section that repeats a name in other case, options under both "Option." and
// "option.", and an unrelated section.
const char* const SampleText =
    "[General]\r\nDefault=nie ma\r\n"
    "[connection:Biuro]\r\nProvider=SQL Server\r\nServer=srv\\SQL\r\nPort=1433\r\nDatabase=KSIEGI\r\n"
    "Option.SQL Server.Provider=prCompact\r\noption.Login Prompt=False\r\n"
    "[Connection:BIURO]\r\nProvider=SQLite\r\n"
    "[Connection:Lokalna]\r\nProvider=SQLite\r\nDatabase=/srv/dane.db\r\nUserName=jan\r\n"
    "[Inne]\r\nX=1\r\n";

// The accounting program's file beside the test executable, put there (unless it is already) for one
// test. Tests of this executable run as parallel processes, so the folder is held under a lock.
struct FileBesideServer {
    // The file is created only when it does not already exist, so a real file already in that
    // place is left as it is.
    std::string Path = JoinPath(ExeFolder(), "Brantoll_Polaczenia.dat");
    // The lock file sits in the same folder; the exclusive flock is held until the destructor
    // closes the descriptor.
    int Lock = ::open(JoinPath(ExeFolder(), ".beside-server.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Records whether this object wrote the file, so the destructor removes only a file it
    // created.
    bool Created = false;
    FileBesideServer() {
        if (Lock >= 0) ::flock(Lock, LOCK_EX);
        Created = !FileExists(Path);
        if (Created) WriteFileAtomic(Path, SampleText);
    }
    ~FileBesideServer() {
        if (Created) std::filesystem::remove(Path);
        if (Lock >= 0) ::close(Lock);
    }
};

// UTF-16LE with its FF FE mark, each code unit written low byte first; for example 'A' (0x0041)
// becomes 41 00.
std::string Utf16LeWithBom(const std::string& utf8) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : Utf8ToUtf16(utf8)) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

}  // namespace

TEST(ConnectionsFile, ReadsPlainUtf16AndTheDefaultRules) {
    TempDir dir;
    const std::string file = JoinPath(dir.Path, "Brantoll_Polaczenia.dat");
    WriteFileAtomic(file, Utf16LeWithBom(SampleText));
    TDbConnectionConfig config;
    config.LoadFromFile(file);
    ASSERT_EQ(config.Count(), 2);              // BIURO repeats Biuro: the first section wins
    EXPECT_EQ(config.DefaultName(), "Biuro");  // "Default" names no connection: the first one
    TDbConnectionParams p;
    ASSERT_TRUE(config.GetDefault(p));
    EXPECT_EQ(p.Provider, "SQL Server");
    EXPECT_EQ(p.Server, "srv\\SQL");
    EXPECT_EQ(p.Port, 1433);
    EXPECT_TRUE(p.WindowsAuthentication);  // SQL Server without a user name
    // The "Option." prefix is stripped whatever its case, and each option line ends with CRLF.
    EXPECT_EQ(p.SpecificOptions, "SQL Server.Provider=prCompact\r\nLogin Prompt=False\r\n");
    // Find matches names whatever their case.
    ASSERT_TRUE(config.Find("lokalna", p));
    EXPECT_FALSE(p.WindowsAuthentication);
    EXPECT_EQ(p.Database, "/srv/dane.db");
    EXPECT_FALSE(config.Find("brak", p));
    // A failed Find resets the output to empty parameters instead of leaving Lokalna's values in
    // it.
    EXPECT_EQ(p, TDbConnectionParams{});
}

TEST(ConnectionsFile, SavesEncryptedAndReloadsUnchanged) {
    TempDir dir;
    const std::string file = JoinPath(dir.Path, "sub/Quillmere_Polaczenia.dat");
    TDbConnectionConfig config;
    config.LoadFromText(SampleText);
    // SetDefaultName matches names whatever their case and stores the section's own spelling.
    config.SetDefaultName("LOKALNA");
    EXPECT_EQ(config.DefaultName(), "Lokalna");
    config.SaveToFile(file);
    const std::string stored = ReadFileBytes(file);
    EXPECT_TRUE(TFileEncryption::IsEncrypted(TBytes(stored.begin(), stored.end())));
    // No temporary file is left behind after saving.
    EXPECT_FALSE(FileExists(file + ".tmp"));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // passwords inside: owner only
    TDbConnectionConfig again;
    again.LoadFromFile(file);
    EXPECT_EQ(again.DefaultName(), "Lokalna");
    ASSERT_EQ(again.Count(), config.Count());
    for (int i = 0; i < config.Count(); ++i) EXPECT_EQ(again.GetItem(i), config.GetItem(i));
    // The reloaded text starts with the default line and a blank line, then a section with the
    // "Connection:" prefix: 9+2, 15+2, 2 and 12 characters make 42.
    EXPECT_EQ(again.ToText().substr(0, 42), "[General]\r\nDefault=Lokalna\r\n\r\n[Connection:");
}

TEST(ConnectionsFile, AContainerUnderAnotherKeyFailsWithTheContainerMessage) {
    TempDir dir;
    const std::string file = JoinPath(dir.Path, "x_Polaczenia.dat");
    // Sealed with a key of 32 bytes of 7, so the config's own load cannot open it.
    const TBytes sealed = TFileEncryption::Encrypt(TBytes{'[', 'G', ']'}, TBytes(32, 7));
    WriteFileAtomic(file, std::string(sealed.begin(), sealed.end()));
    TDbConnectionConfig config;
    try {
        config.LoadFromFile(file);
        FAIL();
    } catch (const EFileEncryption& e) {
        EXPECT_STREQ(
            e.what(),
            "Nie można odszyfrować danych: plik jest uszkodzony, został zmodyfikowany lub klucz jest "
            "nieprawidłowy.");
    }
    // A missing file throws nothing and loads no connection, so there is no default.
    config.LoadFromFile(JoinPath(dir.Path, "missing.dat"));
    TDbConnectionParams p;
    EXPECT_FALSE(config.GetDefault(p));
}

TEST(ConnectionsFile, EditingRules) {
    TDbConnectionConfig config;
    // A name that is blank, empty or contains [ or ] throws, and the message quotes the name as
    // given.
    for (const char* bad : {"  ", "a[b", "x]", ""}) {
        TDbConnectionParams p;
        p.Name = bad;
        try {
            config.AddOrUpdate(p);
            FAIL() << bad;
        } catch (const EDbConnectionConfig& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Nieprawidłowa nazwa połączenia \"") + bad +
                                                 "\". Nazwa nie może być pusta ani zawierać znaków [ ].");
        }
    }
    auto named = [](const char* name, const char* server) {
        TDbConnectionParams p;
        p.Name = name;
        p.Server = server;
        return p;
    };
    // Only a2 has a server, so the item that replaced A can be told apart.
    const TDbConnectionParams a = named("A", ""), b = named("B", ""), a2 = named("a", "s");
    config.AddOrUpdate(a);
    config.AddOrUpdate(b);
    config.AddOrUpdate(a2);  // replaces A in its place
    EXPECT_EQ(config.GetNames(), (std::vector<std::string>{"a", "B"}));
    // DefaultName still reports "A", the spelling it had before the item was renamed "a".
    EXPECT_EQ(config.DefaultName(), "A");
    EXPECT_THROW(config.SetDefaultName("C"), EDbConnectionConfig);
    // Deleting matches names whatever their case; the default moves to the remaining connection.
    config.Delete("A");
    EXPECT_EQ(config.DefaultName(), "B");
    // Only one item is left, so index 1 is out of range.
    EXPECT_THROW(config.GetItem(1), EArgumentOutOfRangeException);
    config.Delete("b");
    // With no connections left, the default is empty.
    EXPECT_EQ(config.DefaultName(), "");
}

TEST(ConnectionsFile, NamesAndTheDesktopProgramsFiles) {
    // The file name is the executable's base name followed by "_Polaczenia.dat".
    EXPECT_EQ(TDbConnectionConfig::FileNameOf("/opt/Brantoll/Brantoll.exe"), "Brantoll_Polaczenia.dat");
    // A file with any other name is returned unchanged.
    EXPECT_EQ(TDbConnectionConfig::LocateFile("/srv/inny.dat"), "/srv/inny.dat");
    TempDir dir;
    setenv("ProgramData", dir.Path.c_str(), 1);
    setenv("ZEQ_MACHINE_ROOT", (dir.Path + "/machine").c_str(), 1);  // no uninstall entries of this machine
    // The accounting program sits beside the server, so its file is found there; the same file named
    // through the folder is listed once.
    const FileBesideServer file;
    const std::string& beside = file.Path;
    // An empty folder searches every route; the file beside the server must appear once in the
    // result.
    const std::vector<std::string> found = AccountingConnectionFiles("");
    EXPECT_EQ(std::count(found.begin(), found.end(), ExpandFileName(beside)), 1);
    EXPECT_EQ(AccountingConnectionFiles(ExeFolder()), (std::vector<std::string>{ExpandFileName(beside)}));
    // A folder without the file gives an empty list.
    EXPECT_TRUE(AccountingConnectionFiles(dir.Path).empty());
    unsetenv("ZEQ_MACHINE_ROOT");
    unsetenv("ProgramData");
}

TEST(ConnectionsFile, DesktopProgramsFilesAreFoundInTheirInstalledCopiesOnce) {
    TempDir dir;
    setenv("ProgramData", (dir.Path + "/common").c_str(), 1);
    setenv("ZEQ_MACHINE_ROOT", (dir.Path + "/machine").c_str(), 1);
    // An installed accounting program (it left an uninstaller) with its working copy in its data folder.
    const std::string program = JoinPath(dir.Path, "Brantoll");
    const std::string original = JoinPath(program, "Brantoll_Polaczenia.dat");
    const std::string copy = JoinPath(dir.Path, "common/ZEQ Software/Brantoll/Brantoll_Polaczenia.dat");
    ForceDirectories(program);
    ForceDirectories(ExtractFileDir(copy));
    WriteFileAtomic(JoinPath(program, "unins000.exe"), "MZ");
    WriteFileAtomic(original, SampleText);
    // The program left an uninstaller, but with no copy in the data folder yet the original is
    // returned.
    EXPECT_EQ(TDbConnectionConfig::LocateFile(original), original);  // no copy yet
    WriteFileAtomic(copy, SampleText);
    EXPECT_EQ(TDbConnectionConfig::LocateFile(original), copy);
    // Only the program's own connections file is redirected to the data folder.
    EXPECT_EQ(TDbConnectionConfig::LocateFile(JoinPath(program, "Inny.dat")), JoinPath(program, "Inny.dat"));

    // The install folders of its uninstall entries: the program's folder and the server's own, where a
    // second file sits. Each file found through two routes is listed once, in the order of the routes.
    const std::string uninstall = std::string("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
                                  AccountingInstallerId + "_is1]\n";
    ForceDirectories(JoinPath(dir.Path, "machine"));
    // The program's folder is listed under LocalMachine and the server's folder under CurrentUser.
    WriteFileAtomic(JoinPath(dir.Path, "machine/registry.ini"),
                    "[HKEY_LOCAL_MACHINE" + uninstall + "InstallLocation=" + program + "\n" +
                        "[HKEY_CURRENT_USER" + uninstall + "InstallLocation=" + ExeFolder() + "\n");
    const FileBesideServer beside;
    // The file beside the server comes first and then the installed copy, not the original in the
    // program folder.
    EXPECT_EQ(AccountingConnectionFiles(""), (std::vector<std::string>{ExpandFileName(beside.Path), copy}));
    unsetenv("ZEQ_MACHINE_ROOT");
    unsetenv("ProgramData");
}
