#include "portal/uMervishPortalPasswordWork.h"

#include <algorithm>

#include "platform/system/UsableCpus.h"
#include "portal/uMervishPortal.h"
#include "portal/uMervishPortalServices.h"

bool TMervishPortalPasswordResults::Verify(std::string_view APassword, std::string_view AStoredHash) {
    // On a pool, a wrong password against a cheap stored hash gets its evening-out dummy check in the same
    // piece of work: a second wait for a loaded pool would tell which logins exist.
    TMervishPortalServices* evenOut = !FInline && PasswordHashNeedsUpgrade(AStoredHash) ? FEvenOut : nullptr;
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

std::string TMervishPortalPasswordResults::Key(char AKind, std::string_view APassword, std::string_view AHash) {
    // The hash's length first: no hash and password can run together into another pair's key.
    std::string key = std::string(1, AKind) + std::to_string(AHash.size()) + ':';
    key.append(AHash).append(APassword);
    return key;
}

std::string TMervishPortalPasswordResults::Get(char AKind, std::string_view APassword, std::string_view AHash,
                                               std::function<std::string()> AWork) {
    if (FInline) return AWork();
    std::string key = Key(AKind, APassword, AHash);
    const auto done = FDone.find(key);
    if (done == FDone.end()) throw TMervishPortalPasswordPending{std::move(key), std::move(AWork)};
    if (done->second.Error) std::rethrow_exception(done->second.Error);
    return done->second.Value;
}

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
    return std::max(UsableCpuCount() - 1, 1);
}

void TMervishPortalPasswordPool::Submit(const std::string& AAddress, std::function<std::string()> AWork,
                                        std::function<void(TMervishPortalPasswordOutcome)> ADone) {
    {
        std::lock_guard lock(FMutex);
        if (FStopping) return;
        ++FUnfinished;
        uint64_t& next = FNextTurn[AAddress];
        const uint64_t turn = std::max(FTurn, next);
        next = turn + 1;
        std::deque<TPiece>& queue = FQueues[AAddress];
        if (queue.empty()) FNext.emplace(turn, FArrivals, AAddress);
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
                 FPost([done = std::move(done), outcome = std::move(outcome)] { done(outcome); });
             }});
    }
    FReady.notify_one();
}

void TMervishPortalPasswordPool::Stop() {
    std::map<std::string, std::deque<TPiece>> dropped;
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
        for (const auto& [address, queue] : FQueues) FUnfinished -= queue.size();
        dropped.swap(FQueues);
        FNext.clear();
        FNextTurn.clear();
    }
    FReady.notify_all();
    for (std::thread& worker : FWorkers)
        if (worker.joinable()) worker.join();
}

void TMervishPortalPasswordPool::SetBeforeWork(std::function<void(const std::string&)> AHook) {
    std::lock_guard lock(FMutex);
    FBeforeWork = std::move(AHook);
}

size_t TMervishPortalPasswordPool::Unfinished() const {
    std::lock_guard lock(FMutex);
    return FUnfinished;
}

std::function<void()> TMervishPortalPasswordPool::TakeInTurn(std::string& AAddress) {
    const auto first = FNext.begin();
    AAddress = std::get<2>(*first);
    FNext.erase(first);
    const auto queue = FQueues.find(AAddress);
    TPiece piece = std::move(queue->second.front());
    queue->second.pop_front();
    if (queue->second.empty())
        FQueues.erase(queue);
    else
        FNext.emplace(queue->second.front().Turn, queue->second.front().Arrival, AAddress);
    if (piece.Turn > FTurn) {
        FTurn = piece.Turn;
        // A next turn not after the one in service no longer holds an address back.
        std::erase_if(FNextTurn, [this](const auto& AEntry) { return AEntry.second <= FTurn; });
    }
    return std::move(piece.Work);
}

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

TMervishPortalPasswordPool::TAdmission TMervishPortalPasswordPool::Admit(const std::string& AAddress) {
    if (FAdmitted >= FOptions.Capacity) return paFull;
    int& count = FByAddress[AAddress];
    if (count >= FOptions.PerAddress) return paAddressBusy;
    ++count;
    ++FAdmitted;
    return paAdmitted;
}

void TMervishPortalPasswordPool::Leave(const std::string& AAddress) {
    const auto it = FByAddress.find(AAddress);
    if (it == FByAddress.end()) return;
    if (--it->second <= 0) FByAddress.erase(it);
    if (FAdmitted > 0) --FAdmitted;
}

bool TMervishPortalPasswordPool::HoldLogin(const std::string& ALoginKey) {
    TLoginGate& gate = FLogins[ALoginKey];
    if (gate.Held) return false;
    gate.Held = true;
    return true;
}

void TMervishPortalPasswordPool::WaitForLogin(const std::string& ALoginKey, std::function<void()> AResume) {
    FLogins[ALoginKey].Waiting.push_back(std::move(AResume));
}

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
        std::function<void()> resume = std::move(gate.Waiting.front());
        gate.Waiting.pop_front();
        resume();  // may hold the login again, or finish at once (a lock-out answered without a check)
        const auto again = FLogins.find(ALoginKey);
        if (again == FLogins.end() || again->second.Held) return;
    }
}
