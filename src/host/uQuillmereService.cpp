#include "host/uQuillmereService.h"

#include <cstdlib>

#include "core/FileUtils.h"
#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uLogger.h"
#include "platform/httpapi/MachineStore.h"
#include "platform/netsh/NetshCommand.h"
#include "platform/service/ChildProcess.h"
#include "platform/service/EventLog.h"

namespace {

const char* const OpenManagerFailed = "Nie można otworzyć menedżera usług (uruchom jako administrator): ";

// The system's error text without its trailing blanks, control characters and full stops, so that it
// reads inside a sentence.
std::string SystemText(const service::TServiceResult& AResult) {
    std::string text = AResult.Text;
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= 0x20 || text.back() == '.'))
        text.pop_back();
    return text;
}

std::string Description(const TQuillmereConfig& AConfig) {
    return "Velmora programów ZEQ Software (wnioski urlopowe w przeglądarce) - " + PortalAddress(AConfig);
}

service::TServiceEntry NewServiceEntry(const TQuillmereConfig& AConfig) {
    service::TServiceEntry entry;
    entry.Name = QuillmereServiceName;
    entry.DisplayName = QuillmereDisplayName;
    entry.Description = Description(AConfig);
    entry.ExecutablePath = ExeFileName();
    if (const char* programData = std::getenv("ProgramData")) entry.ProgramData = programData;
    // The service reads the store the install bound the certificate in.
    if (const char* root = std::getenv("ZEQ_MACHINE_ROOT"); root && *root) entry.MachineStoreRoot = root;
    return entry;
}

std::string SslCertDeleteCommand(int APort) {
    return Format("netsh http delete sslcert ipport=0.0.0.0:%d", APort);
}

// The port's binding, when the helper would refuse the new certificate in its place: install then keeps
// it, rather than leave the port unbound for the next start.
bool KeptBinding(const TQuillmereConfig& AConfig, machinestore::TSslBinding& ABinding) {
    return AConfig.Https && !AConfig.CertificateHash.empty() &&
           machinestore::FindSslBinding(Format("0.0.0.0:%d", AConfig.Port), ABinding) &&
           !netsh::CertificateRefusal(AConfig.CertificateHash).empty();
}

// A failed command as the message lists it: the command line, then what it printed, indented.
std::string FailedCommand(const std::string& ACommand, const TCommandResult& AResult) {
    std::string text = "\r\n  " + ACommand;
    std::string said;
    for (const std::string& line : SplitString(StringReplaceAll(AResult.Output, "\r", ""), '\n'))
        if (!Trim(line).empty()) {
            text += "\r\n    " + Trim(line);
            said += (said.empty() ? "" : " ") + Trim(line);
        }
    LogError("Instalacja usługi - nie wykonano polecenia " + ACommand + (said.empty() ? "" : ": " + said));
    return text;
}

service::TServiceSettings ServiceSettings() {
    service::TServiceSettings settings;
    settings.Name = QuillmereServiceName;
    settings.DisplayName = QuillmereDisplayName;
    return settings;
}

}  // namespace

TQuillmereService::TQuillmereService(TQuillmereRuntimeFactory ANewRuntime)
    : service::TService(ServiceSettings()), FNewRuntime(std::move(ANewRuntime)) {}

TQuillmereService::~TQuillmereService() {
    if (FRuntime) FRuntime->Stop();
}

void TQuillmereService::ServiceStart(bool& AStarted) {
    if (FRuntime) FRuntime->Stop();
    FRuntime.reset();
    try {
        FRuntime = FNewRuntime(LoadConfig(ConfigFileName()));
        FRuntime->Start();
        AStarted = true;
    } catch (const std::exception& e) {
        const std::string message = e.what();
        LogError("Usługa Velmora nie uruchomiła się: " + message);
        service::ReportEventError(QuillmereServiceName, "Velmora nie uruchomił się: " + message);
        FRuntime.reset();
        AStarted = false;
    }
}

void TQuillmereService::ServiceStop(bool& AStopped) {
    if (FRuntime) {
        FRuntime->Stop();
        FRuntime.reset();
    }
    AStopped = true;
}

std::vector<std::string> NetshInstallCommands(const TQuillmereConfig& AConfig) {
    std::vector<std::string> commands;
    if (AConfig.Https && !AConfig.CertificateHash.empty()) {
        commands.push_back(SslCertDeleteCommand(AConfig.Port));
        commands.push_back(
            Format("netsh http add sslcert ipport=0.0.0.0:%d certhash=%s appid=%s certstorename=MY",
                   AConfig.Port, AConfig.CertificateHash, QuillmereAppId));
    }
    commands.push_back(Format("netsh advfirewall firewall delete rule name=\"%s\"", QuillmereDisplayName));
    commands.push_back(Format(
        "netsh advfirewall firewall add rule name=\"%s\" dir=in action=allow protocol=TCP localport=%d",
        QuillmereDisplayName, AConfig.Port));
    return commands;
}

std::vector<std::string> NetshUninstallCommands(const TQuillmereConfig& AConfig) {
    std::vector<std::string> commands;
    if (AConfig.Https) commands.push_back(SslCertDeleteCommand(AConfig.Port));
    commands.push_back(Format("netsh advfirewall firewall delete rule name=\"%s\"", QuillmereDisplayName));
    return commands;
}

