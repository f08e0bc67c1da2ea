/*
 * Carries out a small netsh-style command set against the machine store. RunNetsh passes the
 * argument words to Run, which matches the leading command words without regard to case. Run then
 * checks the remaining name=value pairs against the names that command allows and calls one
 * handler. The handlers add, update or delete an SSL binding, or add or delete firewall rules.
 * Each failure from Exception reaches AErr as one line with exit code 1; success prints OK. and
 * returns 0.
 */
#include "platform/netsh/NetshCommand.h"

#include <arpa/inet.h>

#include <map>

#include "core/Exception.h"
#include "core/FileUtils.h"
#include "core/Format.h"
#include "core/Text.h"
#include "platform/httpapi/MachineStore.h"

namespace netsh {
namespace {

QUILL_DECLARE_EXCEPTION(ENetshError, Exception);

using TParams = std::map<std::string, std::string>;  // lower-case name -> value

const char* const Usage =
    "Nieznane polecenie. Dostępne: http add sslcert, http update sslcert, http delete sslcert, "
    "advfirewall firewall add rule, advfirewall firewall delete rule.";

// name=value arguments; every name must be among the allowed ones and appear once.
TParams ParseParams(const std::vector<std::string>& args, size_t first,
                    const std::vector<std::string>& allowed) {
    TParams params;
    for (size_t i = first; i < args.size(); ++i) {
        const size_t eq = args[i].find('=');
        const std::string name = AsciiLowerCase(args[i].substr(0, eq));
        bool known = eq != std::string::npos && eq > 0;
        if (known) {
            known = false;
            for (const std::string& a : allowed) known = known || a == name;
        }
        if (!known) throw ENetshError(Format("Nieznany parametr: %s.", args[i]));
        // A repeated name fails emplace, even one that differs only in case.
        if (!params.emplace(name, args[i].substr(eq + 1)).second)
            throw ENetshError(Format("Parametr %s podano więcej niż raz.", name));
    }
    return params;
}

std::string Required(const TParams& params, const std::string& name) {
    const auto it = params.find(name);
    // A value of blanks only counts as missing; the returned value is trimmed.
    if (it == params.end() || Trim(it->second).empty())
        throw ENetshError(Format("Brak wymaganego parametru %s.", name));
    return Trim(it->second);
}

std::string Optional(const TParams& params, const std::string& name, const std::string& def) {
    const auto it = params.find(name);
    // A parameter given with an empty value returns empty, not the default.
    return it == params.end() ? def : Trim(it->second);
}

bool IsPortNumber(std::string_view text) {
    int port = 0;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    // Only 1 to 5 digits with a value from 1 to 65535 pass. Example: "0", "+80" and "99999" are
    // refused.
    return !text.empty() && text.size() <= 5 && TryStrToInt(text, port) && port >= 1 && port <= 65535;
}

// "a.b.c.d:port" or "[v6]:port".
std::string CheckIpPort(const std::string& text) {
    // The port follows the last colon, so the colons of a bracketed IPv6 address are not taken for
    // it. Example: "[::1]:443" gives the host [::1] and the port 443.
    const size_t colon = text.rfind(':');
    bool ok = colon != std::string::npos && IsPortNumber(std::string_view(text).substr(colon + 1));
    if (ok) {
        std::string host = text.substr(0, colon);
        unsigned char buffer[16];
        // An IPv6 address must be bracketed; anything else must be a dotted IPv4 address, so host
        // names are refused.
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            ok = inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), buffer) == 1;
        else
            ok = inet_pton(AF_INET, host.c_str(), buffer) == 1;
    }
    if (!ok) throw ENetshError(Format("Nieprawidłowy adres i port: %s.", text));
    return text;
}

