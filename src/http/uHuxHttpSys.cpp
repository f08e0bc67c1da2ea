/*
 * Serves HTTP on a request queue of the httpapi layer, using one receive thread. Start initializes
 * the layer, creates the queue, registers every prefix and starts the thread; Stop undoes these
 * steps in reverse. The thread turns each received request into a THuxHttpRequest and calls the
 * handler with a reply that answers on the same queue. It answers 400 or 500 itself when building
 * or handling a request fails. Other threads reach the loop only through Post, which queues a task
 * and cancels the pending receive. Disconnect watches post through a shared relay that Stop
 * detaches first.
 */
#include "http/uHuxHttpSys.h"

#include <chrono>

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uLogger.h"
#include "platform/httpapi/ClientAddress.h"

namespace {

// Body pieces are read in this size; collecting stops once more than the limit is held.
constexpr size_t BodyReadChunk = 65536;
// Reading goes on while no more than the limit is held, so a body can pass it by up to one chunk.
// With exactly 4194304 bytes held, one more read is made, giving at most 4259840 bytes; whatever
// the client sent beyond that stays unread.
constexpr size_t BodyCollectLimit = 4194304;
// After an unexpected receive error the loop waits this long before it receives again.
constexpr int ReceiveRetryMilliseconds = 100;

constexpr const char* ServerErrorJson =
    "{\"ok\":false,\"blad\":{\"kod\":\"serwer\",\"komunikat\":\"Błąd serwera\"}}";

const char* const VerbNames[] = {"OPTIONS", "GET",   "HEAD",    "POST", "PUT",
                                 "DELETE",  "TRACE", "CONNECT", "TRACK"};

// Codes 3 to 11 index VerbNames in order, so code 4 gives "GET". Any other code uses the client's
// own verb text, which must be UTF-8 (else EEncodingError, answered 400) and is upper-cased.
std::string MethodOf(const httpapi::TReceivedRequest& received) {
    int code = static_cast<int>(received.Verb);
    if (code >= 3 && code <= 11) return VerbNames[code - 3];
    CheckUtf8(received.UnknownVerb);
    return AsciiUpperCase(received.UnknownVerb);
}

// Delphi's SysErrorMessage form: no trailing blanks, control characters or full stops.
std::string SystemErrorText(uint32_t code) {
    std::string text = SysErrorMessage(static_cast<int>(code));
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

}  // namespace

// The flag is set under the mutex, and waiters are woken after the mutex is released.
void THuxHttpSysServer::TStopEvent::Set() {
    {
        std::lock_guard lock(FMutex);
        FSet = true;
    }
    FSignal.notify_all();
}

void THuxHttpSysServer::TStopEvent::Reset() {
    std::lock_guard lock(FMutex);
    FSet = false;
}

bool THuxHttpSysServer::TStopEvent::IsSet() {
    std::lock_guard lock(FMutex);
    return FSet;
}

// The predicate makes the wait return at once when the event is already set and ignore spurious
// wake-ups; the result is true only when the event was set within the time.
bool THuxHttpSysServer::TStopEvent::WaitFor(int milliseconds) {
    std::unique_lock lock(FMutex);
    return FSignal.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return FSet; });
}

// A plain handler becomes a later handler that replies as soon as it returns. An empty one stays
// empty, so the delegated constructor raises EArgumentNilException.
THuxHttpSysServer::THuxHttpSysServer(std::vector<std::string> prefixes, THuxHttpHandler handler,
                                     std::shared_ptr<httpapi::IHttpApi> api)
    : THuxHttpSysServer(std::move(prefixes),
                        handler ? THuxHttpLaterHandler([handler](const THuxHttpRequest& request,
                                                                 THuxHttpReply reply) { reply(handler(request)); })
                                : THuxHttpLaterHandler(),
                        std::move(api)) {}

THuxHttpSysServer::THuxHttpSysServer(std::vector<std::string> prefixes, THuxHttpLaterHandler handler,
                                     std::shared_ptr<httpapi::IHttpApi> api) {
    if (prefixes.empty()) throw EArgumentException("Serwer HTTP HUX wymaga co najmniej jednego adresu.");
    if (!handler) throw EArgumentNilException("Serwer HTTP HUX wymaga obsługi żądań.");
    FPrefixes = std::move(prefixes);
    FHandler = std::move(handler);
    FApi = api ? std::move(api) : httpapi::SystemHttpApi();
    for (const auto& prefix : FPrefixes) FBasePaths.push_back(PrefixPath(prefix));
}

