/*
 * Tests how a program's data folder is chosen. A program counts as installed when it has an
 * uninstaller beside it, sits under a ProgramFiles-style folder, or its folder refuses new files;
 * otherwise it is portable. The tests also cover where the common data root lies and how data
 * files are copied or found. Every test starts from a fresh temporary folder with the listed
 * environment variables cleared and later restored, a machine root holding no uninstall entries,
 * and TFakeCalls installed through SetFileCalls so that probes and copies can be counted or made
 * to fail. The cached decision about the running program is forgotten before and after each test
 * so that no answer carries over.
 */
#include "foundation/uAppDataDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "core/FileUtils.h"
#include "foundation/FileCalls.h"
#include "foundation/MachineRegistry.h"

namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so a test can put a file deep inside a fresh temporary tree
// with one call.
void WriteAll(const std::string& APath, const std::string& AData) {
    ForceDirectories(ExtractFileDir(APath));
    WriteFileAtomic(APath, AData);
}

// Real file calls, except a folder that refuses new files and a copy that fails when asked.
class TFakeCalls : public IFileCalls {
public:
    // Parent folder whose probes report failure; while empty, every probe goes to the real call.
    std::string ReadOnlyFolder;
    bool FailCopy = false;
    // Counts every copy attempt, failed ones included, so a test can check that a copy happened
    // exactly once or never.
    int Copies = 0;
    // Every probed path, in order; WriteProbeLeavesNothingBehind reads the probe's file name from
    // here.
    std::vector<std::string> Probes;

    bool ProbeNewFile(const std::string& APath) override {
        Probes.push_back(APath);
        // The parent path must equal the folder exactly, so a probe in a subfolder of the
        // read-only folder still goes to the real call.
        if (!ReadOnlyFolder.empty() && fs::path(APath).parent_path() == ReadOnlyFolder) return false;
        return IFileCalls::ProbeNewFile(APath);
    }
    bool CopyNewFile(const std::string& AFrom, const std::string& ATo, std::string& AError) override {
        ++Copies;
        if (!FailCopy) return IFileCalls::CopyNewFile(AFrom, ATo, AError);
        // A failed copy reports this text through AError, as a real copy error would.
        AError = "Brak miejsca na dysku.";
        return false;
    }
};

// Every variable the tests touch. SetUp saves and clears each one and TearDown restores it, so the
// environment of the process running the tests never reaches a case.
const char* const KVariables[] = {"ProgramData",       "ProgramFiles", "ProgramW6432",
                                  "ProgramFiles(x86)", "TMPDIR",       "ZEQ_MACHINE_ROOT"};

class AppDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/appdata-XXXXXX";
        Dir = mkdtemp(pattern);
        for (const char* name : KVariables) {
            const char* value = std::getenv(name);
            // Only variables that were set are saved; TearDown unsets the rest instead of setting
            // them to empty text.
            if (value) Saved[name] = value;
            ::unsetenv(name);
        }
        ::setenv("ProgramData", (Dir + "/common").c_str(), 1);
        ::setenv("ZEQ_MACHINE_ROOT", (Dir + "/machine").c_str(), 1);  // no uninstall entries of this machine
        Calls = std::make_shared<TFakeCalls>();
        SetFileCalls(Calls);
        // The decision about the running program stays cached between calls (see
        // RunningProgramDecisionIsKept), so each test clears it.
        ForgetRunningProgramDecision();
    }
    void TearDown() override {
        // Removes the fake before the temporary folder it may point at is deleted.
        SetFileCalls(nullptr);
        ForgetRunningProgramDecision();
        for (const char* name : KVariables) {
            auto saved = Saved.find(name);
            if (saved == Saved.end())
                ::unsetenv(name);
            else
                ::setenv(name, saved->second.c_str(), 1);
        }
        fs::remove_all(Dir);
    }
    // A program folder holding Brantoll.exe.
    std::string Program(const std::string& AFolder) {
        WriteAll(AFolder + "/Brantoll.exe", "MZ");
        // Tests pass this full path on as the executable's path.
        return AFolder + "/Brantoll.exe";
    }
    // The data folder an installed program is expected to get, under the ProgramData folder that
    // SetUp points at Dir/common.
    std::string Installed() const { return Dir + "/common/ZEQ Software/Brantoll"; }

    std::string Dir;
    std::map<std::string, std::string> Saved;
    std::shared_ptr<TFakeCalls> Calls;
};

