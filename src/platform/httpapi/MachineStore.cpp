#include "platform/httpapi/MachineStore.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "core/Format.h"
#include "core/Text.h"

namespace fs = std::filesystem;

namespace machinestore {
namespace {

// A small ini document kept in file order: sections of key=value lines.
struct TIniSection {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Values;

    const std::string* Find(std::string_view key) const {
        for (const auto& [k, v] : Values)
            if (SameText(k, key)) return &v;
        return nullptr;
    }
    void Set(std::string_view key, std::string_view value) {
        for (auto& [k, v] : Values)
            if (SameText(k, key)) {
                v = value;
                return;
            }
        Values.emplace_back(std::string(key), std::string(value));
    }
};

using TIni = std::vector<TIniSection>;

std::string StorePath(const char* relative) {
    return (fs::path(MachineStoreRoot()) / relative).string();
}

TIni ReadIni(const std::string& path) {
    TIni ini;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        first = false;
        std::string text = Trim(line);
        if (text.empty() || text[0] == ';' || text[0] == '#') continue;
        if (text.front() == '[' && text.back() == ']') {
            ini.push_back(TIniSection{text.substr(1, text.size() - 2), {}});
        } else if (size_t eq = text.find('='); eq != std::string::npos && !ini.empty()) {
            ini.back().Values.emplace_back(Trim(text.substr(0, eq)), Trim(text.substr(eq + 1)));
        }
    }
    return ini;
}

[[noreturn]] void RaiseWrite(const std::string& path, int error) {
    throw EMachineStoreError(Format("Nie można zapisać pliku %s: %s", path, ErrnoMessage(error)));
}

// Replaces the file whole: a reader sees either the old or the new content.
void WriteFileAtomically(const std::string& path, const std::string& content, fs::perms perms) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (ec) RaiseWrite(path, ec.value());
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) RaiseWrite(path, errno);
        fs::permissions(temp, perms, ec);
        out << content;
        out.flush();
        if (!out) RaiseWrite(path, errno ? errno : EIO);
    }
    fs::rename(temp, path, ec);
    if (ec) RaiseWrite(path, ec.value());
}

constexpr fs::perms PublicFile =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

void WriteIni(const std::string& path, const TIni& ini) {
    std::string text;
    for (const auto& section : ini) {
        text += "[" + section.Name + "]\n";
        for (const auto& [k, v] : section.Values) text += k + "=" + v + "\n";
        text += "\n";
    }
    WriteFileAtomically(path, text, PublicFile);
}

TIniSection* FindSection(TIni& ini, std::string_view name) {
    for (auto& section : ini)
        if (SameText(section.Name, name)) return &section;
    return nullptr;
}

std::string ValueOf(const TIniSection& section, std::string_view key) {
    const std::string* value = section.Find(key);
    return value ? *value : std::string();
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

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

std::string MachineStoreRoot() {
    const char* root = std::getenv("ZEQ_MACHINE_ROOT");
    return root && *root ? std::string(root) : std::string("/etc/zeq");
}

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

bool FindCertificate(std::string_view thumbprint, std::string& path) {
    if (!IsThumbprint(thumbprint)) return false;
    std::string wanted = AsciiUpperCase(thumbprint);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(StorePath("certs"), ec)) {
        std::string name = entry.path().filename().string();
        if (!SameText(name, wanted + ".pem") || !entry.is_regular_file(ec)) continue;
        std::string pem = ReadWholeFile(entry.path().string());
        TX509Ptr cert = FirstCertificate(pem);
        if (!cert || CertificateThumbprint(pem) != wanted) return false;
        path = entry.path().string();
        return true;
    }
    return false;
}

std::string AddCertificate(const std::string& pem) {
    std::string thumbprint = CertificateThumbprint(pem);
    WriteFileAtomically((fs::path(StorePath("certs")) / (thumbprint + ".pem")).string(), pem,
                        fs::perms::owner_read | fs::perms::owner_write);
    return thumbprint;
}

bool FindSslBinding(std::string_view ipPort, TSslBinding& binding) {
    TIni ini = ReadIni(StorePath("http/sslcert.ini"));
    TIniSection* section = FindSection(ini, NormalizeIpPort(ipPort));
    if (!section) return false;
    binding = TSslBinding{section->Name, ValueOf(*section, "certhash"), ValueOf(*section, "appid"),
                          ValueOf(*section, "certstorename")};
    return true;
}

bool FindSslBindingForPort(int port, TSslBinding& binding) {
    return FindSslBinding("0.0.0.0:" + std::to_string(port), binding) ||
           FindSslBinding("[::]:" + std::to_string(port), binding);
}

void AddSslBinding(const TSslBinding& binding) {
    std::string path = StorePath("http/sslcert.ini");
    TIni ini = ReadIni(path);
    std::string name = NormalizeIpPort(binding.IpPort);
    if (FindSection(ini, name))
        throw EMachineStoreError(Format("Powiązanie certyfikatu dla %s już istnieje.", name));
    TIniSection section{name, {}};
    section.Set("certhash", binding.CertHash);
    section.Set("appid", binding.AppId);
    section.Set("certstorename", binding.CertStoreName);
    ini.push_back(std::move(section));
    WriteIni(path, ini);
}

bool DeleteSslBinding(std::string_view ipPort) {
    std::string path = StorePath("http/sslcert.ini");
    TIni ini = ReadIni(path);
    std::string name = NormalizeIpPort(ipPort);
    auto removed = std::erase_if(ini, [&](const TIniSection& s) { return SameText(s.Name, name); });
    if (removed) WriteIni(path, ini);
    return removed > 0;
}

std::vector<TFirewallRule> FirewallRules() {
    std::vector<TFirewallRule> rules;
    for (const auto& s : ReadIni(StorePath("firewall/rules.ini")))
        rules.push_back(TFirewallRule{ValueOf(s, "name"), ValueOf(s, "dir"), ValueOf(s, "action"),
                                      ValueOf(s, "protocol"), ValueOf(s, "localport")});
    return rules;
}

namespace {
void WriteFirewallRules(const std::vector<TFirewallRule>& rules) {
    TIni ini;
    for (size_t i = 0; i < rules.size(); ++i) {
        TIniSection section{std::to_string(i + 1), {}};
        section.Set("name", rules[i].Name);
        section.Set("dir", rules[i].Direction);
        section.Set("action", rules[i].Action);
        section.Set("protocol", rules[i].Protocol);
        section.Set("localport", rules[i].LocalPort);
        ini.push_back(std::move(section));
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
    TIni ini = ReadIni(StorePath("registry.ini"));
    const TIniSection* section = FindSection(ini, keyPath);
    const std::string* found = section ? section->Find(valueName) : nullptr;
    if (!found) return false;
    value = *found;
    return true;
}

void WriteRegistryString(std::string_view keyPath, std::string_view valueName, std::string_view value) {
    std::string path = StorePath("registry.ini");
    TIni ini = ReadIni(path);
    TIniSection* section = FindSection(ini, keyPath);
    if (!section) section = &ini.emplace_back(TIniSection{std::string(keyPath), {}});
    section->Set(valueName, value);
    WriteIni(path, ini);
}

}  // namespace machinestore
