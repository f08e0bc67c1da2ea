#include "host/uQuillmereService.h"

#include <cstdlib>
#include <filesystem>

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

// A folder of this run's environment as the service is to be given it. The service starts in "/", so a
// relative folder is taken from the current folder, where this run's own files and the helper's went;
// only "." steps are dropped, as ".." after a linked folder is not its parent.
std::string ServiceFolder(const std::string& AFolder) {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (AFolder.empty() || AFolder[0] == '/' || error) return AFolder;
    std::string folder = current.string();
    for (const std::string& step : SplitString(AFolder, '/'))
        if (!step.empty() && step != ".") folder = JoinPath(folder, step);
    return folder;
}

// ProgramData and ZEQ_MACHINE_ROOT of this run, which the service is to have: the data folder this run
// saved the settings in and the store it bound the certificate in. A ProgramData set but empty stays so
// (the data folder is then the program's own); an empty ZEQ_MACHINE_ROOT means the default store, as an
// unset one does.
std::vector<service::TServiceVariable> ServiceEnvironment() {
    std::vector<service::TServiceVariable> environment = {{"ProgramData", std::nullopt},
                                                          {"ZEQ_MACHINE_ROOT", std::nullopt}};
    if (const char* programData = std::getenv("ProgramData"))
        environment[0].Value = ServiceFolder(programData);
    if (const char* root = std::getenv("ZEQ_MACHINE_ROOT"); root && *root)
        environment[1].Value = ServiceFolder(root);
    return environment;
}

service::TServiceEntry NewServiceEntry(const TQuillmereConfig& AConfig) {
    service::TServiceEntry entry;
    entry.Name = QuillmereServiceName;
    entry.DisplayName = QuillmereDisplayName;
    entry.Description = Description(AConfig);
    entry.ExecutablePath = ExeFileName();
    entry.Environment = ServiceEnvironment();
    return entry;
}

// How a variable of the existing service was changed.
std::string EnvironmentChange(const service::TServiceVariable& AVariable) {
    if (!AVariable.Value) return "Usunięto zmienną środowiska usługi " + AVariable.Name + ".";
    if (AVariable.Value->empty()) return "Ustawiono pustą zmienną środowiska usługi " + AVariable.Name + ".";
    return "Ustawiono zmienną środowiska usługi " + AVariable.Name + "=" + *AVariable.Value + ".";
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
    // An existing service is reused as it is: only its description, restart policy and the environment
    // that names the data folder and store change.
    const bool existed = AManager.ServiceExists(QuillmereServiceName);
    if (!existed) {
        const service::TServiceResult created = AManager.CreateService(NewServiceEntry(AConfig));
        if (!created.Ok()) {
            AMessage = "Nie można utworzyć usługi: " + SystemText(created);
            return false;
        }
    }
    std::string unitFailures;
    const auto unitEdit = [&unitFailures](const std::string& AFailure,
                                          const service::TServiceResult& AResult) {
        if (AResult.Ok()) return;
        const std::string said = AFailure + SystemText(AResult);
        LogError("Instalacja usługi - " + said);
        unitFailures += "\r\n" + said;
    };
    unitEdit("Nie można zmienić opisu usługi: ",
             AManager.SetDescription(QuillmereServiceName, Description(AConfig)));
    // A service made before restarts were asked for gets them now.
    unitEdit("Nie można ustawić ponownego uruchamiania usługi po awarii: ",
             AManager.SetRestartOnFailure(QuillmereServiceName));
    // A service made under another data folder or store would read the old ones at its next start.
    std::string environmentChanges;
    if (existed) {
        std::vector<service::TServiceVariable> changed;
        unitEdit("Nie można zmienić zmiennych środowiska usługi: ",
                 AManager.SetEnvironment(QuillmereServiceName, ServiceEnvironment(), changed));
        for (const service::TServiceVariable& variable : changed) {
            LogInfo("Instalacja usługi - " + EnvironmentChange(variable));
            environmentChanges += "\r\n" + EnvironmentChange(variable);
        }
    }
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
    AMessage += environmentChanges;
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
