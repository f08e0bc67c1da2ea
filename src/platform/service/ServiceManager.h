#pragma once
// The service manager in place of the Windows Service Control Manager: creates, describes, starts,
// stops and deletes a service. The systemd implementation keeps the service as a unit file; tests put a
// fake of IServiceManager in its place.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace service {

// The outcome of one manager call. Code is 0 on success, else a Windows error code where one fits
// (5 access denied, 1056 already running, 1060 no such service, 1073 already exists) or -1; Text is the
// system's Polish sentence for the failure.
struct TServiceResult {
    int Code = 0;
    std::string Text;

    bool Ok() const { return Code == 0; }
    static TServiceResult Success() { return {}; }
    // Text from the system's table of Windows error codes.
    static TServiceResult Failure(int ACode);
    static TServiceResult Failure(int ACode, std::string AText) { return {ACode, std::move(AText)}; }
};

// A variable of a service's environment; without a value the service has no such variable at all (an
// empty value is a variable set but empty).
struct TServiceVariable {
    std::string Name;
    std::optional<std::string> Value;

    bool operator==(const TServiceVariable&) const = default;
};

// What a new service is created with.
struct TServiceEntry {
    std::string Name;
    std::string DisplayName;
    std::string Description;
    std::string ExecutablePath;  // absolute; started without arguments
    std::vector<TServiceVariable> Environment;
};

class IServiceManager {
public:
    virtual ~IServiceManager() = default;
    // Opens the manager with all access: fails when the caller lacks the rights or no manager runs.
    virtual TServiceResult Open() = 0;
    virtual bool ServiceExists(const std::string& AName) = 0;
    // Creates the service with automatic start; fails with 1073 when it exists.
    virtual TServiceResult CreateService(const TServiceEntry& AEntry) = 0;
    virtual TServiceResult SetDescription(const std::string& AName, const std::string& ADescription) = 0;
    // Has the service started again shortly after it ends by a failure (a crash included); a restart
    // policy the service has already (in the unit's [Service] section, the only one systemd reads it
    // from) is kept.
    virtual TServiceResult SetRestartOnFailure(const std::string& AName) = 0;
    // Gives the service each variable as it is given (set, changed or removed), its other variables kept;
    // AChanged receives those it did not have so already, in the order given. A unit already as wanted
    // is not written.
    virtual TServiceResult SetEnvironment(const std::string& AName,
                                          const std::vector<TServiceVariable>& AVariables,
                                          std::vector<TServiceVariable>& AChanged) = 0;
    // Starts the service; fails with 1056 when it already runs.
    virtual TServiceResult StartService(const std::string& AName) = 0;
    // Asks the service to stop without waiting for it.
    virtual TServiceResult StopService(const std::string& AName) = 0;
    virtual TServiceResult DeleteService(const std::string& AName) = 0;
};

// Where the systemd manager finds its pieces; tests point them at a temporary folder and a fake
// systemctl.
struct TSystemdLayout {
    std::string UnitFolder = "/etc/systemd/system";
    std::string Systemctl = "/usr/bin/systemctl";
    std::string RunningMarker = "/run/systemd/system";  // exists while systemd is the init system
    bool RequireRoot = true;
    // Writes a unit file whole; 0 or the errno. Empty: TryWriteFileAtomic. Tests fail it here, as root
    // cannot be refused a write.
    std::function<int(const std::string& APath, const std::string& AText, unsigned AMode)> WriteUnit;
};

// Services as units <UnitFolder>/<Name>.service of Type=notify, enabled for multi-user start.
std::unique_ptr<IServiceManager> NewSystemdServiceManager(TSystemdLayout ALayout = {});

}  // namespace service
