#pragma once
// The machine store: the one folder for what Windows keeps machine-wide. Under its root:
//   certs/<THUMBPRINT>.pem   a certificate chain (leaf first) and its private key, found by the SHA-1
//                            thumbprint of the leaf; thumbprints compare case-insensitively
//   http/sslcert.ini         one section per "ip:port" binding: certhash, appid, certstorename
//   firewall/rules.ini       one section per rule ([1], [2], ...): name, dir, action, protocol, localport
//   registry.ini             one section per key path ("HKEY_LOCAL_MACHINE\SOFTWARE\..."), one entry
//                            per string value
// The root is MachineStoreRoot() (platform/system). Writes replace a file whole
// (temporary file, then rename); certificate files are readable by root only.
#include <string>
#include <string_view>
#include <vector>

#include "core/Exception.h"
#include "platform/system/MachineStoreRoot.h"

QUILL_DECLARE_EXCEPTION(EMachineStoreError, Exception);

namespace machinestore {

// 40 hexadecimal digits.
bool IsThumbprint(std::string_view text);
// The upper-case SHA-1 thumbprint of the first certificate in PEM text; raises EMachineStoreError
// when there is none.
std::string CertificateThumbprint(const std::string& pem);
// The file of the certificate with this thumbprint, when the store holds one whose leaf really has it.
bool FindCertificate(std::string_view thumbprint, std::string& path);
// The PEM text of a store file, as every reader of the store takes it: lone CRs end lines, blanks and
// byte-order marks before a BEGIN line go, and a BEGIN line run onto the END line before it (a chain file
// without its last line end, joined with its key by cat) starts a line of its own. Raises EInOutError
// when the file cannot be read.
std::string ReadCertificateFile(const std::string& path);
// What keeps the PEM text of the store file at APath from serving its leaf certificate: no private key,
// a key that cannot be read (encrypted with a password, damaged) or a key of another certificate; the
// text names the file and the key, without a closing full stop. Empty when the leaf's own key is there.
std::string CertificateKeyFault(const std::string& path, const std::string& pem);
// Stores PEM text (chain and key) under its leaf's thumbprint, which it returns.
std::string AddCertificate(const std::string& pem);

struct TSslBinding {
    std::string IpPort;  // "0.0.0.0:8444", "[::]:8444"
    std::string CertHash;
    std::string AppId;
    std::string CertStoreName;
};
bool FindSslBinding(std::string_view ipPort, TSslBinding& binding);
// The binding that serves a port on every address: "0.0.0.0:<port>", else "[::]:<port>".
bool FindSslBindingForPort(int port, TSslBinding& binding);
// Raises EMachineStoreError when the address already has a binding.
void AddSslBinding(const TSslBinding& binding);
// Puts the binding in place of the address's one in a single write; false (nothing written) when the
// address has none.
bool UpdateSslBinding(const TSslBinding& binding);
bool DeleteSslBinding(std::string_view ipPort);

struct TFirewallRule {
    std::string Name;
    std::string Direction;  // "in", "out"
    std::string Action;     // "allow", "block"
    std::string Protocol;   // "TCP", ...
    std::string LocalPort;
};
std::vector<TFirewallRule> FirewallRules();
// Rules may share a name, as they may on Windows.
void AddFirewallRule(const TFirewallRule& rule);
// Deletes every rule of that name (ASCII case ignored); returns how many there were.
int DeleteFirewallRules(std::string_view name);

// Registry string values; key paths and value names compare ignoring ASCII case.
bool ReadRegistryString(std::string_view keyPath, std::string_view valueName, std::string& value);
void WriteRegistryString(std::string_view keyPath, std::string_view valueName, std::string_view value);

}  // namespace machinestore
