/*
 * Loads, saves and finds the per-program connections file, an INI text stored in an encrypted
 * container. LoadFromText turns each "Connection:" section into a TDbConnectionParams and picks
 * the default. ToText writes them back, so a load followed by a save keeps the same keys. The list
 * and the default name are the shared state: AddOrUpdate, Delete and SetDefaultName keep the
 * default pointing at a listed name or empty. The free functions at the end build the lists of
 * candidate file paths for two programs.
 */
#include "foundation/uDbConnectionConfig.h"

#include "core/FileUtils.h"
#include "core/Format.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "foundation/uAppDataDirectory.h"
#include "foundation/uFileEncryption.h"

const char* const AccountingInstallerId = "{5B0E7C4A-1D2F-4B8E-9A63-2C7D4E1F0A11}";
const char* const HrProgramInstallerId = "{8D3A6F21-7C4B-4E9D-B2A5-6F1E0C9D3B22}";

namespace {

constexpr const char* FileSuffix = "_Polaczenia.dat";
// Each length must equal its string's length, because substr cuts the prefix or suffix by this
// number: "_Polaczenia.dat" has 15 characters, "Connection:" 11 and "Option." 7.
constexpr size_t FileSuffixLength = 15;
constexpr const char* ConnectionPrefix = "Connection:";
constexpr size_t ConnectionPrefixLength = 11;
constexpr const char* OptionPrefix = "Option.";
constexpr size_t OptionPrefixLength = 7;

// The file's bytes as UTF-8 text: a container is decrypted first, then a byte-order mark of UTF-8 or
// UTF-16 (either order) picks the encoding; without one the text is UTF-8.
std::string ReadConnectionsText(const std::string& AFileName) {
    std::string data = ReadFileBytes(AFileName);
    const TBytes bytes(data.begin(), data.end());
    if (TFileEncryption::IsEncrypted(bytes)) {
        const TBytes plain = TFileEncryption::Decrypt(bytes);
        data.assign(plain.begin(), plain.end());
    }
    // A UTF-8 byte-order mark is only cut off; the bytes after it are already UTF-8.
    if (data.size() >= 3 && data.compare(0, 3, "\xEF\xBB\xBF") == 0) return data.substr(3);
    const bool littleEndian = data.size() >= 2 && uint8_t(data[0]) == 0xFF && uint8_t(data[1]) == 0xFE;
    const bool bigEndian = data.size() >= 2 && uint8_t(data[0]) == 0xFE && uint8_t(data[1]) == 0xFF;
    if (!littleEndian && !bigEndian) return data;
    std::u16string text;
    // Starts at 2 to skip the mark and drops an odd last byte; FF FE 41 00 gives "A", and FE FF 00
    // 41 gives the same.
    for (size_t i = 2; i + 1 < data.size(); i += 2) {
        const uint8_t a = uint8_t(data[i]), b = uint8_t(data[i + 1]);
        text.push_back(littleEndian ? char16_t(a | (b << 8)) : char16_t((a << 8) | b));
    }
    return Utf16ToUtf8(text);
}

// The system's text without the trailing spaces, control characters and full stops.
std::string ShortSystemText(int error) {
    std::string text = ErrnoMessage(error);
    // Trims the end only: "No such file or directory.\n" becomes "No such file or directory", so
    // the message reads well after the colon.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

void WriteConnectionsText(const std::string& AFileName, const std::string& AText) {
    const TBytes plain(AText.begin(), AText.end());
    const TBytes sealed = TFileEncryption::Encrypt(plain);
    // Owner-only: the container's key ships with the programs, so the passwords inside need the mode.
    const int error = TryWriteFileAtomic(
        AFileName, std::string_view(reinterpret_cast<const char*>(sealed.data()), sealed.size()), 0600);
    if (error)
        throw EDbConnectionConfig(
            Format("Nie można zapisać pliku \"%s\": %s", AFileName, ShortSystemText(error)));
}

void CheckConnectionName(const std::string& AName) {
    // A blank or all-space name is refused, and so is a bracket, because the name becomes part of
    // the "[Connection:name]" section header.
    if (Trim(AName).empty() || AName.find_first_of("[]") != std::string::npos)
        throw EDbConnectionConfig(
            Format("Nieprawidłowa nazwa połączenia \"%s\". Nazwa nie może być pusta ani zawierać znaków [ ].",
                   AName));
}

void AddConnectionFileCandidate(std::vector<std::string>& AList, const std::string& ACandidate) {
    // Paths that do not exist are skipped, and duplicates are removed after expansion by exact
    // string comparison.
    if (ACandidate.empty() || !FileExists(ACandidate)) return;
    const std::string full = ExpandFileName(ACandidate);
    for (const std::string& existing : AList)
        if (existing == full) return;
    AList.push_back(full);
}

// Beside the server, in the program's common data folder, in its install folders: in that order.
std::vector<std::string> ProgramCandidates(const std::string& AExeName, const std::string& AInstallerId) {
    const std::string file = TDbConnectionConfig::FileNameOf(AExeName);
    std::vector<std::string> candidates;
    candidates.push_back(FindDataFile(file, JoinPath(ExeFolder(), AExeName)));
    candidates.push_back(JoinPath(InstalledDataFolder(AExeName), file));
    for (const std::string& folder : InstallFolders(AInstallerId))
        candidates.push_back(FindDataFile(file, JoinPath(folder, AExeName)));
    return candidates;
}

}  // namespace

std::string TDbConnectionConfig::FileNameOf(const std::string& AExeFileName) {
    return ExeBaseName(AExeFileName) + FileSuffix;
}

std::string TDbConnectionConfig::DefaultFileName(const std::string& AExeFileName) {
    return DataFilePath(FileNameOf(AExeFileName), AExeFileName);
}

std::string TDbConnectionConfig::LocateFile(const std::string& AFileName) {
    const std::string name = ExtractFileName(AFileName);
    // Only a name longer than the suffix and ending with it is looked up:
    // "D:\x\Abc_Polaczenia.dat" searches as the data file of "D:\x\Abc.exe". Any other name, or a
    // failed search, returns the input unchanged.
    if (name.size() <= FileSuffixLength || !EndsText(FileSuffix, name)) return AFileName;
    const std::string exe =
        JoinPath(ExtractFileDir(AFileName), name.substr(0, name.size() - FileSuffixLength) + ".exe");
    const std::string found = FindDataFile(name, exe);
    return found.empty() ? AFileName : found;
}

void TDbConnectionConfig::LoadFromText(const std::string& AText) {
    // Clearing first makes a reload replace the list rather than add to it.
    Clear();
    const TIniFile ini = TIniFile::FromText(AText);
    for (const TIniSection& section : ini.Sections()) {
        if (!StartsText(ConnectionPrefix, section.Name)) continue;
        TDbConnectionParams p;
        p.Name = section.Name.substr(ConnectionPrefixLength);
        // IndexOf compares names without regard to case, so a later "Connection:MAIN" is dropped
        // after "Connection:Main".
        if (IndexOf(p.Name) >= 0) continue;  // the first section of a name wins
        // The first key that matches without regard to case wins; when no key matches, out keeps
        // its default and the lambda returns false.
        auto value = [&](const char* key, std::string& out) {
            for (const auto& [k, v] : section.Values)
                if (SameText(k, key)) {
                    out = v;
                    return true;
                }
            return false;
        };
        value("Provider", p.Provider);
        value("Server", p.Server);
        value("Database", p.Database);
        value("UserName", p.UserName);
        value("Password", p.Password);
        std::string text;
        // A missing or non-numeric Port gives 0.
        p.Port = value("Port", text) ? StrToIntDef(text, 0) : 0;
        int windows = 0;
        // An absent or non-integer value falls back to the derived rule. Provider "SQL Server"
        // with no UserName gives true, and "yes" counts as non-integer.
        if (value("WindowsAuthentication", text) && TryStrToInt(text, windows))
            p.WindowsAuthentication = windows != 0;
        else
            p.WindowsAuthentication = SameText(p.Provider, "SQL Server") && p.UserName.empty();
        // "Option.Timeout=30" adds "Timeout=30\r\n"; the lines keep the order of the section.
        for (const auto& [k, v] : section.Values)
            if (StartsText(OptionPrefix, k))
                p.SpecificOptions += k.substr(OptionPrefixLength) + "=" + v + "\r\n";
        FConnections.push_back(std::move(p));
    }
    // The default is looked up without regard to case but stored with the listed spelling. An
    // unknown or missing default falls back to the first connection, and it stays empty when there
    // is none.
    const int index = IndexOf(ini.ReadString("General", "Default", ""));
    if (index >= 0)
        FDefaultName = FConnections[size_t(index)].Name;
    else if (!FConnections.empty())
        FDefaultName = FConnections.front().Name;
}

void TDbConnectionConfig::LoadFromFile(const std::string& AFileName) {
    Clear();
    // A missing file leaves an empty configuration and raises no error.
    if (!FileExists(AFileName)) return;
    LoadFromText(ReadConnectionsText(AFileName));
}

std::string TDbConnectionConfig::ToText() const {
    TIniFile ini;
    ini.WriteString("General", "Default", FDefaultName);
    for (const TDbConnectionParams& p : FConnections) {
        const std::string section = ConnectionPrefix + p.Name;
        ini.WriteString(section, "Provider", p.Provider);
        ini.WriteString(section, "Server", p.Server);
        ini.WriteInteger(section, "Port", p.Port);
        ini.WriteString(section, "Database", p.Database);
        ini.WriteString(section, "UserName", p.UserName);
        ini.WriteString(section, "Password", p.Password);
        ini.WriteBool(section, "WindowsAuthentication", p.WindowsAuthentication);
        // Splitting on LF and dropping a trailing CR accepts both line ends. Lines with no '=' or
        // an empty key are left out, so only "key=value" lines round-trip through the "Option."
        // keys.
        for (std::string line : SplitString(p.SpecificOptions, '\n')) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t eq = line.find('=');
            if (eq == std::string::npos || eq == 0) continue;
            ini.WriteString(section, OptionPrefix + line.substr(0, eq), line.substr(eq + 1));
        }
    }
    return ini.ToText();
}

