/*
 * A TLS server session runs over in-memory buffers rather than a socket. Callers feed received
 * bytes in, drive OpenSSL's handshake, read and write steps, and send whatever the session leaves
 * in its output buffer. A custom BIO reads from the input buffer and appends to the output one.
 * During the handshake, each fed byte also passes through a hello watch that parses record and
 * handshake headers. It refuses a client hello announced larger than LargestClientHello.
 * ReadFirstTlsBytes tells plain HTTP from TLS by a connection's first bytes and catches an
 * oversized hello early.
 */
#include "platform/httpapi/TlsStream.h"

#include <openssl/err.h>

#include <algorithm>
#include <cstring>

namespace httpapi {
namespace {

// More than one record at a time, so that a large upload needs few reads.
constexpr size_t MostTakenAtOnce = 65536;

// Both directions of a session through its own buffers.
BIO_METHOD* MemoryMethod(int (*read)(BIO*, char*, int), int (*write)(BIO*, const char*, int)) {
    // The method is built once, with the first call's functions; later calls get that same method
    // whatever they pass.
    static BIO_METHOD* const method = [&] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "quillmere-tls");
        BIO_meth_set_read(made, read);
        BIO_meth_set_write(made, write);
        // OpenSSL flushes after each flight; nothing is held back here, so a flush always succeeds.
        BIO_meth_set_ctrl(made,
                          [](BIO*, int command, long, void*) -> long { return command == BIO_CTRL_FLUSH; });
        // The BIO is marked initialised at creation; OpenSSL does not read or write through an
        // uninitialised BIO.
        BIO_meth_set_create(made, [](BIO* bio) {
            BIO_set_init(bio, 1);
            return 1;
        });
        return made;
    }();
    return method;
}

}  // namespace

TFirstBytes ReadFirstTlsBytes(boost::asio::const_buffer bytes, size_t& announced) {
    constexpr unsigned char HandshakeRecord = 0x16, ClientHello = 0x01;
    constexpr size_t RecordHeader = 5, HelloHeader = 4;
    announced = 0;
    const auto* data = static_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    if (size == 0) return TFirstBytes::NeedMore;
    // An upper-case letter starts a request method such as GET. A TLS record starts with a
    // content-type byte below that range.
    if (data[0] >= 'A' && data[0] <= 'Z') return TFirstBytes::PlainHttp;
    // The hello's header may be split over records: its bytes are gathered from their bodies.
    unsigned char header[HelloHeader];
    size_t gathered = 0;
    for (size_t at = 0; gathered < HelloHeader;) {
        if (at + RecordHeader > size) return TFirstBytes::NeedMore;
        if (data[at] != HandshakeRecord) return TFirstBytes::Tls;
        // The record length is big-endian, in header bytes 3 and 4.
        const size_t length = size_t(data[at + 3]) << 8 | data[at + 4];
        // Never sent by a client and not waited for: a run of them would fill the buffer uncharged.
        if (length == 0) return TFirstBytes::Tls;
        // Only bytes present in the buffer are taken. For example, a record of length 2 followed
        // by one of length 300 gives 2 hello-header bytes from the first record and 2 from the
        // second.
        const size_t here = std::min(length, size - at - RecordHeader);
        for (size_t i = 0; i < here && gathered < HelloHeader; ++i)
            header[gathered++] = data[at + RecordHeader + i];
        // A record cut off by the end of the buffer before four header bytes are found means more
        // bytes are needed.
        if (here < length && gathered < HelloHeader) return TFirstBytes::NeedMore;
        at += RecordHeader + length;
    }
    if (header[0] != ClientHello) return TFirstBytes::Tls;
    // This is the hello's 24-bit big-endian length. It stays in `announced` for the caller whether
    // or not it is too large.
    announced = size_t(header[1]) << 16 | size_t(header[2]) << 8 | header[3];
    return announced > LargestClientHello ? TFirstBytes::HelloTooLarge : TFirstBytes::Tls;
}

