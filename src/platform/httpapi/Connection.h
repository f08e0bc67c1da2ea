#pragma once
// One client connection: reads a whole request (line and headers within the header limit, then the
// body up to the kept limit), hands it to the queue of its prefix, writes the answer when it comes and
// reads the next request (keep-alive, pipelining). Everything runs on the connection's strand; only
// Respond and Shutdown are called from other threads, and they post onto it. Included by Listener.cpp.
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>

#include "platform/httpapi/BufferBudget.h"
#include "platform/httpapi/CookedUrl.h"
#include "platform/httpapi/Listener.h"
#include "platform/httpapi/RequestParser.h"
#include "platform/httpapi/TlsStream.h"

namespace httpapi {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

constexpr int SlotExpect = 26;  // in KnownHeaderNames
constexpr int SlotHost = 28;

// Request facts read off the parsed header, independent of the stream.
// False when the request cannot be taken: an HTTP/1.1 request without Host, Host given twice, or a
// Transfer-Encoding whose last coding is not "chunked".
bool FillRequestHeader(const TRequestParser& parser, TReceivedRequest& request);
// Whether the parser's error means the client just went away or was too slow (close quietly) rather
// than sent something malformed (answer 400).
bool IsQuietError(const beast::error_code& error);
// The whole answer to a plain HTTP request on a TLS port: 400 with a short text that names https://.
std::string PlainHttpOnTlsPortAnswer();

template <class Stream>
class TConnection final : public IConnection,
                          public IResponder,
                          public std::enable_shared_from_this<TConnection<Stream>> {
public:
    template <class... Args>
    TConnection(std::shared_ptr<TListener> listener, TAddress remote, Args&&... streamArgs)
        : FStream(std::forward<Args>(streamArgs)...),
          FListener(std::move(listener)),
          FLimits(FListener->Limits()),
          FRemote(remote),
          FBuffer(FLimits.MaxHeaderBytes + BufferSlack) {}
    ~TConnection() override { FListener->Unregister(FRegistration); }

    // Called on the acceptor's strand: everything else, the registration included, runs on the
    // connection's own, so a Shutdown posted by a closing listener cannot overtake the first read.
    void Start() {
        boost::asio::dispatch(FStream.get_executor(), [self = this->shared_from_this()] { self->Begin(); });
    }

    // A read under way is cancelled, not cut off: a request whose bytes are in by then is still
    // answered (503 from the stopping server), and a connection with nothing under way closes.
    void Shutdown() override {
        boost::asio::post(FStream.get_executor(), [self = this->shared_from_this()] {
            self->FShutdown = true;
            if (self->FState != TState::Reading) return;
            beast::error_code ignored;
            self->Lowest().socket().cancel(ignored);
        });
    }

    void Evict() override {
        boost::asio::post(FStream.get_executor(), [self = this->shared_from_this()] {
            if (!self->FInRequest && self->FState != TState::Writing) self->Abort();
        });
    }

    void Respond(std::string head, std::string body, bool close) override {
        boost::asio::post(FStream.get_executor(),
                          [self = this->shared_from_this(), head = std::move(head), body = std::move(body),
                           close]() mutable { self->Write(std::move(head), std::move(body), close); });
    }

    bool Closed() const override { return FClosed.load(); }

    void WatchClose(std::function<void()> gone) override {
        boost::asio::post(FStream.get_executor(), [self = this->shared_from_this(), gone = std::move(gone)]() mutable {
            if (self->FClosed) return boost::asio::post(self->FStream.get_executor(), std::move(gone));
            if (self->FState != TState::Waiting) return;  // answered meanwhile
            self->FGone = std::move(gone);
            self->WatchWhileWaiting();
        });
    }

    size_t HeldBytes() const override { return FHeldWhileIdle.load(std::memory_order_relaxed); }

private:
    static constexpr bool IsTls = std::is_same_v<Stream, TTlsStream>;
    // Room beyond the header limit for what arrived with the header. Body bytes leave the buffer as
    // they are parsed, so only a chunk-size line or trailer that never ends can fill it: 400.
    static constexpr size_t BufferSlack = 65536;
    // An idle connection keeps a read buffer up to this size for its next request.
    static constexpr size_t IdleBufferBytes = 4096;
    // What a connection whose request waits for its answer takes in of what the client sends meanwhile,
    // to see whether a close follows; a client sending more than this is plainly still there.
    static constexpr size_t WatchedBytes = 4096;
    enum class TState { Reading, Waiting, Writing, Closing };

    beast::tcp_stream& Lowest() { return beast::get_lowest_layer(FStream); }

    void Begin() {
        FRegistration = FListener->Register(this->weak_from_this());
        if constexpr (IsTls) {
            AwaitFirstBytes();
        } else {
            ReadHeader();
        }
    }

    // The TLS session is made when the client's first bytes arrive, with them: until then the
    // connection holds what a plain one does. The hello's own header is read first, so that a hello
    // too large for any browser is refused before the TLS library makes room for it.
    void AwaitFirstBytes() {
        FState = TState::Reading;
        Deadline(FLimits.HeaderWaitSeconds);  // the first bytes and the handshake together
        ReadFirstBytes();
    }

    void ReadFirstBytes() {
        const size_t size = beast::read_size(FBuffer, 65536);
        if (size == 0) return Abort();
        Lowest().async_read_some(FBuffer.prepare(size),
                                 [self = this->shared_from_this()](beast::error_code error, size_t read) {
                                     self->FBuffer.commit(read);
                                     if (error) return self->Abort();
                                     size_t announced = 0;
                                     switch (ReadFirstTlsBytes(self->FBuffer.data(), announced)) {
                                         case TFirstBytes::NeedMore:
                                             return self->ReadFirstBytes();
                                         case TFirstBytes::PlainHttp:
                                             return self->AnswerPlainHttpOnTlsPort();
                                         case TFirstBytes::HelloTooLarge:
                                             return self->Abort();
                                         case TFirstBytes::Tls:
                                             return self->Handshake();
                                     }
                                 });
    }

    // Until the handshake is done the connection is charged what the TLS library holds for it then, the
    // hello, a second one and a record half received included: before the session is made, and again
    // each time the handshake waits for the client. Past the budget the connections idle longest make room,
    // or this one goes.
    void Handshake() {
        if (!HoldDuringHandshake(TTlsSession::HandshakeBytes(FBuffer.size()))) return Abort();
        FStream.Start(FBuffer.data());
        FBuffer.clear();
        FStream.async_handshake(
            // Called within the handshake, whose handler holds the connection.
            [this](size_t held) {
                if (!HoldDuringHandshake(held)) Abort();
            },
            [self = this->shared_from_this()](beast::error_code error) {
                if (error) return self->Abort();
                self->FListener->Connections().Charge(self->FRegistration, TlsConnectionBytes);
                self->ReadHeader();
            });
    }

    bool HoldDuringHandshake(size_t held) {
        const size_t bytes = TlsConnectionBytes + held;
        FHeldWhileIdle.store(bytes, std::memory_order_relaxed);
        return FListener->Grow(FRegistration, bytes);
    }

    // Someone typed http:// for this port: a word they can read beats a connection closed without one.
    void AnswerPlainHttpOnTlsPort() {
        FState = TState::Writing;
        FBuffer.clear();
        FHeadOut = PlainHttpOnTlsPortAnswer();
        Deadline(FLimits.SendSeconds);
        boost::asio::async_write(Lowest(), boost::asio::buffer(FHeadOut),
                                 [self = this->shared_from_this()](beast::error_code error, size_t) {
                                     if (error) return self->Abort();
                                     self->GracefulClose();
                                 });
    }

    void Deadline(int seconds) { Lowest().expires_after(std::chrono::seconds(seconds)); }

    void ReadHeader() {
        FState = TState::Reading;
        FInRequest = false;
        FListener->Connections().Idle(FRegistration);
        if (FShutdown) return RequestUnderWay() ? StopReading() : GracefulClose();
        if (FBuffer.size() == 0 && FBuffer.capacity() > IdleBufferBytes) FBuffer.shrink_to_fit();
        FParser.emplace(FLimits.MaxHeaderBytes, FLimits.MaxEntityBody);
        FHeldWhileIdle.store(BufferBytes(), std::memory_order_relaxed);
        Deadline(FLimits.HeaderWaitSeconds);
        if (FBuffer.size() > 0) return ParseHeader();  // pipelined
        ReadHeaderBytes();
    }

    // The header is read a piece at a time, so that what it holds counts against the budget as it
    // arrives.
    void ReadHeaderBytes() {
        if (FShutdown) return StopReading();
        size_t size = beast::read_size(FBuffer, 65536);
        if (size == 0) return AnswerAndClose(400, "Bad Request");
        FStream.async_read_some(FBuffer.prepare(size),
                                [self = this->shared_from_this()](beast::error_code error, size_t read) {
                                    self->AfterRequestRead([self, error, read] {
                                        self->FBuffer.commit(read);
                                        if (error && self->FShutdown) return self->StopReading();
                                        if (error) return self->Abort();  // gone or too slow before a header
                                        self->ParseHeader();
                                    });
                                });
    }

    // Where a completed read of a request's bytes goes on; tests hold it there (SetRequestReadSeam).
    void AfterRequestRead(std::function<void()> work) {
        if (!RequestReadSeamSet()) return work();
        PassRequestReadSeam([executor = FStream.get_executor(), work = std::move(work)] {
            boost::asio::post(executor, work);
        });
    }

    // Whether bytes of a request are in: read, or waiting to be.
    bool RequestUnderWay() {
        if (FInRequest || FBuffer.size() > 0) return true;
        beast::error_code error;
        if (Lowest().socket().available(error) > 0 && !error) return true;
        if constexpr (IsTls) return FStream.HasInput();
        return false;
    }

    // The server stops while this connection reads.
    void StopReading() {
        if (RequestUnderWay()) return AnswerAndClose(503, "Service Unavailable");
        Abort();
    }

    void ParseHeader() {
        if (!Charge()) return Refuse();
        beast::error_code error;
        FBuffer.consume(FParser->put(FBuffer.data(), error));
        if (error == bhttp::error::need_more) return ReadHeaderBytes();
        OnHeader(error);
    }

    void OnHeader(beast::error_code error) {
        if (error) return AnswerAndClose(400, "Bad Request");
        FInRequest = true;
        FListener->Connections().Busy(FRegistration);
        if (!Charge()) return Refuse();
        ResetQueuedRequest(FRequest);
        TReceivedRequest& request = FRequest.Request;
        const int version = FParser->Version();  // the parser takes 1.0 and 1.1 only
        TCookedUrl url;
        if (!FillRequestHeader(*FParser, request) || !CookUrl(request.RawUrl, url))
            return AnswerAndClose(400, "Bad Request");
        request.CookedPath = std::move(url.Path);
        request.CookedQuery = std::move(url.Query);
        request.RemoteAddress = FRemote;
        request.Secure = IsTls;
        std::string host = !url.Host.empty() ? url.Host : request.KnownHeaders[SlotHost];
        bool closing = false;
        FQueue = FListener->Route(HostOnly(host), request.CookedPath, &closing);
        // A stop removes the prefixes before it closes their queue: what comes in between is answered
        // as the closed queue would answer it.
        if (!FQueue && closing) return AnswerAndClose(503, "Service Unavailable");
        if (!FQueue) return AnswerAndClose(404, "Not Found", !FParser->is_done() || !FParser->keep_alive());
        FRequest.Context.Head = FParser->Method() == bhttp::verb::head;
        FRequest.Context.KeepAlive = FParser->keep_alive();
        FRequest.Context.Http10 = version == 10;
        if (FParser->is_done()) return Dispatch();
        // The whole body must arrive within the wait, or a client sending a byte now and then would
        // hold its connection forever.
        FBodyDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(FLimits.EntityBodySeconds);
        if (version == 11 && beast::iequals(request.KnownHeaders[SlotExpect], "100-continue")) {
            FState = TState::Writing;
            static const std::string continueLine = "HTTP/1.1 100 Continue\r\n\r\n";
            Deadline(FLimits.SendSeconds);
            return boost::asio::async_write(
                FStream, boost::asio::buffer(continueLine),
                [self = this->shared_from_this()](beast::error_code error, size_t) {
                    if (error) return self->Abort();
                    self->ReadBody();
                });
        }
        ReadBody();
    }

    void ReadBody() {
        if (FParser->BodyCut()) return Dispatch();  // the rest of the body is not read
        FState = TState::Reading;
        if (FShutdown) return StopReading();
        Lowest().expires_at(FBodyDeadline);
        bhttp::async_read_some(FStream, FBuffer, *FParser,
                               [self = this->shared_from_this()](beast::error_code error, size_t) {
                                   self->AfterRequestRead([self, error] { self->OnBodyBytes(error); });
                               });
    }

    void OnBodyBytes(beast::error_code error) {
        if (error) {
            if (FShutdown) return StopReading();
            if (IsQuietError(error)) return Abort();
            return AnswerAndClose(400, "Bad Request");
        }
        if (!Charge()) return Refuse();
        if (FParser->is_done()) return Dispatch();
        ReadBody();
    }

    void Dispatch() {
        FState = TState::Waiting;
        ++FRequestNumber;
        Lowest().expires_never();
        TReceivedRequest& request = FRequest.Request;
        FRequest.CloseAfter = FParser->BodyCut();
        std::string body = std::move(FParser->Body());
        if (body.size() <= FLimits.FirstBodyChunk) {
            request.EntityBody = std::move(body);
        } else {
            request.EntityBody.assign(body, 0, FLimits.FirstBodyChunk);
            request.MoreEntityBody = true;
            FRequest.BodyOffset = FLimits.FirstBodyChunk;
            FRequest.Body = std::move(body);
        }
        FRequest.Responder = this->shared_from_this();
        auto queue = std::move(FQueue);
        if (!queue->Push(std::move(FRequest))) {
            ResetQueuedRequest(FRequest);  // it holds this connection
            AnswerUnavailable(*this);
        }
    }

    // While the request waits for its answer the connection reads nothing but what the watch takes in,
    // so the client's end (a close, a reset, TLS's closing alert) is seen whatever it sent before it.
    void WatchWhileWaiting() {
        FWatching = true;
        Lowest().socket().async_wait(
            boost::asio::socket_base::wait_read,
            [self = this->shared_from_this(), request = FRequestNumber](beast::error_code error) {
                if (error || !self->FWatching || request != self->FRequestNumber) return;
                switch (self->TakeWhileWaiting()) {
                    case TPresence::There:
                        return self->WatchWhileWaiting();
                    case TPresence::Sending:
                        self->FWatching = false;
                        return;
                    case TPresence::Gone:
                        break;
                }
                self->FWatching = false;
                std::function<void()> gone = std::move(self->FGone);
                self->FGone = nullptr;
                if (gone) gone();  // first: once the socket closes, the report is on its way
                self->Abort();
            });
    }

    enum class TPresence { There, Sending, Gone };

    // The socket is readable while a request waits. What the client sent is taken in for its next
    // request (TLS: made into data, which also reveals a closing alert sent as application data in TLS
    // 1.3); nothing to take means it closed or reset the connection.
    TPresence TakeWhileWaiting() {
        auto& socket = Lowest().socket();
        beast::error_code error;
        const size_t available = socket.available(error);
        if (error) return TPresence::Gone;
        if (available == 0) {
            unsigned char first = 0;
            const ssize_t peeked =
                ::recv(socket.native_handle(), &first, 1, MSG_PEEK | MSG_DONTWAIT | MSG_NOSIGNAL);
            if (peeked == 0) return TPresence::Gone;
            if (peeked < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? TPresence::There
                                                                                 : TPresence::Gone;
        }
        if constexpr (IsTls) {
            // Raw bytes taken in a watch's step are bounded too: what a client sends while its request waits
            // is charged to no budget.
            if (FBuffer.size() >= WatchedBytes) return TPresence::Sending;
            FStream.TakeWaiting(WatchedBytes);
            for (;;) {
                if (FBuffer.size() >= WatchedBytes) return TPresence::Sending;
                size_t read = 0;
                const auto step = FStream.ReadTaken(FBuffer.prepare(WatchedBytes - FBuffer.size()).data(),
                                                    WatchedBytes - FBuffer.size(), read);
                FBuffer.commit(read);
                if (step == TTlsSession::TStep::NeedInput) return TPresence::There;
                if (step != TTlsSession::TStep::Done) return TPresence::Gone;
            }
        } else {
            if (FBuffer.size() >= WatchedBytes) return TPresence::Sending;
            FBuffer.commit(socket.read_some(FBuffer.prepare(WatchedBytes - FBuffer.size()), error));
            return error ? TPresence::Gone : TPresence::There;
        }
    }

    void AnswerAndClose(uint16_t status, const char* reason, bool close = true) {
        Write(LayerAnswer(status, reason, close), {}, close);
    }

    // The storage of the connection's own buffers, TLS session included.
    size_t BufferBytes() const {
        size_t bytes = FBuffer.capacity() + (FParser ? FParser->HeldBytes() : 0) + FHeadOut.capacity() +
                       FBodyOut.capacity() + FDrain.capacity() + FRequest.Request.EntityBody.capacity() +
                       FRequest.Body.capacity();
        if constexpr (IsTls) bytes += FStream.HeldBytes();
        return bytes;
    }

    // What this connection's request holds now, against the budget.
    bool Charge() { return FCharge.Set(FBuffer.capacity() + FParser->HeldBytes(), FLimits); }

    // The request would pass the budget: its bytes go at once, and the client hears why.
    void Refuse() {
        FParser.reset();
        FBuffer.clear();
        FBuffer.shrink_to_fit();
        AnswerAndClose(503, "Service Unavailable");
    }

    void Write(std::string head, std::string body, bool close) {
        FCharge.Release();  // the request has left the queue, or never went in
        FGone = nullptr;
        if (FWatching) {
            FWatching = false;
            beast::error_code ignored;
            Lowest().socket().cancel(ignored);  // only the watch is pending while a request waits
        }
        if (FClosed) return;
        FState = TState::Writing;
        FHeadOut = std::move(head);
        FBodyOut = std::move(body);
        Deadline(FLimits.SendSeconds);
        std::array<boost::asio::const_buffer, 2> buffers{boost::asio::buffer(FHeadOut),
                                                         boost::asio::buffer(FBodyOut)};
        boost::asio::async_write(FStream, buffers,
                                 [self = this->shared_from_this(), close](beast::error_code error, size_t) {
                                     // Given back, not emptied: an idle connection keeps no answer's storage.
                                     std::string().swap(self->FHeadOut);
                                     std::string().swap(self->FBodyOut);
                                     if (error) return self->Abort();
                                     if (close) return self->GracefulClose();
                                     self->ReadHeader();
                                 });
    }

    // Ends sending, then reads and drops what the client still sends for a while, so that the answer
    // is not lost to a reset caused by unread bytes.
    void GracefulClose() {
        FState = TState::Closing;
        FInRequest = false;
        FListener->Connections().Idle(FRegistration);
        beast::error_code ignored;
        Lowest().socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
        Deadline(FLimits.DrainSeconds);
        Drain();
    }

    void Drain() {
        FDrain.resize(16384);
        Lowest().async_read_some(boost::asio::buffer(FDrain),
                                 [self = this->shared_from_this()](beast::error_code error, size_t) {
                                     if (error) return self->Abort();
                                     self->Drain();
                                 });
    }

    void Abort() {
        FClosed = true;
        beast::error_code ignored;
        Lowest().socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        Lowest().socket().close(ignored);
    }

    Stream FStream;
    std::shared_ptr<TListener> FListener;
    TLimits FLimits;
    TAddress FRemote;
    uint64_t FRegistration = 0;
    beast::flat_buffer FBuffer;  // bounded: see BufferSlack
    std::chrono::steady_clock::time_point FBodyDeadline;
    std::optional<TRequestParser> FParser;
    TQueuedRequest FRequest;
    TBufferCharge FCharge;
    std::shared_ptr<TRequestQueue> FQueue;
    std::string FHeadOut;
    std::string FBodyOut;
    std::string FDrain;
    TState FState = TState::Reading;
    bool FShutdown = false;
    bool FInRequest = false;  // from a whole header until the answer is written
    std::atomic<bool> FClosed{false};
    uint64_t FRequestNumber = 0;   // of the request last handed to the queue
    bool FWatching = false;        // a watch for the client's going is pending
    std::function<void()> FGone;   // what to run when it goes
    std::atomic<size_t> FHeldWhileIdle{0};
};

}  // namespace httpapi
