/*
 * Decides whether a program runs installed or portable, and derives from that where its data files
 * live. An installed folder is one that holds an uninstaller, lies under a Program Files
 * variable's folder, or exists but refuses a new file. For the running program (empty executable
 * name) the decision is cached in an atomic until ForgetRunningProgramDecision. DataFilePath
 * copies a data file from the program folder into the installed data folder on first use.
 * InstallFolders reads install locations from the machine registry's uninstall entries. All file
 * access goes through FileCalls.
 */
#include "foundation/uAppDataDirectory.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "core/FileUtils.h"
#include "core/Text.h"
#include "foundation/FileCalls.h"
#include "foundation/MachineRegistry.h"

namespace fs = std::filesystem;

namespace {

enum TDecision { dUnknown, dPortable, dInstalled };
// Holds a TDecision as an int; dUnknown means not yet decided.
std::atomic<int> GRunningProgramDecision{dUnknown};

// A second part that is a full path stands alone.
std::string CombinePath(const std::string& A, const std::string& B) {
    // Example: ("/opt/app", "/etc/x.ini") gives "/etc/x.ini"; ("/opt/app", "x.ini") joins the two.
    return !B.empty() && B.front() == '/' ? B : JoinPath(A, B);
}

// The user's temporary folder; a folder anyone may write to is refused, since files found under the
// data root are trusted.
std::string PrivateTempFolder() {
    // Example: TMPDIR unset and /tmp writable by others gives /var/lib; a failed stat also gives
    // /var/lib.
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = ExcludeTrailingPathDelimiter(tmp && *tmp ? tmp : "/tmp");
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && (info.st_mode & S_IWOTH) == 0) return folder;
    return "/var/lib";
}

std::string NewGuidText() {
    std::random_device random;
    // Four random 32-bit words fill a braced GUID pattern with fixed version and variant bits; the
    // text only serves to make a probe file name no other call picks.
    unsigned words[4] = {random(), random(), random(), random()};
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%04X%08X}", words[0], words[1] >> 16,
                  (words[1] & 0x0FFF) | 0x4000, (words[2] >> 16 & 0x3FFF) | 0x8000, words[2] & 0xFFFF,
                  words[3]);
    return text;
}

bool HoldsUninstaller(const std::string& AFolder) {
    // The match is case-sensitive, since fnmatch gets no flags.
    for (const std::string& name : FileCalls().FileNames(AFolder))
        if (fnmatch("unins*.exe", name.c_str(), 0) == 0) return true;
    return false;
}

bool IsUnderProgramFiles(const std::string& AFolder) {
    if (Trim(AFolder).empty()) return false;
    // Both sides end in exactly one separator, so a root /pf matches /pf/app but not /pfx.
    std::string folder = NormalizeFolder(AFolder);
    for (const char* name : {"ProgramFiles", "ProgramW6432", "ProgramFiles(x86)"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string root = NormalizeFolder(value);
        if (folder.compare(0, root.size(), root) == 0) return true;
    }
    return false;
}

bool CanWriteToFolder(const std::string& AFolder) {
    if (Trim(AFolder).empty() || !FileCalls().DirectoryExists(AFolder)) return false;
    // A fresh name on each call keeps probes from colliding with each other or with a real file.
    return FileCalls().ProbeNewFile(JoinPath(AFolder, "~zeq-zapis-" + NewGuidText() + ".tmp"));
}

bool IsInstalledFolder(const std::string& AFolder) {
    // A missing folder fails the last test, since only an existing folder that rejects a new file
    // counts.
    return HoldsUninstaller(AFolder) || IsUnderProgramFiles(AFolder) ||
           (FileCalls().DirectoryExists(AFolder) && !CanWriteToFolder(AFolder));
}

std::string UninstallKeyPath(const std::string& AAppId) {
    std::string id = Trim(AAppId);
    // Example: "ABC" becomes "{ABC}", and the key ends in "\{ABC}_is1"; a text already starting
    // with a brace is kept as it is.
    if (id.empty() || id.front() != '{') id = "{" + id + "}";
    return "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + id + "_is1";
}

void AddUniqueFolder(std::vector<std::string>& AFolders, const std::string& AValue) {
    // Duplicates are found by exact byte comparison after trimming and dropping a trailing
    // separator; first-seen order is kept.
    std::string folder = ExcludeTrailingPathDelimiter(Trim(AValue));
    if (folder.empty()) return;
    for (const std::string& known : AFolders)
        if (known == folder) return;
    AFolders.push_back(folder);
}

}  // namespace

std::string ExeFullPath(const std::string& AExeFileName) {
    return AExeFileName.empty() ? ExeFileName() : ExpandFileName(AExeFileName);
}

