#include "platform/httpapi/MachineStore.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cctype>
#include <filesystem>
#include <memory>

#include "core/FileUtils.h"
#include "core/Format.h"
#include "core/IniFile.h"
#include "core/Text.h"

namespace fs = std::filesystem;

namespace machinestore {
namespace {

std::string StorePath(const char* relative) {
    return JoinPath(MachineStoreRoot(), relative);
}

// A missing or unreadable file reads as empty: the store simply has no such entries yet.
TIniFile ReadIni(const std::string& path) {
    try {
        return FileExists(path) ? TIniFile::FromText(ReadFileBytes(path)) : TIniFile();
    } catch (const EInOutError&) {
        return TIniFile();
    }
}

// Replaces the file whole, so a reader sees the old or the new content; parents are created.
void WriteStoreFile(const std::string& path, std::string_view content, unsigned mode) {
    ForceDirectories(ExtractFileDir(path));
    try {
        WriteFileAtomic(path, content, mode);
    } catch (const EInOutError& error) {
        throw EMachineStoreError(error.Message());
    }
}

void WriteIni(const std::string& path, const TIniFile& ini) {
    WriteStoreFile(path, ini.ToText(), 0644);
}

// Binding addresses compare as trimmed lower-case text.
std::string NormalizeIpPort(std::string_view ipPort) {
    return AsciiLowerCase(Trim(ipPort));
}

using TX509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

TX509Ptr FirstCertificate(const std::string& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())), &BIO_free);
    return TX509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr, &X509_free);
}

// Never asks for a password: a server has nobody to ask.
int NoPassword(char*, int, int, void*) {
    return -1;
}

}  // namespace

bool IsThumbprint(std::string_view text) {
    if (text.size() != 40) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string CertificateThumbprint(const std::string& pem) {
    TX509Ptr cert = FirstCertificate(pem);
    if (!cert) throw EMachineStoreError("Plik nie zawiera certyfikatu w formacie PEM.");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    X509_digest(cert.get(), EVP_sha1(), digest, &length);
    return BytesToHex(std::vector<uint8_t>(digest, digest + length), true);
}

std::string ReadCertificateFile(const std::string& path) {
    std::string text = ReadFileBytes(path);
    // OpenSSL reads lines up to LF only: a file of lone CRs would be one line.
    for (size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1))
        if (at + 1 == text.size() || text[at + 1] != '\n') text[at] = '\n';
    // OpenSSL takes a BEGIN line only where a line starts with its dashes: blanks and byte-order marks
    // before them (a key file saved with a mark, blanks after the chain's END line) go, and where the
    // BEGIN line runs onto the END line before it, it starts a line of its own.
    const std::string begin = "-----BEGIN ", mark = "\xEF\xBB\xBF";
    for (size_t at = text.find(begin); at != std::string::npos; at = text.find(begin, at + 1)) {
        size_t from = at;
        while (true) {
            if (from > 0 && (text[from - 1] == ' ' || text[from - 1] == '\t'))
                --from;
            else if (from >= mark.size() && text.compare(from - mark.size(), mark.size(), mark) == 0)
                from -= mark.size();
            else
                break;
        }
        const bool lineStart = from == 0 || text[from - 1] == '\n';
        if (!lineStart && (from < 5 || text.compare(from - 5, 5, "-----") != 0)) continue;
        text.replace(from, at - from, lineStart ? "" : "\n");
        at = from + (lineStart ? 0 : 1);
    }
    return text;
}

bool FindCertificate(std::string_view thumbprint, std::string& path) {
    if (!IsThumbprint(thumbprint)) return false;
    const std::string wanted = AsciiUpperCase(thumbprint);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(StorePath("certs"), ec)) {
        const std::string file = entry.path().string();
        if (!SameText(ExtractFileName(file), wanted + ".pem") || !FileExists(file)) continue;
        try {
            if (CertificateThumbprint(ReadCertificateFile(file)) != wanted) return false;
        } catch (const Exception&) {
            return false;
        }
        path = file;
        return true;
    }
    return false;
}

std::string CertificateKeyFault(const std::string& path, const std::string& pem) {
    TX509Ptr cert = FirstCertificate(pem);
    if (!cert) return Format("plik %s nie zawiera certyfikatu w formacie PEM", path);
    const std::string thumbprint = CertificateThumbprint(pem);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())), &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassword, nullptr) : nullptr, &EVP_PKEY_free);
    std::string fault;
    if (!key && pem.find("PRIVATE KEY-----") == std::string::npos)
        fault = Format("plik %s nie zawiera klucza prywatnego certyfikatu o odcisku %s", path, thumbprint);
    else if (!key)
        fault = Format("klucza prywatnego w pliku %s nie można odczytać (zaszyfrowany hasłem albo uszkodzony)", path);
    else if (X509_check_private_key(cert.get(), key.get()) != 1)
        fault = Format("klucz prywatny w pliku %s nie pasuje do certyfikatu o odcisku %s", path, thumbprint);
    ERR_clear_error();  // what OpenSSL noted on the way belongs to no later call
    return fault;
}

