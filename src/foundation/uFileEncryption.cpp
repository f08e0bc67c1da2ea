/*
 * Encrypts and decrypts byte buffers in a versioned container: magic bytes, format version, PBKDF2
 * iteration count, random salt and nonce, then the AES-GCM tag and the ciphertext. The key is
 * derived with PBKDF2-HMAC-SHA256 from a secret and the salt. The header is authenticated as
 * associated data, so a changed header makes decryption fail. The overloads without a secret use a
 * built-in secret held as two XOR tables, either the compiled-in pair or a pair set by
 * SetBuiltInSecret, guarded by a mutex and combined only into a buffer that is wiped after use.
 */
#include "foundation/uFileEncryption.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <mutex>
#include <optional>

#include "core/Format.h"

namespace {

using Crypto::TByteView;
using Crypto::TCryptoStep;

// The layout is: 4 magic bytes, the version at 4, a little-endian iteration count at 5 to 8, a
// 16-byte salt at 9, a 12-byte nonce at 25, and the tag starting at 37.
constexpr uint8_t Magic[4] = {'Z', 'E', 'Q', 'E'};
constexpr uint8_t FormatVersion = 1;
constexpr size_t VersionOffset = 4;
constexpr size_t IterationsOffset = 5;
constexpr size_t SaltOffset = 9;
constexpr size_t SaltSize = 16;
constexpr size_t NonceOffset = 25;
constexpr size_t NonceSize = 12;
constexpr size_t TagOffset = 37;
constexpr int32_t KeySize = 32;

// The step names are those the desktop programs report, so a message reads the same in every program.
const char* StepText(TCryptoStep step) {
    // Each listed step maps to its Windows CNG call name. Any other step uses the crypto layer's
    // own name.
    switch (step) {
        case TCryptoStep::Random:
            return "BCryptGenRandom";
        case TCryptoStep::KdfSetup:
            return "BCryptOpenAlgorithmProvider SHA256";
        case TCryptoStep::KeyDerivation:
            return "BCryptDeriveKeyPBKDF2";
        case TCryptoStep::CipherSetup:
            return "BCryptOpenAlgorithmProvider AES";
        case TCryptoStep::CipherMode:
            return "BCryptSetProperty GCM";
        case TCryptoStep::CipherKey:
            return "BCryptGenerateSymmetricKey";
        case TCryptoStep::Encrypt:
            return "BCryptEncrypt";
        case TCryptoStep::Decrypt:
            return "BCryptDecrypt";
        default:
            return Crypto::CryptoStepName(step);
    }
}

// Runs a call of the crypto layer, turning its failure into the container's message.
template <class Call>
auto Checked(Call&& call) -> decltype(call()) {
    // Only ECryptoError is converted, with its status printed as eight hex digits; any other
    // exception passes through unchanged.
    try {
        return call();
    } catch (const Crypto::ECryptoError& e) {
        throw EFileEncryption(Format("Błąd szyfrowania (%s), kod 0x%.8x.", StepText(e.Step()), e.Status()));
    }
}

// The built-in secret is never kept whole: it is the XOR of two tables, assembled at use.
using TSecretTable = std::array<uint8_t, TFileEncryption::BuiltInSecretSize>;
// XORing Left[i] with Right[i] gives byte i of the secret.
struct TSecretShares {
    TSecretTable Left;
    TSecretTable Right;
};
// The compiled-in pair, used whenever no secret has been configured.
constexpr TSecretShares ProgramSecret = {
    {0xF1, 0xDB, 0xD8, 0xE3, 0x7E, 0xFC, 0x19, 0xF6, 0x77, 0x33, 0x57, 0xC5, 0xEC, 0x01, 0x6C, 0x4D,
     0x75, 0x3C, 0x06, 0xD1, 0x3B, 0x3A, 0x23, 0x3A, 0x1B, 0x73, 0x6F, 0xA2, 0x86, 0xB1, 0x6F, 0x82},
    {0x62, 0x4E, 0x73, 0x95, 0x1C, 0xA0, 0x7A, 0x30, 0x32, 0x9B, 0x60, 0x02, 0x37, 0xEC, 0x86, 0x81,
     0x84, 0xD3, 0x35, 0x53, 0x88, 0x4D, 0xB4, 0xF2, 0xA0, 0x68, 0x7D, 0x33, 0x6F, 0x11, 0x51, 0xC2},
};

std::mutex SecretLock;
std::optional<TSecretShares> ConfiguredSecret;  // guarded by SecretLock; set from the configuration

void WipeShares(std::optional<TSecretShares>& shares) {
    // Both tables are wiped before the reset, so the released storage no longer holds them.
    // Nothing happens when none are set.
    if (!shares) return;
    Crypto::SecureWipe(shares->Left.data(), shares->Left.size());
    Crypto::SecureWipe(shares->Right.data(), shares->Right.size());
    shares.reset();
}

// A fresh buffer holding the built-in secret; the caller wipes it.
TBytes AssembleBuiltInSecret() {
    TBytes secret(TFileEncryption::BuiltInSecretSize);
    // The lock is held while the tables are combined, so a concurrent SetBuiltInSecret cannot swap
    // them halfway through.
    std::lock_guard lock(SecretLock);
    const TSecretShares& shares = ConfiguredSecret ? *ConfiguredSecret : ProgramSecret;
    for (size_t i = 0; i < secret.size(); ++i) secret[i] = shares.Left[i] ^ shares.Right[i];
    return secret;
}

void AppendUInt32(TBytes& bytes, uint32_t value) {
    // Writes least significant byte first: 100000 (0x000186A0) is written as A0 86 01 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(value >> shift));
}

uint32_t ReadUInt32(const TBytes& bytes, size_t offset) {
    uint32_t value = 0;
    // Reads the same order back: A0 86 01 00 gives 0x000186A0. Decrypt calls it only after
    // IsEncrypted has checked the length.
    for (int i = 3; i >= 0; --i) value = value << 8 | bytes[offset + i];
    return value;
}

void Append(TBytes& bytes, TByteView part) {
    bytes.insert(bytes.end(), part.begin(), part.end());
}

}  // namespace

