#pragma once
// The raw client over TLS, and a certificate for an https port of the layer made at test time: a machine
// store of the test's own ($ZEQ_MACHINE_ROOT) holding a self-signed certificate for localhost bound to a
// free port.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "core/FileUtils.h"
#include "platform/httpapi/MachineStore.h"
#include "platform/httpapi/RawHttpClient.h"

namespace rawhttp {

class TTlsConnection : public TRawConnection {
public:
    // Connects and shakes hands with exactly `version` (TLS1_2_VERSION, TLS1_3_VERSION), trusting only
    // `caFile`.
    TTlsConnection(int port, int version, const std::string& caFile) : TRawConnection(port) {
        FContext = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_min_proto_version(FContext, version);
        SSL_CTX_set_max_proto_version(FContext, version);
        SSL_CTX_load_verify_locations(FContext, caFile.c_str(), nullptr);
        SSL_CTX_set_verify(FContext, SSL_VERIFY_PEER, nullptr);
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
