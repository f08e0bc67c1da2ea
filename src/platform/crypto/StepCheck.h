#pragma once
// Internal to the crypto layer: how each library call is checked and how a failure is raised.
#include "platform/crypto/Crypto.h"

namespace Crypto::Detail {

// True (once) when a test armed a failure of `step`.
bool TakeInjectedFailure(TCryptoStep step);

// Raises ECryptoError for `step` with `status`, with OpenSSL's first queued error in the message.
[[noreturn]] void ThrowStepFailure(TCryptoStep step, uint32_t status = CryptoStatusFailure);

// Raises CryptoStatusInvalidParameter for `step` unless `valid`.
inline void RequireParameter(TCryptoStep step, bool valid) {
    if (!valid) ThrowStepFailure(step, CryptoStatusInvalidParameter);
}

// Runs one library call as `step`; `call` answers whether it succeeded. An armed test failure stops
// the step before the library is called.
template <class Call>
void RunStep(TCryptoStep step, Call&& call) {
    if (TakeInjectedFailure(step) || !call()) ThrowStepFailure(step);
}

}  // namespace Crypto::Detail
