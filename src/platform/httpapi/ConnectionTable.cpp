/*
 * Keeps one entry per connection under a single mutex, keyed by an id counting up from 1, with the
 * id in either the idle list (oldest first) or the busy list. The entry's Node lets an id be
 * spliced between the lists without a search. Callers Add a connection, mark it Busy or Idle as
 * requests start and end, Charge it as its memory changes and Remove it once closed. TakeRoom and
 * TakeOldestIdle pick idle victims and set their bytes aside in FLeavingBytes; FHighest tracks the
 * peak so Remove can signal when memory is worth returning.
 */
#include "platform/httpapi/ConnectionTable.h"

#include <sys/resource.h>

#include <algorithm>

namespace httpapi {
namespace {

// Memory given back by connections before the process returns its free memory to the system.
constexpr size_t ReturnStep = 16 << 20;

}  // namespace

size_t ConnectionCapFor(uint64_t limit) {
    // The reserve is an eighth of the limit, at least 64: limit 1024 gives reserve 128 and cap
    // 896; limit 100 gives reserve 64, and since 100 is not above 128 the cap is 50; limit 0 gives
    // 1.
    const uint64_t reserve = std::max<uint64_t>(64, limit / 8);
    // An unlimited limit, or one above 2^24, caps at 2^21 connections rather than a figure near
    // the limit.
    if (limit == RLIM_INFINITY || limit > (uint64_t(1) << 24)) return size_t(1) << 21;
    return limit > reserve * 2 ? size_t(limit - reserve) : size_t(std::max<uint64_t>(1, limit / 2));
}

uint64_t RaiseOpenFileLimit() {
    rlimit limit{};
    // If the limit cannot be read, 1024 is assumed.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // If setrlimit fails, the old soft limit stands and is returned; it may be RLIM_INFINITY,
        // which ConnectionCapFor handles.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur;
}

uint64_t TConnectionTable::Add(TOwner owner, std::weak_ptr<IConnection> connection, size_t bytes) {
    std::lock_guard lock(FMutex);
    // Ids start at 1, so TakeOldestIdle's default except of 0 matches no connection.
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
    // Runs before FBytes drops, so FLeavingBytes never exceeds FBytes and TakeRoom's subtraction
    // holds.
    Stays(it->second);
    FBytes -= it->second.Bytes;
    FEntries.erase(it);
    // E.g. a peak of 40 MiB and 23 MiB now: the 17 MiB given back reaches the 16 MiB step, so the
    // answer is true and the peak restarts at 23 MiB.
    if (FHighest - FBytes < ReturnStep) return false;
    FHighest = FBytes;
    return true;
}

void TConnectionTable::Charge(uint64_t id, size_t bytes) {
    std::lock_guard lock(FMutex);
    auto it = FEntries.find(id);
    if (it == FEntries.end()) return;
    // A connection taken to make room keeps FLeavingBytes in step with its new figure.
    if (it->second.Leaving) FLeavingBytes = FLeavingBytes - it->second.Bytes + bytes;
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
    if (it == FEntries.end()) return;
    // A taken connection that begins a request counts against the budget again.
    Stays(it->second);
    if (!it->second.Idle) return;
    FBusy.splice(FBusy.end(), FIdle, it->second.Node);
    it->second.Idle = false;
}

void TConnectionTable::Idle(uint64_t id) {
    std::lock_guard lock(FMutex);
    auto it = FEntries.find(id);
    if (it == FEntries.end()) return;
    Stays(it->second);
    // Splicing an already idle entry to the end makes it the newest idle one again.
    FIdle.splice(FIdle.end(), it->second.Idle ? FIdle : FBusy, it->second.Node);
    it->second.Idle = true;
}

size_t TConnectionTable::Count() {
    std::lock_guard lock(FMutex);
    return FEntries.size();
}

std::shared_ptr<IConnection> TConnectionTable::TakeOldestIdle(uint64_t except) {
    std::vector<std::shared_ptr<IConnection>> taken;
    // With no byte target and a least of 1, the loop stops after the first live idle connection
    // other than except.
    return TakeRoom(0, SIZE_MAX, 1, except, taken) ? taken.front() : nullptr;
}

bool TConnectionTable::TakeRoom(size_t more, size_t budget, size_t least, uint64_t except,
                                std::vector<std::shared_ptr<IConnection>>& taken) {
    // Let go only after the lock: the last reference to a connection ends it, and it leaves the table.
    std::vector<std::shared_ptr<IConnection>> found;
    std::lock_guard lock(FMutex);
    // Connections already taken are left out here, and they sit in FBusy, so they cannot be taken
    // twice.
    size_t staying = FBytes - FLeavingBytes;
    // Written as a subtraction so that staying plus more cannot overflow: budget 100, staying 90,
    // more 20 gives 20 > 10, so it does not fit.
    const auto fits = [&] { return staying <= budget && more <= budget - staying; };
    std::vector<uint64_t> ids;
    for (uint64_t id : FIdle) {
        // Stops only once at least least are taken and the rest fit.
        if (ids.size() >= least && fits()) break;
        if (id == except) continue;
        const TEntry& entry = FEntries.at(id);
        auto connection = entry.Connection.lock();
        if (!connection) continue;  // on its way out of the table
        ids.push_back(id);
        found.push_back(std::move(connection));
        staying -= entry.Bytes;
    }
    // On failure nothing is marked, and found still drops its references after the lock.
    if (ids.size() < least || !fits()) return false;
    for (uint64_t id : ids) {
        TEntry& entry = FEntries.at(id);
        FBusy.splice(FBusy.end(), FIdle, entry.Node);  // back to the idle ones when it next waits
        entry.Idle = false;
        entry.Leaving = true;
        FLeavingBytes += entry.Bytes;
    }
    taken.insert(taken.end(), found.begin(), found.end());
    return true;
}

void TConnectionTable::Stays(TEntry& entry) {
    if (!entry.Leaving) return;
    entry.Leaving = false;
    FLeavingBytes -= entry.Bytes;
}

std::vector<std::shared_ptr<IConnection>> TConnectionTable::Of(TOwner owner) {
    std::lock_guard lock(FMutex);
    std::vector<std::shared_ptr<IConnection>> live;
    // Expired entries are skipped, and the order is the hash map's.
    for (auto& [id, entry] : FEntries)
        if (entry.Owner == owner)
            if (auto connection = entry.Connection.lock()) live.push_back(std::move(connection));
    return live;
}

}  // namespace httpapi
