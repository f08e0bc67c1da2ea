#include "host/uQuillmereService.h"

#include <cstdlib>

#include "core/FileUtils.h"
#include "core/Format.h"
#include "foundation/uLogger.h"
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
    return entry;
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
        commands.push_back(Format("netsh http delete sslcert ipport=0.0.0.0:%d", AConfig.Port));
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
    if (AConfig.Https)
        commands.push_back(Format("netsh http delete sslcert ipport=0.0.0.0:%d", AConfig.Port));
    commands.push_back(Format("netsh advfirewall firewall delete rule name=\"%s\"", QuillmereDisplayName));
    return commands;
}

bool InstallService(const TQuillmereConfig& AConfig, std::string& AMessage,
                    service::IServiceManager& AManager, const TCommandRunner& ARunCommand) {
    SaveConfig(AConfig, ConfigFileName());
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
    AManager.SetDescription(QuillmereServiceName, Description(AConfig));
    AManager.SetRestartOnFailure(QuillmereServiceName);  // a service made before restarts were asked for
    // The delete commands clear what an earlier install left and may fail harmlessly.
    std::string failures;
    for (const std::string& command : NetshInstallCommands(AConfig))
        if (ARunCommand(command) != 0 && command.find(" delete ") == std::string::npos)
            failures += "\r\n  " + command;
    const service::TServiceResult started = AManager.StartService(QuillmereServiceName);
    AMessage = Format("Zainstalowano usługę %s (%s). Ustawienia: %s. Adres dla pracowników: %s.",
                      QuillmereServiceName, QuillmereDisplayName, ConfigFileName(), PortalAddress(AConfig));
    if (!started.Ok())
        AMessage += "\r\nUsługa nie uruchomiła się: " + SystemText(started) + " - szczegóły w dzienniku w " +
                    ServerDataFolder() + ".";
    if (!failures.empty())
        AMessage += "\r\nNie wykonano poleceń (sprawdź certyfikat i uprawnienia):" + failures;
    return started.Ok() && failures.empty();
}

bool InstallService(const TQuillmereConfig& AConfig, std::string& AMessage) {
    const std::unique_ptr<service::IServiceManager> manager = service::NewSystemdServiceManager();
    return InstallService(AConfig, AMessage, *manager,
                          [](const std::string& c) { return RunHiddenCommand(c); });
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
                            [](const std::string& c) { return RunHiddenCommand(c); });
}

int RunHiddenCommandIn(const std::string& AProgramFolder, const std::string& ACommandLine, int ATimeoutMs) {
    std::vector<std::string> args = service::SplitWindowsCommandLine(ACommandLine);
    if (args.empty() || args[0].empty()) return -1;
    if (args[0][0] != '/') args[0] = JoinPath(AProgramFolder, args[0]);
    return service::RunChildProcess(args, ATimeoutMs);
}

int RunHiddenCommand(const std::string& ACommandLine, int ATimeoutMs) {
    return RunHiddenCommandIn(ExtractFileDir(ExeFileName()), ACommandLine, ATimeoutMs);
}
