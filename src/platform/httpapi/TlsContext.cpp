#include "platform/httpapi/TlsContext.h"

#include <openssl/ssl.h>
#include <sys/stat.h>

#include "core/FileUtils.h"
#include "platform/httpapi/HttpApi.h"
#include "platform/httpapi/Listener.h"
#include "platform/httpapi/MachineStore.h"

namespace httpapi {
namespace {

constexpr const char* Tls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

// The file holds the private key: anyone who can read it can pose as this server.
void WarnOfAKeyOthersCanReach(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || (status.st_mode & (S_IRWXG | S_IRWXO)) == 0) return;
    ReportToLayerLog("Serwer HTTP - do pliku certyfikatu z kluczem prywatnym " + path +
                     " mają dostęp także inni użytkownicy niż jego właściciel - ustaw uprawnienia 600 "
                     "(chmod 600).");
}

}  // namespace

uint32_t MakeTlsContext(int port, std::shared_ptr<boost::asio::ssl::context>& context) {
    machinestore::TSslBinding binding;
    std::string path;
    if (!machinestore::FindSslBindingForPort(port, binding) ||
        !machinestore::FindCertificate(binding.CertHash, path))
        return ErrorFileNotFound;
    std::string text;
    try {
        text = machinestore::ReadCertificateFile(path);
    } catch (const EInOutError&) {
        return ErrorFileNotFound;
    }
    // Checked before OpenSSL loads the key, which could ask for a password on the console.
    if (!machinestore::CertificateKeyFault(path, text).empty()) return ErrorCertificateKey;
    auto tls = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
    boost::system::error_code error;
    tls->set_options(
        boost::asio::ssl::context::default_workarounds | boost::asio::ssl::context::single_dh_use, error);
    SSL_CTX_set_min_proto_version(tls->native_handle(), TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(tls->native_handle(), TLS1_3_VERSION);
    // TLS 1.2: forward secrecy and authenticated encryption only (no static RSA, no CBC); 1.3's own
    // suites are all of that kind and stay as OpenSSL sets them.
    SSL_CTX_set_cipher_list(tls->native_handle(), Tls12Ciphers);
    // A connection between records holds no read or write buffer of OpenSSL's.
    SSL_CTX_set_mode(tls->native_handle(), SSL_MODE_RELEASE_BUFFERS);
    tls->use_certificate_chain(boost::asio::buffer(text), error);
    if (!error) tls->use_private_key(boost::asio::buffer(text), boost::asio::ssl::context::pem, error);
    if (error || SSL_CTX_check_private_key(tls->native_handle()) != 1) return ErrorInvalidParameter;
    WarnOfAKeyOthersCanReach(path);
    context = std::move(tls);
    return NoError;
}

std::string BoundCertificateKeyFault(int port) {
    machinestore::TSslBinding binding;
    std::string path;
    if (!machinestore::FindSslBindingForPort(port, binding) ||
        !machinestore::FindCertificate(binding.CertHash, path))
        return "";
    try {
        return machinestore::CertificateKeyFault(path, machinestore::ReadCertificateFile(path));
    } catch (const EInOutError&) {
        return "";
    }
}

}  // namespace httpapi
