/*
 * Checks what InstallService and UninstallService ask of a service manager and of the command
 * runner, in what order, and the console message and log lines they produce. TFakeManager records
 * each call as "verb name" and returns a result each test can set; the ServiceInstall fixture
 * fixes the host name, gives the settings a thumbprint and records command lines with a settable
 * exit code. ServiceInstallWithHelper runs the same commands through the built helper against a
 * temporary machine store, and ServiceInstallOverAUnit drives the systemd manager over a unit
 * folder and a scripted systemctl of its own, whose unit writes can be refused.
 */
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <filesystem>

#include "core/FileUtils.h"
#include "core/Text.h"
#include "foundation/uLogger.h"
#include "host/QuillmereTestKit.h"
#include "host/uQuillmereService.h"
#include "platform/httpapi/MachineStore.h"
#include "platform/httpapi/TlsContext.h"
#include "platform/netsh/TestCertificate.h"
#include "platform/system/WindowsEnvironment.h"

using service::TServiceResult;

namespace {

// Forty hex digits that no test stores, so the helper-backed runs see a thumbprint the machine
// store lacks.
const std::string Thumbprint = "0123456789ABCDEF0123456789ABCDEF01234567";
// The bind for the default port 8444; other tests derive their variants from it with
// StringReplaceAll.
const std::string AddSslCert = "netsh http add sslcert ipport=0.0.0.0:8444 certhash=" + Thumbprint +
                               " appid={6F1C2A7E-3B9D-4E58-A0C4-9D2E7B15F3A8} certstorename=MY";
const std::string DeleteSslCert = "netsh http delete sslcert ipport=0.0.0.0:8444";
// The rule is deleted by name before it is added, so a repeated install leaves a single rule.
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
        // A created service counts as existing only when creation is set to succeed, so later
        // ServiceExists calls agree with it.
        Created = entry;
        Exists = CreateResult.Ok();
        return Record("create " + entry.Name, CreateResult);
    }
    TServiceResult SetDescription(const std::string& name, const std::string& description) override {
        Description = description;
        return Record("describe " + name, DescribeResult);
    }
    TServiceResult SetRestartOnFailure(const std::string& name) override {
        return Record("restart-on-failure " + name, RestartResult);
    }
    TServiceResult SetEnvironment(const std::string& name, const std::vector<service::TServiceVariable>&,
                                  std::vector<service::TServiceVariable>& changed) override {
        // Reports no changed variables, so installs through this fake add no variable lines to the
        // message.
        changed.clear();
        return Record("environment " + name, EnvironmentResult);
    }
    TServiceResult StartService(const std::string& name) override {
        return Record("start " + name, StartResult);
    }
    // Stop always succeeds here; the uninstall tests vary only open and delete.
    TServiceResult StopService(const std::string& name) override { return Record("stop " + name, {}); }
    TServiceResult DeleteService(const std::string& name) override {
        return Record("delete " + name, DeleteResult);
    }

    std::vector<std::string> Calls;
    TServiceResult OpenResult, CreateResult, DescribeResult, RestartResult, EnvironmentResult, StartResult,
        DeleteResult;
    bool Exists = false;
    service::TServiceEntry Created;
    std::string Description;

private:
    // Every call is appended to Calls before its preset result is returned, so tests can compare
    // the whole call order.
    TServiceResult Record(const std::string& call, const TServiceResult& result) {
        Calls.push_back(call);
        return result;
    }
};

class ServiceInstall : public ::testing::Test {
protected:
    void SetUp() override {
        SetHostNameSourceForTests([] { return std::string("komputer1"); });
        // With a thumbprint and otherwise default settings an install binds the certificate,
        // unless a test changes that.
        Config.CertificateHash = Thumbprint;
    }
    void TearDown() override { SetHostNameSourceForTests(nullptr); }

