#pragma once
// The encrypted file container shared with the desktop programs, and the random bytes and key derivation
// the other units use. Container bytes (numbers little-endian):
//   "ZEQE" | version 1 | PBKDF2 iterations (4) | salt (16) | nonce (12) | GCM tag (16) | ciphertext
// AES-256-GCM under PBKDF2-HMAC-SHA256(secret, salt, iterations, 32), the first 37 bytes being the
// additional authenticated data. Every operation raises EFileEncryption with a Polish message.
#include <cstddef>
#include <cstdint>

#include "core/Exception.h"
#include "platform/crypto/Crypto.h"

QUILL_DECLARE_EXCEPTION(EFileEncryption, Exception);

// Class operations only; all are thread-safe.
class TFileEncryption {
public:
    TFileEncryption() = delete;

    static constexpr size_t HeaderSize = 37;
    static constexpr size_t MinContainerSize = 53;  // the container of empty data
    static constexpr uint32_t WriteIterations = 600000;
    static constexpr uint32_t MinIterations = 100000;
    static constexpr uint32_t MaxIterations = 10000000;
    static constexpr size_t BuiltInSecretSize = 32;

    // ACount bytes from the cryptographic generator; empty for ACount <= 0, without drawing.
    static TBytes RandomBytes(int32_t ACount);
    // PBKDF2-HMAC-SHA256, AKeySize bytes. Raises for an empty secret, zero iterations or a key size
    // below 1, before any cryptographic call. An empty salt is allowed.
    static TBytes Pbkdf2Sha256(const TBytes& ASecret, const TBytes& ASalt, uint32_t AIterations,
                               int32_t AKeySize);

    // True when AData is at least MinContainerSize bytes and begins with the magic.
    static bool IsEncrypted(const TBytes& AData);

    // A new container of AData (new salt and nonce each time, WriteIterations), under the built-in
    // secret or under ASecret.
    static TBytes Encrypt(const TBytes& AData);
    static TBytes Encrypt(const TBytes& AData, const TBytes& ASecret);
    // The plain data of a container; raises when it is not a container, has another version or an
    // iteration count outside MinIterations..MaxIterations, or fails authentication.
    static TBytes Decrypt(const TBytes& AData);
    static TBytes Decrypt(const TBytes& AData, const TBytes& ASecret);

    // Replaces the built-in secret for the whole process (the server's configuration may set it);
    // it must be exactly BuiltInSecretSize bytes. ResetBuiltInSecret restores the program's own value.
    static void SetBuiltInSecret(const TBytes& ASecret);
    static void ResetBuiltInSecret();
};
