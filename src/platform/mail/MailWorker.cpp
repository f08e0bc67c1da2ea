/*
 * Runs posted mail jobs one at a time on a thread that starts with the first Post. Post appends a
 * run/drop pair to FQueue under FLock. Loop runs each job with the lock released, and FBusy marks
 * the job under way. Stop waits on FChanged for the queue to drain, drops what is left, raises
 * FCancel and joins. Loop publishes FCancel to the send code through a TSendCancelScope.
 */
#include "platform/mail/MailWorker.h"

#include "platform/mail/CdoMail.h"

#include <algorithm>
#include <optional>

namespace Mail {

namespace {

// Set once for the whole process and never cleared; EndStopWaits sets it without notifying, so a
// waiting Stop has to poll for it.
std::atomic<bool> GStopWaitsEnded{false};
// How often a waiting Stop looks whether the waits were ended.
constexpr std::chrono::milliseconds StopWaitSlice{50};

}  // namespace

void TMailWorker::EndStopWaits() {
    GStopWaitsEnded = true;
}

TMailWorker::~TMailWorker() {
    Stop();
}

void TMailWorker::Post(TRun ARun, TDrop ADrop) {
    {
        std::lock_guard lock(FLock);
        if (!FStopping) {
            FQueue.push_back({std::move(ARun), std::move(ADrop)});
            // After Stop, FStopping keeps Post from reaching this line, so a joined thread is
            // never started again.
            if (!FThread.joinable()) FThread = std::thread([this] { Loop(); });
            FChanged.notify_all();
            return;
        }
    }
    // Runs outside the lock, so a drop callback may take other locks or Post again without
    // blocking on FLock.
    if (ADrop) ADrop();
}

void TMailWorker::Stop(std::chrono::milliseconds AWait) {
    std::deque<TJob> dropped;
    {
        std::unique_lock lock(FLock);
        FStopping = true;
        FChanged.notify_all();
        const auto until = std::chrono::steady_clock::now() + AWait;
        // Each wait lasts at most StopWaitSlice, so GStopWaitsEnded is noticed within about 50 ms.
        // Example: with AWait 30000 ms and a stuck send, Stop leaves the loop after 30 s, or
        // within 50 ms of EndStopWaits.
        while (!(FQueue.empty() && !FBusy) && !GStopWaitsEnded && std::chrono::steady_clock::now() < until)
            FChanged.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                        StopWaitSlice, until - std::chrono::steady_clock::now()));
        dropped.swap(FQueue);
        // Raised only after the wait, so a send still under way is aborted through Progress and
        // the join below does not sit out a full SMTP timeout.
        FCancel = true;
        FChanged.notify_all();
    }
    for (TJob& job : dropped)
        if (job.Drop) job.Drop();
    if (FThread.joinable()) FThread.join();
}

void TMailWorker::Loop() {
    TSendCancelScope cancel(FCancel);
    std::unique_lock lock(FLock);
    for (;;) {
        // Returns only once the queue is empty and FStopping is set; queued jobs keep running
        // until Stop swaps them out.
        FChanged.wait(lock, [this] { return !FQueue.empty() || FStopping; });
        if (FQueue.empty()) return;
        std::optional<TJob> job(std::move(FQueue.front()));
        FQueue.pop_front();
        FBusy = true;
        lock.unlock();
        try {
            job->Run();
        } catch (...) {
            // A job reports its own failures; nothing may end the worker.
        }
        job.reset();  // what the job holds goes before the lock is taken again
        lock.lock();
        // Cleared only after the job's captures are destroyed, so a Stop that sees the queue
        // drained and FBusy false knows they are gone.
        FBusy = false;
        FChanged.notify_all();
    }
}

}  // namespace Mail