    // Command is not virtual; the lambda calls this fixture's version, which records the line and
    // returns CommandCode.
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
    // The success text every install message starts with; warnings and failures follow it after
    // "\r\n".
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
    // A new service is created, then described, set to restart and started; its variables travel
    // in the created entry, so no separate environment call is made.
    EXPECT_EQ(Manager.Calls,
              (Strings{"open", "exists ZEQQuillmere", "create ZEQQuillmere", "describe ZEQQuillmere",
                       "restart-on-failure ZEQQuillmere", "start ZEQQuillmere"}));
    EXPECT_EQ(Manager.Created.DisplayName, "ZEQ Velmora - serwer");
    EXPECT_EQ(Manager.Created.ExecutablePath, ExeFileName());
    // The service gets this run's temporary ProgramData and machine store, as TTempProgramData set
    // them.
    EXPECT_EQ(Manager.Created.Environment,
              (std::vector<service::TServiceVariable>{{"ProgramData", Data.Path},
                                                      {"ZEQ_MACHINE_ROOT", Data.Path + "/machine"}}));
    EXPECT_EQ(Manager.Description,
              "Velmora programów ZEQ Software (wnioski urlopowe w przeglądarce) - https://komputer1:8444/");
    // Binding and rule are each removed before being added, the binding first.
    EXPECT_EQ(Commands, (Strings{DeleteSslCert, AddSslCert, DeleteRule, AddRule}));
    // The settings are saved with the thumbprint and port the install used.
    const TQuillmereConfig saved = LoadConfig(ConfigFileName());
    EXPECT_EQ(saved.CertificateHash, Thumbprint);
    EXPECT_EQ(saved.Port, 8444);
}

TEST_F(ServiceInstall, BindsNoCertificateUnderHttpOrWithoutAThumbprint) {
    // Under HTTP a present thumbprint is not bound; under HTTPS an empty thumbprint binds nothing
    // either, so only the rule commands run.
    for (const bool https : {false, true}) {
        Commands.clear();
        Config.Https = https;
        Config.CertificateHash = https ? "" : Thumbprint;
        Config.Port = 9000;
        Config.UrlPrefix = "http://+:9999/portal/";  // the rule still follows the port
        EXPECT_TRUE(Install());
        // The rule opens Config.Port, 9000, not the 9999 written in UrlPrefix.
        EXPECT_EQ(Commands, (Strings{DeleteRule, StringReplaceAll(AddRule, "8444", "9000")}));
    }
}

TEST_F(ServiceInstall, ReportsManagerFailuresAfterSavingTheSettings) {
    Manager.OpenResult = TServiceResult::Failure(5);
    EXPECT_FALSE(Install());
    // The manager's failure code is turned into its system text after the fixed prefix.
    EXPECT_EQ(Message, "Nie można otworzyć menedżera usług (uruchom jako administrator): Odmowa dostępu");
    // The settings were saved before the manager was opened, so they stay although the install
    // failed.
    EXPECT_TRUE(FileExists(ConfigFileName()));

    Manager.OpenResult = {};
    Manager.CreateResult =
        TServiceResult::Failure(-1, "Polecenie systemctl enable zakończyło się kodem 1. \r\n");
    EXPECT_FALSE(Install());
    EXPECT_EQ(Message, "Nie można utworzyć usługi: Polecenie systemctl enable zakończyło się kodem 1");
    // After a failed create nothing further runs: no netsh command and no other manager call.
    EXPECT_TRUE(Commands.empty());
    EXPECT_EQ(Manager.Calls.back(), "create ZEQQuillmere");
}

TEST_F(ServiceInstall, ReusesARunningServiceAndListsFailedCommands) {
    Manager.Exists = true;
    Manager.StartResult = TServiceResult::Failure(1056);
    CommandCode = 1;
    EXPECT_FALSE(Install());
    // An existing service is not created again; its description, restart setting and environment
    // are updated before the start.
    EXPECT_EQ(Manager.Calls,
              (Strings{"open", "exists ZEQQuillmere", "describe ZEQQuillmere",
                       "restart-on-failure ZEQQuillmere", "environment ZEQQuillmere", "start ZEQQuillmere"}));
    // Every command returns 1, yet only the two add commands are listed; the start failure's text
    // is followed by a pointer to the log in ServerDataFolder().
    EXPECT_EQ(Message,
              Installed() +
                  "\r\nUsługa nie uruchomiła się: Uruchomione jest już wystąpienie usługi - szczegóły w "
                  "dzienniku w " +
                  ServerDataFolder() + ".\r\nNie wykonano poleceń (sprawdź certyfikat i uprawnienia):\r\n  " +
                  AddSslCert + "\r\n  " + AddRule);
}

