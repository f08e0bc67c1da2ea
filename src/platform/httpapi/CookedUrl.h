#pragma once
// The request target as the application receives it: the path percent-decoded with dot segments
// removed, the query kept raw.
#include <string>
#include <string_view>

namespace httpapi {

struct TCookedUrl {
    std::string Host;   // from an absolute-form target, else empty
    std::string Path;   // decoded, valid UTF-8, no NUL, begins with "/"
    std::string Query;  // "?" and the raw query, or empty
};

// False for a target the layer answers with 400: not origin-form ("/...") or absolute-form
// ("http(s)://authority/..."), a "%" not followed by two hex digits, a decoded NUL or invalid UTF-8.
bool CookUrl(std::string_view target, TCookedUrl& url);

// RFC 3986 remove_dot_segments over a path that begins with "/".
std::string RemoveDotSegments(std::string_view path);

}  // namespace httpapi