void TDbConnectionConfig::SaveToFile(const std::string& AFileName) const {
    const std::string folder = ExtractFileDir(AFileName);
    // An empty folder means a bare file name, so no directory is created.
    if (!folder.empty() && !ForceDirectories(folder))
        throw EDbConnectionConfig(Format("Nie można utworzyć katalogu \"%s\".", folder));
    WriteConnectionsText(AFileName, ToText());
}

void TDbConnectionConfig::Clear() {
    FConnections.clear();
    FDefaultName.clear();
}

int TDbConnectionConfig::IndexOf(const std::string& AName) const {
    for (size_t i = 0; i < FConnections.size(); ++i)
        if (SameText(FConnections[i].Name, AName)) return int(i);
    return -1;
}

bool TDbConnectionConfig::Find(const std::string& AName, TDbConnectionParams& AParams) const {
    const int index = IndexOf(AName);
    // On a miss AParams is reset to empty values, so the caller never sees stale fields.
    AParams = index >= 0 ? FConnections[size_t(index)] : TDbConnectionParams{};
    return index >= 0;
}

bool TDbConnectionConfig::GetDefault(TDbConnectionParams& AParams) const {
    return Find(FDefaultName, AParams);
}

void TDbConnectionConfig::AddOrUpdate(const TDbConnectionParams& AParams) {
    CheckConnectionName(AParams.Name);
    const int index = IndexOf(AParams.Name);
    // Replacing keeps the connection's position in the list. The name takes the new spelling, and
    // the default changes only when it was empty.
    if (index >= 0)
        FConnections[size_t(index)] = AParams;
    else
        FConnections.push_back(AParams);
    if (FDefaultName.empty()) FDefaultName = AParams.Name;
}