// A unit that did not take an edit is reported as the other failures are, on the console and in the
// log; the install goes on.
TEST_F(ServiceInstall, AFailedUnitEditIsReported) {
    // Each case fails one unit edit; the text's trailing ". " is trimmed in the report.
    const TServiceResult unwritable = TServiceResult::Failure(-1, "Brak miejsca na dysku. ");
    struct Case {
        TServiceResult Describe, Restart, Environment;
        std::string Report;
    } cases[] = {
        {unwritable, {}, {}, "Nie można zmienić opisu usługi: Brak miejsca na dysku"},
        {{},
         unwritable,
         {},
         "Nie można ustawić ponownego uruchamiania usługi po awarii: Brak miejsca na dysku"},
        {{}, {}, unwritable, "Nie można zmienić zmiennych środowiska usługi: Brak miejsca na dysku"},
    };
    for (const Case& c : cases) {
        // A fresh manager for each case drops the calls and results of the case before.
        Manager = TFakeManager();
        Manager.Exists = true;
        Manager.DescribeResult = c.Describe;
        Manager.RestartResult = c.Restart;
        Manager.EnvironmentResult = c.Environment;
        Commands.clear();
        // The log's size before the run, so the search below looks only at lines this run wrote.
        const size_t logged = FileExists(LogFileName()) ? ReadFileBytes(LogFileName()).size() : 0;
        EXPECT_FALSE(Install());
        EXPECT_EQ(Message, Installed() + "\r\n" + c.Report);
        EXPECT_NE(
            ReadFileBytes(LogFileName()).find("[BŁĄD] Instalacja usługi - " + c.Report + "\r\n", logged),
            std::string::npos)
            << c.Report;
        // A failed edit does not stop the install: the binding, the rule and the start all still
        // happen.
        EXPECT_EQ(Commands, (Strings{DeleteSslCert, AddSslCert, DeleteRule, AddRule}));
        EXPECT_EQ(Manager.Calls.back(), "start ZEQQuillmere");
    }
}

TEST_F(ServiceInstall, UnwritableSettingsEndTheRunBeforeTheManager) {
    // A file where the settings folder must be created makes saving throw EInOutError before any
    // manager call.
    WriteFileAtomic(JoinPath(Data.Path, "ZEQ Software"), "a file where the folder belongs");
    EXPECT_THROW(Install(), EInOutError);
    EXPECT_TRUE(Manager.Calls.empty());
}

TEST_F(ServiceInstall, UninstallRemovesServiceBindingAndRule) {
    Manager.Exists = true;
    CommandCode = 1;  // results of the netsh commands are ignored
    // Uninstall stops before deleting and runs only delete commands; their non-zero codes do not
    // fail it.
    EXPECT_TRUE(Uninstall());
    EXPECT_EQ(Message, "Usunięto usługę ZEQQuillmere (ustawienia zostają w " + ConfigFileName() + ").");
    EXPECT_EQ(Manager.Calls,
              (Strings{"open", "exists ZEQQuillmere", "stop ZEQQuillmere", "delete ZEQQuillmere"}));
    EXPECT_EQ(Commands, (Strings{DeleteSslCert, DeleteRule}));

    // No service is no error; under HTTP no binding is touched.
    Manager = TFakeManager();
    Commands.clear();
    Config.Https = false;
    // With no service and HTTP, only the rule is deleted, and no settings file is written.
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
    // The delete failure's code becomes its system text; after any manager failure no command
    // runs.
    EXPECT_EQ(Message, "Nie można usunąć usługi: Określona usługa została oznaczona do usunięcia");
    EXPECT_TRUE(Commands.empty());
}

