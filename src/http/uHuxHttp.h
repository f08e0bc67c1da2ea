#pragma once
// The plain records in which one HTTP request travels from the server to the handler and one response
// travels back, with the small operations that build and read them. Nothing above the server sees the
// transport. Texts are UTF-8; decoding is strict except where an operation says otherwise.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "core/Json.h"

using TBytes = std::vector<uint8_t>;

struct THuxHttpHeader {
    std::string Name;
    std::string Value;

    static THuxHttpHeader Make(std::string name, std::string value);
};

using THuxHttpHeaders = std::vector<THuxHttpHeader>;

// Appends one header; never replaces or merges an existing one.
void AddHeader(THuxHttpHeaders& headers, std::string name, std::string value);
// The value of the first header whose name equals `name` ignoring ASCII case; empty when none.
std::string FindHeader(const THuxHttpHeaders& headers, std::string_view name);

// One request as the server hands it to the handler (which must not change it).
struct THuxHttpRequest {
    std::string Method;       // upper case
    std::string Path;         // decoded, begins with "/", relative to the prefix's base path
    std::string Query;        // raw text after the first "?", still percent-encoded
    THuxHttpHeaders Headers;  // in the order the server adds them; names may repeat
    TBytes Body;
    std::string RemoteAddress;  // the client's address as text
    bool Secure = false;        // came over TLS
    // Asks the server to run the task on its receive thread once the client has closed the request's
    // connection (its answer will reach no one); at most once. Empty when the request came otherwise.
    std::function<void(std::function<void()>)> WhenGone;

    // A request of the shape the server delivers, built in process: method upper-cased, path and query
    // from SplitUrl, the body's UTF-8 bytes, remote address "127.0.0.1", and the JSON content type
    // when the body is not empty.
    static THuxHttpRequest Make(std::string_view method, std::string_view url, std::string_view body);

    std::string HeaderValue(std::string_view name) const;
    // The decoded value of the first query parameter named `name` (ASCII case ignored); empty when absent.
    std::string QueryValue(std::string_view name) const;
    // The body as strict UTF-8, a leading byte-order mark skipped; raises EEncodingError when invalid.
    std::string BodyText() const;
};

struct THuxHttpResponse {
    int32_t Status = 0;       // only the low 16 bits reach the wire
    std::string ContentType;  // empty: no Content-Type header
    TBytes Body;              // empty: no body
    THuxHttpHeaders Headers;  // further headers, in the order added
};

// Called once per request on the server's receive thread.
using THuxHttpHandler = std::function<THuxHttpResponse(const THuxHttpRequest&)>;
// Sends the answer to one request; called once, on the server's receive thread.
using THuxHttpReply = std::function<void(const THuxHttpResponse&)>;
// A handler that may answer after it has returned: it keeps the reply and calls it later from a task
// that runs on the receive thread (THuxHttpSysServer::Post).
using THuxHttpLaterHandler = std::function<void(const THuxHttpRequest&, THuxHttpReply)>;

// JSON answer: content type "application/json; charset=utf-8", headers Cache-Control: no-store and
// X-Content-Type-Options: nosniff.
THuxHttpResponse JsonResponse(int32_t status, std::string_view jsonText);
// File answer, status 200: headers Cache-Control: no-cache and X-Content-Type-Options: nosniff.
THuxHttpResponse FileResponse(std::string contentType, TBytes bytes);
// The reason phrase of the status line; "Status" for a code without its own.
std::string ReasonPhrase(int32_t status);

// Decodes %XX (and "+" as a space when asked); a "%" without two hex digits is kept. When the result is
// not valid UTF-8 the input comes back unchanged.
std::string PercentDecode(std::string_view text, bool plusAsSpace);

struct THuxUrlParts {
    std::string Path;   // percent-decoded ("+" kept), never empty
    std::string Query;  // raw
};
// Splits a URL or a path into the decoded path and the raw query.
THuxUrlParts SplitUrl(std::string_view url);

// Readers of members of a request body's JSON object. A value that is not an object counts as none.
// A string member gives its text, a number its JSON text; anything else the default.
std::string JsonString(const TJson& object, std::string_view name, std::string_view def);
// A number member as a 32-bit integer (EConvertError when its text is not one, e.g. 1.5); a string
// member converted, or the default when it is not an integer; anything else the default.
int JsonInteger(const TJson& object, std::string_view name, int def);
// A member whose text starts with "yyyy?mm?dd" forming a real date; else 0 (no date).
TDate JsonDate(const TJson& object, std::string_view name);
