#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <utility>

#include "core/FileUtils.h"
#include "http/ServerTestSupport.h"
#include "http/uHuxHttpSys.h"
#include "platform/httpapi/MachineStore.h"

namespace {

using namespace servertest;

// A temporary machine store holding a certificate made by openssl for localhost and 127.0.0.1.
class HttpsServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The store is read from the folder this variable names, and the last test shows
        // certificates live there under certs/. TearDown clears the variable so no later test sees
        // this store.
        setenv("ZEQ_MACHINE_ROOT", FStore.Path().c_str(), 1);
        FCertFile = FWork.Path() + "/cert.pem";
        const std::string key = FWork.Path() + "/key.pem";
        // -nodes leaves the key unencrypted so it can be joined to the certificate as plain PEM
        // text. The subjectAltName covers both the name curl uses and the address s_client
        // connects to.
        const std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
            "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
            key + " -out " + FCertFile + " 2>/dev/null";
        // If openssl is missing or fails, the ASSERT in SetUp stops here and the test body is
        // skipped.
        ASSERT_EQ(std::system(command.c_str()), 0);
        // Certificate and private key go into the store as one PEM text, and the returned
        // thumbprint is what bindings refer to.
        FThumbprint = machinestore::AddCertificate(ReadFileBytes(FCertFile) + ReadFileBytes(key));
        FPort = rawhttp::FreePort();
        FPrefix = "https://+:" + std::to_string(FPort) + "/portal/";
    }
    void TearDown() override { unsetenv("ZEQ_MACHINE_ROOT"); }

    // Tests call this before Start, since the last two tests show Start fails with no binding or
    // with one to a thumbprint the store lacks.
    void Bind(const std::string& thumbprint) {
        machinestore::AddSslBinding(
            {"0.0.0.0:" + std::to_string(FPort), thumbprint, "{00000000-0000-0000-0000-000000000000}", "MY"});
    }
    // The URL uses the name localhost, so curl checks the certificate's DNS name against the
    // trusted file.
    std::string HttpsUrl(const std::string& path) {
        return "https://localhost:" + std::to_string(FPort) + path;
    }

    TTempFolder FStore, FWork;
    std::string FCertFile, FThumbprint, FPrefix;
    int FPort = 0;
    TRecorder FRecorder;
};

TEST_F(HttpsServerTest, ServesTheBoundCertificateAndMarksRequestsSecure) {
    std::string lower = FThumbprint;
    // The store's thumbprint is lowered here, so the binding matches only if the comparison
    // ignores case.
    for (char& c : lower) c = char(std::tolower(c));
    Bind(lower);  // thumbprints compare ignoring case
    THuxHttpSysServer server({FPrefix}, FRecorder.Handler());
    server.Start();
    TCurlOptions options;
    // The self-signed certificate is its own issuer, so trusting this file lets curl verify it.
    options.CaFile = FCertFile;
    TCurlAnswer answer = CurlRequest(HttpsUrl("/portal/app.js?v=2"), options);
    ASSERT_EQ(answer.Code, CURLE_OK) << curl_easy_strerror(answer.Code);
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Body, "{\"ok\":true}");
    THuxHttpRequest request = FRecorder.Last();
    EXPECT_TRUE(request.Secure);
    // The /portal prefix is cut off, the path keeps its leading slash, and the query arrives
    // without the ?.
    EXPECT_EQ(request.Path, "/app.js");
    EXPECT_EQ(request.Query, "v=2");

    // A plain-text request on the TLS port reaches nobody.
    EXPECT_NE(CurlRequest(Url(FPort, "/portal/")).Status, 200);
    // Still one request: the plain-text request above never reached the handler.
    EXPECT_EQ(FRecorder.Count(), 1u);
}

// What `openssl s_client` printed, and whether the handshake succeeded.
std::pair<bool, std::string> TlsHandshake(int port, const std::string& options) {
    // Input from /dev/null makes s_client end right after the handshake, and 2>&1 folds its errors
    // into the output. pclose gives the exit status, which is zero only for a completed handshake.
    const std::string command = "openssl s_client -connect 127.0.0.1:" + std::to_string(port) + " " + options +
                                " </dev/null 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    // Reads until fread returns 0 at end of output; each chunk is appended with its exact length.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    return {pclose(pipe) == 0, output};
}