// The commands run through the real helper against a temporary machine store.
class ServiceInstallWithHelper : public ServiceInstall {
protected:
    // Points the machine store at Data's "machine" folder for the helper; TearDown unsets it
    // before TTempProgramData restores the earlier value.
    void SetUp() override {
        ServiceInstall::SetUp();
        Root = JoinPath(Data.Path, "machine");
        setenv("ZEQ_MACHINE_ROOT", Root.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ZEQ_MACHINE_ROOT");
        ServiceInstall::TearDown();
    }
    // Hides the base Command, so Install and Uninstall are redeclared below for their lambdas to
    // call this one, which returns the helper's code and output.
    TCommandResult Command(const std::string& commandLine) {
        Commands.push_back(commandLine);
        std::string output;
        // Runs the built helper from the build's src/host folder with 60000 as its time limit,
        // collecting what it prints.
        const int code =
            RunHiddenCommandIn(std::string(QUILL_BUILD_DIR) + "/src/host", commandLine, 60000, &output);
        return {code, output};
    }
    bool Install() {
        return InstallService(Config, Message, Manager, [this](const std::string& c) { return Command(c); });
    }
    bool Uninstall() {
        return UninstallService(Config, Message, Manager,
                                [this](const std::string& c) { return Command(c); });
    }
    static size_t RuleCount() { return machinestore::FirewallRules().size(); }
    // A certificate for komputer1 made in its own work folder (key.pem, cert.pem there) and stored.
    std::string NewCertificate(const std::string& name) const {
        const std::string folder = JoinPath(Data.Path, name);
        ForceDirectories(folder);
        return StoreTestCertificate(folder, "komputer1");
    }
    // The thumbprint of the certificate a start on the port would serve; empty when it would not start.
    static std::string ServedThumbprint(int port) {
        std::shared_ptr<boost::asio::ssl::context> tls;
        // A non-zero result means no context could be made for the port, reported as an empty
        // thumbprint.
        if (httpapi::MakeTlsContext(port, tls) != 0) return "";
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // SHA-1 of the context's certificate, hexed for comparison with the thumbprints
        // StoreTestCertificate returns.
        X509_digest(SSL_CTX_get0_certificate(tls->native_handle()), EVP_sha1(), digest, &length);
        return BytesToHex(std::vector<uint8_t>(digest, digest + length), true);
    }

    std::string Root;
};

TEST_F(ServiceInstallWithHelper, InstallTwiceThenUninstallLeavesTheStoreClean) {
    // Lower case on purpose: bindings are compared with SameText, so the thumbprint's case must
    // not matter.
    Config.CertificateHash = AsciiLowerCase(StoreTestCertificate(Data.Path, "komputer1"));
    ASSERT_EQ(Config.CertificateHash.size(), 40u);
    machinestore::TSslBinding binding;
    for (int run = 0; run < 2; ++run) {
        EXPECT_TRUE(Install()) << Message;
        ASSERT_TRUE(machinestore::FindSslBinding("0.0.0.0:8444", binding));
        EXPECT_TRUE(SameText(binding.CertHash, Config.CertificateHash));
        // The second install replaces rather than duplicates the binding and the rule.
        EXPECT_EQ(RuleCount(), 1u);
    }
    EXPECT_TRUE(Uninstall());
    EXPECT_FALSE(machinestore::FindSslBinding("0.0.0.0:8444", binding));
    EXPECT_EQ(RuleCount(), 0u);
}

TEST_F(ServiceInstallWithHelper, AThumbprintTheStoreLacksIsAFailedCommand) {
    // The fixture's Thumbprint is not in the store, so the helper refuses the add and its reason
    // is indented under the command.
    EXPECT_FALSE(Install());
    EXPECT_TRUE(
        EndsText("Nie wykonano poleceń (sprawdź certyfikat i uprawnienia):\r\n  " + AddSslCert +
                     "\r\n    Dodawanie certyfikatu SSL nie powiodło się: w magazynie komputera nie ma "
                     "certyfikatu o odcisku " +
                     Thumbprint + ".",
                 Message))
        << Message;
    // The failed bind stops neither the start nor the rule.
    EXPECT_EQ(Manager.Calls.back(), "start ZEQQuillmere");
    EXPECT_EQ(RuleCount(), 1u);
}

// Renewal with the new chain and the old key: the helper's refusal reaches the console and the log, the
// port keeps its binding and the settings their thumbprint, so a start serves the old certificate; the
// mended file then replaces it in the install's own order.
TEST_F(ServiceInstallWithHelper, ARefusedRenewalKeepsTheBindingAndTheSavedThumbprint) {
    const std::string old = NewCertificate("old");
    const std::string renewed = NewCertificate("renewed");
    ASSERT_FALSE(old.empty() || renewed.empty());
    Config.CertificateHash = old;
    ASSERT_TRUE(Install()) << Message;
    ASSERT_EQ(ServedThumbprint(8444), old);

    // The renewed chain with the old key, at the store's file for the renewed thumbprint, which
    // the helper checks before binding.
    const std::string file = JoinPath(Root, "certs/" + renewed + ".pem");
    const std::string renewedChain = ReadFileBytes(JoinPath(Data.Path, "renewed/cert.pem"));
    WriteFileAtomic(file, renewedChain + ReadFileBytes(JoinPath(Data.Path, "old/key.pem")), 0600);
    Config.CertificateHash = renewed;
    Commands.clear();
    EXPECT_FALSE(Install());
    const std::string add = StringReplaceAll(AddSslCert, Thumbprint, renewed);
    const std::string refusal = "Dodawanie certyfikatu SSL nie powiodło się: klucz prywatny w pliku " + file +
                                " nie pasuje do certyfikatu o odcisku " + renewed + ".";
    EXPECT_EQ(Message, Installed() + "\r\nNie wykonano poleceń (sprawdź certyfikat i uprawnienia):\r\n  " +
                           add + "\r\n    " + refusal +
                           "\r\nDotychczasowe powiązanie certyfikatu z portem 8444 (odcisk " + old +
                           ") i odcisk w ustawieniach pozostają bez zmian.");
    // With the refusal no delete of the old binding runs, so port 8444 keeps it; the rule commands
    // still run.
    EXPECT_EQ(Commands, (Strings{add, DeleteRule, AddRule}));
    EXPECT_NE(ReadFileBytes(LogFileName())
                  .find("[BŁĄD] Instalacja usługi - nie wykonano polecenia " + add + ": " + refusal),
              std::string::npos);
    // The saved thumbprint stays the old one, matching what the port serves.
    EXPECT_EQ(LoadConfig(ConfigFileName()).CertificateHash, old);
    EXPECT_EQ(ServedThumbprint(8444), old);
    EXPECT_EQ(RuleCount(), 1u);

    // With the matching key the same install runs the usual delete-then-add and saves the renewed
    // thumbprint.
    WriteFileAtomic(file, renewedChain + ReadFileBytes(JoinPath(Data.Path, "renewed/key.pem")), 0600);
    Commands.clear();
    EXPECT_TRUE(Install()) << Message;
    EXPECT_EQ(Commands, (Strings{DeleteSslCert, add, DeleteRule, AddRule}));
    EXPECT_EQ(LoadConfig(ConfigFileName()).CertificateHash, renewed);
    EXPECT_EQ(ServedThumbprint(8444), renewed);
}

// Install over a unit an earlier install left, through the systemd manager on a unit folder of the
// test's, with a systemctl that finds the service stopped; a unit write can be refused as a read-only
// file system refuses it.
class ServiceInstallOverAUnit : public ServiceInstall {
protected:
    void SetUp() override {
        ServiceInstall::SetUp();
        Layout.UnitFolder = JoinPath(Data.Path, "units");
        Layout.Systemctl = JoinPath(Data.Path, "systemctl");
        Layout.RunningMarker = Data.Path;
        Layout.RequireRoot = false;
        // Counts every unit write and answers EROFS while ReadOnly is set, so tests see both how
        // often the unit was written and a refused write.
        Layout.WriteUnit = [this](const std::string& path, const std::string& text, unsigned mode) {
            ++Writes;
            return ReadOnly ? EROFS : TryWriteFileAtomic(path, text, mode);
        };
        ForceDirectories(Layout.UnitFolder);
        // The script fails only for is-active, so the service looks stopped and every other
        // systemctl call succeeds.
        WriteFileAtomic(Layout.Systemctl, "#!/bin/sh\n[ \"$1\" != is-active ]\n", 0755);
    }
    bool Install() {
        const std::unique_ptr<service::IServiceManager> manager = service::NewSystemdServiceManager(Layout);
        return InstallService(Config, Message, *manager,
                              [](const std::string&) { return TCommandResult(0); });
    }
    std::string UnitFile() const { return JoinPath(Layout.UnitFolder, "ZEQQuillmere.service"); }
    // A unit as installs write it, with these Environment= lines (and description).
    std::string Unit(const std::string& environment, const std::string& description =
                                                         "Velmora programów ZEQ Software (wnioski urlopowe w "
                                                         "przeglądarce) - https://komputer1:8444/") const {
        return "# ZEQ Velmora - serwer\n[Unit]\nDescription=" + description +
               "\nWants=network-online.target\nAfter=network-online.target\n\n[Service]\nType=notify\n"
               "ExecStart=\"" +
               ExeFileName() + "\"\nLimitNOFILE=65536\nRestart=on-failure\nRestartSec=5\n" + environment +
               "\n[Install]\nWantedBy=multi-user.target\n";
    }
    // The log text written since offset at, so each case checks only its own lines.
    std::string LogSince(size_t at) const { return ReadFileBytes(LogFileName()).substr(at); }
    static size_t LogSize() { return FileExists(LogFileName()) ? ReadFileBytes(LogFileName()).size() : 0; }