bool InstallService(const TQuillmereConfig& AConfig, std::string& AMessage,
                    service::IServiceManager& AManager, const TCommandRunner& ARunCommand) {
    machinestore::TSslBinding kept;
    const bool keepBinding = KeptBinding(AConfig, kept);
    TQuillmereConfig saved = AConfig;
    if (keepBinding) saved.CertificateHash = LoadConfig(ConfigFileName()).CertificateHash;
    SaveConfig(saved, ConfigFileName());
    if (const service::TServiceResult opened = AManager.Open(); !opened.Ok()) {
        AMessage = OpenManagerFailed + SystemText(opened);
        return false;
    }
    // An existing service is reused as it is: only its description changes.
    if (!AManager.ServiceExists(QuillmereServiceName)) {
        const service::TServiceResult created = AManager.CreateService(NewServiceEntry(AConfig));
        if (!created.Ok()) {
            AMessage = "Nie można utworzyć usługi: " + SystemText(created);
            return false;
        }
    }
    std::string unitFailures;
    if (const service::TServiceResult described =
            AManager.SetDescription(QuillmereServiceName, Description(AConfig));
        !described.Ok())
        unitFailures += "\r\nNie można zmienić opisu usługi: " + SystemText(described);
    // A service made before restarts were asked for gets them now.
    if (const service::TServiceResult restarts = AManager.SetRestartOnFailure(QuillmereServiceName);
        !restarts.Ok())
        unitFailures +=
            "\r\nNie można ustawić ponownego uruchamiania usługi po awarii: " + SystemText(restarts);
    // The delete commands clear what an earlier install left and may fail harmlessly.
    std::string failures;
    for (const std::string& command : NetshInstallCommands(AConfig)) {
        if (keepBinding && command == SslCertDeleteCommand(AConfig.Port)) continue;
        const TCommandResult result = ARunCommand(command);
        if (result.Code != 0 && command.find(" delete ") == std::string::npos)
            failures += FailedCommand(command, result);
    }
    const service::TServiceResult started = AManager.StartService(QuillmereServiceName);
    AMessage = Format("Zainstalowano usługę %s (%s). Ustawienia: %s. Adres dla pracowników: %s.",
                      QuillmereServiceName, QuillmereDisplayName, ConfigFileName(), PortalAddress(AConfig));
    if (!started.Ok())
        AMessage += "\r\nUsługa nie uruchomiła się: " + SystemText(started) + " - szczegóły w dzienniku w " +
                    ServerDataFolder() + ".";
    AMessage += unitFailures;
    if (!failures.empty())
        AMessage += "\r\nNie wykonano poleceń (sprawdź certyfikat i uprawnienia):" + failures;
    if (keepBinding) {
        const std::string unchanged = Format(
            "Dotychczasowe powiązanie certyfikatu z portem %d (odcisk %s) i odcisk w ustawieniach "
            "pozostają bez zmian.",
            AConfig.Port, kept.CertHash);
        LogWarning("Instalacja usługi - " + unchanged);
        AMessage += "\r\n" + unchanged;
    }
    return started.Ok() && unitFailures.empty() && failures.empty();
}

bool InstallService(const TQuillmereConfig& AConfig, std::string& AMessage) {
    const std::unique_ptr<service::IServiceManager> manager = service::NewSystemdServiceManager();
    return InstallService(AConfig, AMessage, *manager, [](const std::string& c) {
        std::string output;
        const int code = RunHiddenCommand(c, 60000, &output);
        return TCommandResult(code, output);
    });
}

bool UninstallService(const TQuillmereConfig& AConfig, std::string& AMessage,
                      service::IServiceManager& AManager, const TCommandRunner& ARunCommand) {
    if (const service::TServiceResult opened = AManager.Open(); !opened.Ok()) {
        AMessage = OpenManagerFailed + SystemText(opened);
        return false;
    }
    if (AManager.ServiceExists(QuillmereServiceName)) {
        AManager.StopService(QuillmereServiceName);
        const service::TServiceResult deleted = AManager.DeleteService(QuillmereServiceName);
        if (!deleted.Ok()) {
            AMessage = "Nie można usunąć usługi: " + SystemText(deleted);
            return false;
        }
    }
    for (const std::string& command : NetshUninstallCommands(AConfig)) ARunCommand(command);
    AMessage =
        Format("Usunięto usługę %s (ustawienia zostają w %s).", QuillmereServiceName, ConfigFileName());
    return true;
}

bool UninstallService(const TQuillmereConfig& AConfig, std::string& AMessage) {
    const std::unique_ptr<service::IServiceManager> manager = service::NewSystemdServiceManager();
    return UninstallService(AConfig, AMessage, *manager,
                            [](const std::string& c) { return TCommandResult(RunHiddenCommand(c)); });
}

int RunHiddenCommandIn(const std::string& AProgramFolder, const std::string& ACommandLine, int ATimeoutMs,
                       std::string* AOutput) {
    std::vector<std::string> args = service::SplitWindowsCommandLine(ACommandLine);
    if (args.empty() || args[0].empty()) return -1;
    if (args[0][0] != '/') args[0] = JoinPath(AProgramFolder, args[0]);
    return service::RunChildProcess(args, ATimeoutMs, AOutput);
}

int RunHiddenCommand(const std::string& ACommandLine, int ATimeoutMs, std::string* AOutput) {
    return RunHiddenCommandIn(ExtractFileDir(ExeFileName()), ACommandLine, ATimeoutMs, AOutput);
}
