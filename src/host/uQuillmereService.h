#pragma once
// The server as a system service: the service object that hosts the runtime, and the install and
// uninstall runs that register it with the service manager, bind the HTTPS certificate to the port and
// record the firewall rule through the netsh helper.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/IQuillmereRuntime.h"
#include "host/uQuillmereConfig.h"
#include "platform/service/ServiceApplication.h"
#include "platform/service/ServiceManager.h"

inline constexpr const char* QuillmereServiceName = "ZEQQuillmere";
inline constexpr const char* QuillmereDisplayName = "ZEQ Velmora - serwer";
// The application identifier of the certificate binding, the same in every install.
inline constexpr const char* QuillmereAppId = "{6F1C2A7E-3B9D-4E58-A0C4-9D2E7B15F3A8}";

class TQuillmereService : public service::TService {
public:
    // The service named ZEQQuillmere, started automatically; ANewRuntime makes its runtime at each start.
    explicit TQuillmereService(TQuillmereRuntimeFactory ANewRuntime);
    // Stops and frees the runtime.
    ~TQuillmereService() override;

    // Reads the ini file alone (options never reach the service), makes and starts a new runtime. A
    // failure is logged, written to the system log, leaves no runtime and sets AStarted false.
    void ServiceStart(bool& AStarted) override;
    void ServiceStop(bool& AStopped) override;

private:
    TQuillmereRuntimeFactory FNewRuntime;
    std::unique_ptr<IQuillmereRuntime> FRuntime;
};

// The netsh command lines of install and uninstall, in the order they run.
std::vector<std::string> NetshInstallCommands(const TQuillmereConfig& AConfig);
std::vector<std::string> NetshUninstallCommands(const TQuillmereConfig& AConfig);

// What a command line did: its exit code (-1 when it could not be started) and what it printed.
struct TCommandResult {
    TCommandResult(int ACode = 0, std::string AOutput = {}) : Code(ACode), Output(std::move(AOutput)) {}
    int Code;
    std::string Output;
};
using TCommandRunner = std::function<TCommandResult(const std::string&)>;

// Saves the settings first (a write failure raises), then creates the service unless it exists, sets its
// description and restart policy, gives an existing service this run's ProgramData and ZEQ_MACHINE_ROOT
// (a relative folder made absolute; AMessage and the log say what changed), runs the netsh commands and
// starts the service. True only when the service started, its unit took every edit and every command that
// is not a delete succeeded; AMessage tells what happened, with what a failed command printed and a
// failed unit edit, which also go to the log. Where the port
// has a binding and the helper would refuse the new certificate, the binding is not deleted and the
// settings keep the thumbprint they had, so the server goes on with the old certificate. Manager
// failures are reported in AMessage, never raised.
bool InstallService(const TQuillmereConfig& AConfig, std::string& AMessage,
                    service::IServiceManager& AManager, const TCommandRunner& ARunCommand);
// With the systemd manager and RunHiddenCommand.
bool InstallService(const TQuillmereConfig& AConfig, std::string& AMessage);

// Stops the service without waiting and deletes it (a missing service is no error), then runs the netsh
// uninstall commands, ignoring their results. The ini file, the log and the data folder stay.
bool UninstallService(const TQuillmereConfig& AConfig, std::string& AMessage,
                      service::IServiceManager& AManager, const TCommandRunner& ARunCommand);
bool UninstallService(const TQuillmereConfig& AConfig, std::string& AMessage);

// Runs a command line without a shell: split by the Windows quoting rules; a program name that is not
// an absolute path is taken from AProgramFolder only (never the current folder or PATH). No inherited
// descriptors. Returns the exit code, -1 when the process was not created, 259 when it still ran after
// ATimeoutMs (it is then killed). AOutput, when given, receives what it printed.
int RunHiddenCommandIn(const std::string& AProgramFolder, const std::string& ACommandLine,
                       int ATimeoutMs = 60000, std::string* AOutput = nullptr);
// Programs from the running executable's folder, where the netsh helper is installed.
int RunHiddenCommand(const std::string& ACommandLine, int ATimeoutMs = 60000, std::string* AOutput = nullptr);
