#pragma once
// The process-wide budget of request bytes the layer holds: headers and bodies while they are read and
// while they wait for the application. Each request's share is one charge.
#include <cstddef>

#include "platform/httpapi/HttpApi.h"

namespace httpapi {

class TBufferCharge {
public:
    TBufferCharge() = default;
    ~TBufferCharge() { Release(); }
    TBufferCharge(const TBufferCharge&) = delete;
    TBufferCharge& operator=(const TBufferCharge&) = delete;

    // Makes this request's share `bytes`. False, with the share unchanged, when that would take the
    // layer's total past the budget; a request larger than a small one must also leave an eighth of the
    // budget free, so that requests stalled with large bodies cannot lock out small ones.
    bool Set(size_t bytes, const TLimits& limits);
    void Release();
    size_t Bytes() const { return FBytes; }

private:
    size_t FBytes = 0;
};

}  // namespace httpapi
