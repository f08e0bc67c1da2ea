/*
 * Reads, writes and checks the server's settings and derives the listen prefix, the public address
 * and the connections file from them. LoadConfig overlays section "Serwer" of the ini file on the
 * defaults, falling back to them when the file is absent; SaveConfig rewrites only the seven keys
 * it knows and keeps the rest of the file. Values are range-checked only when ValidateConfig runs,
 * not on loading. LoadSecuritySettings reads section "Bezpieczenstwo" of the same file and rejects
 * a malformed file key with EQuillmereConfigError.
 */
#include "host/uQuillmereConfig.h"

#include <cstdlib>

#include "core/Exception.h"
#include "core/FileUtils.h"
#include "core/Format.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "foundation/uAppDataDirectory.h"
#include "foundation/uDbConnectionConfig.h"
#include "platform/system/WindowsEnvironment.h"

namespace {

constexpr const char* Section = "Serwer";
constexpr const char* SecuritySection = "Bezpieczenstwo";
// 1048576 MiB shifted left by 20 gives 2^40 bytes.
constexpr int MaxConnectionMemoryMiB = 1048576;  // 1 TiB

TIniFile ReadIni(const std::string& AFileName) {
    // A missing file gives an empty ini, so readers get their defaults and SaveConfig starts from
    // nothing.
    return FileExists(AFileName) ? TIniFile::FromText(ReadFileBytes(AFileName)) : TIniFile();
}

bool IsHexText(const std::string& s) {
    // Empty text passes, which lets an empty thumbprint through ValidateConfig; the unsigned char
    // cast keeps isxdigit defined for bytes above 127.
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string FirstExisting(const std::vector<std::string>& candidates) {
    // Empty candidates are skipped; the first existing file wins, and none gives an empty string.
    for (const std::string& c : candidates)
        if (!c.empty() && FileExists(c)) return c;
    return "";
}

}  // namespace

TQuillmereConfig DefaultConfig() {
    return TQuillmereConfig{};
}

std::string ServerDataFolder() {
    // Unset gives /var/lib/ZEQ Software/Quillmere; set but empty gives the executable's folder;
    // set to /srv gives /srv/ZEQ Software/Quillmere.
    const char* programData = std::getenv("ProgramData");
    if (programData && *programData == '\0') return ExeFolder();
    return JoinPath(JoinPath(programData ? programData : "/var/lib", "ZEQ Software"), "Quillmere");
}

std::string ConfigFileName() {
    return JoinPath(ServerDataFolder(), "Quillmere.ini");
}

TQuillmereConfig LoadConfig(const std::string& AFileName) {
    TQuillmereConfig config = DefaultConfig();
    if (!FileExists(AFileName)) return config;
    TIniFile ini;
    try {
        ini = ReadIni(AFileName);
    } catch (const EInOutError&) {
        return config;  // unreadable values keep their defaults
    }
    config.Port = ini.ReadInteger(Section, "Port", config.Port);
    config.Https = ini.ReadBool(Section, "Https", config.Https);
    // These four default to empty rather than to the current value, so a key missing from the file
    // leaves them empty.
    config.CertificateHash = ini.ReadString(Section, "Certyfikat", "");
    config.ConnectionFile = ini.ReadString(Section, "PlikPolaczen", "");
    config.Product = ini.ReadString(Section, "Program", config.Product);
    config.PublicAddress = ini.ReadString(Section, "Adres", "");
    config.UrlPrefix = ini.ReadString(Section, "Prefiks", "");
    config.SignInsPerAddress = ini.ReadInteger(Section, "LogowaniaZAdresu", config.SignInsPerAddress);
    config.ConnectionMemoryMiB = ini.ReadInteger(Section, "PamiecPolaczenMB", config.ConnectionMemoryMiB);
    return config;
}

void SaveConfig(const TQuillmereConfig& AConfig, const std::string& AFileName) {
    ForceDirectories(ExtractFileDir(AFileName));
    // Starting from the current file keeps the keys not written below, such as LogowaniaZAdresu,
    // PamiecPolaczenMB and section "Bezpieczenstwo".
    TIniFile ini = ReadIni(AFileName);
    ini.WriteInteger(Section, "Port", AConfig.Port);
    ini.WriteBool(Section, "Https", AConfig.Https);
    ini.WriteString(Section, "Certyfikat", AConfig.CertificateHash);
    ini.WriteString(Section, "PlikPolaczen", AConfig.ConnectionFile);
    ini.WriteString(Section, "Program", AConfig.Product);
    ini.WriteString(Section, "Adres", AConfig.PublicAddress);
    ini.WriteString(Section, "Prefiks", AConfig.UrlPrefix);
    // The same file holds the file key and default password of section "Bezpieczenstwo"; mode 0600
    // leaves it readable by its owner only.
    WriteFileAtomic(AFileName, ini.ToText(), 0600);
}

std::string ValidateConfig(const TQuillmereConfig& AConfig) {
    // Rules run in order and only the first failure is returned, so mending one setting may reveal
    // the next.
    if (AConfig.Port < 1 || AConfig.Port > 65535) return "Port serwera musi być liczbą 1-65535.";
    // Compared case-insensitively: "brantoll" passes.
    if (!SameText(AConfig.Product, "BRANTOLL") && !SameText(AConfig.Product, "ZEQ_MERVISH"))
        return "Nieznany program. Dozwolone wartości to BRANTOLL (Brantoll) albo ZEQ_MERVISH (Mervish).";
    // Hex before length: "ABC" passes this test and fails on the 40-character rule, while an empty
    // thumbprint passes both.
    if (!IsHexText(AConfig.CertificateHash))
        return "Odcisk certyfikatu - same znaki szesnastkowe (40 znaków, bez spacji).";
    if (!AConfig.CertificateHash.empty() && AConfig.CertificateHash.size() != 40)
        return "Odcisk certyfikatu ma 40 znaków szesnastkowych.";
    if (AConfig.SignInsPerAddress < 1 || AConfig.SignInsPerAddress > 1000)
        return "Liczba logowań naraz z jednego adresu (LogowaniaZAdresu) musi być liczbą 1-1000.";
    if (AConfig.ConnectionMemoryMiB < 1 || AConfig.ConnectionMemoryMiB > MaxConnectionMemoryMiB)
        return "Pamięć połączeń (PamiecPolaczenMB) musi być liczbą MiB 1-1048576.";
    return "";
}

std::string ListenPrefix(const TQuillmereConfig& AConfig) {
    if (!AConfig.UrlPrefix.empty()) return AConfig.UrlPrefix;
    return Format("%s://+:%d/", AConfig.Https ? "https" : "http", AConfig.Port);
}

std::string ComputerNameLower() {
    return AsciiLowerCase(ComputerName());
}

std::string PortalAddress(const TQuillmereConfig& AConfig) {
    if (!AConfig.PublicAddress.empty()) return AConfig.PublicAddress;
    return Format("%s://%s:%d/", AConfig.Https ? "https" : "http", ComputerNameLower(), AConfig.Port);
}

std::string ResolveConnectionFile(const TQuillmereConfig& AConfig) {
    // An explicit file goes to LocateFile; otherwise any product other than ZEQ_MERVISH is treated
    // as Brantoll.
    if (!AConfig.ConnectionFile.empty()) return TDbConnectionConfig::LocateFile(AConfig.ConnectionFile);
    std::string found;
    if (!SameText(AConfig.Product, "ZEQ_MERVISH")) {
        const std::vector<std::string> files = AccountingConnectionFiles("");
        if (!files.empty()) found = files.front();
    } else {
        found = FirstExisting(HrProgramConnectionFileCandidates());
    }
    // When nothing is found, the default file name is returned even if absent;
    // ReadDefaultConnection then reports it.
    return found.empty() ? TDbConnectionConfig::DefaultFileName("") : found;
}

TSecuritySettings LoadSecuritySettings(const std::string& AFileName) {
    TSecuritySettings settings;
    const TIniFile ini = ReadIni(AFileName);
    const std::string password = ini.ReadString(SecuritySection, "HasloDomyslne", "");
    // An empty password keeps the built-in default.
    if (!password.empty()) settings.DefaultPassword = password;
    settings.MailCaFile = Trim(ini.ReadString(SecuritySection, "PocztaCA", ""));
    // With the keys absent, certificate verification stays on and plain login stays off.
    settings.MailVerifyCertificate = ini.ReadBool(SecuritySection, "PocztaWeryfikujCertyfikat", true);
    settings.MailAllowPlainLogin = ini.ReadBool(SecuritySection, "PocztaLogowanieBezSzyfrowania", false);
    const std::string key = ini.ReadString(SecuritySection, "KluczPlikow", "");
    if (!key.empty()) {
        // 64 hex digits decode to 32 bytes; another length or a non-hex character raises, while an
        // empty key leaves HasFileKey false.
        if (key.size() != 64 || !IsHexText(key))
            throw EQuillmereConfigError(
                Format("Klucz plików w sekcji [%s] pliku \"%s\" musi mieć 64 znaki szesnastkowe.",
                       SecuritySection, AFileName));
        settings.HasFileKey = true;
        settings.FileKey = HexToBytes(key);
    }
    return settings;
}
