#include <string_view>

#include "core/Text.h"
#include "platform/httpapi/HttpApi.h"

namespace httpapi {

const std::array<const char*, KnownHeaderCount> KnownHeaderNames = {"Cache-Control",
                                                                    "Connection",
                                                                    "Date",
                                                                    "Keep-Alive",
                                                                    "Pragma",
                                                                    "Trailer",
                                                                    "Transfer-Encoding",
                                                                    "Upgrade",
                                                                    "Via",
                                                                    "Warning",
                                                                    "Allow",
                                                                    "Content-Length",
                                                                    "Content-Type",
                                                                    "Content-Encoding",
                                                                    "Content-Language",
                                                                    "Content-Location",
                                                                    "Content-MD5",
                                                                    "Content-Range",
                                                                    "Expires",
                                                                    "Last-Modified",
                                                                    "Accept",
                                                                    "Accept-Charset",
                                                                    "Accept-Encoding",
                                                                    "Accept-Language",
                                                                    "Authorization",
                                                                    "Cookie",
                                                                    "Expect",
                                                                    "From",
                                                                    "Host",
                                                                    "If-Match",
                                                                    "If-Modified-Since",
                                                                    "If-None-Match",
                                                                    "If-Range",
                                                                    "If-Unmodified-Since",
                                                                    "Max-Forwards",
                                                                    "Proxy-Authorization",
                                                                    "Referer",
                                                                    "Range",
                                                                    "TE",
                                                                    "Translate",
                                                                    "User-Agent"};

int KnownHeaderSlot(std::string_view name) {
    for (size_t slot = 0; slot < KnownHeaderCount; ++slot)
        if (SameText(KnownHeaderNames[slot], name)) return int(slot);
    return -1;
}

}  // namespace httpapi