void TDbConnectionConfig::Delete(const std::string& AName) {
    const int index = IndexOf(AName);
    if (index < 0) return;
    // When the default is deleted it moves to the first remaining connection, or becomes empty.
    const bool wasDefault = SameText(FConnections[size_t(index)].Name, FDefaultName);
    FConnections.erase(FConnections.begin() + index);
    if (wasDefault) FDefaultName = FConnections.empty() ? "" : FConnections.front().Name;
}

std::vector<std::string> TDbConnectionConfig::GetNames() const {
    std::vector<std::string> names;
    for (const TDbConnectionParams& p : FConnections) names.push_back(p.Name);
    return names;
}

TDbConnectionParams TDbConnectionConfig::GetItem(int AIndex) const {
    if (AIndex < 0 || AIndex >= Count()) throw EArgumentOutOfRangeException("Argument out of range");
    return FConnections[size_t(AIndex)];
}

void TDbConnectionConfig::SetDefaultName(const std::string& Value) {
    if (Value.empty()) {
        FDefaultName.clear();
        return;
    }
    const int index = IndexOf(Value);
    if (index < 0) throw EDbConnectionConfig(Format("Połączenie \"%s\" nie istnieje.", Value));
    // Stores the list's spelling, so "main" sets the default to "Main" when that is the listed
    // name.
    FDefaultName = FConnections[size_t(index)].Name;
}

std::vector<std::string> AccountingConnectionFiles(const std::string& AFolder) {
    const std::string file = TDbConnectionConfig::FileNameOf("Brantoll.exe");
    std::vector<std::string> result;
    // With a folder given, only that folder is checked, so the result holds zero or one path.
    if (!AFolder.empty()) {
        AddConnectionFileCandidate(result, JoinPath(AFolder, file));
        return result;
    }
    for (const std::string& candidate : ProgramCandidates("Brantoll.exe", AccountingInstallerId))
        AddConnectionFileCandidate(result, candidate);
    return result;
}

std::vector<std::string> HrProgramConnectionFileCandidates() {
    // These candidates are not filtered the way AccountingConnectionFiles filters its own. The
    // list may hold empty, missing or repeated paths.
    return ProgramCandidates("Mervish.exe", HrProgramInstallerId);
}
