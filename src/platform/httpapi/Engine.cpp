/*
 * Implements the process's IHttpApi as a reference-counted engine. The first Initialize raises the
 * open-file limit and starts I/O threads over one io_context; the last Terminate closes the
 * queues, drops their prefixes and stops the threads. Request queues are kept by handle, prefixes
 * by key together with their queue and listener, and listeners by port, with several prefixes able
 * to share one listener and all listeners sharing one connection table. FMutex guards these maps;
 * queue calls look up the queue under it, then run without it. Limits, a log sink and a
 * request-read seam sit in globals, each with its own mutex.
 */
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/httpapi/HttpApi.h"
#include "platform/httpapi/Listener.h"
#include "platform/httpapi/RequestQueue.h"
#include "platform/httpapi/TlsContext.h"
#include "platform/httpapi/UrlPrefix.h"

namespace httpapi {
namespace {

// Limits are copied in and out whole: a listener takes its copy when opened, and a queue takes its
// capacity when made.
std::mutex GLimitsMutex;
TLimits GLimits;
std::mutex GLogMutex;
std::function<void(const std::string&)> GLog;
// Mirrors whether GReadSeam is set, so RequestReadSeamSet can check without the mutex.
std::atomic<bool> GReadSeamSet{false};
std::mutex GReadSeamMutex;
std::function<void(std::function<void()>)> GReadSeam;

// The process's engine: the I/O threads, the listeners by port and the registered prefixes.
class TEngine final : public IHttpApi {
public:
    uint32_t Initialize() override;
    void Terminate() override;
    uint32_t CreateRequestQueue(TQueueHandle& queue) override;
    void CloseRequestQueue(TQueueHandle queue) override;
    uint32_t AddUrl(TQueueHandle queue, const std::string& prefix) override;
    uint32_t RemoveUrl(TQueueHandle queue, const std::string& prefix) override;
    uint32_t ReceiveRequest(TQueueHandle queue, TReceivedRequest& request) override;
    void CancelReceive(TQueueHandle queue) override;
    uint32_t ReceiveEntityBody(TQueueHandle queue, uint64_t requestId, char* buffer, size_t size,
                               size_t& bytesRead) override;
    uint32_t SendResponse(TQueueHandle queue, uint64_t requestId, const TResponse& response) override;
    uint32_t WaitForDisconnect(TQueueHandle queue, uint64_t requestId, std::function<void()> gone) override;
    int BoundPort(TQueueHandle queue, const std::string& prefix) override;

private:
    struct TRegistration {
        TQueueHandle Queue = 0;
        std::shared_ptr<TListener> Listener;
    };
    using TWorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

    std::shared_ptr<TRequestQueue> FindQueue(TQueueHandle queue);
    uint32_t OpenListener(const TUrlPrefix& prefix, std::shared_ptr<TListener>& listener);
    // Removes a registration; closes its listener when no prefix is left on it. Under FMutex.
    void Unregister(std::map<std::string, TRegistration>::iterator it);
    void StopThreads();

