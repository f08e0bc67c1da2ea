#pragma once
// The commands of the netsh helper, kept in the machine store (certificate bindings and firewall rules):
//   http add sslcert ipport=<ip:port> certhash=<thumbprint> appid=<{GUID}> [certstorename=MY]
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
// returns 0; otherwise writes a Polish message to AErr and returns 1, changing nothing: adding a
// binding for a certificate the store does not hold, or whose file lacks the certificate's own private
// key, a second binding for an address, or deleting a binding or rule that does not exist all fail.
int RunNetsh(const std::vector<std::string>& AArgs, std::ostream& AOut, std::ostream& AErr);

}  // namespace netsh