THuxHttpSysServer::~THuxHttpSysServer() {
    Stop();
}

std::string THuxHttpSysServer::PrefixPath(const std::string& prefix) {
    std::string path = SplitUrl(prefix).Path;
    if (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

std::string THuxHttpSysServer::TemporaryPrefix(const std::string& name) {
    return "http://+:80/Temporary_Listen_Addresses/" + name + "/";
}

// Four codes get their own text and any other gets the system's message; the code always follows,
// as in "... (kod 32)".
std::string THuxHttpSysServer::ErrorText(uint32_t code) {
    std::string text;
    switch (code) {
        case 5:
            text =
                "brak uprawnień do adresu (uruchom jako administrator albo dodaj rezerwację: netsh http add "
                "urlacl)";
            break;
        case 32:
            text = "port jest zajęty przez inny program (nie http.sys)";
            break;
        case 87:
            text = "nieprawidłowy adres serwera";
            break;
        case 183:
            text = "adres jest już zajęty przez inny program";
            break;
        default:
            text = SystemErrorText(code);
    }
    return Format("%s (kod %d)", text, static_cast<long long>(code));
}

void THuxHttpSysServer::RaiseStartError(const std::string& pattern, const std::string& prefix,
                                        uint32_t code) {
    // An empty prefix means the pattern is a plain lead-in with the error text appended; otherwise
    // the pattern takes two %s, for the prefix and for the error text.
    std::string message =
        prefix.empty() ? pattern + ErrorText(code) : Format(pattern, prefix, ErrorText(code));
    throw EHuxHttpSysError(message, code);
}

void THuxHttpSysServer::Start() {
    if (Active()) return;
    httpapi::SetLayerLog([](const std::string& text) { LogWarning(text); });
    // A failed Initialize raises before FInitialized is set, so there is nothing to undo. Every
    // later failure is caught below, and Stop releases whatever had been made.
    if (uint32_t r = FApi->Initialize(); r != 0)
        RaiseStartError("Nie można uruchomić HTTP Server API: ", "", r);
    FInitialized = true;
    try {
        if (uint32_t r = FApi->CreateRequestQueue(FQueue); r != 0)
            RaiseStartError("Nie można utworzyć kolejki żądań HTTP: ", "", r);
        for (const auto& prefix : FPrefixes)
            if (uint32_t r = FApi->AddUrl(FQueue, prefix); r != 0)
                RaiseStartError("Nie można nasłuchiwać na adresie %s: %s", prefix, r);
        // The event is cleared so that a server started again after Stop does not end its new loop
        // at once. Posts are accepted before the thread exists.
        FStopEvent.Reset();
        {
            std::lock_guard lock(FPostMutex);
            FTakesPosts = true;
        }
        FGoneRelay = std::make_shared<TGoneRelay>();
        FGoneRelay->Server = this;
        FThread = std::make_unique<std::thread>([this] { ReceiveLoop(); });
    } catch (...) {
        Stop();
        throw;
    }
}

void THuxHttpSysServer::Stop() {
    // The relay itself stays until the receive thread has ended: that thread hands it to each watch.
    if (FGoneRelay) {
        std::lock_guard lock(FGoneRelay->Mutex);  // a report under way has posted its task by now
        FGoneRelay->Server = nullptr;
    }
    // Queued tasks are taken out under the lock and destroyed only after the lock is released.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(FPostMutex);
        FTakesPosts = false;
        dropped.swap(FPosted);
    }
    dropped.clear();  // their requests are answered 503 with the queue's close below
    if (FThread) {
        // The event is set before the receive is cancelled, so when ReceiveRequest returns the
        // loop sees it and breaks instead of serving.
        FStopEvent.Set();
        FApi->CancelReceive(FQueue);
        FThread->join();
        FThread.reset();
    }
    FGoneRelay.reset();  // watches still pending hold their own reference, now pointing nowhere
    if (FQueue) {
        for (const auto& prefix : FPrefixes) FApi->RemoveUrl(FQueue, prefix);
        FApi->CloseRequestQueue(FQueue);  // what still waits is answered 503 by the layer
        FQueue = 0;
    }
    if (FInitialized) {
        FApi->Terminate();
        FInitialized = false;
    }
}

// Post returns false before Start and once Stop has begun. The check and the push share
// FPostMutex, so no task can slip in after Stop has swapped the queue out.
bool THuxHttpSysServer::Post(std::function<void()> task) {
    std::lock_guard lock(FPostMutex);
    if (!FTakesPosts) return false;
    FPosted.push_back(std::move(task));
    FApi->CancelReceive(FQueue);  // the receive returns at once and the loop runs the task
    return true;
}

// Tasks are swapped out under the lock and run without it, so a task may call Post itself; that
// new task runs on the loop's next pass.
void THuxHttpSysServer::RunPosted() {
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(FPostMutex);
        tasks.swap(FPosted);
    }
    for (auto& task : tasks) {
        try {
            task();
        } catch (...) {
            // a task answers its own request; a failure of one never ends the loop
        }
    }
}

