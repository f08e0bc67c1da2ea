#pragma once
// A request parser that keeps the header fields exactly in the order received (Beast's own field
// container groups repeated names) and collects the body up to a limit, dropping the rest. The body's
// storage grows by doubling but never past the declared length, so what it holds is what it keeps.
#include <boost/beast/http/basic_parser.hpp>

#include <string>
#include <vector>

namespace httpapi {

namespace bhttp = boost::beast::http;

class TRequestParser final : public bhttp::basic_parser<true> {
public:
    struct TField {
        bhttp::field Id;
        std::string Name;
        std::string Value;
    };

    // `maxBody`: body bytes kept; more makes BodyCut() true.
    TRequestParser(size_t maxHeader, size_t maxBody);

    bhttp::verb Method() const { return FMethod; }
    const std::string& MethodText() const { return FMethodText; }
    const std::string& Target() const { return FTarget; }
    int Version() const { return FVersion; }
    const std::vector<TField>& Fields() const { return FFields; }
    std::string& Body() { return FBody; }
    // More body arrived than is kept, or the kept part is full while more is to come.
    bool BodyCut() const { return FCut || (FBody.size() >= FMaxBody && !is_done()); }
    // The bytes this parser holds: the request line, the fields and the body's storage.
    size_t HeldBytes() const { return FMethodText.size() + FTarget.size() + FFieldBytes + FBody.capacity(); }

private:
    void on_request_impl(bhttp::verb method, boost::beast::string_view methodText,
                         boost::beast::string_view target, int version,
                         boost::beast::error_code& ec) override;
    void on_response_impl(int, boost::beast::string_view, int, boost::beast::error_code&) override {}
    void on_field_impl(bhttp::field name, boost::beast::string_view nameText, boost::beast::string_view value,
                       boost::beast::error_code& ec) override;
    void on_header_impl(boost::beast::error_code&) override {}
    void on_body_init_impl(boost::optional<std::uint64_t> const& length, boost::beast::error_code&) override;
    size_t on_body_impl(boost::beast::string_view body, boost::beast::error_code& ec) override;
    void on_chunk_header_impl(std::uint64_t, boost::beast::string_view, boost::beast::error_code&) override {}
    size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view body,
                              boost::beast::error_code& ec) override;
    void on_finish_impl(boost::beast::error_code&) override {}

    bhttp::verb FMethod = bhttp::verb::unknown;
    std::string FMethodText;
    std::string FTarget;
    int FVersion = 0;
    std::vector<TField> FFields;
    size_t FFieldBytes = 0;
    std::string FBody;
    size_t FMaxBody;
    size_t FExpectedBody;  // the kept part of a declared length, else the limit
    bool FCut = false;
};

}  // namespace httpapi
