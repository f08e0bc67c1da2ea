#pragma once
// The program's whole HTTP transport: registers URL prefixes with the HTTP layer, receives requests on
// one background thread, turns each into a THuxHttpRequest, calls the one handler and sends back the
// response. The handler therefore never runs twice at once.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Exception.h"
#include "http/uHuxHttp.h"
#include "platform/httpapi/HttpApi.h"

// A failure of the HTTP layer with the code it returned.
class EHuxHttpSysError : public Exception {
public:
    EHuxHttpSysError(std::string message, uint32_t errorCode)
        : Exception(std::move(message)), FErrorCode(errorCode) {}
    uint32_t ErrorCode() const noexcept { return FErrorCode; }
    const char* ClassName() const noexcept override { return "EHuxHttpSysError"; }

private:
    uint32_t FErrorCode;
};

class THuxHttpSysServer {
public:
    // Raises EArgumentException without prefixes and EArgumentNilException without a handler; touches
    // no system resource. `api` is the HTTP layer, the process's own when null (tests put faults under it).
    THuxHttpSysServer(std::vector<std::string> prefixes, THuxHttpHandler handler,
                      std::shared_ptr<httpapi::IHttpApi> api = nullptr);
    // The same with a handler that may answer later (see THuxHttpLaterHandler).
    THuxHttpSysServer(std::vector<std::string> prefixes, THuxHttpLaterHandler handler,
                      std::shared_ptr<httpapi::IHttpApi> api = nullptr);
    // No handler: refused as above.
    THuxHttpSysServer(std::vector<std::string> prefixes, std::nullptr_t,
                      std::shared_ptr<httpapi::IHttpApi> api = nullptr)
        : THuxHttpSysServer(std::move(prefixes), THuxHttpLaterHandler(), std::move(api)) {}
    // Stops the server.
    ~THuxHttpSysServer();
    THuxHttpSysServer(const THuxHttpSysServer&) = delete;
    THuxHttpSysServer& operator=(const THuxHttpSysServer&) = delete;

    // Registers the prefixes and starts the receive thread; nothing when active. Raises
    // EHuxHttpSysError after undoing what it did.
    void Start();
    // Lets the request in progress finish, stops the thread and releases everything. Any number of
    // times, also before a start. Controlling thread only.
    void Stop();
    bool Active() const { return FThread != nullptr; }
    // Runs the task on the receive thread between two requests; any thread may call it. False, with the
    // task dropped, while the server is not running (also once Stop has begun).
    bool Post(std::function<void()> task);

    // The port a started server listens on for its index-th prefix (the free port taken for port 0).
    int BoundPort(size_t index = 0) const;

    // The path of the prefix without one trailing "/": "https://+:8444/" gives "", "http://+:80/portal/"
    // gives "/portal".
    static std::string PrefixPath(const std::string& prefix);
    static std::string TemporaryPrefix(const std::string& name);
    // The Polish text of an error code and the code: "%s (kod %d)".
    static std::string ErrorText(uint32_t code);

private:
    // A manual-reset event: what tells the receive thread to stop.
    class TStopEvent {
    public:
        void Set();
        void Reset();
        bool IsSet();
        // Waits until set or the time passes; true when set.
        bool WaitFor(int milliseconds);

    private:
        std::mutex FMutex;
        std::condition_variable FSignal;
        bool FSet = false;
    };

    void ReceiveLoop();
    void RunPosted();
    void ProcessRequest(const httpapi::TReceivedRequest& received);
    THuxHttpRequest BuildRequest(const httpapi::TReceivedRequest& received);
    std::string StripBasePath(const std::string& path) const;
    TBytes ReadBody(const httpapi::TReceivedRequest& received);
    void SendResponse(uint64_t requestId, const THuxHttpResponse& response);
    void RaiseStartError(const std::string& pattern, const std::string& prefix, uint32_t code);

    std::vector<std::string> FPrefixes;
    THuxHttpLaterHandler FHandler;
    std::shared_ptr<httpapi::IHttpApi> FApi;
    httpapi::TQueueHandle FQueue = 0;
    TStopEvent FStopEvent;
    std::unique_ptr<std::thread> FThread;
    bool FInitialized = false;
    std::vector<std::string> FBasePaths;
    // What the layer's disconnect reports reach: this server while it runs, nothing once it stops.
    struct TGoneRelay {
        std::mutex Mutex;
        THuxHttpSysServer* Server = nullptr;
    };
    void WatchGone(uint64_t requestId, std::function<void()> task);
    std::shared_ptr<TGoneRelay> FGoneRelay;
    std::mutex FPostMutex;  // guards the two below
    std::deque<std::function<void()>> FPosted;
    bool FTakesPosts = false;
};
