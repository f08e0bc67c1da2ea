#pragma once
// Our layer in place of the HTTP Server API: a process-wide engine that listens on the ports of the
// registered URL prefixes ("http://+:8081/", "https://+:8444/portal/", "*" and named hosts), reads whole
// requests on its own I/O threads (keep-alive, pipelining, HTTP/1.0, TLS, limits and time-outs) and
// queues them for the application's receive thread, which never waits on a socket. Results are the
// Windows error codes the application tests (0 = success).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace httpapi {

// Result codes.
constexpr uint32_t NoError = 0;
constexpr uint32_t ErrorFileNotFound = 2;          // no certificate binding or certificate for an https port
constexpr uint32_t ErrorAccessDenied = 5;          // the port needs privileges
constexpr uint32_t ErrorInvalidHandle = 6;         // no such queue, or it was closed
constexpr uint32_t ErrorSharingViolation = 32;     // the port is held by another program
constexpr uint32_t ErrorHandleEof = 38;            // the last bytes of a body were read
constexpr uint32_t ErrorNotSupported = 50;         // the operation is not offered
constexpr uint32_t ErrorInvalidParameter = 87;     // malformed prefix, or a response that cannot be sent
constexpr uint32_t ErrorAlreadyExists = 183;       // the prefix is already registered in this process
constexpr uint32_t ErrorNotFound = 1168;           // the prefix is not registered on this queue
constexpr uint32_t ErrorOperationAborted = 995;    // a receive was cancelled
constexpr uint32_t ErrorConnectionInvalid = 1229;  // the request's connection has gone away
constexpr uint32_t ErrorCertificateKey = 1312;     // the bound certificate's file lacks its own private key
                                                   // (netsh's code for a certificate without its key)

using TQueueHandle = uint64_t;  // 0 = none

// Verb codes; the named ones are those the application maps to method names.
enum class TVerb : uint8_t {
    Unparsed = 0,
    Unknown = 1,
    Invalid = 2,
    Options = 3,
    Get = 4,
    Head = 5,
    Post = 6,
    Put = 7,
    Delete = 8,
    Trace = 9,
    Connect = 10,
    Track = 11
};

// Request headers reported in fixed slots, in this order; every other header is reported after them
// in the order received.
constexpr size_t KnownHeaderCount = 41;
extern const std::array<const char*, KnownHeaderCount> KnownHeaderNames;
// The slot of a header name (ASCII case ignored), or -1.
int KnownHeaderSlot(std::string_view name);

// A client address: family 4 (4 bytes used) or 6 (16 bytes); 0 for any other family. An IPv4 client
// of a dual-stack socket is reported as family 4.
struct TAddress {
    int Family = 0;
    std::array<uint8_t, 16> Bytes{};
    uint16_t Port = 0;
};

using THeaderList = std::vector<std::pair<std::string, std::string>>;

// One received request. Texts are the bytes as received unless said otherwise.
struct TReceivedRequest {
    uint64_t Id = 0;
    TVerb Verb = TVerb::Unparsed;
    std::string UnknownVerb;  // the verb text when Verb is Unknown, else empty
    std::string RawUrl;       // the request target as sent
    std::string CookedPath;   // percent-decoded valid UTF-8, dot segments removed, begins with "/"
    std::string CookedQuery;  // "?" and the raw query, or empty
    std::array<std::string, KnownHeaderCount>
        KnownHeaders;  // repeated ones joined with ", " ("; " for Cookie)
    THeaderList UnknownHeaders;
    TAddress RemoteAddress;
    bool Secure = false;
    std::string EntityBody;       // the first part of the body
    bool MoreEntityBody = false;  // ReceiveEntityBody gives the rest
};

// A response as the application sends it. The layer adds Content-Length, Date and Connection.
struct TResponse {
    uint16_t Status = 0;  // 200..999
    std::string Reason;
    THeaderList Headers;  // written in this order
    std::string Body;
};

