#pragma once
// The cryptographic layer over OpenSSL libcrypto: random bytes, PBKDF2-HMAC-SHA256, AES-256-GCM,
// SHA-1, SHA-256, MD5, HMAC-SHA1, HMAC-SHA256, Base64, constant-time comparison and wiping.
// Every function is thread-safe and keeps no state (except the test seam at the end). A failure of the
// library raises Crypto::ECryptoError naming the step that failed and a status; the units above turn
// it into their own message.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Exception.h"

using TBytes = std::vector<uint8_t>;

namespace Crypto {

using TByteView = std::span<const uint8_t>;

// The bytes of a text (UTF-8 as it stands), without copying.
inline TByteView AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The step of an operation that failed.
enum class TCryptoStep {
    Random,         // drawing random bytes
    KdfSetup,       // preparing PBKDF2 over SHA-256
    KeyDerivation,  // deriving the key
    CipherSetup,    // preparing AES-256-GCM
    CipherMode,     // setting the GCM nonce length
    CipherKey,      // setting the key and nonce
    Encrypt,        // encrypting and producing the tag
    Decrypt,        // decrypting (a tag that does not match is not a failure, see AesGcmDecrypt)
    Digest,         // SHA-1, SHA-256, MD5
    Mac,            // HMAC
};

// Statuses carried by ECryptoError.
inline constexpr uint32_t CryptoStatusFailure = 0xC0000001u;           // the library reported a failure
inline constexpr uint32_t CryptoStatusInvalidParameter = 0xC000000Du;  // a size the operation does not take

// A short name of the step for messages ("RAND_bytes", "EVP_KDF_derive"...).
const char* CryptoStepName(TCryptoStep step);

class ECryptoError : public Exception {
public:
    ECryptoError(TCryptoStep step, uint32_t status, std::string message)
        : Exception(std::move(message)), FStep(step), FStatus(status) {}
    TCryptoStep Step() const noexcept { return FStep; }
    uint32_t Status() const noexcept { return FStatus; }
    const char* ClassName() const noexcept override { return "ECryptoError"; }

private:
    TCryptoStep FStep;
    uint32_t FStatus;
};

// `count` bytes from OpenSSL's cryptographically secure generator; empty for 0 without drawing.
TBytes RandomBytes(size_t count);

// PBKDF2 with HMAC-SHA256 (RFC 8018), `keySize` bytes. Empty secret and salt are allowed here;
// iterations and keySize must be at least 1 (else status CryptoStatusInvalidParameter).
TBytes Pbkdf2HmacSha256(TByteView secret, TByteView salt, uint32_t iterations, size_t keySize);

// AES-256-GCM. The key is 32 bytes, the nonce at least 1 byte (12 is the usual size), the tag 16 bytes;
// other sizes raise with CryptoStatusInvalidParameter.
inline constexpr size_t AesGcmKeySize = 32;
inline constexpr size_t AesGcmTagSize = 16;
struct TAesGcmSealed {
    TBytes Ciphertext;  // as long as the plain data
    TBytes Tag;
};
TAesGcmSealed AesGcmEncrypt(TByteView key, TByteView nonce, TByteView aad, TByteView plain);
// The plain data, or nullopt when the tag does not match (the key, nonce, additional data, ciphertext or
// tag differ from the encryption's). Nothing of the unauthenticated plain data is kept.
std::optional<TBytes> AesGcmDecrypt(TByteView key, TByteView nonce, TByteView aad, TByteView ciphertext,
                                    TByteView tag);

// Digests (20, 32 and 16 bytes) and HMACs (20 and 32 bytes).
TBytes Sha1(TByteView data);
TBytes Sha1(std::string_view text);
TBytes Sha256(TByteView data);
TBytes Sha256(std::string_view text);
TBytes Md5(TByteView data);
TBytes Md5(std::string_view text);
TBytes HmacSha1(TByteView key, TByteView data);
TBytes HmacSha1(std::string_view key, std::string_view text);
TBytes HmacSha256(TByteView key, TByteView data);
TBytes HmacSha256(std::string_view key, std::string_view text);

// Base64 with the standard alphabet and "=" padding, no line breaks (RFC 4648 section 4).
std::string Base64Encode(TByteView data);
// Strict decoding: nullopt for anything but the canonical encoding (a length not a multiple of 4, a
// character outside the alphabet, misplaced or surplus "=", blanks or line breaks, non-zero pad bits).
std::optional<TBytes> Base64Decode(std::string_view text);

// Equality whose time does not depend on where the contents differ (only on the length).
bool ConstantTimeEqual(TByteView a, TByteView b);
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// Overwrites the contents with zeros in a way the compiler does not remove; sizes stay.
void SecureWipe(void* data, size_t size);
void SecureWipe(TBytes& bytes);
void SecureWipe(std::string& text);

// Wipes the referenced buffer when the scope ends, also when it ends by an exception.
class TWipeOnExit {
public:
    explicit TWipeOnExit(TBytes& bytes) : FBytes(bytes) {}
    ~TWipeOnExit() { SecureWipe(FBytes); }
    TWipeOnExit(const TWipeOnExit&) = delete;
    TWipeOnExit& operator=(const TWipeOnExit&) = delete;

private:
    TBytes& FBytes;
};

// Test seam: the next time any thread reaches `step`, it fails as if the library had failed
// (CryptoStatusFailure), once. ClearFailNextStep disarms it.
void FailNextStep(TCryptoStep step);
void ClearFailNextStep();

}  // namespace Crypto
