/*
 * Runs password hashing and checking off the receive thread while keeping client addresses fair to
 * each other. On a pool, TMervishPortalPasswordResults answers from FDone or throws
 * TMervishPortalPasswordPending with a key and the work. That work can be given to the pool's
 * Submit and its outcome saved with Store under the key, so the handler, run again, finds it. The
 * pool gives each client key a run of consecutive turns, and its workers take the lowest turn
 * first, then the earliest arrival, so one busy address cannot starve others; all queue state is
 * kept under FMutex. Admission places and per-login gates are separate bookkeeping that takes no
 * mutex.
 */
#include "portal/uMervishPortalPasswordWork.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/system/UsableCpus.h"
#include "portal/uMervishPortal.h"
#include "portal/uMervishPortalServices.h"

// Reduces an address to the key that fairness and limits count by. IPv4 text, and any text that is
// not an address, comes back as given; an IPv4-mapped IPv6 address becomes dotted IPv4; other IPv6
// addresses become their /64 prefix. For example, "2001:db8:1:2:3::4" gives "2001:db8:1:2::/64",
// so the hosts of one network share a key.
std::string PasswordWorkClientKey(std::string_view AAddress) {
    const std::string text(AAddress);
    std::array<uint8_t, 16> bytes{};
    if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return text;
    if (inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return text;
    char key[48];
    // Ten zero bytes and then two 0xFF bytes mark an IPv4-mapped address; without this branch
    // every such client would share the single key "0:0:0:0::/64".
    if (std::all_of(bytes.begin(), bytes.begin() + 10, [](uint8_t b) { return b == 0; }) && bytes[10] == 0xFF &&
        bytes[11] == 0xFF) {
        std::snprintf(key, sizeof key, "%d.%d.%d.%d", bytes[12], bytes[13], bytes[14], bytes[15]);
        return key;
    }
    std::snprintf(key, sizeof key, "%x:%x:%x:%x::/64", bytes[0] << 8 | bytes[1], bytes[2] << 8 | bytes[3],
                  bytes[4] << 8 | bytes[5], bytes[6] << 8 | bytes[7]);
    return key;
}

bool TMervishPortalPasswordResults::Verify(std::string_view APassword, std::string_view AStoredHash) {
    // On a pool, a wrong password against a cheap stored hash gets its evening-out dummy check in the same
    // piece of work: a second wait for a loaded pool would tell which logins exist.
    TMervishPortalServices* evenOut = !FInline && PasswordHashNeedsUpgrade(AStoredHash) ? FEvenOut : nullptr;
    // The lambda owns copies of password and hash because on a pool it runs on a worker after
    // these views may be gone; only an answer of "1" counts as right.
    const bool right = Get('v', APassword, AStoredHash,
                           [password = std::string(APassword), hash = std::string(AStoredHash), evenOut] {
                               const bool ok = VerifyPassword(password, hash);
                               if (!ok && evenOut) evenOut->VerifyDummy(password, EvenOutIterations(hash));
                               return std::string(ok ? "1" : "0");
                           }) == "1";
    if (!right && evenOut) FDone.try_emplace(Key('d', APassword, ""));  // VerifyDummy's answer, made above
    return right;
}

std::string TMervishPortalPasswordResults::Hash(std::string_view APassword) {
    return Get('h', APassword, "", [password = std::string(APassword)] { return HashPassword(password); });
}

void TMervishPortalPasswordResults::VerifyDummy(TMervishPortalServices& AServices, std::string_view APassword,
                                                int32_t AIterations) {
    Get('d', APassword, "", [services = &AServices, password = std::string(APassword), AIterations] {
        services->VerifyDummy(password, AIterations);
        return std::string();
    });
}

void TMervishPortalPasswordResults::Store(const std::string& AKey, TMervishPortalPasswordOutcome AOutcome) {
    FDone[AKey] = std::move(AOutcome);
}

void TMervishPortalPasswordResults::SetLogin(std::string_view ALogin) {
    FLoginKey = ::LoginKey(ALogin);
}

// For example, Key('v', "x", "abc") gives "v3:abcx".
std::string TMervishPortalPasswordResults::Key(char AKind, std::string_view APassword, std::string_view AHash) {
    // The hash's length first: no hash and password can run together into another pair's key.
    std::string key = std::string(1, AKind) + std::to_string(AHash.size()) + ':';
    key.append(AHash).append(APassword);
    return key;
}

// Inline, the work simply runs. On a pool, each call either returns a stored answer, rethrows a
// stored error, or throws to have the work done, so a handler making several calls is replayed and
// gets one step further on each replay.
std::string TMervishPortalPasswordResults::Get(char AKind, std::string_view APassword, std::string_view AHash,
                                               std::function<std::string()> AWork) {
    if (FInline) return AWork();
    std::string key = Key(AKind, APassword, AHash);
    const auto done = FDone.find(key);
    if (done == FDone.end()) throw TMervishPortalPasswordPending{std::move(key), std::move(AWork)};
    if (done->second.Error) std::rethrow_exception(done->second.Error);
    return done->second.Value;
}

// Options are clamped before any worker starts, because the workers read them; a count of 0 still
// gives one worker and one place per address.
TMervishPortalPasswordPool::TMervishPortalPasswordPool(TMervishPortalPasswordPoolOptions AOptions, TPost APost)
    : FOptions(AOptions), FPost(std::move(APost)) {
    FOptions.Workers = std::max(FOptions.Workers, 1);
    FOptions.PerAddress = std::max(FOptions.PerAddress, 1);
    for (int i = 0; i < FOptions.Workers; ++i) FWorkers.emplace_back([this] { WorkerLoop(); });
}

TMervishPortalPasswordPool::~TMervishPortalPasswordPool() {
    Stop();
}

int TMervishPortalPasswordPool::DefaultWorkers() {
    // One CPU is left to the receive thread only where that still leaves two: on two CPUs a lone
    // worker would check passwords on half the machine while the receive thread mostly waits.
    const int cpus = UsableCpuCount();
    // For example, 8 CPUs give 7 workers, 2 give 2, and a reported count of 0 gives 1.
    return cpus >= 3 ? cpus - 1 : std::max(cpus, 1);
}

// Returns the piece's arrival number for Withdraw, or 0 once stopping. A new client starts at the
// turn in service; a client already queued continues from its next turn. With FTurn 0, A
// submitting three pieces gets turns 0, 1, 2, and B submitting next gets turn 0, so workers run
// A0, B0, A1, A2.
uint64_t TMervishPortalPasswordPool::Submit(const std::string& AAddress, std::function<std::string()> AWork,
                                            std::function<void(TMervishPortalPasswordOutcome)> ADone) {
    const std::string client = PasswordWorkClientKey(AAddress);
    uint64_t number = 0;
    {
        std::lock_guard lock(FMutex);
        if (FStopping) return 0;
        ++FUnfinished;
        uint64_t& next = FNextTurn[client];
        const uint64_t turn = std::max(FTurn, next);
        next = turn + 1;
        std::deque<TPiece>& queue = FQueues[client];
        // FNext holds only the head of each client's queue, so only a client whose queue was empty
        // gets an entry here.
        if (queue.empty()) FNext.emplace(turn, FArrivals, client);
        number = FArrivals;
        FWaitingPieces.emplace(number, client);
        queue.push_back(
            {turn, FArrivals++, [this, work = std::move(AWork), done = std::move(ADone)]() mutable {
                 TMervishPortalPasswordOutcome outcome;
                 try {
                     outcome.Value = work();
                 } catch (...) {
                     outcome.Error = std::current_exception();
                 }
                 {
                     std::lock_guard lock(FMutex);
                     --FUnfinished;
                 }
                 // FUnfinished drops before the outcome is posted, and done is never called on the
                 // worker thread itself.
                 FPost([done = std::move(done), outcome = std::move(outcome)] { done(outcome); });
             }});
    }
    FReady.notify_one();
    return number;
}

// Returns false when a worker has already taken the piece or it was withdrawn before. For example,
// withdrawing turn 5 from turns 5, 6, 7 leaves turns 5 and 6, and 7 becomes the client's next
// turn.
bool TMervishPortalPasswordPool::Withdraw(uint64_t APiece) {
    std::function<void()> withdrawn;  // its request may end with it: let go after the lock
    std::lock_guard lock(FMutex);
    const auto waiting = FWaitingPieces.find(APiece);
    if (waiting == FWaitingPieces.end()) return false;
    const std::string client = std::move(waiting->second);
    FWaitingPieces.erase(waiting);
    const auto queue = FQueues.find(client);
    std::deque<TPiece>& pieces = queue->second;
    const auto piece = std::find_if(pieces.begin(), pieces.end(),
                                    [APiece](const TPiece& AEach) { return AEach.Arrival == APiece; });
    const bool head = piece == pieces.begin();
    if (head) FNext.erase({piece->Turn, piece->Arrival, client});
    // As if it had never been queued: each later piece of the client moves up to the turn before its own,
    // and the client's next piece takes the last one's. Else a crowd behind one address whose clients give
    // up would leave its remaining checks waiting out the turns of those gone.
    uint64_t turn = piece->Turn;
    for (auto later = std::next(piece); later != pieces.end(); ++later) std::swap(turn, later->Turn);
    withdrawn = std::move(piece->Work);
    pieces.erase(piece);
    if (head && !pieces.empty()) FNext.emplace(pieces.front().Turn, pieces.front().Arrival, client);
    // Equal to keeping the larger of turn and FTurn, since entries not after FTurn are never
    // stored.
    if (turn > FTurn)
        FNextTurn[client] = turn;
    else
        FNextTurn.erase(client);
    if (pieces.empty()) FQueues.erase(queue);
    --FUnfinished;
    return true;
}

// Queued pieces are dropped and their done callbacks never run. Their closures are swapped out so
// they are destroyed after the lock and after the workers are joined. A piece a worker has already
// taken still finishes and posts its outcome.
void TMervishPortalPasswordPool::Stop() {
    std::map<std::string, std::deque<TPiece>> dropped;
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
        for (const auto& [address, queue] : FQueues) FUnfinished -= queue.size();
        dropped.swap(FQueues);
        FWaitingPieces.clear();
        FNext.clear();
        FNextTurn.clear();
    }
    FReady.notify_all();
    for (std::thread& worker : FWorkers)
        if (worker.joinable()) worker.join();
}