bool THelloWatch::Take(const unsigned char* data, size_t size, bool tls12) {
    constexpr unsigned char ChangeCipherSpec = 0x14, HandshakeRecord = 0x16;
    // Watching stops once a hello is too large or the traffic is encrypted.
    while (size > 0 && !FTooLarge && !FEncrypted) {
        if (FRecordLeft == 0) {
            // A record header may arrive in pieces across calls, so it is gathered in
            // FRecordHeader first.
            const size_t here = std::min(size, sizeof FRecordHeader - FRecordHeaderHave);
            std::memcpy(FRecordHeader + FRecordHeaderHave, data, here);
            FRecordHeaderHave += here;
            data += here;
            size -= here;
            if (FRecordHeaderHave < sizeof FRecordHeader) break;
            FRecordHeaderHave = 0;
            // A zero-length record leaves FRecordLeft at 0, so the next byte starts a new record
            // header.
            FRecordLeft = size_t(FRecordHeader[3]) << 8 | FRecordHeader[4];
            FInHandshakeRecord = FRecordHeader[0] == HandshakeRecord;
            // TLS 1.3 sends its dummy change_cipher_spec before a second hello as well.
            FEncrypted = FRecordHeader[0] == ChangeCipherSpec && tls12;
            continue;
        }
        const size_t here = std::min(size, FRecordLeft);
        // Only handshake records are parsed for messages; other record bodies are skipped unread.
        if (FInHandshakeRecord) TakeHandshake(data, here);
        FRecordLeft -= here;
        data += here;
        size -= here;
    }
    return !FTooLarge;
}

void THelloWatch::TakeHandshake(const unsigned char* data, size_t size) {
    constexpr unsigned char ClientHello = 0x01;
    while (size > 0 && !FTooLarge) {
        if (FMessageLeft > 0) {
            const size_t here = std::min(size, FMessageLeft);
            FMessageLeft -= here;
            data += here;
            size -= here;
            continue;
        }
        // Message headers, like record headers, may be split across records and calls.
        FMessageHeader[FMessageHeaderHave++] = *data++;
        --size;
        if (FMessageHeaderHave < sizeof FMessageHeader) continue;
        FMessageHeaderHave = 0;
        FMessageLeft = size_t(FMessageHeader[1]) << 16 | size_t(FMessageHeader[2]) << 8 | FMessageHeader[3];
        // Only a client hello is checked. Other messages of any size are skipped through
        // FMessageLeft.
        FTooLarge = FMessageHeader[0] == ClientHello && FMessageLeft > LargestClientHello;
    }
}

TTlsSession::TTlsSession(SSL_CTX* context) {
    FSsl = SSL_new(context);
    if (!FSsl) {
        FError = boost::asio::error::no_memory;
        return;
    }
    // One BIO serves both directions with the session as its data, so the static callbacks reach
    // this object's buffers.
    BIO* bio = BIO_new(MemoryMethod(&TTlsSession::BioRead, &TTlsSession::BioWrite));
    BIO_set_data(bio, this);
    SSL_set_bio(FSsl, bio, bio);
    // As the server side, the first handshake step waits for a client hello.
    SSL_set_accept_state(FSsl);
}

TTlsSession::~TTlsSession() {
    if (FSsl) SSL_free(FSsl);
}

void TTlsSession::Feed(const char* data, size_t size) {
    // When all earlier input has been consumed, the buffer starts over instead of growing.
    if (FInTaken == FIn.size()) {
        FIn.clear();
        FInTaken = 0;
    }
    const size_t start = FIn.size();
    FIn.append(data, size);
    // Only the new bytes go through the watch.
    Watch(start);
}

void TTlsSession::Watch(size_t start) {
    // After the handshake, or after a refusal, input is no longer watched.
    if (!FSsl || FRefused || !SSL_in_init(FSsl)) return;
    // Until a version is agreed SSL_version gives more than any, so a record before that counts as TLS 1.3's.
    const bool tls12 = SSL_version(FSsl) <= TLS1_2_VERSION;
    FRefused = !FHelloWatch.Take(reinterpret_cast<const unsigned char*>(FIn.data()) + start,
                                 FIn.size() - start, tls12);
}

