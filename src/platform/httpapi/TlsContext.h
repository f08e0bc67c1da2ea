#pragma once
// The TLS side of an https port: the certificate bound to the port in the machine store.
#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <string>

namespace httpapi {

// A server context for the port with TLS 1.2 (ECDHE with AES-GCM or ChaCha20-Poly1305 only) and 1.3
// (OpenSSL's suites): the binding of http/sslcert.ini names the thumbprint, certs/<THUMBPRINT>.pem
// holds the chain and the key.
// A usable file that others than its owner may reach is reported to the layer's log.
// Result 0; 2 when there is no binding or no certificate with that thumbprint; 1312 when the file holds
// no key, an unreadable one or another certificate's (machinestore::CertificateKeyFault); 87 when
// OpenSSL refuses the chain or key all the same.
uint32_t MakeTlsContext(int port, std::shared_ptr<boost::asio::ssl::context>& context);

// The fault of the key in the file of the certificate bound to the port (machinestore's text, naming
// the file and the key); empty when there is none, no binding or no such file.
std::string BoundCertificateKeyFault(int port);

}  // namespace httpapi