    service::TSystemdLayout Layout;
    bool ReadOnly = false;
    int Writes = 0;
};

// The unit gets this run's data folder and store, as the settings and the binding did: a variable that
// differs is set or removed, said on the console and in the log; one already as wanted, and every other
// variable, stays as it is. A relative folder is the one under the current folder.
TEST_F(ServiceInstallOverAUnit, AnExistingServiceGetsThisRunsDataFolderAndStore) {
    const std::string data = "Environment=\"ProgramData=" + Data.Path + "\"\n";
    const std::string store = "Environment=\"ZEQ_MACHINE_ROOT=" + Data.Path + "/machine\"\n";
    const std::string setStore =
        "Ustawiono zmienną środowiska usługi ZEQ_MACHINE_ROOT=" + Data.Path + "/machine.";
    const std::string setData = "Ustawiono zmienną środowiska usługi ProgramData=" + Data.Path + ".";
    const std::string removedStore = "Usunięto zmienną środowiska usługi ZEQ_MACHINE_ROOT.";
    // An empty optional means the variable is absent from the run's environment.
    const std::optional<std::string> unset;
    struct Case {
        const char* Name;
        std::string Before;                             // the unit's Environment= lines
        std::optional<std::string> ProgramData, Store;  // of the run
        bool InDataFolder;                              // the run's current folder
        std::string After;
        std::vector<std::string> Said;
    } cases[] = {
        {"an older unit without the store",
         data,
         Data.Path,
         Data.Path + "/machine",
         false,
         data + store,
         {setStore}},
        {"another data folder and store",
         "Environment=\"ProgramData=/srv/old\"\nEnvironment=\"ZEQ_MACHINE_ROOT=/srv/old/machine\"\n",
         Data.Path,
         Data.Path + "/machine",
         false,
         data + store,
         {setData, setStore}},
        {"relative folders",
         "Environment=\"ProgramData=/srv/old\"\n",
         "./",
         "machine",
         true,
         data + store,
         {setData, setStore}},
        {"relative folders already in the unit", data + store, ".", "./machine/", true, data + store, {}},
        {"the default store", data + store, Data.Path, unset, false, data, {removedStore}},
        {"an empty store variable", data + store, Data.Path, "", false, data, {removedStore}},
        {"other variables of the same line",
         "Environment=LANG=pl_PL.UTF-8 'ZEQ_MACHINE_ROOT=/srv/old' TZ=UTC\n" + data,
         Data.Path,
         Data.Path + "/machine",
         false,
         "Environment=LANG=pl_PL.UTF-8 TZ=UTC\n" + data + store,
         {setStore}},
        {"as wanted", data + store, Data.Path, Data.Path + "/machine", false, data + store, {}},
    };
    // Kept to return to after the cases that run in the data folder.
    const std::filesystem::path folder = std::filesystem::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFileAtomic(UnitFile(), Unit(c.Before), 0644);
        Writes = 0;
        // Each case runs with its own variables, unset when the optional is empty.
        c.ProgramData ? setenv("ProgramData", c.ProgramData->c_str(), 1) : unsetenv("ProgramData");
        c.Store ? setenv("ZEQ_MACHINE_ROOT", c.Store->c_str(), 1) : unsetenv("ZEQ_MACHINE_ROOT");
        // Relative values such as "./" and "machine" then resolve under Data.Path.
        if (c.InDataFolder) std::filesystem::current_path(Data.Path);
        const size_t logged = LogSize();
        const bool installed = Install();
        // Built before the folder and variables are restored, under the environment the install
        // ran with.
        const std::string expected = Installed();
        std::filesystem::current_path(folder);
        // Restored so the next case and the fixture's TearDown see the temporary folders again.
        setenv("ProgramData", Data.Path.c_str(), 1);
        setenv("ZEQ_MACHINE_ROOT", (Data.Path + "/machine").c_str(), 1);

        EXPECT_TRUE(installed) << Message;
        // Compares the whole unit, so untouched variables such as LANG and TZ in the mixed line
        // must survive the store's removal.
        EXPECT_EQ(ReadFileBytes(UnitFile()), Unit(c.After));
        // The unit is written once when any variable changed and not at all when it was already as
        // wanted.
        EXPECT_EQ(Writes, c.Said.empty() ? 0 : 1);
        std::string said;
        for (const std::string& s : c.Said) {
            // Each change is appended to the message after "\r\n" and logged as information.
            said += "\r\n" + s;
            EXPECT_NE(LogSince(logged).find("[INFORMACJA] Instalacja usługi - " + s + "\r\n"),
                      std::string::npos)
                << LogSince(logged);
        }
        EXPECT_EQ(Message, expected + said);
    }
}

