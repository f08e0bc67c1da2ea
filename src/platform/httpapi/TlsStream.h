#pragma once
// The server side of TLS over a Beast TCP stream. OpenSSL works on memory of its own (the bytes received
// and not yet taken, the bytes still to be sent) that is given back as soon as it holds nothing, and every
// read and write goes through the TCP stream, so under its time-outs. The session is made only when the
// client's first bytes are there: a connection that never speaks holds no TLS state at all.
#include <openssl/ssl.h>

#include <boost/asio/compose.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffer_traits.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace httpapi {

// The largest ClientHello taken. Browsers' hellos, post-quantum hybrid key shares, GREASE, padding and
// a resumption ticket included, stay within a few KiB; OpenSSL itself would make room for up to 128 KiB
// as soon as a hello's header announced it. This is one whole record's worth.
constexpr size_t LargestClientHello = 16384;

// OpenSSL's buffers (bench/http measures what a stalled handshake holds): the one for handshake
// messages is made at a record's size as the handshake begins and grows only for a message larger than
// that, which LargestClientHello keeps a hello from being; its buffers grow by a third beyond what is
// asked. The one for a record is a record's worth with room for encryption's overhead, held while a
// record is half received (SSL_MODE_RELEASE_BUFFERS gives it back between records).
constexpr size_t HandshakeMessageBytes = (LargestClientHello + 4 + 3) / 3 * 4;
constexpr size_t RecordBufferBytes = 16384 + 512;

// What a client's first bytes on a TLS port are, read before any TLS state is made for them.
enum class TFirstBytes {
    NeedMore,       // the hello's header is not all there yet
    PlainHttp,      // a request's method: someone typed http://
    HelloTooLarge,  // a hello announced longer than LargestClientHello
    Tls,            // anything else: the TLS library has its say
};
// `announced`: with Tls, the length the hello's header gives (0 when the bytes are not a hello).
TFirstBytes ReadFirstTlsBytes(boost::asio::const_buffer bytes, size_t& announced);

// Follows the client's handshake records until the handshake is done, so that every ClientHello, the
// second one a HelloRetryRequest asks for too, is held to LargestClientHello before OpenSSL makes room.
class THelloWatch {
public:
    // False once a hello announced too large began in the bytes taken so far. `tls12` says that TLS 1.2
    // or older was agreed: its handshake records after a change_cipher_spec are encrypted.
    bool Take(const unsigned char* data, size_t size, bool tls12);

private:
    void TakeHandshake(const unsigned char* data, size_t size);

    unsigned char FRecordHeader[5] = {};
    size_t FRecordHeaderHave = 0;
    size_t FRecordLeft = 0;  // of the body of the record under way
    bool FInHandshakeRecord = false;
    unsigned char FMessageHeader[4] = {};
    size_t FMessageHeaderHave = 0;
    size_t FMessageLeft = 0;  // of the body of the handshake message under way
    bool FEncrypted = false;
    bool FTooLarge = false;
};

// OpenSSL's side of one connection, with a memory BIO of ours in between.
class TTlsSession {
public:
    enum class TStep { Done, NeedInput, Closed, Failed };

    explicit TTlsSession(SSL_CTX* context);
    ~TTlsSession();
    TTlsSession(const TTlsSession&) = delete;
    TTlsSession& operator=(const TTlsSession&) = delete;

