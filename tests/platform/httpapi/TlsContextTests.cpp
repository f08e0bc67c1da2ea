// The TLS context of an https port, made from the certificate file bound to the port.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "platform/httpapi/HttpApi.h"
#include "platform/httpapi/MachineStore.h"
#include "platform/httpapi/TlsContext.h"
#include "platform/netsh/TestCertificate.h"

namespace {

class TlsContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quill-tls-XXXXXX";
        FRoot = mkdtemp(pattern);
        // Set before any store call and removed again in TearDown.
        setenv("ZEQ_MACHINE_ROOT", FRoot.c_str(), 1);
        const std::string thumbprint = StoreTestCertificate(FRoot, "localhost");
        ASSERT_FALSE(thumbprint.empty());
        ASSERT_TRUE(machinestore::FindCertificate(thumbprint, FFile));
        // The binding is on port 8444, the port MakeTlsContext is asked for below.
        machinestore::AddSslBinding(
            {"0.0.0.0:8444", thumbprint, "{00000000-0000-0000-0000-000000000000}", "MY"});
        // The lambda captures this, so TearDown clears the log hook before the fixture goes.
        httpapi::SetLayerLog([this](const std::string& text) { FLogged.push_back(text); });
    }
    void TearDown() override {
        httpapi::SetLayerLog(nullptr);
        unsetenv("ZEQ_MACHINE_ROOT");
        std::filesystem::remove_all(FRoot);
    }

    std::string FRoot, FFile;
    std::vector<std::string> FLogged;
};

// The first three modes grant no group or other bit. Any such bit counts: 0610 grants only group
// execute and is still reported. Every mode must still give NoError and a context.
TEST_F(TlsContextTest, AKeyFileThatOthersThanItsOwnerMayReachIsReportedAndStillServed) {
    const struct {
        mode_t Mode;
        bool Reported;
    } cases[] = {
        {0600, false}, {0400, false}, {0700, false},  // the owner's alone
        {0644, true},  {0640, true},  {0604, true},  {0660, true}, {0602, true}, {0610, true},
    };
    const std::string warning =
        "Serwer HTTP - do pliku certyfikatu z kluczem prywatnym " + FFile +
        " mają dostęp także inni użytkownicy niż jego właściciel - ustaw uprawnienia 600 "
        "(chmod 600).";
    for (const auto& c : cases) {
        // Shows the failing mode in octal, e.g. 644.
        SCOPED_TRACE(testing::Message() << std::oct << c.Mode);
        ASSERT_EQ(chmod(FFile.c_str(), c.Mode), 0);
        // Cleared per case so only this call's log lines are compared.
        FLogged.clear();
        std::shared_ptr<boost::asio::ssl::context> context;
        EXPECT_EQ(httpapi::MakeTlsContext(8444, context), httpapi::NoError);
        EXPECT_NE(context, nullptr);
        EXPECT_EQ(FLogged, c.Reported ? std::vector<std::string>{warning} : std::vector<std::string>{});
    }
}

}  // namespace