int THuxHttpSysServer::BoundPort(size_t index) const {
    return FQueue && index < FPrefixes.size() ? FApi->BoundPort(FQueue, FPrefixes[index]) : 0;
}

void THuxHttpSysServer::ReceiveLoop() {
    for (;;) {
        httpapi::TReceivedRequest received;
        uint32_t result = FApi->ReceiveRequest(FQueue, received);
        // The stop flag is tested right after every return from the receive, before any posted
        // task or received request is handled.
        if (FStopEvent.IsSet()) break;
        RunPosted();
        if (result == httpapi::NoError) {
            try {
                ProcessRequest(received);
            } catch (...) {
                // the request got its answer or its connection is gone; the next one is served
            }
        } else if (result != httpapi::ErrorConnectionInvalid && result != httpapi::ErrorOperationAborted) {
            LogErrorFmt(
                "Serwer HTTP - nieoczekiwany błąd odbioru żądania: %s; serwer przyjmuje dalsze żądania.",
                ErrorText(result));
            // The pause keeps a lasting error from spinning the loop. WaitFor returns true when
            // Stop sets the event, which ends the loop at once.
            if (FStopEvent.WaitFor(ReceiveRetryMilliseconds)) break;
        }
    }
}

// Building and handling are guarded separately: a request that cannot be built never reaches the
// handler, and a handler that raises gets the standard 500 answer.
void THuxHttpSysServer::ProcessRequest(const httpapi::TReceivedRequest& received) {
    THuxHttpRequest request;
    try {
        request = BuildRequest(received);
    } catch (const EEncodingError&) {
        // Bytes that are not UTF-8 are the client's fault: answered like the layer's malformed requests.
        THuxHttpResponse malformed;
        malformed.Status = 400;
        AddHeader(malformed.Headers, "Connection", "close");
        SendResponse(received.Id, malformed);
        return;
    } catch (...) {
        SendResponse(received.Id, JsonResponse(500, ServerErrorJson));
        return;
    }
    // The id is copied because received goes out of scope after this call, while the reply and
    // WhenGone may run later.
    const uint64_t id = received.Id;
    request.WhenGone = [this, id](std::function<void()> task) { WatchGone(id, std::move(task)); };
    try {
        FHandler(request, [this, id](const THuxHttpResponse& response) { SendResponse(id, response); });
    } catch (...) {
        SendResponse(id, JsonResponse(500, ServerErrorJson));
    }
}

// On the receive thread, while the server runs.
void THuxHttpSysServer::WatchGone(uint64_t requestId, std::function<void()> task) {
    FApi->WaitForDisconnect(FQueue, requestId, [relay = FGoneRelay, task = std::move(task)] {
        std::lock_guard lock(relay->Mutex);
        if (relay->Server) relay->Server->Post(task);
    });
}

