/*
 * Returns a buffer of fresh random bytes from OpenSSL's RAND_bytes; a count of zero gives an empty
 * buffer without calling the library.
 */
#include <openssl/rand.h>

#include <climits>

#include "platform/crypto/Crypto.h"
#include "platform/crypto/StepCheck.h"

namespace Crypto {

TBytes RandomBytes(size_t count) {
    if (count == 0) return {};
    // RAND_bytes takes an int length, so larger counts are rejected as invalid parameters.
    Detail::RequireParameter(TCryptoStep::Random, count <= INT_MAX);
    TBytes result(count);
    Detail::RunStep(TCryptoStep::Random,
                    [&] { return RAND_bytes(result.data(), static_cast<int>(count)) == 1; });
    return result;
}

}  // namespace Crypto
