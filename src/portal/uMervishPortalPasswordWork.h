#pragma once
// The portal's password work (PBKDF2 checks and hashes) off the HTTP receive thread. A handler asks a
// request's TMervishPortalPasswordResults for a check; in a server with a pool the first ask raises
// TMervishPortalPasswordPending (before the handler has written anything), the check runs on a worker,
// and the request is handled again on the receive thread with the answer ready. The database stays
// with the receive thread; the workers see only passwords and hashes.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "users/uUser.h"

class TMervishPortalServices;

// What a worker gives back: the answer, or what the work raised.
struct TMervishPortalPasswordOutcome {
    std::string Value;
    std::exception_ptr Error;
};

// Raised by TMervishPortalPasswordResults for a check not made yet: the key to store the answer under
// and the work that makes it (it owns copies of what it needs). Deliberately no Exception: no handler's
// catch of the program's errors may take it for a refusal.
struct TMervishPortalPasswordPending {
    std::string Key;
    std::function<std::string()> Work;
};

// The checks of one request. Inline (in-process use, no pool) makes each at once on the calling thread;
// otherwise an answer not stored yet raises TMervishPortalPasswordPending.
class TMervishPortalPasswordResults final : public IPasswordWork {
public:
    explicit TMervishPortalPasswordResults(bool AInline) : FInline(AInline) {}
    bool Verify(std::string_view APassword, std::string_view AStoredHash) override;
    std::string Hash(std::string_view APassword) override;
    // One check against the services' dummy hash with AIterations, its answer ignored (a login that
    // matches no user: a full one; a cheaper stored hash: the rest of one).
    void VerifyDummy(TMervishPortalServices& AServices, std::string_view APassword,
                     int32_t AIterations = DefaultPasswordIterations);
    void Store(const std::string& AKey, TMervishPortalPasswordOutcome AOutcome);
    // The login (folded as the lock-out folds it) whose checks these are: one at a time per login.
    const std::string& LoginKey() const { return FLoginKey; }
    void SetLogin(std::string_view ALogin);
    // A sign-in's failed check of a cheap stored hash is evened out with the rest of a full check against
    // these services' dummy hash (see VerifyDummy).
    void EvenOutWith(TMervishPortalServices& AServices) { FEvenOut = &AServices; }

private:
    static std::string Key(char AKind, std::string_view APassword, std::string_view AHash);
    std::string Get(char AKind, std::string_view APassword, std::string_view AHash,
                    std::function<std::string()> AWork);

    bool FInline;
    std::string FLoginKey;
    TMervishPortalServices* FEvenOut = nullptr;
    std::map<std::string, TMervishPortalPasswordOutcome> FDone;
};

struct TMervishPortalPasswordPoolOptions {
    int Workers = 1;
    // Checks of one remote address waiting or running at once; beyond it a sign-in is refused at once.
    // Addresses take turns, so this bounds only the address's own queue, not other addresses' wait.
    int PerAddress = 64;
    // Checks waiting or running at once in all. When they are all taken, an address holding fewer than
    // the address holding the most takes one of that one's; otherwise the server is busy (503).
    size_t Capacity = 1000;
};

// The client a request is counted for, in places and turns: an IPv4 address whole, an IPv4-mapped IPv6
// address as its IPv4 address, any other IPv6 address by its /64 prefix (one host may hold all of it).
// Text that is no address stays as it is.
std::string PasswordWorkClientKey(std::string_view AAddress);

// Workers for PBKDF2 and the receive thread's bookkeeping of who waits for a check. Work waits in one
// queue per client (PasswordWorkClientKey) and the workers take the clients in turn, one piece each, so
// a client with nothing waiting is served after about one piece per other waiting client, however much
// one client has queued. The places are shared the same way. The bookkeeping (Admit, Leave, Places,
// HoldLogin, ReleaseLogin) is for the receive thread only; Submit's answers come back through APost,
// which runs a task on the receive thread.
class TMervishPortalPasswordPool {
public:
    enum TAdmission { paAdmitted, paAddressBusy, paFull };
    using TPost = std::function<bool(std::function<void()>)>;

    TMervishPortalPasswordPool(TMervishPortalPasswordPoolOptions AOptions, TPost APost);
    // Stops the workers.
    ~TMervishPortalPasswordPool();
    TMervishPortalPasswordPool(const TMervishPortalPasswordPool&) = delete;
    TMervishPortalPasswordPool& operator=(const TMervishPortalPasswordPool&) = delete;

    // The CPUs the process may use (UsableCpuCount) less one for the receive thread, at least 1.
    static int DefaultWorkers();
    const TMervishPortalPasswordPoolOptions& Options() const { return FOptions; }

