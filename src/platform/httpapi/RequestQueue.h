#pragma once
// One request queue: complete requests wait here for the application's receive thread; the answer
// goes back to the connection the request came on.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/httpapi/HttpApi.h"
#include "platform/httpapi/Wire.h"

namespace httpapi {

// The connection side of a queued request. Respond may be called from any thread.
class IResponder {
public:
    virtual ~IResponder() = default;
    // Writes the answer; the connection closes after it when `close`.
    virtual void Respond(std::string head, std::string body, bool close) = 0;
    virtual bool Closed() const = 0;
    // Runs `gone` once, on the connection's strand, when the client closes the connection before the
    // answer to its request is written.
    virtual void WatchClose(std::function<void()> gone) = 0;
};

struct TQueuedRequest {
    TReceivedRequest Request;
    std::string Body;       // the whole kept body when it did not fit in Request.EntityBody
    size_t BodyOffset = 0;  // what ReceiveEntityBody has handed out so far
    TAnswerContext Context;
    bool CloseAfter = false;  // the body was cut: the connection ends after the answer
    std::shared_ptr<IResponder> Responder;
};

class TRequestQueue {
public:
    explicit TRequestQueue(size_t capacity) : FCapacity(capacity) {}

    // False when the queue is full or closed; the caller answers 503.
    bool Push(TQueuedRequest&& request);
    uint32_t Receive(TReceivedRequest& request);
    void Cancel();
    uint32_t ReadBody(uint64_t id, char* buffer, size_t size, size_t& bytesRead);
    uint32_t Send(uint64_t id, const TResponse& response);
    uint32_t WatchDisconnect(uint64_t id, std::function<void()> gone);
    // Answers what waits or is in progress with 503 and refuses everything after.
    void Close();

private:
    std::mutex FMutex;
    std::condition_variable FReady;
    std::deque<TQueuedRequest> FWaiting;
    std::unordered_map<uint64_t, TQueuedRequest> FTaken;  // received, not yet answered
    size_t FCapacity;
    uint64_t FNextId = 1;
    bool FCancelled = false;
    bool FClosed = false;
};

// Empties a request record for the next request of a connection.
void ResetQueuedRequest(TQueuedRequest& request);

// Sends a 503 that ends the connection.
void AnswerUnavailable(IResponder& responder);

}  // namespace httpapi
