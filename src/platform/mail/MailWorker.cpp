#include "platform/mail/MailWorker.h"

#include "platform/mail/CdoMail.h"

namespace Mail {

TMailWorker::~TMailWorker() {
    Stop();
}

void TMailWorker::Post(TRun ARun, TDrop ADrop) {
    {
        std::lock_guard lock(FLock);
        if (!FStopping) {
            FQueue.push_back({std::move(ARun), std::move(ADrop)});
            if (!FThread.joinable()) FThread = std::thread([this] { Loop(); });
            FChanged.notify_all();
            return;
        }
    }
    if (ADrop) ADrop();
}

void TMailWorker::Stop(std::chrono::milliseconds AWait) {
    std::deque<TJob> dropped;
    {
        std::unique_lock lock(FLock);
        FStopping = true;
        FChanged.notify_all();
        FChanged.wait_for(lock, AWait, [this] { return FQueue.empty() && !FBusy; });
        dropped.swap(FQueue);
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
        FChanged.wait(lock, [this] { return !FQueue.empty() || FStopping; });
        if (FQueue.empty()) return;
        TJob job = std::move(FQueue.front());
        FQueue.pop_front();
        FBusy = true;
        lock.unlock();
        try {
            job.Run();
        } catch (...) {
            // A job reports its own failures; nothing may end the worker.
        }
        lock.lock();
        FBusy = false;
        FChanged.notify_all();
    }
}

}  // namespace Mail
