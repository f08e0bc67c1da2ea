#include "platform/httpapi/Listener.h"

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/strand.hpp>

#include <malloc.h>

#include <algorithm>

#include "core/Exception.h"

#include "platform/httpapi/Connection.h"

namespace httpapi {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

TVerb VerbOf(const TRequestParser& parser) {
    switch (parser.Method()) {
        case bhttp::verb::options:
            return TVerb::Options;
        case bhttp::verb::get:
            return TVerb::Get;
        case bhttp::verb::head:
            return TVerb::Head;
        case bhttp::verb::post:
            return TVerb::Post;
        case bhttp::verb::put:
            return TVerb::Put;
        case bhttp::verb::delete_:
            return TVerb::Delete;
        case bhttp::verb::trace:
            return TVerb::Trace;
        case bhttp::verb::connect:
            return TVerb::Connect;
        default:
            return parser.MethodText() == "TRACK" ? TVerb::Track : TVerb::Unknown;
    }
}

// The slot of a field: Beast's known names by a table computed once; a name Beast does not know may
// still be in the list ("Translate").
int SlotOf(const TRequestParser::TField& field) {
    if (field.Id == bhttp::field::unknown) return KnownHeaderSlot(field.Name);
    static const std::vector<int> slots = [] {
        std::vector<int> table(static_cast<size_t>(bhttp::field::xref) + 1, -1);
        for (size_t f = 1; f < table.size(); ++f) {
            auto name = bhttp::to_string(static_cast<bhttp::field>(f));
            table[f] = KnownHeaderSlot(std::string_view(name.data(), name.size()));
        }
        return table;
    }();
    size_t index = static_cast<size_t>(field.Id);
    return index < slots.size() ? slots[index] : -1;
}

TAddress AddressOf(const tcp::endpoint& endpoint) {
    TAddress address;
    address.Port = endpoint.port();
    asio::ip::address ip = endpoint.address();
    if (ip.is_v6() && ip.to_v6().is_v4_mapped())
        ip = asio::ip::make_address_v4(asio::ip::v4_mapped, ip.to_v6());
    if (ip.is_v4()) {
        address.Family = 4;
        auto bytes = ip.to_v4().to_bytes();
        std::copy(bytes.begin(), bytes.end(), address.Bytes.begin());
    } else {
        address.Family = 6;
        address.Bytes = ip.to_v6().to_bytes();
    }
    return address;
}

uint32_t BindErrorCode(const boost::system::error_code& error) {
    if (error == asio::error::access_denied || error == boost::system::errc::operation_not_permitted)
        return ErrorAccessDenied;
    if (error == asio::error::address_in_use) return ErrorSharingViolation;
    return ErrorInvalidParameter;
}

}  // namespace

bool FillRequestHeader(const TRequestParser& parser, TReceivedRequest& request) {
    static const int cookieSlot = KnownHeaderSlot("Cookie");
    request.Verb = VerbOf(parser);
    if (request.Verb == TVerb::Unknown) request.UnknownVerb = parser.MethodText();
    request.RawUrl = parser.Target();
    int hosts = 0;
    bool transferCoded = false;
    for (const auto& field : parser.Fields()) {
        int slot = SlotOf(field);
        transferCoded |= field.Id == bhttp::field::transfer_encoding;
        if (slot < 0) {
            request.UnknownHeaders.emplace_back(field.Name, field.Value);
            continue;
        }
        if (slot == SlotHost) ++hosts;
        std::string& known = request.KnownHeaders[slot];
        if (!known.empty()) known += slot == cookieSlot ? "; " : ", ";
        known += field.Value;
    }
    // A transfer coding other than a final "chunked" leaves the body's length unknown; reading it as
    // empty would take the body for the next request.
    if (transferCoded && !parser.chunked()) return false;
    return hosts == 1 || (hosts == 0 && parser.Version() == 10);
}

bool IsQuietError(const beast::error_code& error) {
    return error == bhttp::error::end_of_stream || error == bhttp::error::partial_message ||
           error == beast::error::timeout || error == asio::error::eof ||
           error == asio::error::operation_aborted || error == asio::error::connection_reset ||
           error.category() != bhttp::make_error_code(bhttp::error::bad_method).category();
}

std::string PlainHttpOnTlsPortAnswer() {
    TResponse response;
    response.Status = 400;
    response.Reason = "Bad Request";
    response.Headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    response.Body =
        "Ten port przyjmuje tylko HTTPS - użyj adresu https://.\r\n"
        "This port accepts HTTPS only - use an https:// address.\r\n";
    TAnswerContext context;
    context.KeepAlive = false;
    bool close = true;
    return ResponseHead(response, context, close) + response.Body;
}

TListener::TListener(asio::io_context& io, std::shared_ptr<asio::ssl::context> tls, TLimits limits,
                     TConnectionTable& connections)
    : FIo(io),
      FAcceptor(asio::make_strand(io)),  // accepting and closing never run at once
      FRetry(FAcceptor.get_executor()),
      FTls(std::move(tls)),
      FLimits(limits),
      FConnections(connections) {}