    // Runs AWork on a worker in AAddress's turn, then ADone with its outcome on the receive thread.
    // Dropped once stopped. The number it gives names the piece for Withdraw (0 when dropped).
    uint64_t Submit(const std::string& AAddress, std::function<std::string()> AWork,
                    std::function<void(TMervishPortalPasswordOutcome)> ADone);
    // Takes back a piece no worker has begun: it never runs and its ADone is never called. False when
    // a worker has it (or had it).
    bool Withdraw(uint64_t APiece);
    // Drops the work not begun, lets each worker finish the check in hand and joins them. Any number of times.
    void Stop();
    // Test hook: runs on the worker before each piece of work with the address it was submitted for
    // (a test holds a check there).
    void SetBeforeWork(std::function<void(const std::string&)> AHook);
    // Pieces of work submitted and not yet done (waiting or running). Any thread.
    size_t Unfinished() const;

    // Gives back the place of a request taken back for another client; false when it cannot be (its
    // check is in a worker's hands, or its answer is on its way).
    using TTakeBack = std::function<bool()>;
    // Counts a request that will wait for checks, unless its client or the pool is full; APlace then
    // names its place for Leave. When the pool is full and the client holds fewer places than the
    // client holding the most, that client's newest place that can be taken back is (its ATakeBack
    // answers that request and calls Leave), and this request has it.
    TAdmission Admit(const std::string& AAddress, TTakeBack ATakeBack, uint64_t& APlace);
    void Leave(uint64_t APlace);
    // The places the client of AAddress holds.
    int Places(const std::string& AAddress) const;
    // True when no check of the login is in flight; the caller then holds it until ReleaseLogin.
    bool HoldLogin(const std::string& ALoginKey);
    // AResume runs (on the receive thread) when the login's check in flight is recorded. The number it
    // gives names the wait for LeaveLoginWait.
    uint64_t WaitForLogin(const std::string& ALoginKey, std::function<void()> AResume);
    // Takes a wait out of the login's list at once, its AResume dropped unrun (a client that has gone
    // must not keep its request in memory until the check in flight ends).
    void LeaveLoginWait(const std::string& ALoginKey, uint64_t AWait);
    // The requests waiting for the login's check in flight.
    size_t WaitingForLogin(const std::string& ALoginKey) const;
    // Frees the login and resumes those waiting for it, in arrival order, until one holds it again.
    void ReleaseLogin(const std::string& ALoginKey);

private:
    void WorkerLoop();
    // The next piece in turn, with its address; FMutex held, some work waiting.
    std::function<void()> TakeInTurn(std::string& AAddress);

    TMervishPortalPasswordPoolOptions FOptions;
    TPost FPost;

    mutable std::mutex FMutex;  // guards the queues, the hook, FUnfinished and FStopping
    std::condition_variable FReady;
    // Turns are kept as in start-time fair queuing: a piece's turn is the later of the turn now in
    // service and the one after its address's previous piece; the smallest turn (then the earliest
    // arrival) is taken first. An address that just had a piece taken thus queues behind one that had
    // none, and an address's turns follow one another however many it queues.
    struct TPiece {
        uint64_t Turn;
        uint64_t Arrival;  // also the piece's number
        std::function<void()> Work;
    };
    std::map<std::string, std::deque<TPiece>> FQueues;            // by address; none empty
    std::map<uint64_t, std::string> FWaitingPieces;               // arrival of each waiting piece: address
    std::set<std::tuple<uint64_t, uint64_t, std::string>> FNext;  // turn, arrival, address of each head
    std::map<std::string, uint64_t> FNextTurn;  // an address's earliest next turn, while after FTurn
    uint64_t FTurn = 0;                         // the turn of the piece taken last
    uint64_t FArrivals = 1;
    std::function<void(const std::string&)> FBeforeWork;
    bool FStopping = false;
    size_t FUnfinished = 0;
    std::vector<std::thread> FWorkers;

    // Receive thread only.
    struct TPlace {
        std::string Client;
        TTakeBack TakeBack;
    };
    std::map<uint64_t, TPlace> FPlaces;                     // by number, in the order given
    std::map<std::string, std::set<uint64_t>> FByAddress;  // places by client; none empty
    uint64_t FNextPlace = 1;
    struct TLoginGate {
        bool Held = false;
        std::map<uint64_t, std::function<void()>> Waiting;  // by number, in arrival order
    };
    std::map<std::string, TLoginGate> FLogins;
    uint64_t FNextLoginWait = 1;
};