void TMervishPortalPasswordPool::SetBeforeWork(std::function<void(const std::string&)> AHook) {
    std::lock_guard lock(FMutex);
    FBeforeWork.swap(AHook);  // the hook replaced goes with the argument, after the lock
}

size_t TMervishPortalPasswordPool::Unfinished() const {
    std::lock_guard lock(FMutex);
    return FUnfinished;
}

// The caller holds FMutex and has seen FNext non-empty; this pops the lowest entry and puts the
// client's next piece, if any, back in its place.
std::function<void()> TMervishPortalPasswordPool::TakeInTurn(std::string& AAddress) {
    const auto first = FNext.begin();
    AAddress = std::get<2>(*first);
    FNext.erase(first);
    const auto queue = FQueues.find(AAddress);
    TPiece piece = std::move(queue->second.front());
    queue->second.pop_front();
    FWaitingPieces.erase(piece.Arrival);
    if (queue->second.empty())
        FQueues.erase(queue);
    else
        FNext.emplace(queue->second.front().Turn, queue->second.front().Arrival, AAddress);
    // FTurn only moves forward, because pieces can be taken with a turn lower than one already
    // served.
    if (piece.Turn > FTurn) {
        FTurn = piece.Turn;
        // A next turn not after the one in service no longer holds an address back.
        std::erase_if(FNextTurn, [this](const auto& AEntry) { return AEntry.second <= FTurn; });
    }
    return std::move(piece.Work);
}

