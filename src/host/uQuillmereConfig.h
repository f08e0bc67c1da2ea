#pragma once
// The server's own settings: the ini file Quillmere.ini in the server's data folder, section "Serwer",
// and the addresses and connections file derived from them. Plain functions of a configuration value.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Exception.h"

// A setting of the server's ini file that cannot be used.
QUILL_DECLARE_EXCEPTION(EQuillmereConfigError, Exception);

struct TQuillmereConfig {
    int Port = 8444;
    bool Https = true;
    std::string CertificateHash;  // SHA-1 thumbprint, 40 hex digits; empty: no binding
    std::string ConnectionFile;   // empty: ResolveConnectionFile chooses
    std::string Product = "BRANTOLL";
    std::string PublicAddress;  // empty: derived by PortalAddress
    std::string UrlPrefix;      // empty: derived by ListenPrefix
    // Password checks of sign-ins from one client address waiting or running at once ("LogowaniaZAdresu").
    // Addresses take turns at the checks, so this bounds only the address's own queue: room for an office
    // of about 30 behind one NAT address, each with a repeated click or the page's own retry.
    int SignInsPerAddress = 64;
    // "PamiecPolaczenMB": memory of the connections held open, in MiB; read, never written by SaveConfig.
    int ConnectionMemoryMiB = 256;
};

TQuillmereConfig DefaultConfig();
// $ProgramData/ZEQ Software/Quillmere; /var/lib in place of $ProgramData when it is not set at all;
// the executable's folder when it is set but empty. Not created here.
std::string ServerDataFolder();
std::string ConfigFileName();
// The defaults overlaid by section "Serwer" of the file when it exists; never fails.
TQuillmereConfig LoadConfig(const std::string& AFileName);
// Creates the folder, writes the seven keys of "Serwer" keeping every other section and key, through a
// temporary file renamed over the target, mode 0600. Raises EInOutError when the file cannot be written.
void SaveConfig(const TQuillmereConfig& AConfig, const std::string& AFileName);
// Empty when valid, else the first failing rule's Polish message.
std::string ValidateConfig(const TQuillmereConfig& AConfig);
std::string ListenPrefix(const TQuillmereConfig& AConfig);
std::string PortalAddress(const TQuillmereConfig& AConfig);
// The connections file the runtime reads (it need not exist).
std::string ResolveConnectionFile(const TQuillmereConfig& AConfig);

// The computer's name (platform ComputerName) in lower case, as the public address uses it.
std::string ComputerNameLower();

// Settings that replace built-in secrets, section "Bezpieczenstwo" of the same ini file: "KluczPlikow"
// (the file container's secret, 64 hexadecimal digits) and "HasloDomyslne" (the desktop programs'
// default password). Absent or empty keys keep the built-in values. The mail keys: "PocztaCA" (further
// trusted certificates for the mail server, PEM), "PocztaWeryfikujCertyfikat" (1: verify the mail server's
// certificate and name) and "PocztaLogowanieBezSzyfrowania" (1: a mail login may go over an unencrypted
// link).
struct TSecuritySettings {
    bool HasFileKey = false;
    std::vector<uint8_t> FileKey;
    std::string DefaultPassword = "KLPOwner";
    std::string MailCaFile;
    bool MailVerifyCertificate = true;
    bool MailAllowPlainLogin = false;
};
// Raises EQuillmereConfigError with a Polish message when "KluczPlikow" is present but malformed.
TSecuritySettings LoadSecuritySettings(const std::string& AFileName);
