#pragma once
// The environment values Windows always sets for a process and Linux does not: who runs the program and
// on which computer, as the log rows and the schema-step records store them.
#include <string>

enum class TWindowsVariable { ComputerName, UserName, UserDomain };

// The variable (COMPUTERNAME, USERNAME, USERDOMAIN) when it is set and not empty; otherwise what Windows
// would give for a local account: the computer's name, the effective user's login name from the password
// database (its number when it has no entry), and for the domain the computer's name as this call answers
// it. Never empty.
std::string WindowsEnvironmentValue(TWindowsVariable AVariable);

// The computer's name derived from the host name as a NetBIOS name is: up to the first dot, at most 15
// characters, case kept; "localhost" when the host name cannot be read.
std::string ComputerName();
// For tests: replaces the host name lookup; nullptr puts the system's back.
void SetHostNameSourceForTests(std::string (*ASource)());