// The hook is copied under the lock and called outside it with the client key, not the raw
// address, just before the work.
void TMervishPortalPasswordPool::WorkerLoop() {
    for (;;) {
        std::function<void()> work;
        std::function<void(const std::string&)> hook;
        std::string address;
        {
            std::unique_lock lock(FMutex);
            FReady.wait(lock, [&] { return FStopping || !FNext.empty(); });
            if (FStopping) return;
            work = TakeInTurn(address);
            hook = FBeforeWork;
        }
        if (hook) hook(address);
        work();
    }
}

// The caller gets paAddressBusy when the client holds PerAddress places. When capacity is reached,
// only a client holding more places than this one is made to give one up. For example, with
// Capacity 4 where A holds 3 and B holds 1, C is admitted once A's newest place is taken back; two
// clients holding 2 each get paFull.
TMervishPortalPasswordPool::TAdmission TMervishPortalPasswordPool::Admit(const std::string& AAddress,
                                                                       TTakeBack ATakeBack, uint64_t& APlace) {
    APlace = 0;
    const std::string client = PasswordWorkClientKey(AAddress);
    const auto own = FByAddress.find(client);
    const size_t held = own == FByAddress.end() ? 0 : own->second.size();
    if (held >= size_t(FOptions.PerAddress)) return paAddressBusy;
    if (FPlaces.size() >= FOptions.Capacity) {
        // The client holding the most gives up its newest place that can be taken back.
        auto most = FByAddress.end();
        for (auto it = FByAddress.begin(); it != FByAddress.end(); ++it)
            if (most == FByAddress.end() || it->second.size() > most->second.size()) most = it;
        if (most == FByAddress.end() || most->second.size() <= held) return paFull;
        // Taking one back answers that request, which may let others go on: the places are read anew.
        const std::vector<uint64_t> newestFirst(most->second.rbegin(), most->second.rend());
        for (const uint64_t number : newestFirst) {
            const auto place = FPlaces.find(number);
            if (place == FPlaces.end()) continue;
            const TTakeBack takeBack = place->second.TakeBack;
            // The first successful take-back ends the search; a take-back that fails lets the next
            // older place be tried.
            if (takeBack && takeBack()) break;
        }
        // Checked again because a take-back may free no place in FPlaces.
        if (FPlaces.size() >= FOptions.Capacity) return paFull;
    }
    APlace = FNextPlace++;
    FPlaces.emplace(APlace, TPlace{client, std::move(ATakeBack)});
    FByAddress[client].insert(APlace);
    return paAdmitted;
}

