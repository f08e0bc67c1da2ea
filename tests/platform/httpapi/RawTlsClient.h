#pragma once
// The raw clients over TLS (one on its socket, one whose records go out as the test chooses), and a
// certificate for an https port of the layer made at test time: a machine store of the test's own
// ($ZEQ_MACHINE_ROOT) holding a self-signed certificate for localhost bound to a free port.
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "core/FileUtils.h"
#include "platform/httpapi/MachineStore.h"
#include "platform/httpapi/RawHttpClient.h"

namespace rawhttp {

// A client context for exactly `version` (TLS1_2_VERSION, TLS1_3_VERSION), trusting only `caFile`.
inline SSL_CTX* ClientContext(int version, const std::string& caFile) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(context, version);
    SSL_CTX_set_max_proto_version(context, version);
    SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    return context;
}

class TTlsConnection : public TRawConnection {
public:
    // Connects and shakes hands with exactly `version` (TLS1_2_VERSION, TLS1_3_VERSION), trusting only
    // `caFile`.
    TTlsConnection(int port, int version, const std::string& caFile) : TRawConnection(port) {
        FContext = ClientContext(version, caFile);
        FSsl = SSL_new(FContext);
        SSL_set_fd(FSsl, Fd());
        SSL_set_tlsext_host_name(FSsl, "localhost");
        SSL_set1_host(FSsl, "localhost");
        FReady = Connected() && SSL_connect(FSsl) == 1;
    }
    ~TTlsConnection() override {
        SSL_free(FSsl);
        SSL_CTX_free(FContext);
    }

    bool Ready() const { return FReady; }
    int Version() const { return SSL_version(FSsl); }

protected:
    ssize_t Transmit(const char* data, size_t size) override {
        size_t written = 0;
        return SSL_write_ex(FSsl, data, size, &written) == 1 ? ssize_t(written) : -1;
    }
    ssize_t Receive(char* data, size_t size) override {
        size_t read = 0;
        if (SSL_read_ex(FSsl, data, size, &read) == 1) return ssize_t(read);
        const int error = SSL_get_error(FSsl, 0);
        ERR_clear_error();
        if (error == SSL_ERROR_WANT_READ) {  // the receive time-out
            errno = EAGAIN;
            return -1;
        }
        return 0;  // the server closed, with or without a closing alert
    }

private:
    SSL_CTX* FContext = nullptr;
    SSL* FSsl = nullptr;
    bool FReady = false;
};

