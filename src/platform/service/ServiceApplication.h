#pragma once
// The service application: hosts one service object in the foreground, as systemd starts a unit of
// Type=notify. It runs the start handler, reports readiness through $NOTIFY_SOCKET, waits for SIGTERM
// or SIGINT and runs the stop handler. A failed start ends Run with a non-zero code, which is how this
// platform tells the manager that the service did not start.
#include <memory>
#include <string>
#include <string_view>

namespace service {

// A service runs in its own process, starts with the system and cannot be paused: what a unit of the
// systemd manager always is.
struct TServiceSettings {
    std::string Name;         // the unit's name without ".service"; also the system-log identifier
    std::string DisplayName;  // shown in the unit file's heading
};

// A service object: its settings and the two handlers, run on the application's thread.
class TService {
public:
    explicit TService(TServiceSettings ASettings) : FSettings(std::move(ASettings)) {}
    virtual ~TService() = default;
    TService(const TService&) = delete;
    TService& operator=(const TService&) = delete;

    const TServiceSettings& Settings() const { return FSettings; }

    // AStarted false (it starts true) tells the manager that the service did not start.
    virtual void ServiceStart(bool& AStarted) = 0;
    virtual void ServiceStop(bool& AStopped) = 0;

private:
    TServiceSettings FSettings;
};

class TServiceApplication {
public:
    // The application owns the service.
    void SetService(std::unique_ptr<TService> AService) { FService = std::move(AService); }
    TService* Service() const { return FService.get(); }

    // Blocks SIGTERM and SIGINT (threads the start handler creates inherit the mask), runs the start
    // handler and, when it started, notifies READY=1, waits for one of the two signals, notifies
    // STOPPING=1 and runs the stop handler. Returns 0 after a stop, 1 when the start failed or there is
    // no service. The signal mask is restored on return; exceptions of the handlers pass through.
    int Run();

private:
    std::unique_ptr<TService> FService;
};

// Sends one state message ("READY=1", "STOPPING=1", ...) to the service manager through the datagram
// socket named by $NOTIFY_SOCKET (a path, or "@name" for the abstract namespace). False when the
// variable is not set or the message could not be sent.
bool NotifyServiceManager(std::string_view AState);

}  // namespace service