// Has no effect for an unknown place, so a place already freed by a take-back can be left again.
void TMervishPortalPasswordPool::Leave(uint64_t APlace) {
    const auto place = FPlaces.find(APlace);
    if (place == FPlaces.end()) return;
    const auto client = FByAddress.find(place->second.Client);
    if (client != FByAddress.end()) {
        client->second.erase(APlace);
        if (client->second.empty()) FByAddress.erase(client);
    }
    FPlaces.erase(place);
}

int TMervishPortalPasswordPool::Places(const std::string& AAddress) const {
    const auto client = FByAddress.find(PasswordWorkClientKey(AAddress));
    return client == FByAddress.end() ? 0 : int(client->second.size());
}

// Returns false while another request holds the login; such a request can queue with WaitForLogin.
bool TMervishPortalPasswordPool::HoldLogin(const std::string& ALoginKey) {
    TLoginGate& gate = FLogins[ALoginKey];
    if (gate.Held) return false;
    gate.Held = true;
    return true;
}

// The returned number lets LeaveLoginWait drop this waiter if its request ends first.
uint64_t TMervishPortalPasswordPool::WaitForLogin(const std::string& ALoginKey, std::function<void()> AResume) {
    const uint64_t wait = FNextLoginWait++;
    FLogins[ALoginKey].Waiting.emplace(wait, std::move(AResume));
    return wait;
}

void TMervishPortalPasswordPool::LeaveLoginWait(const std::string& ALoginKey, uint64_t AWait) {
    const auto it = FLogins.find(ALoginKey);
    if (it == FLogins.end()) return;
    it->second.Waiting.erase(AWait);
    // The gate is kept while it is held or anyone waits on it.
    if (!it->second.Held && it->second.Waiting.empty()) FLogins.erase(it);
}

size_t TMervishPortalPasswordPool::WaitingForLogin(const std::string& ALoginKey) const {
    const auto it = FLogins.find(ALoginKey);
    return it == FLogins.end() ? 0 : it->second.Waiting.size();
}

// Hands the login to waiters in Waiting's order until one holds it again or none are left. Waiters
// that finish without holding are passed over one after another.
void TMervishPortalPasswordPool::ReleaseLogin(const std::string& ALoginKey) {
    for (;;) {
        const auto it = FLogins.find(ALoginKey);
        if (it == FLogins.end()) return;
        TLoginGate& gate = it->second;
        gate.Held = false;
        if (gate.Waiting.empty()) {
            FLogins.erase(it);
            return;
        }
        std::function<void()> resume = std::move(gate.Waiting.begin()->second);
        gate.Waiting.erase(gate.Waiting.begin());
        resume();  // may hold the login again, or finish at once (a lock-out answered without a check)
        // Looked up again because resume may have erased or changed the gate.
        const auto again = FLogins.find(ALoginKey);
        if (again == FLogins.end() || again->second.Held) return;
    }
}