// A unit already as the install wants it is not written, so a read-only one fails the install only
// when something had to change, and then says which edit failed, on the console and in the log.
TEST_F(ServiceInstallOverAUnit, AReadOnlyUnitFailsTheInstallOnlyWhenItHadToChange) {
    const std::string environment = "Environment=\"ProgramData=" + Data.Path +
                                    "\"\nEnvironment=\"ZEQ_MACHINE_ROOT=" + Data.Path + "/machine\"\n";
    // Every unit write now fails with EROFS.
    ReadOnly = true;
    WriteFileAtomic(UnitFile(), Unit(environment), 0644);
    EXPECT_TRUE(Install()) << Message;
    EXPECT_EQ(Message, Installed());
    // Nothing differed, so the read-only unit was never written and the install succeeds.
    EXPECT_EQ(Writes, 0);

    // Only the description differs, which forces one write that then fails.
    WriteFileAtomic(UnitFile(), Unit(environment, "Velmora - stary opis"), 0644);
    const size_t logged = LogSize();
    EXPECT_FALSE(Install());
    const std::string failure = "Nie można zmienić opisu usługi: System plików tylko do odczytu";
    // The refused write's system text follows the description-edit prefix.
    EXPECT_EQ(Message, Installed() + "\r\n" + failure);
    EXPECT_NE(LogSince(logged).find("[BŁĄD] Instalacja usługi - " + failure + "\r\n"), std::string::npos)
        << LogSince(logged);
    EXPECT_EQ(Writes, 1);
}
