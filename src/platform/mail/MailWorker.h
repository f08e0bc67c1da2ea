#pragma once
// One background thread that delivers mail first in, first out, so that a slow or dead mail server
// never holds the thread that serves requests. Post and Stop may be called from any thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Mail {

class TMailWorker {
public:
    // Runs on the worker thread; a send under way there gives up once Stop has stopped waiting.
    using TRun = std::function<void()>;
    // Runs on the thread that calls Stop (or Post, after Stop), for a job that will never run.
    using TDrop = std::function<void()>;

    TMailWorker() = default;
    ~TMailWorker();  // Stop with DefaultStopWait
    TMailWorker(const TMailWorker&) = delete;
    TMailWorker& operator=(const TMailWorker&) = delete;

    static constexpr std::chrono::milliseconds DefaultStopWait{30000};

    // Queues the job; the thread starts with the first one. After Stop the job is dropped at once.
    void Post(TRun ARun, TDrop ADrop);
    // Waits at most AWait for the queue to empty, then drops the jobs still waiting, cancels the one
    // under way and joins the thread. Later calls do nothing.
    void Stop(std::chrono::milliseconds AWait = DefaultStopWait);
    // From any thread, for the whole process (the operator insists on stopping): a Stop waiting now
    // stops waiting within a moment, and later ones do not wait.
    static void EndStopWaits();

private:
    struct TJob {
        TRun Run;
        TDrop Drop;
    };
    void Loop();

    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TJob> FQueue;
    bool FBusy = false;
    bool FStopping = false;
    std::atomic<bool> FCancel{false};
    std::thread FThread;
};

}  // namespace Mail