THuxHttpRequest THuxHttpSysServer::BuildRequest(const httpapi::TReceivedRequest& received) {
    THuxHttpRequest request;
    request.Method = MethodOf(received);
    CheckUtf8(received.CookedPath);
    request.Path = StripBasePath(received.CookedPath);
    // The cooked query's leading "?" is cut off here. When the raw URL has a "?", its undecoded
    // text replaces the cooked query, so Query stays percent-encoded.
    request.Query = received.CookedQuery.empty() ? std::string() : received.CookedQuery.substr(1);
    CheckUtf8(received.RawUrl);
    if (size_t q = received.RawUrl.find('?'); q != std::string::npos)
        request.Query = received.RawUrl.substr(q + 1);
    // Known headers come first in slot order, then the others in the order received. Every name
    // and value passes CheckUtf8, whose EEncodingError ProcessRequest answers with 400.
    for (size_t slot = 0; slot < httpapi::KnownHeaderCount; ++slot) {
        const std::string& value = received.KnownHeaders[slot];
        if (value.empty()) continue;
        CheckUtf8(value);
        AddHeader(request.Headers, httpapi::KnownHeaderNames[slot], value);
    }
    for (const auto& [name, value] : received.UnknownHeaders) {
        CheckUtf8(name);
        CheckUtf8(value);
        AddHeader(request.Headers, name, value);
    }
    request.RemoteAddress = httpapi::ClientAddressText(received.RemoteAddress);
    request.Secure = received.Secure;
    request.Body = ReadBody(received);
    return request;
}

// The first base path (not empty, not "/") that the path starts with is cut off; it must end at a
// segment boundary, so "/portalx" keeps its path under the base "/portal".
std::string THuxHttpSysServer::StripBasePath(const std::string& path) const {
    for (const auto& base : FBasePaths) {
        if (base.empty() || base == "/" || !StartsText(base, path)) continue;
        if (path.size() > base.size() && path[base.size()] != '/') continue;
        std::string rest = path.substr(base.size());
        return rest.empty() ? "/" : rest;
    }
    return path;
}

TBytes THuxHttpSysServer::ReadBody(const httpapi::TReceivedRequest& received) {
    TBytes body(received.EntityBody.begin(), received.EntityBody.end());
    if (!received.MoreEntityBody) return body;
    // The thread_local buffer is reused for every request read on the receive thread, so no chunk
    // is allocated per request.
    thread_local std::vector<char> buffer(BodyReadChunk);
    while (body.size() <= BodyCollectLimit) {
        size_t read = 0;
        uint32_t r = FApi->ReceiveEntityBody(FQueue, received.Id, buffer.data(), buffer.size(), read);
        // Any error other than end of data stops reading and keeps what was collected. Bytes
        // delivered together with the end-of-data result are still appended.
        if (r != httpapi::NoError && r != httpapi::ErrorHandleEof) break;
        body.insert(body.end(), buffer.begin(), buffer.begin() + read);
        if (r == httpapi::ErrorHandleEof) break;
    }
    return body;
}

void THuxHttpSysServer::SendResponse(uint64_t requestId, const THuxHttpResponse& response) {
    httpapi::TResponse out;
    out.Status = static_cast<uint16_t>(response.Status & 0xFFFF);
    out.Reason = ReasonPhrase(response.Status);
    const std::string* cacheControl = nullptr;
    // Cache-Control is sent first and, when given more than once, only its last value is used.
    // Content-Type follows, then the remaining headers in order.
    for (const auto& header : response.Headers)
        if (SameText(header.Name, "Cache-Control")) cacheControl = &header.Value;
    if (cacheControl) out.Headers.emplace_back("Cache-Control", *cacheControl);
    if (!response.ContentType.empty()) out.Headers.emplace_back("Content-Type", response.ContentType);
    for (const auto& header : response.Headers)
        if (!SameText(header.Name, "Cache-Control")) out.Headers.emplace_back(header.Name, header.Value);
    out.Body.assign(response.Body.begin(), response.Body.end());
    // A response the layer rejects as an invalid parameter is replaced by the standard 500 JSON
    // answer for the same request id.
    if (FApi->SendResponse(FQueue, requestId, out) == httpapi::ErrorInvalidParameter)
        SendResponse(requestId, JsonResponse(500, ServerErrorJson));  // a response that cannot be written
}
