/*
 * Beast's parser calls these hooks as it reads a request. The request line and each field are
 * copied out as they arrive. Body bytes, plain or chunked, go through one path that keeps up to
 * the limit, drops the rest and still reports it consumed. A declared length caps how far the
 * body's storage grows ahead of need.
 */
#include "platform/httpapi/RequestParser.h"

#include <algorithm>

namespace httpapi {

TRequestParser::TRequestParser(size_t maxHeader, size_t maxBody) : FMaxBody(maxBody), FExpectedBody(maxBody) {
    header_limit(static_cast<std::uint32_t>(maxHeader));
    body_limit(boost::none);  // the body is cut here, not refused
}

void TRequestParser::on_request_impl(bhttp::verb method, boost::beast::string_view methodText,
                                     boost::beast::string_view target, int version,
                                     boost::beast::error_code&) {
    FMethod = method;
    FMethodText.assign(methodText.data(), methodText.size());
    FTarget.assign(target.data(), target.size());
    FVersion = version;
}

void TRequestParser::on_field_impl(bhttp::field name, boost::beast::string_view nameText,
                                   boost::beast::string_view value, boost::beast::error_code&) {
    FFields.push_back(
        TField{name, std::string(nameText.data(), nameText.size()), std::string(value.data(), value.size())});
    FFieldBytes += nameText.size() + value.size();
}

void TRequestParser::on_body_init_impl(boost::optional<std::uint64_t> const& length, boost::beast::error_code&) {
    // A Content-Length of 10 MB with a 1 MB limit sets 1 MB. A chunked body declares no length, so
    // the limit stays.
    if (length) FExpectedBody = static_cast<size_t>(std::min<std::uint64_t>(*length, FMaxBody));
}

size_t TRequestParser::on_body_impl(boost::beast::string_view body, boost::beast::error_code&) {
    // This is the room left under the limit. The inner min keeps the subtraction from wrapping
    // when the body is already full.
    size_t take = std::min(body.size(), FMaxBody - std::min(FMaxBody, FBody.size()));
    // Growth doubles capacity but stops at the expected size. For example, with 1000 expected,
    // capacity 600 and 100 more to take, it reserves max(700, min(1200, 1000)) = 1000.
    if (FBody.size() + take > FBody.capacity())
        FBody.reserve(std::max(FBody.size() + take, std::min(2 * FBody.capacity(), FExpectedBody)));
    FBody.append(body.data(), take);
    if (take < body.size()) FCut = true;
    // Every byte is reported as consumed, dropped ones too, so the parser goes on to the end of
    // the message instead of stalling.
    return body.size();
}

size_t TRequestParser::on_chunk_body_impl(std::uint64_t, boost::beast::string_view body,
                                          boost::beast::error_code& ec) {
    // Chunk data shares the plain body's limit and cut.
    return on_body_impl(body, ec);
}

}  // namespace httpapi