TEST_F(AppDataTest, NamesOfAnExecutable) {
    EXPECT_EQ(ExeFullPath("/opt/a/../b/Brantoll.exe"), "/opt/b/Brantoll.exe");
    EXPECT_EQ(ExeFolder("/opt/b/Brantoll.exe"), "/opt/b");
    EXPECT_EQ(ExeBaseName("/opt/b/Brantoll.exe"), "Brantoll");
    // An empty path means the running executable, here the test binary itself, so its base name is
    // the name of the test target.
    EXPECT_EQ(ExeBaseName(""), "foundation_AppDataDirectoryTests");
    EXPECT_EQ(ExeFullPath(""), fs::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(ExeFolder(""), fs::read_symlink("/proc/self/exe").parent_path().string());
    // NormalizeFolder is expected to end with exactly one slash, collapse doubled slashes and
    // resolve "." and "..", while "/" stays as it is.
    EXPECT_EQ(NormalizeFolder("/opt/b"), "/opt/b/");
    EXPECT_EQ(NormalizeFolder("/opt/b//"), "/opt/b/");
    EXPECT_EQ(NormalizeFolder("/opt/x/../b/."), "/opt/b/");
    EXPECT_EQ(NormalizeFolder("/"), "/");
    // /opt/b lies outside the temporary folder, yet the expected data folder is the one under
    // Dir/common.
    EXPECT_EQ(InstalledDataFolder("/opt/b/Brantoll.exe"), Installed());
}

TEST_F(AppDataTest, CommonDataRootFollowsTheCommonFolderVariable) {
    // Two folders with different modes: 0700 is private to the owner, and 01777 is world-writable
    // with the sticky bit, as shared temporary folders usually are.
    std::string privateTemp = Dir + "/private", sharedTemp = Dir + "/shared";
    fs::create_directories(privateTemp);
    fs::create_directories(sharedTemp);
    ::chmod(privateTemp.c_str(), 0700);
    ::chmod(sharedTemp.c_str(), 01777);
    struct Case {
        std::optional<std::string> ProgramData, TmpDir;
        std::string Root;
    } cases[] = {
        {std::nullopt, std::nullopt, "/var/lib/ZEQ Software"},
        {"/srv/common/", std::nullopt, "/srv/common/ZEQ Software"},
        {"", privateTemp + "/", privateTemp + "/ZEQ Software"},
        // a temporary folder anyone may write to could hold planted files
        {"", sharedTemp, "/var/lib/ZEQ Software"},
    };
    // Both variables are set or cleared in every case, so no case inherits the settings of the one
    // before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Root);
        if (c.ProgramData)
            ::setenv("ProgramData", c.ProgramData->c_str(), 1);
        else
            ::unsetenv("ProgramData");
        if (c.TmpDir)
            ::setenv("TMPDIR", c.TmpDir->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        EXPECT_EQ(CommonDataRoot(), c.Root);
    }
}

TEST_F(AppDataTest, InstalledOrPortable) {
    struct Case {
        const char* Name;
        // Each lambda sets its own variables or files before naming the folder, so it runs inside
        // the loop and not while the array is built.
        std::function<std::string()> Folder;  // prepares and names the program folder
        bool Installed;
    } cases[] = {
        {"uninstaller anywhere",
         [this] {
             // An uninstaller file marks the folder as installed wherever that folder is.
             WriteAll(Dir + "/apps/u/unins000.exe", "");
             return Dir + "/apps/u";
         },
         true},
        {"under ProgramFiles",
         [this] {
             ::setenv("ProgramFiles", (Dir + "/pf").c_str(), 1);
             fs::create_directories(Dir + "/pf/ZEQ/Brantoll");
             return Dir + "/pf/ZEQ/Brantoll";
         },
         true},
        {"under ProgramFiles(x86), not yet created",
         [this] {
             ::setenv("ProgramFiles", "", 1);
             ::setenv("ProgramFiles(x86)", (Dir + "/pf86/").c_str(), 1);
             // ProgramFiles is set but empty, and the folder is never created; a path under
             // ProgramFiles(x86) still counts as installed.
             return Dir + "/pf86/Brantoll";
         },
         true},
        {"beside a Program Files folder",
         [this] {
             ::setenv("ProgramW6432", (Dir + "/pf").c_str(), 1);
             // /pfx begins with the text /pf but is not inside it, so it must count as portable:
             // the check goes by folder, not by string prefix.
             fs::create_directories(Dir + "/pfx");
             return Dir + "/pfx";
         },
         false},
        {"read-only folder",
         [this] {
             fs::create_directories(Dir + "/ro");
             // The fake refuses probes here, as a folder the user cannot write to would, and that
             // counts as installed.
             Calls->ReadOnlyFolder = Dir + "/ro";
             return Dir + "/ro";
         },
         true},
        {"writable folder",
         [this] {
             fs::create_directories(Dir + "/rw");
             return Dir + "/rw";
         },
         false},
        {"missing folder", [this] { return Dir + "/nowhere"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string folder = c.Folder();
        EXPECT_EQ(IsInstalled(folder + "/Brantoll.exe", folder), c.Installed);
        ::unsetenv("ProgramFiles");
        ::unsetenv("ProgramW6432");
        ::unsetenv("ProgramFiles(x86)");
        // Cleanup happens inside the loop because each case sets only its own variables and the
        // next case must start without them.
        Calls->ReadOnlyFolder.clear();
    }
}

TEST_F(AppDataTest, WriteProbeLeavesNothingBehind) {
    std::string exe = Program(Dir + "/rw");
    EXPECT_FALSE(IsInstalled(exe, Dir + "/rw"));
    ASSERT_EQ(Calls->Probes.size(), 1u);
    std::string probe = fs::path(Calls->Probes[0]).filename();
    // The probe file gets a fixed prefix followed by a braced identifier.
    EXPECT_EQ(probe.rfind("~zeq-zapis-{", 0), 0u) << probe;
    // The name has the length of the prefix, a braced 36-character GUID and ".tmp", so the
    // identifier follows the GUID layout.
    EXPECT_EQ(probe.size(), std::string("~zeq-zapis-{00000000-0000-0000-0000-000000000000}.tmp").size());
    // After the probe only the program file remains, so the probe file was deleted.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir + "/rw"), fs::directory_iterator()), 1);
}

TEST_F(AppDataTest, RunningProgramDecisionIsKept) {
    fs::create_directories(Dir + "/rw");
    WriteAll(Dir + "/u/unins000.exe", "");
    // An empty executable path means the running program; its first answer, portable, is cached.
    EXPECT_FALSE(IsInstalled("", Dir + "/rw"));
    // The cached answer wins even though /u holds an uninstaller.
    EXPECT_FALSE(IsInstalled("", Dir + "/u"));
    // A named executable is not the running program, so the answer for it is worked out from /u.
    EXPECT_TRUE(IsInstalled(Dir + "/u/Brantoll.exe", Dir + "/u"));  // others are computed afresh
    ForgetRunningProgramDecision();
    // After forgetting, the answer is computed again from the folder given (/u, installed) and
    // cached, so /rw now reports installed too.
    EXPECT_TRUE(IsInstalled("", Dir + "/u"));
    EXPECT_TRUE(IsInstalled("", Dir + "/rw"));
}

TEST_F(AppDataTest, DataFolderOfInstalledAndPortablePrograms) {
    std::string portable = Program(Dir + "/portable");
    std::string installed = Program(Dir + "/installed");
    WriteAll(Dir + "/installed/unins000.exe", "");
    // Without an uninstaller, the program's own folder is its data folder, with no trailing slash.
    EXPECT_EQ(DataFolder(portable), Dir + "/portable");
    EXPECT_EQ(DataFolder(installed), Installed());
}

TEST_F(AppDataTest, InstalledProgramCopiesItsDataFileOnFirstUse) {
    std::string exe = Program(Dir + "/installed");
    WriteAll(Dir + "/installed/unins000.exe", "");
    WriteAll(Dir + "/installed/polaczenia.dat", "first");
    std::string copy = Installed() + "/polaczenia.dat";

    // The first call copies the file from the program folder into the data folder and returns the
    // copy's path.
    EXPECT_EQ(DataFilePath("polaczenia.dat", exe), copy);
    EXPECT_EQ(ReadFileBytes(copy), "first");
    WriteAll(Dir + "/installed/polaczenia.dat", "second");
    EXPECT_EQ(DataFilePath("polaczenia.dat", exe), copy);
    // A later change to the file in the program folder does not overwrite a copy that already
    // exists.
    EXPECT_EQ(ReadFileBytes(copy), "first");
    EXPECT_EQ(Calls->Copies, 1);

    // Neither file: the data folder's path, nothing created.
    EXPECT_EQ(DataFilePath("brak.dat", exe), Installed() + "/brak.dat");
    // With nothing to copy, DataFilePath only names the path and creates no file.
    EXPECT_FALSE(fs::exists(Installed() + "/brak.dat"));
}

TEST_F(AppDataTest, FailedCopyFallsBackToTheProgramFolder) {
    std::string exe = Program(Dir + "/installed");
    WriteAll(Dir + "/installed/unins000.exe", "");
    WriteAll(Dir + "/installed/polaczenia.dat", "x");
    Calls->FailCopy = true;
    // When the copy fails, the program folder's file is returned, so the program still reads the
    // original.
    EXPECT_EQ(DataFilePath("polaczenia.dat", exe), Dir + "/installed/polaczenia.dat");
    EXPECT_FALSE(fs::exists(Installed() + "/polaczenia.dat"));
}

TEST_F(AppDataTest, PortableProgramUsesItsOwnFolder) {
    std::string exe = Program(Dir + "/portable");
    WriteAll(Dir + "/portable/polaczenia.dat", "x");
    // A file planted in the common data folder must be ignored by a portable program.
    WriteAll(Installed() + "/polaczenia.dat", "planted");
    EXPECT_EQ(DataFilePath("polaczenia.dat", exe), Dir + "/portable/polaczenia.dat");
    EXPECT_EQ(FindDataFile("polaczenia.dat", exe), Dir + "/portable/polaczenia.dat");
    fs::remove(Dir + "/portable/polaczenia.dat");
    EXPECT_EQ(FindDataFile("polaczenia.dat", exe), "");  // the common copy is not this program's
    // Portable programs never copy, whichever function asks for the file.
    EXPECT_EQ(Calls->Copies, 0);
}

TEST_F(AppDataTest, FindDataFilePrefersTheInstalledCopy) {
    std::string exe = Program(Dir + "/installed");
    WriteAll(Dir + "/installed/unins000.exe", "");
    WriteAll(Dir + "/installed/polaczenia.dat", "x");
    // No copy exists yet, so the program folder's file is found and FindDataFile makes no copy.
    EXPECT_EQ(FindDataFile("polaczenia.dat", exe), Dir + "/installed/polaczenia.dat");
    WriteAll(Installed() + "/polaczenia.dat", "y");
    // Once the copy exists in the data folder, it wins over the original.
    EXPECT_EQ(FindDataFile("polaczenia.dat", exe), Installed() + "/polaczenia.dat");
    EXPECT_EQ(FindDataFile("brak.dat", exe), "");
    EXPECT_EQ(Calls->Copies, 0);
}

TEST_F(AppDataTest, InstallFoldersComeFromTheMachineRegistry) {
    ::setenv("ZEQ_MACHINE_ROOT", (Dir + "/machine").c_str(), 1);
    EXPECT_TRUE(InstallFolders("A1B2").empty());  // no registry file at all

    // One key path shared by several roots and views, so that each section below differs only in
    // root and view.
    const std::string uninstall = "\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{A1B2}_is1]\n";
    // The file starts with a UTF-8 BOM and a comment line, mixes CRLF and LF line ends, and
    // changes the case of keys and value names; the reader has to accept all of these.
    WriteAll(
        Dir + "/machine/registry.ini",
        "\xEF\xBB\xBF; uninstall entries\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE" +
            uninstall +
            "InstallLocation=/opt/Brantoll/\r\n"
            "Inno Setup: App Path=/opt/Brantoll\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node" +
            uninstall +
            "inno setup: app path=/opt/Brantoll32\n"
            "[hkey_current_user\\software" +
            uninstall +
            "InstallLocation=  /home/kadry/Brantoll  \n"
            "Inno Setup: App Path=\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{OTHER}_is1]\n"
            "InstallLocation=/opt/Other\n");

    // In order of the sections: /opt/Brantoll/ and /opt/Brantoll from the first section give one
    // entry; the spaces around the user's path are trimmed; the empty App Path is skipped; OTHER's
    // section stays out.
    const std::vector<std::string> expected = {"/opt/Brantoll", "/opt/Brantoll32", "/home/kadry/Brantoll"};
    EXPECT_EQ(InstallFolders("A1B2"), expected);
    // Spaces and braces around the identifier are removed before lookup.
    EXPECT_EQ(InstallFolders(" {A1B2} "), expected);
    EXPECT_EQ(InstallFolders("OTHER"), std::vector<std::string>{"/opt/Other"});
    EXPECT_TRUE(InstallFolders("C3D4").empty());
}

// Both values sit under the same key path. LocalMachine's 64-bit view does not see the Wow6432Node
// section, but its 32-bit view does; CurrentUser gives the same value in both views. Root and key
// are matched whatever their case ("Software" against "SOFTWARE"), and so is the value name "a".
TEST(MachineRegistryTest, ViewsOfTheSameKey) {
    TMachineRegistry registry = TMachineRegistry::Parse(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Zeq]\nA=32\n"
        "[HKEY_CURRENT_USER\\Software\\Zeq]\nA=user\n");
    struct Case {
        TRegistryRoot Root;
        TRegistryView View;
        const char* Value;  // null: not found
    } cases[] = {
        {TRegistryRoot::LocalMachine, TRegistryView::Bits64, nullptr},
        {TRegistryRoot::LocalMachine, TRegistryView::Bits32, "32"},
        {TRegistryRoot::CurrentUser, TRegistryView::Bits64, "user"},
        {TRegistryRoot::CurrentUser, TRegistryView::Bits32, "user"},
    };
    for (const Case& c : cases) {
        std::string value;
        // ReadString reports whether the value was found; the text is checked only when it was.
        EXPECT_EQ(registry.ReadString(c.Root, c.View, "SOFTWARE\\Zeq", "a", value), c.Value != nullptr);
        if (c.Value) {
            EXPECT_EQ(value, c.Value);
        }
    }
}

}  // namespace
