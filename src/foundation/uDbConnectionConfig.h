#pragma once
// The connections file shared with the desktop programs: a list of named database connections, stored
// as an ini text inside the encrypted container (plain text is read too), named after a program's
// executable with "_Polaczenia.dat".
#include <string>
#include <vector>

#include "core/Exception.h"

QUILL_DECLARE_EXCEPTION(EDbConnectionConfig, Exception);

struct TDbConnectionParams {
    std::string Name;
    std::string Provider;  // "SQL Server", "SQLite", "SQL Server Compact", ...
    std::string Server;
    int Port = 0;  // 0: the provider's default
    std::string Database;
    std::string UserName;
    std::string Password;
    std::string SpecificOptions;  // "name=value" lines, each ended by CR LF
    bool WindowsAuthentication = false;

    bool operator==(const TDbConnectionParams&) const = default;
};

class TDbConnectionConfig {
public:
    // Base name of the executable (the running one when empty) + "_Polaczenia.dat".
    static std::string FileNameOf(const std::string& AExeFileName);
    // That program's own connections file: beside it, or in its installed data folder.
    static std::string DefaultFileName(const std::string& AExeFileName);
    // A desktop program's connections file in its program folder is redirected to the working copy in
    // its installed data folder when that copy exists; any other name is returned unchanged.
    static std::string LocateFile(const std::string& AFileName);

    // Replaces the list with the file's connections; a missing file leaves the list empty. Raises
    // EFileEncryption for a container that cannot be decrypted, EInOutError for a read error.
    void LoadFromFile(const std::string& AFileName);
    // Writes the list encrypted, through a temporary file moved over the target.
    void SaveToFile(const std::string& AFileName) const;
    void Clear();
    int IndexOf(const std::string& AName) const;
    bool Find(const std::string& AName, TDbConnectionParams& AParams) const;
    bool GetDefault(TDbConnectionParams& AParams) const;
    void AddOrUpdate(const TDbConnectionParams& AParams);
    void Delete(const std::string& AName);
    std::vector<std::string> GetNames() const;
    // Raises EArgumentOutOfRangeException for an index outside 0..Count-1.
    TDbConnectionParams GetItem(int AIndex) const;

    int Count() const { return static_cast<int>(FConnections.size()); }
    const std::string& DefaultName() const { return FDefaultName; }
    void SetDefaultName(const std::string& Value);

    // The ini text of the list, as it is stored (exposed for tests and tools).
    std::string ToText() const;
    void LoadFromText(const std::string& AText);

private:
    std::vector<TDbConnectionParams> FConnections;
    std::string FDefaultName;
};

// The existing connections files of the accounting program: AFolder's file when AFolder is given,
// else beside the server, in its common data folder and in its install folders, each path once.
std::vector<std::string> AccountingConnectionFiles(const std::string& AFolder);
// The HR program's candidates in the same order (not checked for existence).
std::vector<std::string> HrProgramConnectionFileCandidates();

// The installer identifiers of the desktop programs, whose uninstall entries name their install folders.
extern const char* const AccountingInstallerId;
extern const char* const HrProgramInstallerId;