void TTlsSession::TakeWaiting(boost::asio::ip::tcp::socket& socket, size_t most) {
    boost::system::error_code error;
    // The read is bounded by what the socket holds without blocking, by 64 KiB and by the caller's
    // limit.
    const size_t waiting = std::min({socket.available(error), MostTakenAtOnce, most});
    if (error || waiting == 0) return;
    const size_t start = FIn.size();
    FIn.resize(start + waiting);
    // The buffer is trimmed back to what read_some returned, which is zero on error.
    FIn.resize(start + socket.read_some(boost::asio::buffer(&FIn[start], waiting), error));
    Watch(start);
}

int TTlsSession::BioRead(BIO* bio, char* out, int size) {
    auto* self = static_cast<TTlsSession*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    const size_t left = self->FIn.size() - self->FInTaken;
    // An empty input is a retryable read, which OpenSSL turns into SSL_ERROR_WANT_READ.
    if (left == 0) {
        BIO_set_retry_read(bio);
        return -1;
    }
    const size_t taken = std::min(left, size_t(size));
    std::memcpy(out, self->FIn.data() + self->FInTaken, taken);
    self->FInTaken += taken;
    return int(taken);
}

int TTlsSession::BioWrite(BIO* bio, const char* in, int size) {
    auto* self = static_cast<TTlsSession*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    // Output only accumulates until Sent; this write always takes every byte.
    self->FOut.append(in, size_t(size));
    return size;
}

size_t TTlsSession::HandshakeBytes() const {
    const bool recordUnderWay = FSsl && SSL_has_pending(FSsl);
    // This estimates a session's memory during the handshake: the held buffers plus a fixed
    // allowance for handshake state. When OpenSSL holds a partly read record, it also adds its
    // record buffer.
    return HeldBytes() + HandshakeMessageBytes + (recordUnderWay ? RecordBufferBytes : 0);
}

void TTlsSession::Sent() {
    // The swap frees the buffer's storage, which clear would keep.
    std::string().swap(FOut);
}

TTlsSession::TStep TTlsSession::StepOf(int result) {
    if (FInTaken == FIn.size()) {  // nothing held between steps: an idle connection keeps no input buffer
        std::string().swap(FIn);
        FInTaken = 0;
    }
    if (result == 1) return TStep::Done;
    // SSL_get_error reads the error queue, so it runs before ERR_get_error takes the entry from
    // it.
    const int code = SSL_get_error(FSsl, result);
    if (code == SSL_ERROR_WANT_READ) return TStep::NeedInput;
    if (code == SSL_ERROR_ZERO_RETURN) return TStep::Closed;
    const unsigned long reason = ERR_get_error();
    ERR_clear_error();
    // A failure that leaves the error queue empty is reported as stream_truncated.
    FError = reason ? boost::system::error_code(int(reason), boost::asio::error::get_ssl_category())
                    : boost::system::error_code(boost::asio::ssl::error::stream_truncated);
    return TStep::Failed;
}

TTlsSession::TStep TTlsSession::Handshake() {
    if (!FSsl) return TStep::Failed;
    if (FRefused) {
        // A refused hello fails the handshake with message_size without OpenSSL seeing it.
        FError = boost::asio::error::message_size;
        return TStep::Failed;
    }
    return StepOf(SSL_do_handshake(FSsl));
}

TTlsSession::TStep TTlsSession::Read(void* data, size_t size, size_t& read) {
    read = 0;
    if (!FSsl) return TStep::Failed;
    return StepOf(SSL_read_ex(FSsl, data, size, &read));
}

TTlsSession::TStep TTlsSession::Write(const void* data, size_t size) {
    if (!FSsl) return TStep::Failed;
    size_t written = 0;
    // Encrypted records land in FOut through BioWrite, for the caller to send.
    return StepOf(SSL_write_ex(FSsl, data, size, &written));
}

}  // namespace httpapi
