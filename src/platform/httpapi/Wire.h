#pragma once
// The bytes of a response head as the layer writes it.
#include <string>

#include "platform/httpapi/HttpApi.h"

namespace httpapi {

// How the request that is being answered asked for its connection.
struct TAnswerContext {
    bool Head = false;      // a HEAD request: no body is written
    bool KeepAlive = true;  // the client keeps the connection (HTTP/1.1 default, or 1.0 keep-alive)
    bool Http10 = false;
};

// False when the status is outside 200..999 or a reason, header name or value cannot be written.
bool IsSendable(const TResponse& response);

// The status line and headers: the response's headers in order (framing headers it names are left to
// the layer), Date, Content-Length and Connection. `close` says whether the connection ends after it;
// a response header "Connection: close" asks for that too.
std::string ResponseHead(const TResponse& response, const TAnswerContext& context, bool& close);

// Whether a body is written for this status and request.
bool HasBody(uint16_t status, const TAnswerContext& context);

// A complete answer the layer gives itself (400, 404, 503): no body, connection closed when asked.
std::string LayerAnswer(uint16_t status, const char* reason, bool close);

}  // namespace httpapi
