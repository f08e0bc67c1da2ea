/*
 * Checks the machine store kept under the directory named by ZEQ_MACHINE_ROOT. It stores
 * certificates by thumbprint, SSL bindings by address, firewall rules by name, and string values
 * under registry-style keys. Each test gets a fresh temporary root, which is removed afterwards.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/FileUtils.h"
#include "core/Text.h"
#include "platform/httpapi/MachineStore.h"

namespace {

using namespace machinestore;

class MachineStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array; the
        // resulting path is copied into FRoot.
        char pattern[] = "/tmp/quill-store-XXXXXX";
        FRoot = mkdtemp(pattern);
        setenv("ZEQ_MACHINE_ROOT", FRoot.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ZEQ_MACHINE_ROOT");
        std::filesystem::remove_all(FRoot);
    }
    std::string MakeCertificatePem() {
        std::string cert = FRoot + "/c.pem", key = FRoot + "/k.pem";
        // Needs the openssl command line tool. It makes a self-signed RSA certificate valid for
        // one day with an unencrypted key, and returns the certificate PEM followed by the key
        // PEM.
        std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=t -keyout " + key +
                              " -out " + cert + " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return ReadFileBytes(cert) + ReadFileBytes(key);
    }

    std::string FRoot;
};

TEST_F(MachineStoreTest, RootComesFromTheEnvironment) {
    EXPECT_EQ(MachineStoreRoot(), FRoot);
    // An empty variable counts as unset, and the root falls back to /etc/zeq.
    setenv("ZEQ_MACHINE_ROOT", "", 1);
    EXPECT_EQ(MachineStoreRoot(), "/etc/zeq");
}

TEST_F(MachineStoreTest, CertificatesAreFoundByThumbprintIgnoringCase) {
    std::string pem = MakeCertificatePem();
    std::string thumbprint = AddCertificate(pem);
    EXPECT_TRUE(IsThumbprint(thumbprint));
    EXPECT_EQ(thumbprint, CertificateThumbprint(pem));
    std::string sha1 = FRoot + "/fp.txt";
    // openssl prints a line such as "SHA1 Fingerprint=AB:CD:…". Dropping everything up to '=', the
    // colons and the newline leaves "ABCD…", the form the store's thumbprint is compared with.
    std::system(("openssl x509 -in " + FRoot + "/c.pem -noout -fingerprint -sha1 > " + sha1).c_str());
    std::string fingerprint = ReadFileBytes(sha1);
    fingerprint.erase(0, fingerprint.find('=') + 1);
    std::erase(fingerprint, ':');
    std::erase(fingerprint, '\n');
    EXPECT_EQ(thumbprint, fingerprint);  // the same thumbprint Windows shows

    std::string path;
    std::string lower = thumbprint;
    for (char& c : lower) c = char(std::tolower(c));
    // The lookup is given the lowercase thumbprint, yet the path it returns uses the name the
    // certificate was stored under.
    ASSERT_TRUE(FindCertificate(lower, path));
    EXPECT_EQ(path, FRoot + "/certs/" + thumbprint + ".pem");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The stored file, which also holds the private key, is readable and writable by its owner
    // only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(FindCertificate("0123456789ABCDEF0123456789ABCDEF01234567", path));
    EXPECT_FALSE(FindCertificate("not a thumbprint", path));

    // A file whose name does not match its certificate is not that certificate.
    std::string wrong = "0123456789ABCDEF0123456789ABCDEF01234567";
    // The file is named by a well-formed thumbprint but holds another certificate, so
    // FindCertificate must reject it by its content.
    WriteFileAtomic(FRoot + "/certs/" + wrong + ".pem", pem, 0600);
    EXPECT_FALSE(FindCertificate(wrong, path));
    EXPECT_THROW(CertificateThumbprint("no pem here"), EMachineStoreError);
}

TEST_F(MachineStoreTest, SslBindingsAreAddedOnceFoundAndDeleted) {
    TSslBinding binding;
    EXPECT_FALSE(FindSslBindingForPort(8444, binding));
    AddSslBinding({"0.0.0.0:8444", "ABCDEF", "{APP}", "MY"});
    // A second binding for an address already bound is refused, even with a different certificate.
    EXPECT_THROW(AddSslBinding({"0.0.0.0:8444", "OTHER", "{APP}", "MY"}), EMachineStoreError);
    AddSslBinding({"[::]:9444", "BBBB", "{APP}", "MY"});
    ASSERT_TRUE(FindSslBindingForPort(8444, binding));
    EXPECT_EQ(binding.CertHash, "ABCDEF");
    EXPECT_EQ(binding.AppId, "{APP}");
    EXPECT_EQ(binding.CertStoreName, "MY");
    ASSERT_TRUE(FindSslBindingForPort(9444, binding));
    EXPECT_EQ(binding.CertHash, "BBBB");
    // A binding can be deleted once; the second delete reports nothing found.
    EXPECT_TRUE(DeleteSslBinding("0.0.0.0:8444"));
    EXPECT_FALSE(DeleteSslBinding("0.0.0.0:8444"));
    EXPECT_FALSE(FindSslBinding("0.0.0.0:8444", binding));
    EXPECT_TRUE(FindSslBinding("[::]:9444", binding));
}

TEST_F(MachineStoreTest, FirewallRulesMayShareANameAndAreDeletedTogether) {
    AddFirewallRule({"ZEQ serwer", "in", "allow", "TCP", "8444"});
    AddFirewallRule({"Inna", "in", "allow", "TCP", "80"});
    AddFirewallRule({"zeq SERWER", "in", "allow", "TCP", "8445"});
    ASSERT_EQ(FirewallRules().size(), 3u);
    // Names are matched ignoring case, and the count of rules deleted is returned.
    EXPECT_EQ(DeleteFirewallRules("ZEQ serwer"), 2);
    EXPECT_EQ(DeleteFirewallRules("ZEQ serwer"), 0);
    auto rules = FirewallRules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].Name, "Inna");
    EXPECT_EQ(rules[0].LocalPort, "80");
    EXPECT_EQ(rules[0].Protocol, "TCP");
}

TEST_F(MachineStoreTest, RegistryValuesByKeyAndNameIgnoringCase) {
    const std::string key =
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{X}_is1";
    std::string value;
    EXPECT_FALSE(ReadRegistryString(key, "InstallLocation", value));
    WriteRegistryString(key, "InstallLocation", "/opt/Brantoll/");
    WriteRegistryString(key, "Inno Setup: App Path", "/opt/Brantoll");
    // This write differs from the first only in the case of its name, so it replaces that value
    // instead of adding another.
    WriteRegistryString(key, "installlocation", "/opt/B2/");
    ASSERT_TRUE(ReadRegistryString(AsciiLowerCase(key), "INSTALLLOCATION", value));
    EXPECT_EQ(value, "/opt/B2/");
    ASSERT_TRUE(ReadRegistryString(key, "Inno Setup: App Path", value));
    EXPECT_EQ(value, "/opt/Brantoll");
    // The values are kept in registry.ini, under a section header holding the key as written.
    EXPECT_NE(ReadFileBytes(FRoot + "/registry.ini").find("[" + key + "]"), std::string::npos);
}

}  // namespace