    // Bytes that came from the client.
    void Feed(const char* data, size_t size);
    TStep Handshake();
    // Done with `read` > 0, or what stops it.
    TStep Read(void* data, size_t size, size_t& read);
    // Every byte is taken (the records go to Output()): Done, or Failed.
    TStep Write(const void* data, size_t size);
    // The records still to be sent; the caller sends them and calls Sent().
    const std::string& Output() const { return FOut; }
    void Sent();
    // A fixed place for the next bytes to land in while the session waits for the client.
    std::array<char, 1024>& Landing() { return FLanding; }
    // The error of the last Failed step.
    boost::system::error_code Error() const { return FError; }
    // Takes what the socket holds already, at most `most` bytes, without waiting.
    void TakeWaiting(boost::asio::ip::tcp::socket& socket, size_t most = SIZE_MAX);
    // Whether bytes from the client are held that OpenSSL has not made into data yet.
    bool HasInput() const { return FInTaken < FIn.size() || (FSsl && SSL_has_pending(FSsl)); }
    // The storage of the bytes received and of those to be sent.
    size_t HeldBytes() const { return FIn.capacity() + FOut.capacity(); }
    // What a session in its handshake holds beside the state of any session: HeldBytes, OpenSSL's buffer
    // for handshake messages, and its buffer for a record while one is half received.
    size_t HandshakeBytes() const;
    // The same before the session is made with the first bytes of a client, `firstBytes` of them: a
    // record of the hello is under way.
    static constexpr size_t HandshakeBytes(size_t firstBytes) {
        return firstBytes + HandshakeMessageBytes + RecordBufferBytes;
    }

private:
    static int BioRead(BIO* bio, char* out, int size);
    static int BioWrite(BIO* bio, const char* in, int size);
    TStep StepOf(int result);
    // Whether bytes just added to FIn from `start` on may go to OpenSSL.
    void Watch(size_t start);

    SSL* FSsl = nullptr;
    THelloWatch FHelloWatch;
    bool FRefused = false;
    std::string FIn;
    size_t FInTaken = 0;
    std::string FOut;
    std::array<char, 1024> FLanding;
    boost::system::error_code FError;
};

class TTlsStream {
public:
    using executor_type = boost::beast::tcp_stream::executor_type;
    using next_layer_type = boost::beast::tcp_stream;

    TTlsStream(boost::asio::ip::tcp::socket socket, SSL_CTX* context)
        : FNext(std::move(socket)), FContext(context) {}

    executor_type get_executor() { return FNext.get_executor(); }
    next_layer_type& next_layer() { return FNext; }
    const next_layer_type& next_layer() const { return FNext; }

    bool Started() const { return FSession != nullptr; }
    bool HasInput() const { return FSession && FSession->HasInput(); }
    // These two while no operation of the stream is under way. Takes in what the socket holds now.
    void TakeWaiting(size_t most = SIZE_MAX) {
        if (FSession) FSession->TakeWaiting(FNext.socket(), most);
    }
    // Makes data of what was taken in, without waiting for more (TTlsSession::Read). Records it puts
    // out (a key update's answer) go with the next write.
    TTlsSession::TStep ReadTaken(void* data, size_t size, size_t& read) {
        read = 0;
        return FSession ? FSession->Read(data, size, read) : TStep::Failed;
    }
    size_t HeldBytes() const { return FSession ? FSession->HeldBytes() : 0; }
    // Makes the session with the client's first bytes.
    void Start(boost::asio::const_buffer firstBytes) {
        FSession = std::make_unique<TTlsSession>(FContext);
        FSession->Feed(static_cast<const char*>(firstBytes.data()), firstBytes.size());
    }

    // `onWait(bytes)` is called each time the handshake waits for the client, with what the session's
    // handshake holds then (TTlsSession::HandshakeBytes).
    template <class OnWait, class Handler>
    auto async_handshake(OnWait onWait, Handler&& handler) {
        return boost::asio::async_compose<Handler, void(boost::system::error_code)>(
            TStepOp<THandshakeStep<OnWait>>{*this, THandshakeStep<OnWait>{std::move(onWait)}}, handler,
            FNext);
    }

    template <class MutableBuffers, class Handler>
    auto async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        return boost::asio::async_compose<Handler, void(boost::system::error_code, size_t)>(
            TStepOp<TReadStep<MutableBuffers>>{*this, TReadStep<MutableBuffers>{buffers}}, handler, FNext);
    }

    template <class ConstBuffers, class Handler>
    auto async_write_some(const ConstBuffers& buffers, Handler&& handler) {
        return boost::asio::async_compose<Handler, void(boost::system::error_code, size_t)>(
            TStepOp<TWriteStep<ConstBuffers>>{*this, TWriteStep<ConstBuffers>{buffers}}, handler, FNext);
    }

