#pragma once
// The commands of the netsh helper, kept in the machine store (certificate bindings and firewall rules):
//   http add sslcert ipport=<ip:port> certhash=<thumbprint> appid=<{GUID}> [certstorename=MY]
//   http update sslcert (as add)   replaces the address's binding; there must be one
//   http delete sslcert ipport=<ip:port>
//   advfirewall firewall add rule name=<name> dir=in|out action=allow|block|bypass
//                                 [protocol=TCP|UDP|any] [localport=<port>[,<port>|<from>-<to>...]|any]
//   advfirewall firewall delete rule name=<name>
// Keywords and parameter names ignore ASCII case; thumbprints compare ignoring case. A firewall rule is
// only recorded: nothing opens or closes a port on this platform.
#include <ostream>
#include <string>
#include <vector>

namespace netsh {

// Runs one command (the arguments after the program name). On success writes "OK." to AOut and
// returns 0; otherwise writes a Polish message to AErr and returns 1, changing nothing: adding or
// updating a binding for a certificate the store does not hold, or whose file lacks the certificate's
// own private key, a second binding for an address, updating where there is none, or deleting a
// binding or rule that does not exist all fail.
int RunNetsh(const std::vector<std::string>& AArgs, std::ostream& AOut, std::ostream& AErr);

// Why a binding to the certificate with this thumbprint would be refused (the store lacks it, its file
// cannot be read, or the file lacks the certificate's own key: naming the file and the key), as a clause
// with its closing full stop; empty when the certificate would be bound.
std::string CertificateRefusal(const std::string& AThumbprint);

}  // namespace netsh