bool IsGuidInBraces(std::string_view s) {
    // Exactly 38 characters: braces around 8-4-4-4-12 hex digits of either case, with dashes at 9,
    // 14, 19 and 24.
    if (s.size() != 38 || s.front() != '{' || s.back() != '}') return false;
    for (size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

std::string SystemFailure(const char* what, int code) {
    std::string text = SysErrorMessage(code);
    return Format("%s nie powiodło się, błąd: %d\n%s", what, code, text);
}

// The binding a command names, checked as netsh checks it; the certificate itself is judged apart.
machinestore::TSslBinding SslBinding(const TParams& p) {
    machinestore::TSslBinding binding;
    binding.IpPort = CheckIpPort(Required(p, "ipport"));
    // Stored upper-cased, so the thumbprint has one spelling however it was typed.
    binding.CertHash = AsciiUpperCase(Required(p, "certhash"));
    binding.AppId = Required(p, "appid");
    // Defaults to MY, and only MY in any case is accepted.
    binding.CertStoreName = Optional(p, "certstorename", "MY");
    if (!machinestore::IsThumbprint(binding.CertHash))
        throw ENetshError(Format("Nieprawidłowy odcisk certyfikatu: %s.", binding.CertHash));
    if (!IsGuidInBraces(binding.AppId))
        throw ENetshError(Format("Nieprawidłowy identyfikator aplikacji: %s.", binding.AppId));
    if (!SameText(binding.CertStoreName, "MY"))
        throw ENetshError(
            Format("Nieobsługiwany magazyn certyfikatów: %s (obsługiwany jest MY).", binding.CertStoreName));
    return binding;
}

// The certificate is judged before the address, so a refused file is named as such also where the
// address has a binding, which then stays as it is.
void RefuseAnUnusableCertificate(const char* what, const std::string& thumbprint) {
    // An empty refusal means the certificate is usable.
    if (const std::string refusal = CertificateRefusal(thumbprint); !refusal.empty())
        throw ENetshError(Format("%s nie powiodło się: %s", what, refusal));
}

void AddSslCert(const TParams& p) {
    const machinestore::TSslBinding binding = SslBinding(p);
    RefuseAnUnusableCertificate("Dodawanie certyfikatu SSL", binding.CertHash);
    machinestore::TSslBinding existing;
    // A binding already on the address is reported as an error and left in place; add never
    // replaces one.
    if (machinestore::FindSslBinding(binding.IpPort, existing))
        throw ENetshError(SystemFailure("Dodawanie certyfikatu SSL", 183));
    machinestore::AddSslBinding(binding);
}

// Replaces a binding only once the new certificate would be bound: a refused one leaves the old in place.
void UpdateSslCert(const TParams& p) {
    const machinestore::TSslBinding binding = SslBinding(p);
    RefuseAnUnusableCertificate("Aktualizowanie certyfikatu SSL", binding.CertHash);
    if (!machinestore::UpdateSslBinding(binding))
        throw ENetshError(SystemFailure("Aktualizowanie certyfikatu SSL", 2));
}

void DeleteSslCert(const TParams& p) {
    // Only the address is needed, but its form is still checked before the store is asked.
    if (!machinestore::DeleteSslBinding(CheckIpPort(Required(p, "ipport"))))
        throw ENetshError(SystemFailure("Usuwanie certyfikatu SSL", 2));
}

bool IsPortList(const std::string& text) {
    if (SameText(text, "any")) return true;
    // A comma-separated list of ports or low-high ranges, or any on its own. Example:
    // "80,443,8000-8080" passes, while "80-" and "any,80" fail.
    for (const std::string& part : SplitString(text, ',')) {
        const size_t dash = part.find('-');
        if (dash == std::string::npos
                ? !IsPortNumber(part)
                : !IsPortNumber(part.substr(0, dash)) || !IsPortNumber(part.substr(dash + 1)))
            return false;
    }
    return true;
}

std::string OneOf(const TParams& p, const std::string& name, const std::string& def,
                  const std::vector<std::string>& values) {
    // An empty default makes the parameter required; the value comes back in the list's spelling,
    // so "tcp" is stored as TCP.
    const std::string value = def.empty() ? Required(p, name) : Optional(p, name, def);
    for (const std::string& v : values)
        if (SameText(v, value)) return v;
    throw ENetshError(Format("Nieprawidłowa wartość parametru %s: %s.", name, value));
}

void AddRule(const TParams& p) {
    machinestore::TFirewallRule rule;
    rule.Name = Required(p, "name");
    rule.Direction = OneOf(p, "dir", "", {"in", "out"});
    rule.Action = OneOf(p, "action", "", {"allow", "block", "bypass"});
    rule.Protocol = OneOf(p, "protocol", "any", {"TCP", "UDP", "any"});
    rule.LocalPort = Optional(p, "localport", "any");
    if (!IsPortList(rule.LocalPort))
        throw ENetshError(Format("Nieprawidłowa wartość parametru localport: %s.", rule.LocalPort));
    // OneOf has already returned the listed spelling, so an exact comparison with "any" is enough.
    if (!SameText(rule.LocalPort, "any") && rule.Protocol == "any")
        throw ENetshError("Port można podać tylko dla protokołu TCP albo UDP.");
    machinestore::AddFirewallRule(rule);
}

void DeleteRule(const TParams& p) {
    // Removes every rule with that name; finding none is an error.
    if (machinestore::DeleteFirewallRules(Required(p, "name")) == 0)
        throw ENetshError("Żadne reguły nie spełniają określonych kryteriów.");
}

// Compares only the leading words, without regard to case; the words after them are left for
// ParseParams.
bool Is(const std::vector<std::string>& args, std::initializer_list<const char*> words) {
    if (args.size() < words.size()) return false;
    size_t i = 0;
    for (const char* w : words)
        if (!SameText(args[i++], w)) return false;
    return true;
}

void Run(const std::vector<std::string>& args) {
    // The first matching command wins, and its parameters start right after the command words.
    if (Is(args, {"http", "add", "sslcert"}))
        AddSslCert(ParseParams(args, 3, {"ipport", "certhash", "appid", "certstorename"}));
    else if (Is(args, {"http", "update", "sslcert"}))
        UpdateSslCert(ParseParams(args, 3, {"ipport", "certhash", "appid", "certstorename"}));
    else if (Is(args, {"http", "delete", "sslcert"}))
        DeleteSslCert(ParseParams(args, 3, {"ipport"}));
    else if (Is(args, {"advfirewall", "firewall", "add", "rule"}))
        AddRule(ParseParams(args, 4, {"name", "dir", "action", "protocol", "localport"}));
    else if (Is(args, {"advfirewall", "firewall", "delete", "rule"}))
        DeleteRule(ParseParams(args, 4, {"name"}));
    else
        throw ENetshError(Usage);
}

}  // namespace

std::string CertificateRefusal(const std::string& AThumbprint) {
    std::string path;
    // A thumbprint not in the store is refused, with the thumbprint upper-cased in the text.
    if (!machinestore::FindCertificate(AThumbprint, path))
        return Format("w magazynie komputera nie ma certyfikatu o odcisku %s.", AsciiUpperCase(AThumbprint));
    // A file without the certificate's own key would be bound, and every HTTPS start would then fail.
    try {
        const std::string fault =
            machinestore::CertificateKeyFault(path, machinestore::ReadCertificateFile(path));
        // A non-empty fault gets a full stop; an empty one means the file holds the certificate's
        // key.
        return fault.empty() ? "" : fault + ".";
    } catch (const EInOutError& error) {
        // A read error becomes refusal text, so callers get a string here, not this exception.
        return error.Message();
    }
}

int RunNetsh(const std::vector<std::string>& AArgs, std::ostream& AOut, std::ostream& AErr) {
    try {
        Run(AArgs);
        AOut << "OK.\n";
        return 0;
    } catch (const Exception& e) {
        // Only Exception and types derived from it are caught here; any other type propagates to
        // the caller.
        AErr << e.Message() << "\n";
        return 1;
    }
}

}  // namespace netsh
