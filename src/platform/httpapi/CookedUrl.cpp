/*
 * Turns a raw request target into a host, a decoded path and a raw query. An absolute-form target
 * has its scheme and authority split off. The path, whether origin-form or what follows the
 * authority, is percent-decoded, checked for NUL and UTF-8, then cleared of dot segments; the
 * query from the first "?" is copied untouched.
 */
#include "platform/httpapi/CookedUrl.h"

#include <cctype>

#include "core/Text.h"

namespace httpapi {
namespace {

// Gives the value of one hex digit in either case, or -1.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool Decode(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            // Two characters must follow '%': for "%4" at the end, i + 2 equals the size and
            // decoding fails.
            if (i + 2 >= in.size()) return false;
            int hi = Hex(in[i + 1]), lo = Hex(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        // Rejects a NUL whether it came raw or decoded from %00.
        if (c == '\0') return false;
        out.push_back(c);
    }
    return true;
}

}  // namespace

std::string RemoveDotSegments(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    std::string_view in = path;
    while (!in.empty()) {
        // A leading "../" or "./" is dropped without touching out.
        if (in.substr(0, 3) == "../") {
            in.remove_prefix(3);
        } else if (in.substr(0, 2) == "./") {
            in.remove_prefix(2);
        } else if (in.substr(0, 3) == "/./") {
            // Removes "/." and keeps the "/" to start the next segment.
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.substr(0, 4) == "/../" || in == "/..") {
            in = in.size() == 3 ? std::string_view("/") : in.substr(3);
            // Drops the last output segment with its slash: for "/a/b/../c", out is "/a/b" here,
            // becomes "/a", and then "/c" makes "/a/c".
            size_t cut = out.rfind('/');
            out.erase(cut == std::string::npos ? 0 : cut);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // Copies one segment with its leading slash, up to the next slash.
            size_t next = in.find('/', 1);
            size_t n = next == std::string_view::npos ? in.size() : next;
            out.append(in.substr(0, n));
            in.remove_prefix(n);
        }
    }
    // A path reduced to nothing, such as "/..", becomes "/".
    return out.empty() ? "/" : out;
}

bool CookUrl(std::string_view target, TCookedUrl& url) {
    url = TCookedUrl{};
    std::string_view rest = target;
    size_t scheme = rest.find("://");
    // Only a target that does not start with "/" and contains "://" is taken as absolute-form.
    if (!rest.empty() && rest.front() != '/' && scheme != std::string_view::npos) {
        std::string_view name = rest.substr(0, scheme);
        // The scheme must be 4 or 5 letters; its value is not otherwise checked.
        if (name.size() < 4 || name.size() > 5) return false;
        for (char c : name)
            if (!std::isalpha(static_cast<unsigned char>(c))) return false;
        rest.remove_prefix(scheme + 3);
        size_t end = rest.find_first_of("/?");
        url.Host = std::string(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        // With no path after the authority, the path is "/" and any query is kept as it is.
        if (rest.empty() || rest.front() == '?') {
            url.Query = std::string(rest);
            url.Path.assign(1, '/');  // not = "/": GCC 12 warns falsely (-Wrestrict)
            return true;
        }
    }
    if (rest.empty() || rest.front() != '/') return false;
    size_t q = rest.find('?');
    if (q != std::string_view::npos) url.Query = std::string(rest.substr(q));
    std::string decoded;
    // Decoding comes before dot removal, so "%2e%2e" removes a segment just as ".." does, and
    // "%2F" splits a segment.
    if (!Decode(rest.substr(0, q), decoded) || !IsValidUtf8(decoded)) return false;
    url.Path = RemoveDotSegments(decoded);
    return true;
}

}  // namespace httpapi
