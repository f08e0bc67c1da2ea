#pragma once
// One listening port: accepts connections (with TLS when it serves https prefixes), routes each
// request to the queue of the registered prefix that takes it, and closes its connections when it
// closes.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/httpapi/ConnectionTable.h"
#include "platform/httpapi/HttpApi.h"
#include "platform/httpapi/RequestQueue.h"
#include "platform/httpapi/UrlPrefix.h"

namespace httpapi {

// Reports through the log set with SetLayerLog.
void ReportToLayerLog(const std::string& text);
// Whether a seam is set with SetRequestReadSeam, and handing `proceed` to it.
bool RequestReadSeamSet();
void PassRequestReadSeam(std::function<void()> proceed);

class TListener : public std::enable_shared_from_this<TListener> {
public:
    // `tls` is null for plain HTTP. `connections` holds the engine's connections on all ports;
    // `limits.MaxConnections` is the cap itself (never 0).
    TListener(boost::asio::io_context& io, std::shared_ptr<boost::asio::ssl::context> tls, TLimits limits,
              TConnectionTable& connections);

    // Binds every address on the port (0: a free one) and starts accepting: 0, 5, 32 or 87.
    uint32_t Open(uint16_t port);
    uint16_t Port() const { return FPort; }
    bool Secure() const { return FTls != nullptr; }
    const TLimits& Limits() const { return FLimits; }
    TConnectionTable& Connections() { return FConnections; }

    void AddRoute(const TUrlPrefix& prefix, std::shared_ptr<TRequestQueue> queue);
    // Returns whether any route is left; with none left the listener is closing.
    bool RemoveRoute(const std::string& key);
    // The queue of the prefix that takes this host and path: "+" first, then named hosts, then "*";
    // within each the longest path. Null when none; `closing`, when given, then says whether that is
    // because the listener is closing.
    std::shared_ptr<TRequestQueue> Route(const std::string& host, const std::string& path,
                                         bool* closing = nullptr);

    uint64_t Register(std::weak_ptr<IConnection> connection);
    void Unregister(uint64_t id);
    // The connection now holds `bytes`. Past the connection budget the connections idle longest make
    // room; false when they cannot, and the growing one is to close.
    bool Grow(uint64_t id, size_t bytes);
    // Stops accepting and shuts every connection down.
    void Close();

private:
    struct TRoute {
        TUrlPrefix Prefix;
        std::string Key;
        std::shared_ptr<TRequestQueue> Queue;
    };

    void Accept();
    void OnAccept(boost::system::error_code error, boost::asio::ip::tcp::socket socket);
    // Closes idle connections, idle longest first and never `except`, until `more` bytes fit in the
    // budget, and at least `least` of them; false, closing none, when the idle ones cannot make the room.
    bool MakeRoom(size_t more, size_t least, uint64_t except = 0);

    boost::asio::io_context& FIo;
    boost::asio::ip::tcp::acceptor FAcceptor;
    boost::asio::steady_timer FRetry;
    std::shared_ptr<boost::asio::ssl::context> FTls;
    TLimits FLimits;
    TConnectionTable& FConnections;
    bool FAcceptFailing = false;  // the last accept failed: the next failure is not reported again
    uint16_t FPort = 0;
    std::mutex FMutex;
    std::vector<TRoute> FRoutes;
    bool FClosed = false;
};

}  // namespace httpapi