std::string ExeFolder(const std::string& AExeFileName) {
    return ExtractFileDir(ExeFullPath(AExeFileName));
}

std::string ExeBaseName(const std::string& AExeFileName) {
    // Example: "/opt/app/prog.exe" gives "prog".
    std::string name = AExeFileName.empty() ? ExeFileName() : AExeFileName;
    return fs::path(name).stem().string();
}

std::string NormalizeFolder(const std::string& APath) {
    // ExeFullPath expands a relative path to a full one before the trailing separator is set.
    if (Trim(APath).empty()) return "";
    std::string folder = ExcludeTrailingPathDelimiter(ExeFullPath(APath));
    return folder.back() == '/' ? folder : folder + "/";
}

std::string CommonDataRoot() {
    const char* common = std::getenv("ProgramData");
    // Three cases: unset gives /var/lib, set and non-empty gives its value, and set but empty
    // gives PrivateTempFolder.
    std::string folder = !common   ? "/var/lib"
                         : *common ? ExcludeTrailingPathDelimiter(common)
                                   : PrivateTempFolder();
    return JoinPath(folder, "ZEQ Software");
}

std::string InstalledDataFolder(const std::string& AExeFileName) {
    return JoinPath(CommonDataRoot(), ExeBaseName(AExeFileName));
}

bool IsInstalled(const std::string& AExeFileName, const std::string& AFolder) {
    // An explicit executable name is judged anew on each call. Only the running program's decision
    // is cached, and AFolder is consulted only while none is stored.
    if (!AExeFileName.empty()) return IsInstalledFolder(AFolder);
    int decision = GRunningProgramDecision.load();
    if (decision == dUnknown) {
        decision = IsInstalledFolder(AFolder) ? dInstalled : dPortable;
        GRunningProgramDecision.store(decision);
    }
    return decision == dInstalled;
}

std::string DataFolder(const std::string& AExeFileName) {
    std::string folder = ExeFolder(AExeFileName);
    return IsInstalled(AExeFileName, folder) ? InstalledDataFolder(AExeFileName) : folder;
}

std::string DataFilePath(const std::string& AFileName, const std::string& AExeFileName) {
    std::string folder = ExeFolder(AExeFileName);
    std::string source = CombinePath(folder, AFileName);
    if (!IsInstalled(AExeFileName, folder)) return source;
    std::string result = CombinePath(InstalledDataFolder(AExeFileName), AFileName);
    IFileCalls& calls = FileCalls();
    // The copy is made only when the data folder lacks the file and the program folder has it. A
    // folder that cannot be created is not reported here, since the copy then fails. If the copy
    // fails but the target exists afterwards, the target is used; otherwise the program folder's
    // file is returned.
    if (!calls.FileExists(result) && calls.FileExists(source)) {
        std::string error;
        TFileFault folderFault;  // a folder that cannot be made shows as a failed copy
        calls.ForceDirectories(ExtractFileDir(result), folderFault);
        if (!calls.CopyNewFile(source, result, error) && !calls.FileExists(result)) return source;
    }
    return result;
}

std::string FindDataFile(const std::string& AFileName, const std::string& AExeFileName) {
    std::string folder = ExeFolder(AExeFileName);
    // The data folder is searched first only when installed; a portable program looks only beside
    // the executable.
    if (IsInstalled(AExeFileName, folder)) {
        std::string copy = CombinePath(InstalledDataFolder(AExeFileName), AFileName);
        if (FileCalls().FileExists(copy)) return copy;
    }
    std::string source = CombinePath(folder, AFileName);
    return FileCalls().FileExists(source) ? source : "";
}

std::vector<std::string> InstallFolders(const std::string& AAppId) {
    std::vector<std::string> folders;
    std::string key = UninstallKeyPath(AAppId);
    TMachineRegistry registry = TMachineRegistry::Load();
    // Eight lookups in order: local machine in the 64-bit and then the 32-bit view, then the
    // current user in both views, each with both value names. The current user's two views name
    // the same section, so AddUniqueFolder drops their repeats.
    for (TRegistryRoot root : {TRegistryRoot::LocalMachine, TRegistryRoot::CurrentUser})
        for (TRegistryView view : {TRegistryView::Bits64, TRegistryView::Bits32})
            for (const char* name : {"InstallLocation", "Inno Setup: App Path"}) {
                std::string value;
                if (registry.ReadString(root, view, key, name, value)) AddUniqueFolder(folders, value);
            }
    return folders;
}

void ForgetRunningProgramDecision() {
    GRunningProgramDecision.store(dUnknown);
}