std::string AddCertificate(const std::string& pem) {
    std::string thumbprint = CertificateThumbprint(pem);
    WriteStoreFile(JoinPath(StorePath("certs"), thumbprint + ".pem"), pem, 0600);
    return thumbprint;
}

bool FindSslBinding(std::string_view ipPort, TSslBinding& binding) {
    TIniFile ini = ReadIni(StorePath("http/sslcert.ini"));
    std::string name = NormalizeIpPort(ipPort);
    if (!ini.SectionExists(name)) return false;
    binding = TSslBinding{name, ini.ReadString(name, "certhash", ""), ini.ReadString(name, "appid", ""),
                          ini.ReadString(name, "certstorename", "")};
    return true;
}

bool FindSslBindingForPort(int port, TSslBinding& binding) {
    return FindSslBinding("0.0.0.0:" + std::to_string(port), binding) ||
           FindSslBinding("[::]:" + std::to_string(port), binding);
}

namespace {
void WriteSslBinding(const std::string& path, TIniFile& ini, const TSslBinding& binding) {
    const std::string name = NormalizeIpPort(binding.IpPort);
    ini.WriteString(name, "certhash", binding.CertHash);
    ini.WriteString(name, "appid", binding.AppId);
    ini.WriteString(name, "certstorename", binding.CertStoreName);
    WriteIni(path, ini);
}
}  // namespace

void AddSslBinding(const TSslBinding& binding) {
    const std::string path = StorePath("http/sslcert.ini");
    TIniFile ini = ReadIni(path);
    const std::string name = NormalizeIpPort(binding.IpPort);
    if (ini.SectionExists(name))
        throw EMachineStoreError(Format("Powiązanie certyfikatu dla %s już istnieje.", name));
    WriteSslBinding(path, ini, binding);
}

bool UpdateSslBinding(const TSslBinding& binding) {
    const std::string path = StorePath("http/sslcert.ini");
    TIniFile ini = ReadIni(path);
    if (!ini.SectionExists(NormalizeIpPort(binding.IpPort))) return false;
    WriteSslBinding(path, ini, binding);
    return true;
}

bool DeleteSslBinding(std::string_view ipPort) {
    const std::string path = StorePath("http/sslcert.ini");
    TIniFile ini = ReadIni(path);
    const std::string name = NormalizeIpPort(ipPort);
    if (!ini.SectionExists(name)) return false;
    ini.EraseSection(name);
    WriteIni(path, ini);
    return true;
}

std::vector<TFirewallRule> FirewallRules() {
    std::vector<TFirewallRule> rules;
    TIniFile ini = ReadIni(StorePath("firewall/rules.ini"));
    for (const auto& section : ini.Sections()) {
        auto value = [&](const char* key) { return ini.ReadString(section.Name, key, ""); };
        rules.push_back(TFirewallRule{value("name"), value("dir"), value("action"), value("protocol"),
                                      value("localport")});
    }
    return rules;
}

namespace {
void WriteFirewallRules(const std::vector<TFirewallRule>& rules) {
    TIniFile ini;
    for (size_t i = 0; i < rules.size(); ++i) {
        const std::string section = std::to_string(i + 1);
        ini.WriteString(section, "name", rules[i].Name);
        ini.WriteString(section, "dir", rules[i].Direction);
        ini.WriteString(section, "action", rules[i].Action);
        ini.WriteString(section, "protocol", rules[i].Protocol);
        ini.WriteString(section, "localport", rules[i].LocalPort);
    }
    WriteIni(StorePath("firewall/rules.ini"), ini);
}
}  // namespace

void AddFirewallRule(const TFirewallRule& rule) {
    std::vector<TFirewallRule> rules = FirewallRules();
    rules.push_back(rule);
    WriteFirewallRules(rules);
}

int DeleteFirewallRules(std::string_view name) {
    std::vector<TFirewallRule> rules = FirewallRules();
    auto removed = std::erase_if(rules, [&](const TFirewallRule& r) { return SameText(r.Name, name); });
    if (removed) WriteFirewallRules(rules);
    return int(removed);
}

bool ReadRegistryString(std::string_view keyPath, std::string_view valueName, std::string& value) {
    TIniFile ini = ReadIni(StorePath("registry.ini"));
    if (!ini.ValueExists(keyPath, valueName)) return false;
    value = ini.ReadString(keyPath, valueName, "");
    return true;
}

void WriteRegistryString(std::string_view keyPath, std::string_view valueName, std::string_view value) {
    const std::string path = StorePath("registry.ini");
    TIniFile ini = ReadIni(path);
    ini.WriteString(keyPath, valueName, value);
    WriteIni(path, ini);
}

}  // namespace machinestore