// Limits and time-outs, like http.sys's defaults. Process-wide; taken by listeners and queues created
// after they are set.
struct TLimits {
    size_t MaxHeaderBytes = 65536;           // request line and headers; more: 400
    size_t MaxEntityBody = 4194304 + 65536;  // kept of a body; the rest is discarded, then close
    size_t FirstBodyChunk = 65536;           // handed with the request; the rest by ReceiveEntityBody
    size_t QueueCapacity = 1000;             // waiting requests per queue; more: 503
    int HeaderWaitSeconds = 120;             // whole request line and headers, and idle keep-alive
    int EntityBodySeconds = 120;             // whole body
    int SendSeconds = 120;                   // writing one response
    int DrainSeconds = 5;                    // reading what a client still sends before a close
    int IoThreads = 2;
    // Live connections on all ports; at the cap a new one closes the connection idle longest (waiting
    // for a request or still sending its header) and is refused when none is idle. 0: the open-file
    // limit (raised to the hard limit when the engine starts) less room for the process's other files.
    size_t MaxConnections = 0;
    // Request bytes held at once (headers and bodies, being read or waiting in queues); a request that
    // would pass it is answered 503 and its connection closed.
    size_t MaxBufferedBytes = 268435456;
    // Memory of the connections held open between requests (TLS sessions included); at it the
    // connection idle longest is closed for a new one, as at the cap.
    size_t MaxConnectionBytes = 268435456;
};
void SetLimits(const TLimits& limits);
TLimits Limits();

// Where the layer reports what an operator should know (a failing accept, once per run of failures);
// nothing when unset. Called on the layer's I/O threads.
void SetLayerLog(std::function<void(const std::string&)> log);

// For tests: each completed read of a request's bytes is handed to `seam` as `proceed`, which the seam
// calls, from any thread and at any time before the engine ends, for the connection to go on with what
// was read. Unset (the default): at once.
void SetRequestReadSeam(std::function<void(std::function<void()> proceed)> seam);

// The request bytes the layer holds now, and the most it held since ResetBufferedPeak.
struct TBufferedBytes {
    size_t Now = 0;
    size_t Peak = 0;
};
TBufferedBytes BufferedRequestBytes();
void ResetBufferedPeak();

// The layer's operations, as an interface so tests can put faults beneath the server.
class IHttpApi {
public:
    virtual ~IHttpApi() = default;
    // Reference-counted start of the engine; Terminate ends it after the last caller.
    virtual uint32_t Initialize() = 0;
    virtual void Terminate() = 0;
    virtual uint32_t CreateRequestQueue(TQueueHandle& queue) = 0;
    // Answers every request still waiting or in progress with 503, then forgets the queue.
    virtual void CloseRequestQueue(TQueueHandle queue) = 0;
    // 0, 87 (malformed), 183 (registered already), 5 or 32 (the port cannot be opened), 2 (https
    // without a binding or certificate in the machine store).
    virtual uint32_t AddUrl(TQueueHandle queue, const std::string& prefix) = 0;
    virtual uint32_t RemoveUrl(TQueueHandle queue, const std::string& prefix) = 0;
    // Blocks until a request arrives (0), CancelReceive is called (995) or the queue closes (6).
    virtual uint32_t ReceiveRequest(TQueueHandle queue, TReceivedRequest& request) = 0;
    // Makes the pending receive, or the next one when none is pending, return 995.
    virtual void CancelReceive(TQueueHandle queue) = 0;
    // The next bytes of the body, up to `size`: 0 with bytes, or 38 with the last bytes (maybe none).
    virtual uint32_t ReceiveEntityBody(TQueueHandle queue, uint64_t requestId, char* buffer, size_t size,
                                       size_t& bytesRead) = 0;
    // Queues the answer for writing: 0, 1229 (connection gone), 87 (status, reason or a header that
    // cannot be sent; the request then still waits for an answer), 6 (unknown request).
    virtual uint32_t SendResponse(TQueueHandle queue, uint64_t requestId, const TResponse& response) = 0;
    // Runs `gone` once, on a layer thread and never inside this call, when the client closes the
    // connection of a request received and not yet answered (it closed, reset, or ended TLS), whatever it
    // sent before. A client that only sends more meanwhile (a pipelined request) is there; what it sent is
    // kept for its next request. 0, or 6 (no such request).
    virtual uint32_t WaitForDisconnect(TQueueHandle queue, uint64_t requestId, std::function<void()> gone) {
        (void)queue, (void)requestId, (void)gone;
        return ErrorNotSupported;
    }
    // The port a registered prefix listens on (useful when it named port 0); 0 when not registered.
    virtual int BoundPort(TQueueHandle queue, const std::string& prefix) = 0;
};

// The engine of this process.
std::shared_ptr<IHttpApi> SystemHttpApi();

}  // namespace httpapi
