// The password-hash half of uUser: the stored "pbkdf2-sha256$..." form, the legacy MD5 form the
// desktop programs may still have stored, and the password rules.
#include <algorithm>
#include <atomic>
#include <cctype>

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uFileEncryption.h"
#include "platform/crypto/Crypto.h"
#include "users/uUser.h"

namespace {

constexpr std::string_view HashScheme = "pbkdf2-sha256";
constexpr int32_t NewSaltSize = 16;
constexpr size_t MinSaltSize = 8;
constexpr int32_t KeySize = 32;
constexpr size_t LegacyHashLength = 32;

std::atomic<uint64_t> IterationsDerived = 0;

bool IsIterationCount(int64_t count) {
    return count >= MinPasswordIterations && count <= MaxPasswordIterations;
}

}  // namespace

TBytes DerivePasswordKey(std::string_view password, const TBytes& salt, int32_t iterations) {
    // The key derivation refuses an empty secret, so the empty password stands for the byte 0xFF.
    TBytes secret = password.empty() ? TBytes{0xFF} : TBytes(password.begin(), password.end());
    Crypto::TWipeOnExit wipe(secret);
    IterationsDerived += uint64_t(std::max(iterations, 0));
    // A negative count must not wrap into a huge unsigned one: 0 makes the derivation refuse it.
    return TFileEncryption::Pbkdf2Sha256(secret, salt, uint32_t(std::max(iterations, 0)), KeySize);
}

std::string HashPasswordWith(std::string_view password, const TBytes& salt, int32_t iterations) {
    if (!IsIterationCount(iterations))
        throw ERangeError(Format("Liczba iteracji PBKDF2 musi być w zakresie %d..%d.", MinPasswordIterations,
                                 MaxPasswordIterations));
    if (salt.size() < MinSaltSize) throw EArgumentException("Sól hasła musi mieć co najmniej 8 bajtów.");
    const TBytes key = DerivePasswordKey(password, salt, iterations);
    return Format("%s$%d$%s$%s", HashScheme, iterations, Crypto::Base64Encode(salt),
                  Crypto::Base64Encode(key));
}

std::string HashPassword(std::string_view password) {
    return HashPasswordWith(password, TFileEncryption::RandomBytes(NewSaltSize), DefaultPasswordIterations);
}

bool TryParsePasswordHash(std::string_view text, TPasswordHashParts& parts) {
    parts = TPasswordHashParts{};
    // Empty pieces count: "a$$b" has three.
    const std::vector<std::string> pieces = SplitString(Trim(text), '$');
    if (pieces.size() != 4 || pieces[0] != HashScheme) return false;
    int64_t iterations = 0;
    if (!TryStrToInt64(pieces[1], iterations) || !IsIterationCount(iterations)) return false;
    std::optional<TBytes> salt = Crypto::Base64Decode(pieces[2]);
    std::optional<TBytes> key = Crypto::Base64Decode(pieces[3]);
    if (!salt || !key || salt->size() < MinSaltSize || key->size() != size_t(KeySize)) return false;
    parts.Iterations = int32_t(iterations);
    parts.Salt = std::move(*salt);
    parts.Key = std::move(*key);
    return true;
}

bool IsLegacyPasswordHash(std::string_view text) {
    const std::string trimmed = Trim(text);
    return trimmed.size() == LegacyHashLength &&
           std::all_of(trimmed.begin(), trimmed.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string LegacyPasswordHash(std::string_view password) {
    return BytesToHex(Crypto::Md5(password));
}

bool BytesEqualConstantTime(const TBytes& a, const TBytes& b) {
    return Crypto::ConstantTimeEqual(a, b);
}

bool VerifyPassword(std::string_view password, std::string_view storedHash) {
    if (IsLegacyPasswordHash(storedHash))
        return Crypto::ConstantTimeEqual(LegacyPasswordHash(password), AsciiLowerCase(Trim(storedHash)));
    TPasswordHashParts parts;
    if (!TryParsePasswordHash(storedHash, parts)) return false;
    return BytesEqualConstantTime(DerivePasswordKey(password, parts.Salt, parts.Iterations), parts.Key);
}

bool IsValidPasswordHash(std::string_view text) {
    TPasswordHashParts parts;
    return IsLegacyPasswordHash(text) || TryParsePasswordHash(text, parts);
}

bool PasswordHashNeedsUpgrade(std::string_view storedHash) {
    if (IsLegacyPasswordHash(storedHash)) return true;
    TPasswordHashParts parts;
    return !TryParsePasswordHash(storedHash, parts) || parts.Iterations < DefaultPasswordIterations;
}

int32_t PasswordHashIterations(std::string_view storedHash) {
    TPasswordHashParts parts;
    return IsLegacyPasswordHash(storedHash) || !TryParsePasswordHash(storedHash, parts) ? 0
                                                                                        : parts.Iterations;
}

int32_t EvenOutIterations(std::string_view storedHash) {
    return std::max(DefaultPasswordIterations - PasswordHashIterations(storedHash), 0);
}

uint64_t PasswordIterationsDerived() {
    return IterationsDerived;
}

IPasswordWork& DirectPasswordWork() {
    class TDirect final : public IPasswordWork {
    public:
        bool Verify(std::string_view password, std::string_view storedHash) override {
            return VerifyPassword(password, storedHash);
        }
        std::string Hash(std::string_view password) override { return HashPassword(password); }
    };
    static TDirect direct;
    return direct;
}

bool CheckPasswordRules(std::string_view, std::string& message) {
    message.clear();
    return true;
}
