/*
 * Turns a registered prefix string into a TUrlPrefix and serves request matching. The scheme is
 * compared in lower case. The authority is split at its last colon into a host and a port, which
 * is required. The path is kept as written and refused if it holds forbidden characters or empty
 * or dot segments. Key, PathMatches and HostOnly then compare hosts and paths with ASCII case
 * ignored.
 */
#include "platform/httpapi/UrlPrefix.h"

#include <cctype>

#include "core/Text.h"

namespace httpapi {
namespace {

bool IsHostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

// At most five digits, so the sum cannot overflow before the range check: "65536" passes the
// length test and is refused at 313, and "0" gives port 0.
bool ParsePort(std::string_view text, uint16_t& port) {
    if (text.empty() || text.size() > 5) return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + unsigned(c - '0');
    }
    if (value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

bool ParseHost(std::string_view host, TUrlPrefix& prefix) {
    if (host == "+" || host == "*") {
        prefix.HostKind = host == "+" ? THostKind::Strong : THostKind::Weak;
        return true;
    }
    prefix.HostKind = THostKind::Named;
    // A bracketed IPv6 address needs something between the brackets and allows only hex digits,
    // ':' and '.'. It is stored without its brackets.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        std::string_view inner = host.substr(1, host.size() - 2);
        for (char c : inner)
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        prefix.Host = AsciiLowerCase(inner);
        return true;
    }
    if (host.empty()) return false;
    for (char c : host)
        if (!IsHostChar(c)) return false;
    prefix.Host = AsciiLowerCase(host);
    return true;
}

}  // namespace

std::string TUrlPrefix::Key() const {
    std::string host = HostKind == THostKind::Strong ? "+" : HostKind == THostKind::Weak ? "*" : Host;
    return std::string(Https ? "https" : "http") + "://" + host + ":" + std::to_string(Port) +
           AsciiLowerCase(Path);
}

bool ParseUrlPrefix(std::string_view text, TUrlPrefix& prefix) {
    prefix = TUrlPrefix{};
    // Only the scheme is matched on the lowered copy; the host and path are cut from the original
    // text at the same offsets.
    std::string lower = AsciiLowerCase(text);
    size_t rest;
    if (lower.rfind("http://", 0) == 0) {
        rest = 7;
    } else if (lower.rfind("https://", 0) == 0) {
        prefix.Https = true;
        rest = 8;
    } else {
        return false;
    }
    size_t slash = text.find('/', rest);
    if (slash == std::string_view::npos || text.back() != '/') return false;
    std::string_view authority = text.substr(rest, slash - rest);
    // The last colon is taken so that an IPv6 address's own colons are not. A colon before ']', as
    // in "[::1]" with no port, means no port was given.
    size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos ||
        (authority.find(']') != std::string_view::npos && colon < authority.find(']')))
        return false;  // the port is required
    if (!ParseHost(authority.substr(0, colon), prefix) ||
        !ParsePort(authority.substr(colon + 1), prefix.Port))
        return false;
    prefix.Path = std::string(text.substr(slash));
    for (char c : prefix.Path)
        if (static_cast<unsigned char>(c) < 0x21 || c == '?' || c == '#' || c == '%' || c == '\\')
            return false;
    // The path ends with "/", so any "." or ".." segment shows up as "/./" or "/../".
    return prefix.Path.find("//") == std::string::npos && prefix.Path.find("/./") == std::string::npos &&
           prefix.Path.find("/../") == std::string::npos;
}

bool PathMatches(std::string_view prefixPath, std::string_view path) {
    // The prefix "/api/" matches "/API/x" through the first test and "/api" through the second,
    // since 4 + 1 == 5.
    if (StartsText(prefixPath, path)) return true;
    return path.size() + 1 == prefixPath.size() && StartsText(path, prefixPath);
}

std::string HostOnly(std::string_view authority) {
    if (!authority.empty() && authority.front() == '[') {
        // With no closing bracket the rest is kept; "[::1]:8080" gives "::1".
        size_t close = authority.find(']');
        return AsciiLowerCase(
            authority.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    return AsciiLowerCase(authority.substr(0, authority.find(':')));
}

}  // namespace httpapi
