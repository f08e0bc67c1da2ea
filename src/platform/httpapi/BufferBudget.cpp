/*
 * Keeps one process-wide count of held request bytes and its high-water mark, each TBufferCharge
 * raising or lowering the count by the change in its own share. Growth is claimed in a
 * compare-exchange loop, so a charge that would pass the limit never touches the count.
 */
#include "platform/httpapi/BufferBudget.h"

#include <atomic>

namespace httpapi {
namespace {

std::atomic<size_t> GHeld{0};
std::atomic<size_t> GPeak{0};

// A request that fits in its header limit and first body chunk, with room for its read buffer.
size_t SmallRequestBytes(const TLimits& limits) {
    return 2 * (limits.MaxHeaderBytes + limits.FirstBodyChunk);
}

void NotePeak(size_t held) {
    size_t peak = GPeak.load(std::memory_order_relaxed);
    while (held > peak && !GPeak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
}

}  // namespace

bool TBufferCharge::Set(size_t bytes, const TLimits& limits) {
    if (bytes <= FBytes) {
        GHeld.fetch_sub(FBytes - bytes, std::memory_order_relaxed);
        FBytes = bytes;
        return true;
    }
    const size_t more = bytes - FBytes;
    size_t limit = limits.MaxBufferedBytes;
    // E.g. a budget of 800 with header limit 100 and first chunk 50: a share above 300 may fill
    // only 700.
    if (bytes > SmallRequestBytes(limits)) limit -= limit / 8;
    size_t held = GHeld.load(std::memory_order_relaxed);
    do {
        // The held > limit test keeps limit - held from wrapping when the total already passes a
        // reduced limit.
        if (held > limit || more > limit - held) return false;
    } while (!GHeld.compare_exchange_weak(held, held + more, std::memory_order_relaxed));
    NotePeak(held + more);
    FBytes = bytes;
    return true;
}

void TBufferCharge::Release() {
    if (FBytes) GHeld.fetch_sub(FBytes, std::memory_order_relaxed);
    FBytes = 0;
}

TBufferedBytes BufferedRequestBytes() {
    return TBufferedBytes{GHeld.load(), GPeak.load()};
}

void ResetBufferedPeak() {
    GPeak.store(GHeld.load());
}

}  // namespace httpapi
