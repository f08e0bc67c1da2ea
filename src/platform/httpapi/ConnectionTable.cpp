#include "platform/httpapi/ConnectionTable.h"

#include <sys/resource.h>

#include <algorithm>

namespace httpapi {
namespace {

// Memory given back by connections before the process returns its free memory to the system.
constexpr size_t ReturnStep = 16 << 20;

}  // namespace

size_t ConnectionCapFor(uint64_t limit) {
    const uint64_t reserve = std::max<uint64_t>(64, limit / 8);
    if (limit == RLIM_INFINITY || limit > (uint64_t(1) << 24)) return size_t(1) << 21;
    return limit > reserve * 2 ? size_t(limit - reserve) : size_t(std::max<uint64_t>(1, limit / 2));
}

uint64_t RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur;
}

uint64_t TConnectionTable::Add(TOwner owner, std::weak_ptr<IConnection> connection, size_t bytes) {
    std::lock_guard lock(FMutex);
    const uint64_t id = FNextId++;
    FIdle.push_back(id);
    FEntries.emplace(id, TEntry{owner, std::move(connection), std::prev(FIdle.end()), true, bytes});
    FBytes += bytes;
    FHighest = std::max(FHighest, FBytes);
    return id;
}

bool TConnectionTable::Remove(uint64_t id) {
    std::lock_guard lock(FMutex);
    auto it = FEntries.find(id);
    if (it == FEntries.end()) return false;
    (it->second.Idle ? FIdle : FBusy).erase(it->second.Node);
    FBytes -= it->second.Bytes;
    FEntries.erase(it);
    if (FHighest - FBytes < ReturnStep) return false;
    FHighest = FBytes;
    return true;
}

void TConnectionTable::Charge(uint64_t id, size_t bytes) {
    std::lock_guard lock(FMutex);
    auto it = FEntries.find(id);
    if (it == FEntries.end()) return;
    FBytes = FBytes - it->second.Bytes + bytes;
    it->second.Bytes = bytes;
    FHighest = std::max(FHighest, FBytes);
}

size_t TConnectionTable::Bytes() {
    std::lock_guard lock(FMutex);
    return FBytes;
}

void TConnectionTable::Busy(uint64_t id) {
    std::lock_guard lock(FMutex);
    auto it = FEntries.find(id);
    if (it == FEntries.end() || !it->second.Idle) return;
    FBusy.splice(FBusy.end(), FIdle, it->second.Node);
    it->second.Idle = false;
}

void TConnectionTable::Idle(uint64_t id) {
    std::lock_guard lock(FMutex);
    auto it = FEntries.find(id);
    if (it == FEntries.end()) return;
    FIdle.splice(FIdle.end(), it->second.Idle ? FIdle : FBusy, it->second.Node);
    it->second.Idle = true;
}

size_t TConnectionTable::Count() {
    std::lock_guard lock(FMutex);
    return FEntries.size();
}

std::shared_ptr<IConnection> TConnectionTable::TakeOldestIdle(uint64_t except) {
    std::lock_guard lock(FMutex);
    for (auto node = FIdle.begin(); node != FIdle.end();) {
        const uint64_t id = *node++;
        if (id == except) continue;
        TEntry& entry = FEntries.at(id);
        FBusy.splice(FBusy.end(), FIdle, entry.Node);  // back to the idle ones when it next waits
        entry.Idle = false;
        if (auto connection = entry.Connection.lock()) return connection;
    }
    return nullptr;
}

std::vector<std::shared_ptr<IConnection>> TConnectionTable::Of(TOwner owner) {
    std::lock_guard lock(FMutex);
    std::vector<std::shared_ptr<IConnection>> live;
    for (auto& [id, entry] : FEntries)
        if (entry.Owner == owner)
            if (auto connection = entry.Connection.lock()) live.push_back(std::move(connection));
    return live;
}

}  // namespace httpapi