uint32_t TListener::Open(uint16_t port) {
    boost::system::error_code error;
    FAcceptor.open(tcp::v6(), error);
    if (!error) {
        FAcceptor.set_option(asio::ip::v6_only(false), error);
        FAcceptor.set_option(asio::socket_base::reuse_address(true), error);
        FAcceptor.bind(tcp::endpoint(tcp::v6(), port), error);
    }
    if (error && error != asio::error::address_in_use && error != asio::error::access_denied) {
        boost::system::error_code ignored;
        FAcceptor.close(ignored);
        error.clear();
        FAcceptor.open(tcp::v4(), error);
        if (!error) FAcceptor.set_option(asio::socket_base::reuse_address(true), error);
        if (!error) FAcceptor.bind(tcp::endpoint(tcp::v4(), port), error);
    }
    if (!error) FAcceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        boost::system::error_code ignored;
        FAcceptor.close(ignored);
        return BindErrorCode(error);
    }
    FPort = FAcceptor.local_endpoint().port();
    Accept();
    return NoError;
}

void TListener::Accept() {
    FAcceptor.async_accept(asio::make_strand(FIo),
                           [self = shared_from_this()](boost::system::error_code error, tcp::socket socket) {
                               self->OnAccept(error, std::move(socket));
                           });
}

void TListener::OnAccept(boost::system::error_code error, tcp::socket socket) {
    if (error == asio::error::operation_aborted || !FAcceptor.is_open()) return;
    if (error) {  // out of descriptors or similar: try again shortly
        if (!FAcceptFailing)
            ReportToLayerLog("Serwer HTTP - nie można przyjąć połączenia na porcie " + std::to_string(FPort) +
                             ": " + ErrnoMessage(error.value()) + " (kod " + std::to_string(error.value()) +
                             "); kolejne próby co 100 ms.");
        FAcceptFailing = true;
        FRetry.expires_after(std::chrono::milliseconds(100));
        FRetry.async_wait([self = shared_from_this()](boost::system::error_code e) {
            if (!e) self->Accept();
        });
        return;
    }
    FAcceptFailing = false;
    boost::system::error_code ignored;
    const bool atCap = FConnections.Count() >= FLimits.MaxConnections;
    if (!MakeRoom(PlainConnectionBytes, atCap ? 1 : 0)) {
        socket.close(ignored);  // the connections with a request in progress fill it
        return Accept();
    }
    socket.set_option(tcp::no_delay(true), ignored);
    TAddress remote = AddressOf(socket.remote_endpoint(ignored));
    if (FTls) {
        std::make_shared<TConnection<TTlsStream>>(shared_from_this(), remote, std::move(socket),
                                                  FTls->native_handle())
            ->Start();
    } else {
        std::make_shared<TConnection<beast::tcp_stream>>(shared_from_this(), remote, std::move(socket))
            ->Start();
    }
    Accept();
}

void TListener::AddRoute(const TUrlPrefix& prefix, std::shared_ptr<TRequestQueue> queue) {
    std::lock_guard lock(FMutex);
    FRoutes.push_back(TRoute{prefix, prefix.Key(), std::move(queue)});
}

bool TListener::RemoveRoute(const std::string& key) {
    std::lock_guard lock(FMutex);
    std::erase_if(FRoutes, [&](const TRoute& route) { return route.Key == key; });
    // Closed from here on, under the same lock: a request routed after this is told the server stops,
    // not that its address is unknown.
    if (FRoutes.empty()) FClosed = true;
    return !FRoutes.empty();
}

std::shared_ptr<TRequestQueue> TListener::Route(const std::string& host, const std::string& path,
                                                bool* closing) {
    std::lock_guard lock(FMutex);
    if (closing) *closing = FClosed;
    for (THostKind kind : {THostKind::Strong, THostKind::Named, THostKind::Weak}) {
        const TRoute* best = nullptr;
        for (const TRoute& route : FRoutes) {
            if (route.Prefix.HostKind != kind || (kind == THostKind::Named && route.Prefix.Host != host))
                continue;
            if (PathMatches(route.Prefix.Path, path) &&
                (!best || route.Prefix.Path.size() > best->Prefix.Path.size()))
                best = &route;
        }
        if (best) return best->Queue;
    }
    return nullptr;
}

// The connections evicted close on their own strands; until they have, the count stays over the cap.
bool TListener::MakeRoom(size_t more, size_t least, uint64_t except) {
    std::vector<std::shared_ptr<IConnection>> taken;
    if (!FConnections.TakeRoom(more, FLimits.MaxConnectionBytes, least, except, taken)) return false;
    for (auto& connection : taken) connection->Evict();
    return true;
}

uint64_t TListener::Register(std::weak_ptr<IConnection> connection) {
    std::shared_ptr<IConnection> live = connection.lock();
    uint64_t id = FConnections.Add(this, std::move(connection));
    std::lock_guard lock(FMutex);
    if (FClosed && live) live->Shutdown();
    return id;
}

void TListener::Unregister(uint64_t id) {
    // Connections come and go in bursts, and what they held is spread over every thread's arena; without
    // this the process would keep the memory of its busiest moment for good.
    if (FConnections.Remove(id)) malloc_trim(0);
}

bool TListener::Grow(uint64_t id, size_t bytes) {
    FConnections.Charge(id, bytes);
    return MakeRoom(0, 0, id);
}

void TListener::Close() {
    {
        std::lock_guard lock(FMutex);
        FClosed = true;
    }
    std::vector<std::shared_ptr<IConnection>> live = FConnections.Of(this);
    asio::post(FAcceptor.get_executor(), [self = shared_from_this()] {
        boost::system::error_code ignored;
        self->FAcceptor.close(ignored);
        self->FRetry.cancel();
    });
    for (auto& connection : live) connection->Shutdown();
}

}  // namespace httpapi
