/*
 * Builds and reads the request and response records that pass between the server and the handler.
 * Requests made in process go through SplitUrl and PercentDecode, so their paths are decoded the
 * same way as the server's paths. Query values are decoded from the raw query text only when asked
 * for. The response builders fix the content type and the caching headers. The JSON readers turn
 * members of a parsed body into strings, 32-bit integers or dates, and give the caller's default
 * where a member is absent or of the wrong kind.
 */
#include "http/uHuxHttp.h"

#include <limits>

#include "core/Exception.h"
#include "core/Format.h"
#include "core/Text.h"

namespace {

TBytes ToBytes(std::string_view text) {
    return TBytes(text.begin(), text.end());
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The member `name` of `object`, or null when `object` is not an object or has no such member.
const TJson* Member(const TJson& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(std::string(name));
    return it == object.end() ? nullptr : &*it;
}

[[noreturn]] void RaiseNotInteger(const std::string& text) {
    throw EConvertError(Format("'%s' is not a valid integer value", text));
}

}  // namespace

THuxHttpHeader THuxHttpHeader::Make(std::string name, std::string value) {
    return THuxHttpHeader{std::move(name), std::move(value)};
}

void AddHeader(THuxHttpHeaders& headers, std::string name, std::string value) {
    headers.push_back(THuxHttpHeader::Make(std::move(name), std::move(value)));
}

// This is a linear scan in insertion order, so when a name repeats the earliest header wins;
// HeaderValue relies on this too.
std::string FindHeader(const THuxHttpHeaders& headers, std::string_view name) {
    for (const auto& header : headers)
        if (SameText(header.Name, name)) return header.Value;
    return {};
}

THuxHttpRequest THuxHttpRequest::Make(std::string_view method, std::string_view url, std::string_view body) {
    THuxHttpRequest request;
    request.Method = AsciiUpperCase(method);
    THuxUrlParts parts = SplitUrl(url);
    request.Path = std::move(parts.Path);
    request.Query = std::move(parts.Query);
    request.Body = ToBytes(body);
    request.RemoteAddress = "127.0.0.1";
    request.Secure = false;
    // Only a non-empty body adds a header, so a request built with an empty body carries no
    // headers at all.
    if (!body.empty()) AddHeader(request.Headers, "Content-Type", "application/json; charset=utf-8");
    return request;
}

std::string THuxHttpRequest::HeaderValue(std::string_view name) const {
    return FindHeader(Headers, name);
}

std::string THuxHttpRequest::QueryValue(std::string_view name) const {
    // Each "&"-separated piece is split at its first "=", and both sides are decoded with "+" as a
    // space. For the query "a=1&B=x+y%21", the name "b" matches ignoring ASCII case and gives "x
    // y!".
    for (const std::string& piece : SplitString(Query, '&')) {
        size_t eq = piece.find('=');
        std::string key = PercentDecode(std::string_view(piece).substr(0, eq), true);
        if (!SameText(key, name)) continue;
        if (eq == std::string::npos) return {};
        return PercentDecode(std::string_view(piece).substr(eq + 1), true);
    }
    return {};
}

std::string THuxHttpRequest::BodyText() const {
    std::string_view bytes(reinterpret_cast<const char*>(Body.data()), Body.size());
    // The size test makes sure three bytes exist before the comparison. Only a mark at the very
    // start is removed, and CheckUtf8 then raises on any invalid sequence in the rest.
    if (bytes.size() > 2 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    CheckUtf8(bytes);
    return std::string(bytes);
}

THuxHttpResponse JsonResponse(int32_t status, std::string_view jsonText) {
    THuxHttpResponse response;
    response.Status = status;
    response.ContentType = "application/json; charset=utf-8";
    response.Body = ToBytes(jsonText);
    AddHeader(response.Headers, "Cache-Control", "no-store");
    AddHeader(response.Headers, "X-Content-Type-Options", "nosniff");
    return response;
}

THuxHttpResponse FileResponse(std::string contentType, TBytes bytes) {
    THuxHttpResponse response;
    response.Status = 200;
    response.ContentType = std::move(contentType);
    response.Body = std::move(bytes);
    AddHeader(response.Headers, "Cache-Control", "no-cache");
    AddHeader(response.Headers, "X-Content-Type-Options", "nosniff");
    return response;
}

std::string ReasonPhrase(int32_t status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 413:
            return "Payload Too Large";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// A "%" is decoded only when two hex digits follow it: "a%2Fb" gives "a/b", while "100%" and "%zz"
// stay as they are. The UTF-8 check covers the whole result, so a lone "%FF" comes back literally,
// and any "+" in that same input is restored too.
std::string PercentDecode(std::string_view text, bool plusAsSpace) {
    std::string bytes;
    bytes.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        char c = text[i];
        if (c == '%' && i + 2 < n && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 3;
        } else {
            bytes.push_back(plusAsSpace && c == '+' ? ' ' : c);
            ++i;
        }
    }
    return IsValidUtf8(bytes) ? bytes : std::string(text);
}

THuxUrlParts SplitUrl(std::string_view url) {
    std::string_view rest = url;
    if (size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
        size_t slash = rest.find('/', scheme + 3);
        rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    }
    THuxUrlParts parts;
    if (size_t q = rest.find('?'); q != std::string_view::npos) {
        parts.Query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    // The path is decoded without "+" as a space; an empty remainder, as from "" or "?a=1",
    // becomes "/".
    parts.Path = PercentDecode(rest, false);
    if (parts.Path.empty()) parts.Path = "/";
    return parts;
}

std::string JsonString(const TJson& object, std::string_view name, std::string_view def) {
    const TJson* member = Member(object, name);
    if (member && member->is_string()) return member->get<std::string>();
    if (member && member->is_number()) return member->dump();
    return std::string(def);
}

// A string member goes through StrToIntDef, so "12" gives 12 and "abc" gives the default. A number
// outside the int range, such as 3000000000 or -3000000000, raises EConvertError quoting its JSON
// text.
int JsonInteger(const TJson& object, std::string_view name, int def) {
    const TJson* member = Member(object, name);
    if (!member) return def;
    if (member->is_string()) return StrToIntDef(member->get<std::string>(), def);
    if (!member->is_number()) return def;
    if (member->is_number_integer()) {
        if (member->is_number_unsigned()) {
            uint64_t value = member->get<uint64_t>();
            if (value > uint64_t(std::numeric_limits<int>::max())) RaiseNotInteger(member->dump());
            return int(value);
        }
        int64_t value = member->get<int64_t>();
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            RaiseNotInteger(member->dump());
        return int(value);
    }
    return StrToInt(member->dump());  // a floating number: converts only when its text is an integer
}

// Positions are 1-based UTF-16 positions in the trimmed text, which may also be a number member's
// JSON text. The year comes from positions 1 to 4, the month from 6 to 7 and the day from 9 to 10;
// positions 5 and 8 are never checked and anything past the tenth is ignored. A part that is not a
// number, or a month of 13, gives 0.
TDate JsonDate(const TJson& object, std::string_view name) {
    std::string text = Trim(JsonString(object, name, ""));
    if (Utf16Length(text) < 10) return 0;
    int year = 0, month = 0, day = 0;
    if (!TryStrToInt(Utf16Copy(text, 1, 4), year) || !TryStrToInt(Utf16Copy(text, 6, 2), month) ||
        !TryStrToInt(Utf16Copy(text, 9, 2), day))
        return 0;
    TDate date = 0;
    return TryEncodeDate(year, month, day, date) ? date : 0;
}
