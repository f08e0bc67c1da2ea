/*
 * A mutex-guarded queue hands requests from connections to receiving threads. Push adds to the
 * waiting list, and Receive moves the oldest into the taken map under its id. ReadBody and
 * WatchDisconnect look the request up there, and Send removes it and writes the answer through its
 * responder. Each accepted push gets the next value of one counter as its id. Close empties both
 * lists and answers every held request with 503 once the lock is released.
 */
#include "platform/httpapi/RequestQueue.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace httpapi {

void ResetQueuedRequest(TQueuedRequest& request) {
    // Moved out first: assigning over the strings would keep their storage.
    TQueuedRequest gone = std::move(request);
    // `gone` frees the old strings' storage when it goes out of scope.
    request = TQueuedRequest{};
}

void AnswerUnavailable(IResponder& responder) {
    responder.Respond(LayerAnswer(503, "Service Unavailable", true), {}, true);
}

bool TRequestQueue::Push(TQueuedRequest&& request) {
    {
        std::lock_guard lock(FMutex);
        // A full queue refuses rather than blocking the connection's thread.
        if (FClosed || FWaiting.size() >= FCapacity) return false;
        request.Request.Id = FNextId++;
        FWaiting.push_back(std::move(request));
    }
    FReady.notify_one();
    return true;
}

uint32_t TRequestQueue::Receive(TReceivedRequest& request) {
    std::unique_lock lock(FMutex);
    // Close outranks a cancel, and a cancel outranks waiting requests.
    FReady.wait(lock, [&] { return FClosed || FCancelled || !FWaiting.empty(); });
    if (FClosed) return ErrorInvalidHandle;
    if (FCancelled) {
        // Every receiver is woken, but the first to see the cancel clears it. The others find the
        // flag down and wait again if nothing is queued.
        FCancelled = false;
        return ErrorOperationAborted;
    }
    TQueuedRequest entry = std::move(FWaiting.front());
    FWaiting.pop_front();
    request = std::move(entry.Request);
    // The record left in the taken map keeps only the id besides the body, context and responder.
    // The request itself has gone to the caller.
    entry.Request = TReceivedRequest{};
    entry.Request.Id = request.Id;
    FTaken.emplace(request.Id, std::move(entry));
    return NoError;
}

void TRequestQueue::Cancel() {
    {
        std::lock_guard lock(FMutex);
        FCancelled = true;
    }
    FReady.notify_all();
}

uint32_t TRequestQueue::ReadBody(uint64_t id, char* buffer, size_t size, size_t& bytesRead) {
    std::lock_guard lock(FMutex);
    bytesRead = 0;
    auto it = FTaken.find(id);
    if (it == FTaken.end()) return ErrorConnectionInvalid;
    TQueuedRequest& entry = it->second;
    // The inner min keeps an offset past the end from wrapping. A drained body reads 0 bytes with
    // ErrorHandleEof.
    size_t left = entry.Body.size() - std::min(entry.BodyOffset, entry.Body.size());
    bytesRead = std::min(left, size);
    if (bytesRead) std::memcpy(buffer, entry.Body.data() + entry.BodyOffset, bytesRead);
    entry.BodyOffset += bytesRead;
    // Eof comes with the last piece: a 10-byte body read into a 10-byte buffer gives 10 bytes and
    // ErrorHandleEof at once.
    return entry.BodyOffset >= entry.Body.size() ? ErrorHandleEof : NoError;
}

uint32_t TRequestQueue::Send(uint64_t id, const TResponse& response) {
    if (!IsSendable(response)) return ErrorInvalidParameter;
    TQueuedRequest entry;
    {
        std::lock_guard lock(FMutex);
        auto it = FTaken.find(id);
        if (it == FTaken.end()) return ErrorInvalidHandle;
        // The entry leaves the map before answering. A second Send for the same id gets
        // ErrorInvalidHandle, and the write runs outside the lock.
        entry = std::move(it->second);
        FTaken.erase(it);
    }
    // Even when the client has gone, the entry has already been dropped from the map.
    if (entry.Responder->Closed()) return ErrorConnectionInvalid;
    bool close = false;
    std::string head = ResponseHead(response, entry.Context, close);
    std::string body = HasBody(response.Status, entry.Context) ? response.Body : std::string();
    // A cut request body forces the close even when the response would keep the connection open.
    entry.Responder->Respond(std::move(head), std::move(body), close || entry.CloseAfter);
    return NoError;
}

uint32_t TRequestQueue::WatchDisconnect(uint64_t id, std::function<void()> gone) {
    std::shared_ptr<IResponder> responder;
    {
        std::lock_guard lock(FMutex);
        auto it = FTaken.find(id);
        if (it == FTaken.end()) return ErrorInvalidHandle;
        responder = it->second.Responder;
    }
    // This runs outside the lock. The shared pointer keeps the responder alive even if Send or
    // Close removes the entry meanwhile.
    responder->WatchClose(std::move(gone));
    return NoError;
}

void TRequestQueue::Close() {
    std::vector<std::shared_ptr<IResponder>> pending;
    {
        std::lock_guard lock(FMutex);
        FClosed = true;
        for (auto& entry : FWaiting) pending.push_back(std::move(entry.Responder));
        for (auto& [id, entry] : FTaken) pending.push_back(std::move(entry.Responder));
        FWaiting.clear();
        FTaken.clear();
    }
    FReady.notify_all();
    // Responders are called only after the mutex is released.
    for (auto& responder : pending) AnswerUnavailable(*responder);
}

}  // namespace httpapi