    std::mutex FMutex;
    // Initialize calls less Terminate calls; the call that brings it to zero stops the engine.
    int FUsers = 0;
    std::unique_ptr<boost::asio::io_context> FIo;
    // Keeps io->run() from returning while there is no work, until StopThreads resets it.
    std::optional<TWorkGuard> FWork;
    std::vector<std::thread> FThreads;
    TConnectionTable FConnections;
    uint64_t FOpenFiles = 1024;  // the soft open-file limit once raised
    std::map<TQueueHandle, std::shared_ptr<TRequestQueue>> FQueues;
    // Handles start at 1 and are never reused.
    TQueueHandle FNextQueue = 1;
    std::map<std::string, TRegistration> FPrefixes;         // by TUrlPrefix::Key
    std::map<uint16_t, std::shared_ptr<TListener>> FPorts;  // by bound port
};

uint32_t TEngine::Initialize() {
    std::lock_guard lock(FMutex);
    if (FUsers++ > 0 || FIo) return NoError;  // FIo: a Terminate is still winding down; it keeps running
    FOpenFiles = RaiseOpenFileLimit();
    FIo = std::make_unique<boost::asio::io_context>();
    FWork.emplace(FIo->get_executor());
    // At least one thread even when IoThreads is zero or negative; each thread holds the raw
    // io_context, which outlives them because StopThreads joins them before resetting FIo.
    for (int i = 0; i < std::max(1, Limits().IoThreads); ++i)
        FThreads.emplace_back([io = FIo.get()] { io->run(); });
    return NoError;
}

// The queues close before their prefixes go, so that a request caught by the stop is answered 503 by
// its closed queue, never 404 for want of a prefix.
void TEngine::Terminate() {
    std::vector<std::shared_ptr<TRequestQueue>> queues;
    {
        std::lock_guard lock(FMutex);
        // An unmatched Terminate does nothing; only the call that takes the count to zero goes on.
        if (FUsers == 0 || --FUsers > 0) return;
        for (auto& [handle, queue] : FQueues) queues.push_back(queue);
        // Emptied under the lock so FindQueue fails for new calls; the queues then close after the
        // lock is released.
        FQueues.clear();
    }
    for (auto& queue : queues) queue->Close();
    {
        std::lock_guard lock(FMutex);
        // Initialised again meanwhile, a new user's prefixes would be on queues made since.
        for (auto it = FPrefixes.begin(); it != FPrefixes.end();)
            FQueues.count(it->second.Queue) ? void(++it) : Unregister(it++);
    }
    // Called outside FMutex, so other calls can run while connections drain.
    StopThreads();
}

// Lets the connections finish their last answers for a short while, then stops the I/O threads.
void TEngine::StopThreads() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Polls every 5 ms for up to 2 s; after that the threads are stopped whatever is still open.
    while (FConnections.Count() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard lock(FMutex);
    if (FUsers > 0) return;  // initialised again meanwhile
    FWork.reset();
    FIo->stop();
    for (auto& thread : FThreads) thread.join();
    FThreads.clear();
    // Listeners are dropped only after the threads have joined, and FIo last, so a later
    // Initialize starts a fresh io_context.
    FPorts.clear();
    FIo.reset();
}

uint32_t TEngine::CreateRequestQueue(TQueueHandle& queue) {
    std::lock_guard lock(FMutex);
    // Fails before Initialize and after the last Terminate.
    if (FUsers == 0) return ErrorInvalidHandle;
    queue = FNextQueue++;
    FQueues.emplace(queue, std::make_shared<TRequestQueue>(Limits().QueueCapacity));
    return NoError;
}

void TEngine::CloseRequestQueue(TQueueHandle queue) {
    std::shared_ptr<TRequestQueue> closed;
    {
        std::lock_guard lock(FMutex);
        auto found = FQueues.find(queue);
        if (found == FQueues.end()) return;
        closed = found->second;
        FQueues.erase(found);
    }
    closed->Close();  // before its prefixes go, as at Terminate
    std::lock_guard lock(FMutex);
    for (auto it = FPrefixes.begin(); it != FPrefixes.end();)
        it->second.Queue == queue ? Unregister(it++) : void(++it);
}

std::shared_ptr<TRequestQueue> TEngine::FindQueue(TQueueHandle queue) {
    std::lock_guard lock(FMutex);
    auto found = FQueues.find(queue);
    // The shared_ptr returned keeps the queue alive for a caller racing CloseRequestQueue.
    return found == FQueues.end() ? nullptr : found->second;
}

uint32_t TEngine::OpenListener(const TUrlPrefix& prefix, std::shared_ptr<TListener>& listener) {
    // Port 0 always opens a new listener on a port the system picks, recorded under the port it
    // actually bound.
    if (prefix.Port != 0) {
        auto existing = FPorts.find(prefix.Port);
        if (existing != FPorts.end()) {
            listener = existing->second;
            // An existing port is shared only with a prefix of the same scheme, so http on an
            // https port fails.
            return listener->Secure() == prefix.Https ? NoError : ErrorAlreadyExists;
        }
    }
    std::shared_ptr<boost::asio::ssl::context> tls;
    if (prefix.Https)
        if (uint32_t code = MakeTlsContext(prefix.Port, tls); code != NoError) return code;
    TLimits limits = Limits();
    // MaxConnections 0 means a cap derived from the open-file limit: 1024 descriptors give 896.
    if (limits.MaxConnections == 0) limits.MaxConnections = ConnectionCapFor(FOpenFiles);
    auto opened = std::make_shared<TListener>(*FIo, tls, limits, FConnections);
    if (uint32_t code = opened->Open(prefix.Port); code != NoError) return code;
    FPorts[opened->Port()] = opened;
    listener = std::move(opened);
    return NoError;
}

uint32_t TEngine::AddUrl(TQueueHandle queue, const std::string& text) {
    TUrlPrefix prefix;
    // Parsed before the lock; an unknown queue fails, and so does a key already registered by any
    // queue.
    if (!ParseUrlPrefix(text, prefix)) return ErrorInvalidParameter;
    std::lock_guard lock(FMutex);
    auto found = FQueues.find(queue);
    if (found == FQueues.end()) return ErrorInvalidHandle;
    std::string key = prefix.Key();
    if (FPrefixes.count(key)) return ErrorAlreadyExists;
    std::shared_ptr<TListener> listener;
    // Called with FMutex held, which guards FPorts; on failure nothing is registered.
    if (uint32_t code = OpenListener(prefix, listener); code != NoError) return code;
    listener->AddRoute(prefix, found->second);
    FPrefixes.emplace(key, TRegistration{queue, listener});
    return NoError;
}

void TEngine::Unregister(std::map<std::string, TRegistration>::iterator it) {
    std::shared_ptr<TListener> listener = it->second.Listener;
    // A false answer from RemoveRoute drops the listener from FPorts and closes it.
    if (!listener->RemoveRoute(it->first)) {
        FPorts.erase(listener->Port());
        listener->Close();
    }
    FPrefixes.erase(it);
}

uint32_t TEngine::RemoveUrl(TQueueHandle queue, const std::string& text) {
    TUrlPrefix prefix;
    if (!ParseUrlPrefix(text, prefix)) return ErrorInvalidParameter;
    std::lock_guard lock(FMutex);
    auto it = FPrefixes.find(prefix.Key());
    // A prefix held by another queue reads as not found.
    if (it == FPrefixes.end() || it->second.Queue != queue) return ErrorNotFound;
    Unregister(it);
    return NoError;
}

uint32_t TEngine::ReceiveRequest(TQueueHandle queue, TReceivedRequest& request) {
    auto found = FindQueue(queue);
    // The queue call runs outside FMutex.
    return found ? found->Receive(request) : ErrorInvalidHandle;
}

void TEngine::CancelReceive(TQueueHandle queue) {
    if (auto found = FindQueue(queue)) found->Cancel();
}

uint32_t TEngine::ReceiveEntityBody(TQueueHandle queue, uint64_t requestId, char* buffer, size_t size,
                                    size_t& bytesRead) {
    // Zeroed first so that an invalid handle reports no bytes read.
    bytesRead = 0;
    auto found = FindQueue(queue);
    return found ? found->ReadBody(requestId, buffer, size, bytesRead) : ErrorInvalidHandle;
}

uint32_t TEngine::SendResponse(TQueueHandle queue, uint64_t requestId, const TResponse& response) {
    auto found = FindQueue(queue);
    return found ? found->Send(requestId, response) : ErrorInvalidHandle;
}

uint32_t TEngine::WaitForDisconnect(TQueueHandle queue, uint64_t requestId, std::function<void()> gone) {
    auto found = FindQueue(queue);
    return found ? found->WatchDisconnect(requestId, std::move(gone)) : ErrorInvalidHandle;
}

int TEngine::BoundPort(TQueueHandle queue, const std::string& text) {
    TUrlPrefix prefix;
    if (!ParseUrlPrefix(text, prefix)) return 0;
    std::lock_guard lock(FMutex);
    auto it = FPrefixes.find(prefix.Key());
    // Returns 0 for an unparsable or unknown prefix, or one held by another queue; otherwise the
    // listener's bound port, which differs from the prefix's when it asked for port 0.
    return it == FPrefixes.end() || it->second.Queue != queue ? 0 : it->second.Listener->Port();
}

}  // namespace

void SetLimits(const TLimits& limits) {
    std::lock_guard lock(GLimitsMutex);
    GLimits = limits;
}

TLimits Limits() {
    std::lock_guard lock(GLimitsMutex);
    return GLimits;
}

void SetLayerLog(std::function<void(const std::string&)> log) {
    std::lock_guard lock(GLogMutex);
    GLog = std::move(log);
}

void ReportToLayerLog(const std::string& text) {
    std::lock_guard lock(GLogMutex);
    // The sink runs under GLogMutex, so calls to it are serialized and it must not call
    // SetLayerLog.
    if (GLog) GLog(text);
}

void SetRequestReadSeam(std::function<void(std::function<void()>)> seam) {
    std::function<void(std::function<void()>)> replaced;
    std::lock_guard lock(GReadSeamMutex);
    replaced.swap(GReadSeam);  // freed after the lock
    GReadSeam = std::move(seam);
    GReadSeamSet = GReadSeam != nullptr;
}

bool RequestReadSeamSet() {
    return GReadSeamSet;
}

void PassRequestReadSeam(std::function<void()> proceed) {
    std::function<void(std::function<void()>)> seam;
    {
        std::lock_guard lock(GReadSeamMutex);
        // Copied under the lock and called outside it, so the seam may take its time or replace
        // itself; proceed runs directly when no seam is set.
        seam = GReadSeam;
    }
    if (seam) return seam(std::move(proceed));
    proceed();
}

std::shared_ptr<IHttpApi> SystemHttpApi() {
    // Made on the first call, thread-safe as a function-local static, and the same engine for the
    // life of the process.
    static const std::shared_ptr<IHttpApi> engine = std::make_shared<TEngine>();
    return engine;
}

}  // namespace httpapi
