#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/FileUtils.h"
#include "core/Text.h"
#include "host/QuillmereTestKit.h"
#include "host/uQuillmereService.h"
#include "platform/httpapi/MachineStore.h"
#include "platform/netsh/TestCertificate.h"
#include "platform/system/WindowsEnvironment.h"

using service::TServiceResult;

namespace {

const std::string Thumbprint = "0123456789ABCDEF0123456789ABCDEF01234567";
const std::string AddSslCert = "netsh http add sslcert ipport=0.0.0.0:8444 certhash=" + Thumbprint +
                               " appid={6F1C2A7E-3B9D-4E58-A0C4-9D2E7B15F3A8} certstorename=MY";
const std::string DeleteSslCert = "netsh http delete sslcert ipport=0.0.0.0:8444";
const std::string DeleteRule = "netsh advfirewall firewall delete rule name=\"ZEQ Velmora - serwer\"";
const std::string AddRule =
    "netsh advfirewall firewall add rule name=\"ZEQ Velmora - serwer\" dir=in action=allow protocol=TCP "
    "localport=8444";

class TFakeManager : public service::IServiceManager {
public:
    TServiceResult Open() override { return Record("open", OpenResult); }
    bool ServiceExists(const std::string& name) override {
        Calls.push_back("exists " + name);
        return Exists;
    }
    TServiceResult CreateService(const service::TServiceEntry& entry) override {
        Created = entry;
        Exists = CreateResult.Ok();
        return Record("create " + entry.Name, CreateResult);
    }
    TServiceResult SetDescription(const std::string& name, const std::string& description) override {
        Description = description;
        return Record("describe " + name, {});
    }
    TServiceResult SetRestartOnFailure(const std::string& name) override {
        return Record("restart-on-failure " + name, {});
    }
    TServiceResult StartService(const std::string& name) override {
        return Record("start " + name, StartResult);
    }
    TServiceResult StopService(const std::string& name) override { return Record("stop " + name, {}); }
    TServiceResult DeleteService(const std::string& name) override {
        return Record("delete " + name, DeleteResult);
    }

    std::vector<std::string> Calls;
    TServiceResult OpenResult, CreateResult, StartResult, DeleteResult;
    bool Exists = false;
    service::TServiceEntry Created;
    std::string Description;

private:
    TServiceResult Record(const std::string& call, const TServiceResult& result) {
        Calls.push_back(call);
        return result;
    }
};

class ServiceInstall : public ::testing::Test {
protected:
    void SetUp() override {
        SetHostNameSourceForTests([] { return std::string("komputer1"); });
        Config.CertificateHash = Thumbprint;
    }
    void TearDown() override { SetHostNameSourceForTests(nullptr); }

    bool Install() {
        return InstallService(Config, Message, Manager, [this](const std::string& c) { return Command(c); });
    }
    bool Uninstall() {
        return UninstallService(Config, Message, Manager,
                                [this](const std::string& c) { return Command(c); });
    }
    int Command(const std::string& commandLine) {
        Commands.push_back(commandLine);
        return CommandCode;
    }
    std::string Installed() const {
        return "Zainstalowano usługę ZEQQuillmere (ZEQ Velmora - serwer). Ustawienia: " + ConfigFileName() +
               ". Adres dla pracowników: " + PortalAddress(Config) + ".";
    }

