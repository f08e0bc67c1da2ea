#pragma once
// The first bytes a TLS client sends, made for tests and benchmarks that stall a handshake on purpose:
// records of the client's hello, and the start of a record that never ends.
#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <string>

namespace rawhttp {

// A record of type `type` (0x16 handshake, 0x14 change_cipher_spec, 0x17 application data).
inline std::string TlsRecord(char type, const std::string& body) {
    return std::string{type, '\x03', '\x03', char(body.size() >> 8), char(body.size() & 0xFF)} + body;
}

// The header of a ClientHello message announcing `announced` bytes of it.
inline std::string HelloHeader(size_t announced) {
    return std::string{'\x01', char(announced >> 16), char((announced >> 8) & 0xFF), char(announced & 0xFF)};
}

// A TLS 1.3 ClientHello record that offers no key share, so that the server asks for another hello
// (HelloRetryRequest).
inline std::string HelloAskingForARetry() {
    const auto bytes16 = [](size_t value) { return std::string{char(value >> 8), char(value & 0xFF)}; };
    const auto extension = [&](int type, const std::string& body) {
        return bytes16(type) + bytes16(body.size()) + body;
    };
    const std::string extensions =
        extension(43, std::string("\x02\x03\x04", 3)) +                   // TLS 1.3 only
        extension(10, bytes16(4) + std::string("\x00\x1d\x00\x17", 4)) +  // X25519, P-256
        extension(13, bytes16(4) + std::string("\x04\x03\x08\x04", 4)) +  // ECDSA, RSA-PSS with SHA-256
        extension(51, bytes16(0));                                        // no key share: retry asked
    const std::string hello = std::string("\x03\x03", 2) + std::string(32, 'r') + '\x20' +
                              std::string(32, 's') + bytes16(2) + std::string("\x13\x01", 2) +
                              std::string("\x01\x00", 2) + bytes16(extensions.size()) + extensions;
    return TlsRecord('\x16', HelloHeader(hello.size()) + hello);
}

// The ClientHello of OpenSSL's client for `version` (TLS1_2_VERSION, TLS1_3_VERSION), with its key share.
inline std::string OpenSslClientHello(int version) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(context, version);
    SSL_CTX_set_max_proto_version(context, version);
    SSL* ssl = SSL_new(context);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, in, out);
    SSL_set_connect_state(ssl);
    SSL_set_tlsext_host_name(ssl, "localhost");
    SSL_do_handshake(ssl);  // wants the server's answer
    std::string hello;
    char buffer[4096];
    for (int n; (n = BIO_read(out, buffer, sizeof buffer)) > 0;) hello.append(buffer, size_t(n));
    SSL_free(ssl);
    SSL_CTX_free(context);
    return hello;
}

// The header of a record of `announced` bytes of type `type` and the first `sent` bytes of its body: a
// hello's header when it is a handshake record, so that it reads as the start of one.
inline std::string RecordStart(char type, size_t announced, size_t sent) {
    std::string body = type == '\x16' ? HelloHeader(announced - 4) : std::string();
    body.resize(sent, 'q');
    return std::string{type, '\x03', '\x03', char(announced >> 8), char(announced & 0xFF)} + body;
}

}  // namespace rawhttp