// A TLS client whose records go out as it chooses: through memory of its own, sent whole or a byte per
// send, so the server sees partial records and flights joined with data.
class TPumpedTls : public TRawConnection {
public:
    TPumpedTls(int port, int version, const std::string& caFile, bool byteAtATime, int timeoutSeconds = 30)
        : TRawConnection(port, false, timeoutSeconds), FByteAtATime(byteAtATime) {
        const int one = 1;
        setsockopt(Fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        FContext = ClientContext(version, caFile);
        FSsl = SSL_new(FContext);
        FIn = BIO_new(BIO_s_mem());
        FOut = BIO_new(BIO_s_mem());
        SSL_set_bio(FSsl, FIn, FOut);
        SSL_set_connect_state(FSsl);
        SSL_set_tlsext_host_name(FSsl, "localhost");
        SSL_set1_host(FSsl, "localhost");
        SSL_set_msg_callback_arg(FSsl, &FKeyUpdates);
        SSL_set_msg_callback(FSsl,
                             [](int sent, int, int type, const void* message, size_t size, SSL*, void* arg) {
                                 if (!sent && type == SSL3_RT_HANDSHAKE && size > 0 &&
                                     static_cast<const unsigned char*>(message)[0] == SSL3_MT_KEY_UPDATE)
                                     ++*static_cast<int*>(arg);
                             });
    }
    ~TPumpedTls() override {
        SSL_free(FSsl);
        SSL_CTX_free(FContext);
    }

    // Shakes hands; with `holdLast` the client's last flight stays unsent until the next Flush.
    bool Handshake(bool holdLast = false) {
        for (;;) {
            const int result = SSL_do_handshake(FSsl);
            if (result == 1) {
                if (!holdLast) Flush();
                return true;
            }
            if (SSL_get_error(FSsl, result) != SSL_ERROR_WANT_READ) return false;
            Flush();
            if (!Pull()) return false;
        }
    }

    // Puts on the wire what the session has written.
    void Flush() {
        char buffer[16384];
        int n;
        while ((n = BIO_read(FOut, buffer, sizeof buffer)) > 0) {
            if (!FByteAtATime) {
                ::send(Fd(), buffer, size_t(n), MSG_NOSIGNAL);
                continue;
            }
            for (int i = 0; i < n; ++i) ::send(Fd(), buffer + i, 1, MSG_NOSIGNAL);
        }
    }

    // Records written and not sent until Flush.
    bool Queue(const std::string& bytes) {
        size_t written = 0;
        return SSL_write_ex(FSsl, bytes.data(), bytes.size(), &written) == 1;
    }
    // The same with a record for every byte.
    bool QueueByteRecords(const std::string& bytes) {
        for (char byte : bytes)
            if (!Queue(std::string(1, byte))) return false;
        return true;
    }

    // The TLS 1.2 suites offered (OpenSSL's names), before the handshake.
    bool OfferOnly(const char* suites) { return SSL_set_cipher_list(FSsl, suites) == 1; }
    std::string Suite() const { return SSL_get_cipher_name(FSsl); }

    SSL* Ssl() { return FSsl; }
    // Key updates the server has sent so far.
    int KeyUpdatesReceived() const { return FKeyUpdates; }

protected:
    ssize_t Transmit(const char* data, size_t size) override {
        size_t written = 0;
        if (SSL_write_ex(FSsl, data, size, &written) != 1) return -1;
        Flush();
        return ssize_t(written);
    }
    ssize_t Receive(char* data, size_t size) override {
        for (;;) {
            size_t read = 0;
            if (SSL_read_ex(FSsl, data, size, &read) == 1) return ssize_t(read);
            const int error = SSL_get_error(FSsl, 0);
            ERR_clear_error();
            if (error != SSL_ERROR_WANT_READ) return 0;
            Flush();
            if (!Pull()) return FPullTimedOut ? -1 : 0;
        }
    }

private:
    bool Pull() {
        char buffer[16384];
        const ssize_t n = recv(Fd(), buffer, sizeof buffer, 0);
        FPullTimedOut = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (n <= 0) return false;
        BIO_write(FIn, buffer, int(n));
        return true;
    }

    bool FByteAtATime;
    bool FPullTimedOut = false;
    int FKeyUpdates = 0;
    SSL_CTX* FContext = nullptr;
    SSL* FSsl = nullptr;
    BIO* FIn = nullptr;
    BIO* FOut = nullptr;
};

// A machine store in a temporary folder with a certificate for localhost bound to a free port.
class TTlsPort {
public:
    TTlsPort() {
        char pattern[] = "/tmp/quill-tls-XXXXXX";
        FRoot = mkdtemp(pattern);
        setenv("ZEQ_MACHINE_ROOT", FRoot.c_str(), 1);
        FCaFile = FRoot + "/cert.pem";
        const std::string key = FRoot + "/key.pem";
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
            "/CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
            key + " -out " + FCaFile + " 2>/dev/null";
        FMade = std::system(command.c_str()) == 0;
        FPort = FreePort();
        if (FMade)
            machinestore::AddSslBinding(
                {"0.0.0.0:" + std::to_string(FPort),
                 machinestore::AddCertificate(ReadFileBytes(FCaFile) + ReadFileBytes(key)),
                 "{00000000-0000-0000-0000-000000000000}", "MY"});
    }
    ~TTlsPort() {
        unsetenv("ZEQ_MACHINE_ROOT");
        std::error_code ignored;
        std::filesystem::remove_all(FRoot, ignored);
    }
    TTlsPort(const TTlsPort&) = delete;
    TTlsPort& operator=(const TTlsPort&) = delete;

    bool Made() const { return FMade; }
    int Port() const { return FPort; }
    const std::string& CaFile() const { return FCaFile; }

private:
    std::string FRoot, FCaFile;
    int FPort = 0;
    bool FMade = false;
};

}  // namespace rawhttp