TBytes TFileEncryption::RandomBytes(int32_t ACount) {
    // A zero or negative count gives an empty buffer without calling the crypto layer.
    if (ACount <= 0) return {};
    return Checked([&] { return Crypto::RandomBytes(size_t(ACount)); });
}

TBytes TFileEncryption::Pbkdf2Sha256(const TBytes& ASecret, const TBytes& ASalt, uint32_t AIterations,
                                     int32_t AKeySize) {
    // The arguments are checked before the crypto call. An empty salt is not refused here.
    if (ASecret.empty()) throw EFileEncryption("Sekret szyfrowania nie może być pusty.");
    if (AIterations == 0) throw EFileEncryption("Liczba iteracji PBKDF2 musi być większa od zera.");
    if (AKeySize <= 0) throw EFileEncryption("Długość klucza PBKDF2 musi być większa od zera.");
    return Checked([&] { return Crypto::Pbkdf2HmacSha256(ASecret, ASalt, AIterations, size_t(AKeySize)); });
}

bool TFileEncryption::IsEncrypted(const TBytes& AData) {
    // Data shorter than MinContainerSize, or with a different prefix, counts as not encrypted.
    return AData.size() >= MinContainerSize && std::equal(std::begin(Magic), std::end(Magic), AData.begin());
}

TBytes TFileEncryption::Encrypt(const TBytes& AData, const TBytes& ASecret) {
    TBytes salt = RandomBytes(SaltSize);
    TBytes nonce = RandomBytes(NonceSize);
    TBytes container;
    container.reserve(MinContainerSize + AData.size());
    // The header is built first because the container, holding exactly the header at that point,
    // is passed as the associated data to AesGcmEncrypt.
    Append(container, Magic);
    container.push_back(FormatVersion);
    AppendUInt32(container, WriteIterations);
    Append(container, salt);
    Append(container, nonce);
    TBytes key = Pbkdf2Sha256(ASecret, salt, WriteIterations, KeySize);
    // The key is wiped when the function returns or throws.
    Crypto::TWipeOnExit wipeKey(key);
    Crypto::TAesGcmSealed sealed =
        Checked([&] { return Crypto::AesGcmEncrypt(key, nonce, container, AData); });
    Append(container, sealed.Tag);
    Append(container, sealed.Ciphertext);
    return container;
}

