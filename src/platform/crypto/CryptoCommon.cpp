// Failures, the test seam, constant-time comparison and wiping.
#include <openssl/crypto.h>
#include <openssl/err.h>

#include <atomic>

#include "platform/crypto/Crypto.h"
#include "platform/crypto/StepCheck.h"

namespace Crypto {

namespace {

constexpr int NoArmedStep = -1;
// One slot shared by all threads: arming a step replaces any step armed before it.
std::atomic<int> ArmedStep{NoArmedStep};

std::string LibraryErrorText() {
    // The last queued error is the one the failing call raised; older ones are stale.
    unsigned long code = ERR_peek_last_error();
    // Clearing the whole queue keeps a later failure from reporting this one's leftovers.
    ERR_clear_error();
    // An empty queue gives a fixed text in place of a library message.
    if (code == 0) return "brak szczegółów";
    char text[256];
    // Writes at most the buffer's size, ending the text inside it.
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

}  // namespace

const char* CryptoStepName(TCryptoStep step) {
    switch (step) {
        case TCryptoStep::Random:
            return "RAND_bytes";
        case TCryptoStep::KdfSetup:
            return "EVP_KDF_fetch PBKDF2";
        case TCryptoStep::KeyDerivation:
            return "EVP_KDF_derive";
        case TCryptoStep::CipherSetup:
            return "EVP_CipherInit_ex2 AES-256-GCM";
        case TCryptoStep::CipherMode:
            return "EVP_CTRL_AEAD_SET_IVLEN";
        case TCryptoStep::CipherKey:
            return "EVP_CipherInit_ex2 key";
        case TCryptoStep::Encrypt:
            return "EVP_EncryptUpdate";
        case TCryptoStep::Decrypt:
            return "EVP_DecryptUpdate";
        case TCryptoStep::Digest:
            return "EVP_Q_digest";
        case TCryptoStep::Mac:
            return "EVP_Q_mac";
    }
    // Reached only for a value outside the enumeration.
    return "?";
}

void FailNextStep(TCryptoStep step) {
    ArmedStep.store(static_cast<int>(step));
}
void ClearFailNextStep() {
    ArmedStep.store(NoArmedStep);
}

namespace Detail {

bool TakeInjectedFailure(TCryptoStep step) {
    int expected = static_cast<int>(step);
    // Disarms atomically and only when this very step is armed, so just one thread takes the
    // failure; a different armed step stays armed.
    return ArmedStep.compare_exchange_strong(expected, NoArmedStep);
}

void ThrowStepFailure(TCryptoStep step, uint32_t status) {
    // For a size failure the library queue is not read, so its errors are left in place.
    std::string detail =
        status == CryptoStatusInvalidParameter ? "nieprawidłowy rozmiar parametru" : LibraryErrorText();
    throw ECryptoError(step, status,
                       std::string("Operacja kryptograficzna nie powiodła się (") + CryptoStepName(step) +
                           "): " + detail + ".");
}

}  // namespace Detail

bool ConstantTimeEqual(TByteView a, TByteView b) {
    if (a.size() != b.size()) return false;
    // Sizes are compared first, so timing depends only on length; two empty views are equal
    // without calling CRYPTO_memcmp.
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
    return ConstantTimeEqual(AsBytes(a), AsBytes(b));
}

void SecureWipe(void* data, size_t size) {
    // A null pointer or zero size does nothing.
    if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}
void SecureWipe(TBytes& bytes) {
    SecureWipe(bytes.data(), bytes.size());
}
void SecureWipe(std::string& text) {
    SecureWipe(text.data(), text.size());
}

}  // namespace Crypto