TEST_F(HttpsServerTest, OffersOnlyForwardSecretAeadSuitesInTls12AndRefusesOlderVersions) {
    Bind(FThumbprint);
    THuxHttpSysServer server({FPrefix}, FRecorder.Handler());
    server.Start();
    // In TLS 1.2 only ECDHE with GCM or ChaCha20-Poly1305 may succeed, and a plain TLS 1.3 client
    // must end up with AES-256-GCM. SECLEVEL=0 lets the local openssl offer TLS 1.0 and 1.1 at
    // all, so a refusal there comes from the server.
    struct Case {
        const char* Options;
        const char* Cipher;  // the suite agreed on; null: the handshake must fail
    } cases[] = {
        {"-tls1_2 -cipher AES128-SHA", nullptr},                // static RSA, CBC with SHA-1
        {"-tls1_2 -cipher AES128-GCM-SHA256", nullptr},         // static RSA, even with GCM
        {"-tls1_2 -cipher ECDHE-RSA-AES128-SHA", nullptr},      // forward secret, but CBC
        {"-tls1_2 -cipher ECDHE-RSA-AES256-SHA384", nullptr},   // forward secret, but CBC
        {"-tls1_1 -cipher DEFAULT@SECLEVEL=0", nullptr},
        {"-tls1 -cipher DEFAULT@SECLEVEL=0", nullptr},
        {"-tls1_2 -cipher ECDHE-RSA-AES128-GCM-SHA256", "ECDHE-RSA-AES128-GCM-SHA256"},
        {"-tls1_2 -cipher ECDHE-RSA-AES256-GCM-SHA384", "ECDHE-RSA-AES256-GCM-SHA384"},
        {"-tls1_2 -cipher ECDHE-RSA-CHACHA20-POLY1305", "ECDHE-RSA-CHACHA20-POLY1305"},
        {"-tls1_3", "TLS_AES_256_GCM_SHA384"},
    };
    for (const auto& c : cases) {
        const auto [ok, output] = TlsHandshake(FPort, c.Options);
        // A refused handshake must make s_client exit nonzero, and each accepted one must name its
        // expected suite.
        EXPECT_EQ(ok, c.Cipher != nullptr) << c.Options << "\n" << output;
        if (c.Cipher) {
            EXPECT_NE(output.find(std::string("Cipher is ") + c.Cipher), std::string::npos) << output;
        }
    }
}

// Both passes use the same server object: no binding at all, then a binding to a thumbprint the
// store lacks. Both must give code 2 with the same message and leave the server inactive.
TEST_F(HttpsServerTest, StartFailsWithoutBindingOrCertificate) {
    THuxHttpSysServer server({FPrefix}, FRecorder.Handler());
    const std::string expected =
        "Nie można nasłuchiwać na adresie " + FPrefix + ": Nie można odnaleźć określonego pliku (kod 2)";
    for (int step = 0; step < 2; ++step) {
        if (step == 1) Bind("0123456789ABCDEF0123456789ABCDEF01234567");  // bound, but no such certificate
        try {
            server.Start();
            // Reached only if Start did not throw; step tells which pass it was.
            ADD_FAILURE() << step;
        } catch (const EHuxHttpSysError& e) {
            EXPECT_EQ(e.ErrorCode(), 2u);
            EXPECT_EQ(e.Message(), expected);
        }
        EXPECT_FALSE(server.Active());
    }
}

// Told apart from a fault of the address: the binding is sound, the certificate's file is not.
TEST_F(HttpsServerTest, CertificateFileWithAMismatchedOrNoKeyIsRefused) {
    const std::string otherKey = FWork.Path() + "/other.pem";
    ASSERT_EQ(std::system(("openssl genrsa -out " + otherKey + " 2048 2>/dev/null").c_str()), 0);
    // This is the file the store keeps for the bound thumbprint. Overwriting it changes the
    // certificate's key while the binding stays sound.
    const std::string file = FStore.Path() + "/certs/" + FThumbprint + ".pem";
    Bind(FThumbprint);
    // First pass writes a key from a different pair; second pass writes the empty string, so the
    // file holds the certificate alone.
    for (const std::string& key : {ReadFileBytes(otherKey), std::string()}) {
        WriteFileAtomic(file, ReadFileBytes(FCertFile) + key, 0600);
        THuxHttpSysServer server({FPrefix}, FRecorder.Handler());
        try {
            server.Start();
            FAIL();
        } catch (const EHuxHttpSysError& e) {
            // Code 1312, not the 2 of a missing binding, marks the fault as the key's.
            EXPECT_EQ(e.ErrorCode(), 1312u);
            EXPECT_EQ(e.Message(), "Nie można nasłuchiwać na adresie " + FPrefix +
                                       ": Brak klucza prywatnego certyfikatu albo klucz nie pasuje do certyfikatu "
                                       "(kod 1312)");
        }
        EXPECT_FALSE(server.Active());
    }
}

}  // namespace
