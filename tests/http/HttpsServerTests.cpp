#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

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
        setenv("ZEQ_MACHINE_ROOT", FStore.Path().c_str(), 1);
        FCertFile = FWork.Path() + "/cert.pem";
        const std::string key = FWork.Path() + "/key.pem";
        const std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
            "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
            key + " -out " + FCertFile + " 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        FThumbprint = machinestore::AddCertificate(ReadFileBytes(FCertFile) + ReadFileBytes(key));
        FPort = rawhttp::FreePort();
        FPrefix = "https://+:" + std::to_string(FPort) + "/portal/";
    }
    void TearDown() override { unsetenv("ZEQ_MACHINE_ROOT"); }

    void Bind(const std::string& thumbprint) {
        machinestore::AddSslBinding(
            {"0.0.0.0:" + std::to_string(FPort), thumbprint, "{00000000-0000-0000-0000-000000000000}", "MY"});
    }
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
    for (char& c : lower) c = char(std::tolower(c));
    Bind(lower);  // thumbprints compare ignoring case
    THuxHttpSysServer server({FPrefix}, FRecorder.Handler());
    server.Start();
    TCurlOptions options;
    options.CaFile = FCertFile;
    TCurlAnswer answer = CurlRequest(HttpsUrl("/portal/app.js?v=2"), options);
    ASSERT_EQ(answer.Code, CURLE_OK) << curl_easy_strerror(answer.Code);
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Body, "{\"ok\":true}");
    THuxHttpRequest request = FRecorder.Last();
    EXPECT_TRUE(request.Secure);
    EXPECT_EQ(request.Path, "/app.js");
    EXPECT_EQ(request.Query, "v=2");

    // A plain-text request on the TLS port reaches nobody.
    EXPECT_NE(CurlRequest(Url(FPort, "/portal/")).Status, 200);
    EXPECT_EQ(FRecorder.Count(), 1u);
}

TEST_F(HttpsServerTest, StartFailsWithoutBindingOrCertificate) {
    THuxHttpSysServer server({FPrefix}, FRecorder.Handler());
    const std::string expected =
        "Nie można nasłuchiwać na adresie " + FPrefix + ": Nie można odnaleźć określonego pliku (kod 2)";
    for (int step = 0; step < 2; ++step) {
        if (step == 1) Bind("0123456789ABCDEF0123456789ABCDEF01234567");  // bound, but no such certificate
        try {
            server.Start();
            ADD_FAILURE() << step;
        } catch (const EHuxHttpSysError& e) {
            EXPECT_EQ(e.ErrorCode(), 2u);
            EXPECT_EQ(e.Message(), expected);
        }
        EXPECT_FALSE(server.Active());
    }
}

TEST_F(HttpsServerTest, CertificateFileWithAMismatchedKeyIsRefused) {
    const std::string otherKey = FWork.Path() + "/other.pem";
    ASSERT_EQ(std::system(("openssl genrsa -out " + otherKey + " 2048 2>/dev/null").c_str()), 0);
    const std::string file = FStore.Path() + "/certs/" + FThumbprint + ".pem";
    WriteFileAtomic(file, ReadFileBytes(FCertFile) + ReadFileBytes(otherKey), 0600);
    Bind(FThumbprint);
    THuxHttpSysServer server({FPrefix}, FRecorder.Handler());
    try {
        server.Start();
        FAIL();
    } catch (const EHuxHttpSysError& e) {
        EXPECT_EQ(e.ErrorCode(), 87u);
    }
}

}  // namespace
