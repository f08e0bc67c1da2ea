/*
 * Builds the bytes of HTTP/1.1 response heads. A response is checked first so that no status,
 * reason or header can break the head's lines. The application's headers are copied in order,
 * except the framing ones. The layer then writes Date, Content-Length and Connection itself, so
 * their values always match how it sends the body and closes. LayerAnswer reuses the same path for
 * answers the layer gives on its own.
 */
#include "platform/httpapi/Wire.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "core/Text.h"

namespace httpapi {
namespace {

bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsFieldText(std::string_view text) {
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        // Refusing CR, LF and the other controls except tab keeps a value from ending its line and
        // adding headers of its own.
        if ((u < 0x20 && c != '\t') || u == 0x7F) return false;
    }
    return true;
}

bool IsToken(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!IsTokenChar(c)) return false;
    return true;
}

// "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n", made once a second per thread.
const std::string& DateLine() {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Per thread, so no lock is needed; the line is formatted again only when the second changes.
    thread_local std::time_t cachedSecond = 0;
    thread_local std::string cachedLine;
    std::time_t now = std::time(nullptr);
    if (now != cachedSecond) {
        std::tm tm{};
        gmtime_r(&now, &tm);
        char text[64];
        std::snprintf(text, sizeof text, "Date: %s, %02d %s %04d %02d:%02d:%02d GMT\r\n", days[tm.tm_wday],
                      tm.tm_mday, months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
        cachedLine = text;
        cachedSecond = now;
    }
    return cachedLine;
}

// The application's values for these are dropped, because ResponseHead writes its own at 516 to
// 525.
bool IsFramingHeader(std::string_view name) {
    return SameText(name, "Content-Length") || SameText(name, "Transfer-Encoding") ||
           SameText(name, "Connection") || SameText(name, "Date");
}

}  // namespace

bool IsSendable(const TResponse& response) {
    // An interim status (1xx) would leave the client waiting for an answer that never comes.
    if (response.Status < 200 || response.Status > 999 || !IsFieldText(response.Reason)) return false;
    for (const auto& [name, value] : response.Headers)
        if (!IsToken(name) || !IsFieldText(value)) return false;
    return true;
}

bool HasBody(uint16_t status, const TAnswerContext& context) {
    return !context.Head && status >= 200 && status != 204 && status != 304;
}

std::string ResponseHead(const TResponse& response, const TAnswerContext& context, bool& close) {
    // The request sets the starting value. A response header can only turn close on, never off.
    close = !context.KeepAlive;
    std::string head;
    head.reserve(256 + response.Headers.size() * 48);
    head += "HTTP/1.1 ";
    head += std::to_string(response.Status);
    head += ' ';
    head += response.Reason;
    head += "\r\n";
    for (const auto& [name, value] : response.Headers) {
        if (IsFramingHeader(name)) {
            if (SameText(name, "Connection") && ContainsText(value, "close")) close = true;
            continue;
        }
        head += name;
        head += ": ";
        head += value;
        head += "\r\n";
    }
    head += DateLine();
    // Unlike HasBody, this does not look at context.Head. A HEAD answer still states the size of
    // response.Body.
    if (response.Status >= 200 && response.Status != 204 && response.Status != 304) {
        head += "Content-Length: ";
        head += std::to_string(response.Body.size());
        head += "\r\n";
    }
    // keep-alive is named only for HTTP/1.0, where the connection would otherwise end.
    if (close)
        head += "Connection: close\r\n";
    else if (context.Http10)
        head += "Connection: keep-alive\r\n";
    head += "\r\n";
    return head;
}

std::string LayerAnswer(uint16_t status, const char* reason, bool close) {
    TResponse response;
    response.Status = status;
    response.Reason = reason;
    TAnswerContext context;
    context.KeepAlive = !close;
    // The body is empty, so the answer carries "Content-Length: 0" for 400, 404 or 503, and
    // "Connection: close" when close is set. The close result is already known to the caller.
    bool unused = false;
    return ResponseHead(response, context, unused);
}

}  // namespace httpapi
