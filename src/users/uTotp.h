#pragma once
// Stateless two-factor toolbox: Base32 secrets, six-digit time-based codes (HOTP over a 30-second TOTP
// step, HMAC-SHA1), the otpauth:// address for authenticator applications, and the one-time recovery
// codes with their stored hash. Times are UTC; callers convert the local clock first.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "core/Exception.h"

QUILL_DECLARE_EXCEPTION(ETotpError, Exception);

using TBytes = std::vector<uint8_t>;

constexpr int TotpDigits = 6;
constexpr int TotpPeriodSeconds = 30;
constexpr int TotpSecretBytes = 20;
constexpr int RecoveryCodeDigits = 8;

// RFC 4648 alphabet, upper case, no "=" fill.
std::string Base32Encode(const TBytes& bytes);
// Accepts lower case and skips tabs, spaces, "-" and "="; surplus bits at the end are dropped. Raises
// ETotpError naming the first character outside the alphabet.
TBytes Base32Decode(std::string_view text);

// Base32 text of 20 new random bytes (32 characters).
std::string NewTotpSecret();
// Decodes without error to at least 10 bytes. Never raises.
bool IsValidTotpSecret(std::string_view secret);
// Spaces removed, upper case, groups of four characters separated by one space.
std::string FormatTotpSecret(std::string_view secret);

// Whole seconds since 1970-01-01 00:00:00 of an instant already in UTC, divided by 30, rounded down.
int64_t TotpTimeStep(TDateTime utc);
// HOTP of the Base32 secret and counter, zero-padded to `digits`. Raises ETotpError for a secret with a
// character outside the alphabet or one that decodes to no bytes.
std::string TotpCode(std::string_view secret, uint64_t counter, int digits);
// The ASCII digits of a typed code, tabs, spaces and "-" skipped; empty when anything else occurs.
std::string CodeDigits(std::string_view typed);
// Equal texts compared over their whole length (UTF-16 code units) without early exit.
bool TextEqualConstantTime(std::string_view a, std::string_view b);
// Accepts a code of the steps t-1, t, t+1 around utcNow that are later than lastStep (0 = no limit);
// all three are computed; matchedStep receives the latest matching step (0 when none). Never raises.
bool VerifyTotp(std::string_view secret, std::string_view typedCode, TDateTime utcNow, int64_t lastStep,
                int64_t& matchedStep);

// Percent-encoding of the UTF-8 bytes, RFC 3986 unreserved characters kept, upper-case hexadecimal.
std::string UriEncode(std::string_view text);
// otpauth://totp/<issuer>:<account>?secret=...&issuer=...&algorithm=SHA1&digits=6&period=30
std::string TotpUri(std::string_view issuer, std::string_view account, std::string_view secret);

// A source of random bytes: returns exactly `count` bytes.
using TRandomBytesSource = std::function<TBytes(int count)>;
// "dddd-dddd" with every digit uniformly distributed (random bytes 250..255 are discarded).
std::string NewRecoveryCode();
std::string NewRecoveryCode(const TRandomBytesSource& random);
// Lower-case hexadecimal SHA-256 of the 8 digits alone; empty unless the text holds exactly 8 digits.
std::string RecoveryCodeHash(std::string_view typedCode);
