#pragma once
// URL prefixes as the application registers them: "scheme://host:port/path/" with host "+" (every
// host, tried first), "*" (every host, tried last) or a name or address matched against the request's
// host; the path ends with "/".
#include <cstdint>
#include <string>
#include <string_view>

namespace httpapi {

enum class THostKind { Strong, Named, Weak };  // "+", a name, "*"

struct TUrlPrefix {
    bool Https = false;
    THostKind HostKind = THostKind::Strong;
    std::string Host;   // lower case, IPv6 addresses without brackets; empty for "+" and "*"
    uint16_t Port = 0;  // 0: any free port
    std::string Path;   // begins and ends with "/"

    // The form two registrations are compared in: scheme, host and path in lower case.
    std::string Key() const;
};

// False for anything that is not such a prefix.
bool ParseUrlPrefix(std::string_view text, TUrlPrefix& prefix);

// Whether a decoded request path falls under the prefix path: it begins with it (ASCII case ignored),
// or it is the prefix path without its final "/".
bool PathMatches(std::string_view prefixPath, std::string_view path);

// The host of a Host header or an absolute URL's authority, without port and brackets, lower case.
std::string HostOnly(std::string_view authority);

}  // namespace httpapi
