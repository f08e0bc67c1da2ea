#pragma once
// The engine's live connections on all its ports: how many there are, what memory they hold, and which
// have no request in progress, longest idle first, so that a connection accepted at the cap or at the
// memory budget can take the place of one.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace httpapi {

// What the table and the listener need of a connection, whatever its stream.
class IConnection {
public:
    virtual ~IConnection() = default;
    // From any thread: closes the connection now when it is idle, else after the answer in progress.
    virtual void Shutdown() = 0;
    // From any thread: closes the connection when it still has no request in progress.
    virtual void Evict() = 0;
    // From any thread: the bytes of the connection's own buffers when it last began to wait for a
    // request; during a TLS handshake, what it is charged with as the handshake last waited for the
    // client.
    virtual size_t HeldBytes() const = 0;
};

// What a connection is taken to hold between requests, against the connection budget (bench/http
// measures the real figures): the connection with its socket's share of the reactor and an idle read
// buffer, and with TLS the session's state besides. Request bytes count against the request budget.
constexpr size_t PlainConnectionBytes = 8192;
constexpr size_t TlsConnectionBytes = PlainConnectionBytes + 32768;

// The most connections kept with an open-file limit of `limit` descriptors: the rest is left to the
// database, the log, web files and the listening sockets.
size_t ConnectionCapFor(uint64_t limit);
// Raises the process's soft open-file limit to its hard limit; the soft limit then in force.
uint64_t RaiseOpenFileLimit();

class TConnectionTable {
public:
    using TOwner = const void*;  // the listener that accepted the connection

    // Adds an idle connection holding `bytes`; its id.
    uint64_t Add(TOwner owner, std::weak_ptr<IConnection> connection, size_t bytes = PlainConnectionBytes);
    // True when the connections have given back enough since the last such answer that the process's
    // free memory is worth returning to the system.
    bool Remove(uint64_t id);
    // What the connection holds now.
    void Charge(uint64_t id, size_t bytes);
    size_t Bytes();
    // A request began on the connection: it cannot be evicted until Idle.
    void Busy(uint64_t id);
    // The connection waits for a request (or only drains before closing): the newest idle one.
    void Idle(uint64_t id);
    size_t Count();
    // Takes the connection idle longest out of the idle ones, `except` never; null when none is idle.
    std::shared_ptr<IConnection> TakeOldestIdle(uint64_t except = 0);
    // Takes idle connections, idle longest first and `except` never, until `more` bytes fit in `budget`
    // beside what the rest hold, and at least `least` of them; false, taking none, when the idle ones
    // cannot make that room. What the taken ones hold counts no more while they close (until they
    // begin a request or wait for one again, when they were too busy to close).
    bool TakeRoom(size_t more, size_t budget, size_t least, uint64_t except,
                  std::vector<std::shared_ptr<IConnection>>& taken);
    // The live connections of one owner.
    std::vector<std::shared_ptr<IConnection>> Of(TOwner owner);

private:
    struct TEntry {
        TOwner Owner;
        std::weak_ptr<IConnection> Connection;
        std::list<uint64_t>::iterator Node;  // in FIdle or FBusy; nodes move between them, never reallocated
        bool Idle = true;
        size_t Bytes = 0;
        bool Leaving = false;  // taken to make room
    };

    // The entry counts against the budget again.
    void Stays(TEntry& entry);

    std::mutex FMutex;
    std::unordered_map<uint64_t, TEntry> FEntries;
    std::list<uint64_t> FIdle;  // oldest first
    std::list<uint64_t> FBusy;
    uint64_t FNextId = 1;
    size_t FBytes = 0;
    size_t FLeavingBytes = 0;  // of FBytes, held by connections taken to make room
    size_t FHighest = 0;       // the most FBytes since memory was last given back
};

}  // namespace httpapi
