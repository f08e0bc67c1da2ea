/*
 * Supplies the Windows identity values on Linux: each lookup takes the named environment variable
 * first and falls back to values built from the host name or the password database. The host name
 * comes through a replaceable function pointer so tests can feed ComputerName any name. The domain
 * fallback reuses the computer-name lookup, so a set COMPUTERNAME also becomes the domain.
 */
#include "platform/system/WindowsEnvironment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

std::string SystemHostName() {
    char buffer[256] = {};
    // Zero-filling and passing one byte less keep a terminating null even if the name is
    // truncated; a failure gives empty text, which ComputerName turns into "localhost".
    if (gethostname(buffer, sizeof buffer - 1) != 0) return "";
    return buffer;
}

std::string (*HostNameSource)() = &SystemHostName;

// From the password database rather than $USER, which the caller's shell may have set to anyone.
std::string EffectiveUserName() {
    const uid_t uid = geteuid();
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it sets no limit; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A failed lookup, no entry, or an empty name falls back to the numeric uid.
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
        *found->pw_name)
        return found->pw_name;
    return std::to_string(uid);
}

const char* VariableName(TWindowsVariable AVariable) {
    switch (AVariable) {
        case TWindowsVariable::ComputerName:
            return "COMPUTERNAME";
        case TWindowsVariable::UserName:
            return "USERNAME";
        case TWindowsVariable::UserDomain:
            return "USERDOMAIN";
    }
    return "";
}

}  // namespace

std::string ComputerName() {
    std::string name = HostNameSource();
    // "host.local" becomes "host"; a name starting with a dot becomes empty and so "localhost".
    name = name.substr(0, name.find('.'));
    if (name.size() > 15) name.resize(15);
    return name.empty() ? "localhost" : name;
}

void SetHostNameSourceForTests(std::string (*ASource)()) {
    HostNameSource = ASource ? ASource : &SystemHostName;
}

std::string WindowsEnvironmentValue(TWindowsVariable AVariable) {
    const char* value = std::getenv(VariableName(AVariable));
    if (value && *value) return value;
    switch (AVariable) {
        case TWindowsVariable::ComputerName:
            return ComputerName();
        case TWindowsVariable::UserName:
            return EffectiveUserName();
        case TWindowsVariable::UserDomain:
            return WindowsEnvironmentValue(TWindowsVariable::ComputerName);
    }
    return "";
}