    TTempProgramData Data;
    TQuillmereConfig Config;
    TFakeManager Manager;
    std::vector<std::string> Commands;
    int CommandCode = 0;
    std::string Message;
};

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(ServiceInstall, CreatesStartsAndBindsTheCertificate) {
    Config.Port = 8444;
    ASSERT_TRUE(Install());
    EXPECT_EQ(Message, Installed());
    EXPECT_EQ(Manager.Calls,
              (Strings{"open", "exists ZEQQuillmere", "create ZEQQuillmere", "describe ZEQQuillmere",
                       "restart-on-failure ZEQQuillmere", "start ZEQQuillmere"}));
    EXPECT_EQ(Manager.Created.DisplayName, "ZEQ Velmora - serwer");
    EXPECT_EQ(Manager.Created.ExecutablePath, ExeFileName());
    EXPECT_EQ(Manager.Created.ProgramData, Data.Path);
    EXPECT_EQ(Manager.Description,
              "Velmora programów ZEQ Software (wnioski urlopowe w przeglądarce) - https://komputer1:8444/");
    EXPECT_EQ(Commands, (Strings{DeleteSslCert, AddSslCert, DeleteRule, AddRule}));
    const TQuillmereConfig saved = LoadConfig(ConfigFileName());
    EXPECT_EQ(saved.CertificateHash, Thumbprint);
    EXPECT_EQ(saved.Port, 8444);
}

TEST_F(ServiceInstall, BindsNoCertificateUnderHttpOrWithoutAThumbprint) {
    for (const bool https : {false, true}) {
        Commands.clear();
        Config.Https = https;
        Config.CertificateHash = https ? "" : Thumbprint;
        Config.Port = 9000;
        Config.UrlPrefix = "http://+:9999/portal/";  // the rule still follows the port
        EXPECT_TRUE(Install());
        EXPECT_EQ(Commands, (Strings{DeleteRule, StringReplaceAll(AddRule, "8444", "9000")}));
    }
}

TEST_F(ServiceInstall, ReportsManagerFailuresAfterSavingTheSettings) {
    Manager.OpenResult = TServiceResult::Failure(5);
    EXPECT_FALSE(Install());
    EXPECT_EQ(Message, "Nie można otworzyć menedżera usług (uruchom jako administrator): Odmowa dostępu");
    EXPECT_TRUE(FileExists(ConfigFileName()));

    Manager.OpenResult = {};
    Manager.CreateResult =
        TServiceResult::Failure(-1, "Polecenie systemctl enable zakończyło się kodem 1. \r\n");
    EXPECT_FALSE(Install());
    EXPECT_EQ(Message, "Nie można utworzyć usługi: Polecenie systemctl enable zakończyło się kodem 1");
    EXPECT_TRUE(Commands.empty());
    EXPECT_EQ(Manager.Calls.back(), "create ZEQQuillmere");
}

TEST_F(ServiceInstall, ReusesARunningServiceAndListsFailedCommands) {
    Manager.Exists = true;
    Manager.StartResult = TServiceResult::Failure(1056);
    CommandCode = 1;
    EXPECT_FALSE(Install());
    EXPECT_EQ(Manager.Calls, (Strings{"open", "exists ZEQQuillmere", "describe ZEQQuillmere",
                                      "restart-on-failure ZEQQuillmere", "start ZEQQuillmere"}));
    EXPECT_EQ(Message,
              Installed() +
                  "\r\nUsługa nie uruchomiła się: Uruchomione jest już wystąpienie usługi - szczegóły w "
                  "dzienniku w " +
                  ServerDataFolder() + ".\r\nNie wykonano poleceń (sprawdź certyfikat i uprawnienia):\r\n  " +
                  AddSslCert + "\r\n  " + AddRule);
}

TEST_F(ServiceInstall, UnwritableSettingsEndTheRunBeforeTheManager) {
    WriteFileAtomic(JoinPath(Data.Path, "ZEQ Software"), "a file where the folder belongs");
    EXPECT_THROW(Install(), EInOutError);
    EXPECT_TRUE(Manager.Calls.empty());
}

TEST_F(ServiceInstall, UninstallRemovesServiceBindingAndRule) {
    Manager.Exists = true;
    CommandCode = 1;  // results of the netsh commands are ignored
    EXPECT_TRUE(Uninstall());
    EXPECT_EQ(Message, "Usunięto usługę ZEQQuillmere (ustawienia zostają w " + ConfigFileName() + ").");
    EXPECT_EQ(Manager.Calls,
              (Strings{"open", "exists ZEQQuillmere", "stop ZEQQuillmere", "delete ZEQQuillmere"}));
    EXPECT_EQ(Commands, (Strings{DeleteSslCert, DeleteRule}));

    // No service is no error; under HTTP no binding is touched.
    Manager = TFakeManager();
    Commands.clear();
    Config.Https = false;
    EXPECT_TRUE(Uninstall());
    EXPECT_EQ(Manager.Calls, (Strings{"open", "exists ZEQQuillmere"}));
    EXPECT_EQ(Commands, Strings{DeleteRule});
    EXPECT_FALSE(FileExists(ConfigFileName()));
}

TEST_F(ServiceInstall, UninstallReportsManagerFailures) {
    Manager.OpenResult = TServiceResult::Failure(5);
    EXPECT_FALSE(Uninstall());
    EXPECT_EQ(Message, "Nie można otworzyć menedżera usług (uruchom jako administrator): Odmowa dostępu");
    Manager.OpenResult = {};
    Manager.Exists = true;
    Manager.DeleteResult = TServiceResult::Failure(1072);
    EXPECT_FALSE(Uninstall());
    EXPECT_EQ(Message, "Nie można usunąć usługi: Określona usługa została oznaczona do usunięcia");
    EXPECT_TRUE(Commands.empty());
}

// The commands run through the real helper against a temporary machine store.
class ServiceInstallWithHelper : public ServiceInstall {
protected:
    void SetUp() override {
        ServiceInstall::SetUp();
        Root = JoinPath(Data.Path, "machine");
        setenv("ZEQ_MACHINE_ROOT", Root.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ZEQ_MACHINE_ROOT");
        ServiceInstall::TearDown();
    }
    int Command(const std::string& commandLine) {
        Commands.push_back(commandLine);
        return RunHiddenCommandIn(std::string(QUILL_BUILD_DIR) + "/src/host", commandLine);
    }
    bool Install() {
        return InstallService(Config, Message, Manager, [this](const std::string& c) { return Command(c); });
    }
    bool Uninstall() {
        return UninstallService(Config, Message, Manager,
                                [this](const std::string& c) { return Command(c); });
    }
    static size_t RuleCount() { return machinestore::FirewallRules().size(); }

    std::string Root;
};

TEST_F(ServiceInstallWithHelper, InstallTwiceThenUninstallLeavesTheStoreClean) {
    Config.CertificateHash = AsciiLowerCase(StoreTestCertificate(Data.Path, "komputer1"));
    ASSERT_EQ(Config.CertificateHash.size(), 40u);
    machinestore::TSslBinding binding;
    for (int run = 0; run < 2; ++run) {
        EXPECT_TRUE(Install()) << Message;
        ASSERT_TRUE(machinestore::FindSslBinding("0.0.0.0:8444", binding));
        EXPECT_TRUE(SameText(binding.CertHash, Config.CertificateHash));
        EXPECT_EQ(RuleCount(), 1u);
    }
    EXPECT_TRUE(Uninstall());
    EXPECT_FALSE(machinestore::FindSslBinding("0.0.0.0:8444", binding));
    EXPECT_EQ(RuleCount(), 0u);
}

TEST_F(ServiceInstallWithHelper, AThumbprintTheStoreLacksIsAFailedCommand) {
    EXPECT_FALSE(Install());
    EXPECT_TRUE(
        EndsText("Nie wykonano poleceń (sprawdź certyfikat i uprawnienia):\r\n  " + AddSslCert, Message))
        << Message;
    EXPECT_EQ(Manager.Calls.back(), "start ZEQQuillmere");
    EXPECT_EQ(RuleCount(), 1u);
}