private:
    using TStep = TTlsSession::TStep;
    // One write takes at most this much of the caller's bytes, so that what waits to be sent stays small.
    static constexpr size_t WriteChunk = 65536;

    template <class OnWait>
    struct THandshakeStep {
        OnWait Waits;
        TStep Run(TTlsSession& session) { return session.Handshake(); }
        void Waiting(const TTlsSession& session) { Waits(session.HandshakeBytes()); }
        template <class Self>
        void Complete(Self& self, boost::system::error_code error) {
            self.complete(error);
        }
    };

    template <class MutableBuffers>
    struct TReadStep {
        MutableBuffers Buffers;
        size_t Read = 0;
        TStep Run(TTlsSession& session) {
            if (Read > 0) return TStep::Done;  // records it put out have been sent since
            for (auto buffer : boost::beast::buffers_range_ref(Buffers))
                if (buffer.size() > 0) return session.Read(buffer.data(), buffer.size(), Read);
            return TStep::Done;  // nothing asked for
        }
        void Waiting(const TTlsSession&) {}
        template <class Self>
        void Complete(Self& self, boost::system::error_code error) {
            self.complete(error, Read);
        }
    };

    // Takes every non-empty buffer in order, up to WriteChunk, so a write never reports nothing done
    // while bytes are left: an empty buffer ahead of a large one is skipped, not taken for the end.
    template <class ConstBuffers>
    struct TWriteStep {
        ConstBuffers Buffers;
        size_t Written = 0;
        TStep Run(TTlsSession& session) {
            if (Written > 0) return TStep::Done;  // the records of this write have been sent
            for (auto buffer : boost::beast::buffers_range_ref(Buffers)) {
                const size_t size = std::min(buffer.size(), WriteChunk - Written);
                if (size == 0) continue;
                if (session.Write(buffer.data(), size) != TStep::Done) return TStep::Failed;
                Written += size;
                if (Written == WriteChunk) break;
            }
            return TStep::Done;
        }
        void Waiting(const TTlsSession&) {}
        template <class Self>
        void Complete(Self& self, boost::system::error_code error) {
            self.complete(error, error ? 0 : Written);
        }
    };

    // Runs a step; sends what it put out; reads more when it needs input; until it is done.
    template <class Step>
    struct TStepOp {
        TTlsStream& Stream;
        Step Work;
        enum { Starting, Sending, Receiving, Finishing } State = Starting;
        boost::system::error_code Result{};  // while Finishing

        template <class Self>
        void operator()(Self& self, boost::system::error_code error = {}, size_t bytes = 0) {
            if (State == Finishing) return Work.Complete(self, Result);
            TTlsSession* session = Stream.FSession.get();
            if (!session) return Finish(self, boost::asio::error::not_connected);
            if (error) return Finish(self, error);
            if (State == Sending) session->Sent();
            if (State == Receiving) {
                session->Feed(session->Landing().data(), bytes);
                session->TakeWaiting(Stream.FNext.socket());
            }
            const TStep step = Work.Run(*session);
            if (!session->Output().empty()) {  // records to send first, whatever comes next
                State = Sending;
                return boost::asio::async_write(Stream.FNext, boost::asio::buffer(session->Output()),
                                                std::move(self));
            }
            switch (step) {
                case TStep::Done:
                    return Finish(self, {});
                case TStep::NeedInput:
                    State = Receiving;
                    Work.Waiting(*session);
                    return Stream.FNext.async_read_some(boost::asio::buffer(session->Landing()),
                                                        std::move(self));
                case TStep::Closed:
                    return Finish(self, boost::asio::error::eof);
                case TStep::Failed:
                    return Finish(self, session->Error());
            }
        }

        // A step done with what the session held already (records of a burst, one byte each, say) would
        // call the handler inside the call that began it, and a caller that reads again from there would
        // go one frame deeper with every record: such an end goes through the executor, as Asio's own do.
        template <class Self>
        void Finish(Self& self, boost::system::error_code result) {
            if (State != Starting) return Work.Complete(self, result);
            State = Finishing;
            Result = result;
            boost::asio::post(Stream.FNext.get_executor(), std::move(self));
        }
    };

    boost::beast::tcp_stream FNext;
    SSL_CTX* FContext;
    std::unique_ptr<TTlsSession> FSession;
};

}  // namespace httpapi