TBytes TFileEncryption::Decrypt(const TBytes& AData, const TBytes& ASecret) {
    if (!IsEncrypted(AData)) throw EFileEncryption("Dane nie są zaszyfrowane lub mają nieprawidłowy format.");
    if (AData[VersionOffset] != FormatVersion)
        throw EFileEncryption(
            Format("Nieobsługiwana wersja formatu szyfrowania: %d.", int(AData[VersionOffset])));
    uint32_t iterations = ReadUInt32(AData, IterationsOffset);
    // The range check runs before derivation, so a damaged header cannot demand an unbounded
    // PBKDF2 run.
    if (iterations < MinIterations || iterations > MaxIterations)
        throw EFileEncryption("Nieprawidłowy nagłówek danych zaszyfrowanych.");

    TByteView data(AData);
    TBytes salt(data.begin() + SaltOffset, data.begin() + SaltOffset + SaltSize);
    TBytes key = Pbkdf2Sha256(ASecret, salt, iterations, KeySize);
    Crypto::TWipeOnExit wipeKey(key);
    std::optional<TBytes> plain = Checked([&] {
        // Everything after MinContainerSize is ciphertext. The nonce, header and tag are views
        // into the input, not copies.
        return Crypto::AesGcmDecrypt(key, data.subspan(NonceOffset, NonceSize), data.first(HeaderSize),
                                     data.subspan(MinContainerSize),
                                     data.subspan(TagOffset, Crypto::AesGcmTagSize));
    });
    // An empty result means authentication failed: a wrong secret, or a changed tag, header or
    // ciphertext.
    if (!plain)
        throw EFileEncryption(
            "Nie można odszyfrować danych: plik jest uszkodzony, został zmodyfikowany lub klucz jest "
            "nieprawidłowy.");
    return std::move(*plain);
}

TBytes TFileEncryption::Encrypt(const TBytes& AData) {
    // The assembled secret is wiped whether encryption returns or throws.
    TBytes secret = AssembleBuiltInSecret();
    Crypto::TWipeOnExit wipeSecret(secret);
    return Encrypt(AData, secret);
}

TBytes TFileEncryption::Decrypt(const TBytes& AData) {
    TBytes secret = AssembleBuiltInSecret();
    Crypto::TWipeOnExit wipeSecret(secret);
    return Decrypt(AData, secret);
}

void TFileEncryption::SetBuiltInSecret(const TBytes& ASecret) {
    if (ASecret.size() != BuiltInSecretSize)
        throw EFileEncryption(Format("Klucz szyfrowania plików musi mieć dokładnie 32 bajty (podano %d).",
                                     int(ASecret.size())));
    // The secret is stored as a random mask and the secret XOR that mask. The mask is drawn before
    // the lock is taken, and the previous tables are wiped before the new ones are written.
    TBytes mask = RandomBytes(int32_t(BuiltInSecretSize));
    Crypto::TWipeOnExit wipeMask(mask);
    std::lock_guard lock(SecretLock);
    WipeShares(ConfiguredSecret);
    TSecretShares& shares = ConfiguredSecret.emplace();
    for (size_t i = 0; i < BuiltInSecretSize; ++i) {
        shares.Left[i] = mask[i];
        shares.Right[i] = ASecret[i] ^ mask[i];
    }
}

void TFileEncryption::ResetBuiltInSecret() {
    // Afterwards the compiled-in pair is used again.
    std::lock_guard lock(SecretLock);
    WipeShares(ConfiguredSecret);
}
