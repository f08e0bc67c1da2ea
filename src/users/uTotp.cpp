#include "users/uTotp.h"

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uFileEncryption.h"
#include "platform/crypto/Crypto.h"

namespace {

constexpr std::string_view Base32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr int MinSecretBytes = 10;
constexpr int64_t UnixEpochMSecs = 25569LL * 86400000;  // 01.01.1970 as milliseconds since 30.12.1899

// C++ division truncates toward zero, so one is subtracted when a remainder exists and the signs
// differ. FloorDiv(-1, 30): -1/30 is 0, the remainder -1 is non-zero and the signs differ, so the
// result is -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

int Base32Index(char16_t c) {
    // Units at or above 0x80 are refused before the cast to char, which would otherwise turn
    // U+0141 into 0x41, an 'A'. Lower case is not found, so callers upper-case first.
    const size_t pos = c < 0x80 ? Base32Alphabet.find(char(c)) : std::string_view::npos;
    return pos == std::string_view::npos ? -1 : int(pos);
}

// The character starting at index i of UTF-16 text, a surrogate pair kept whole, as UTF-8.
std::string CharacterAt(const std::u16string& text, size_t i) {
    // A high surrogate followed by a low surrogate is taken as one character; a lone surrogate is
    // taken alone.
    const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
                      text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    return Utf16ToUtf8(text.substr(i, pair ? 2 : 1));
}

TBytes RandomBytes(int count) {
    return TFileEncryption::RandomBytes(count);
}

}  // namespace

std::string Base32Encode(const TBytes& bytes) {
    std::string result;
    // Each byte adds 8 bits, and 5-bit groups leave from the top; the mask keeps at most 4
    // leftover bits. One byte 0xFF: index 31 gives '7', the bits 111 remain, padded to 11100 = 28
    // they give '4', so "74". Twenty bytes are 160 bits, exactly 32 characters with no tail.
    uint32_t buffer = 0;
    int bits = 0;
    for (uint8_t b : bytes) {
        buffer = (buffer << 8) | b;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            result += Base32Alphabet[(buffer >> bits) & 31];
        }
        buffer &= (1u << bits) - 1;
    }
    if (bits > 0) result += Base32Alphabet[(buffer << (5 - bits)) & 31];
    return result;
}

TBytes Base32Decode(std::string_view text) {
    // The text is upper-cased before the UTF-16 conversion so that lower case decodes and the
    // error can name a whole character rather than a byte.
    const std::u16string units = Utf8ToUtf16(AsciiUpperCase(text));
    TBytes result;
    uint32_t buffer = 0;
    int bits = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        // Separators are skipped anywhere in the text, not only at its end.
        if (c == u'\t' || c == u' ' || c == u'-' || c == u'=') continue;
        const int index = Base32Index(c);
        if (index < 0)
            throw ETotpError(Format("Niepoprawny znak „%s” w kluczu aplikacji uwierzytelniającej.",
                                    CharacterAt(units, i)));
        // Decoding "74": 31, then (31<<5)|28 = 1020 with 10 bits, gives one byte 1020>>2 = 255 and
        // leaves 2 bits, which are dropped at the end. Empty or separator-only text yields no
        // bytes without raising.
        buffer = (buffer << 5) | uint32_t(index);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            result.push_back(uint8_t(buffer >> bits));
            buffer &= (1u << bits) - 1;
        }
    }
    return result;
}

std::string NewTotpSecret() {
    return Base32Encode(RandomBytes(TotpSecretBytes));
}

bool IsValidTotpSecret(std::string_view secret) {
    try {
        // Ten bytes take 16 Base32 characters; a decoding error becomes false.
        return Base32Decode(secret).size() >= size_t(MinSecretBytes);
    } catch (const ETotpError&) {
        return false;
    }
}

std::string FormatTotpSecret(std::string_view secret) {
    // Only spaces are removed, not tabs. "abcdefghij" becomes "ABCD EFGH IJ".
    const std::string compact = AsciiUpperCase(StringReplaceAll(secret, " ", ""));
    std::string result;
    int count = 0;
    for (size_t i = 0; i < compact.size(); ++i) {
        const auto c = static_cast<unsigned char>(compact[i]);
        if ((c & 0xC0) == 0x80) {  // continuation byte: still the same character
            result += char(c);
            continue;
        }
        // Counted in code points, so a stray non-ASCII character is never split.
        if (count > 0 && count % 4 == 0) result += ' ';
        result += char(c);
        ++count;
    }
    return result;
}

int64_t TotpTimeStep(TDateTime utc) {
    // Milliseconds from 1970 are rounded down to seconds and then to 30-second steps: 59,999 ms
    // gives 59 s and step 1; -1 ms gives -1 s and step -1.
    const int64_t seconds = FloorDiv(DateTimeToMSecs(utc) - UnixEpochMSecs, 1000);
    return FloorDiv(seconds, TotpPeriodSeconds);
}

std::string TotpCode(std::string_view secret, uint64_t counter, int digits) {
    const TBytes key = Base32Decode(secret);
    if (key.empty()) throw ETotpError("Brak klucza aplikacji uwierzytelniającej.");
    TBytes message(8);
    // The counter goes in as eight big-endian bytes, its lowest byte last.
    for (int i = 7; i >= 0; --i, counter >>= 8) message[i] = uint8_t(counter & 0xFF);
    const TBytes mac = Crypto::HmacSha1(key, message);
    // The low four bits of the last of the 20 MAC bytes choose an offset 0..15, so offset+3 is at
    // most 18; the top bit of the first chosen byte is cleared to give a 31-bit value.
    const int offset = mac[19] & 0x0F;
    const uint32_t value = (uint32_t(mac[offset] & 0x7F) << 24) | (uint32_t(mac[offset + 1]) << 16) |
                           (uint32_t(mac[offset + 2]) << 8) | uint32_t(mac[offset + 3]);
    uint32_t modulus = 1;
    for (int i = 0; i < digits; ++i) modulus *= 10;  // 32-bit arithmetic, as the stored codes expect
    std::string code = std::to_string(value % modulus);
    // A value of 42 with six digits becomes "000042".
    if (int(code.size()) < digits) code.insert(0, size_t(digits) - code.size(), '0');
    return code;
}

std::string CodeDigits(std::string_view typed) {
    // "12 34-56" gives "123456"; "12a4" gives an empty string, which VerifyTotp then rejects by
    // its length.
    std::string digits;
    for (char c : typed) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != '\t' && c != ' ' && c != '-')
            return {};
    }
    return digits;
}

bool TextEqualConstantTime(std::string_view a, std::string_view b) {
    // Lengths are compared in UTF-16 units; after that the XOR of every unit pair is ORed in, so a
    // mismatch in the first unit costs as long as one in the last.
    const std::u16string x = Utf8ToUtf16(a);
    const std::u16string y = Utf8ToUtf16(b);
    if (x.size() != y.size()) return false;
    unsigned difference = 0;
    for (size_t i = 0; i < x.size(); ++i) difference |= unsigned(x[i] ^ y[i]);
    return difference == 0;
}

bool VerifyTotp(std::string_view secret, std::string_view typedCode, TDateTime utcNow, int64_t lastStep,
                int64_t& matchedStep) {
    matchedStep = 0;
    const std::string digits = CodeDigits(typedCode);
    // The secret check accepts only text that decodes without error to at least 10 bytes, which is
    // what keeps TotpCode from raising below.
    if (digits.size() != size_t(TotpDigits) || !IsValidTotpSecret(secret)) return false;
    const int64_t now = TotpTimeStep(utcNow);
    bool matched = false;
    // Every candidate is computed, so the time does not tell which one matched.
    for (int64_t step = now - 1; step <= now + 1; ++step) {
        // With now 1000 and lastStep 1000, only step 1001 is tried; a later match overwrites an
        // earlier one, so matchedStep ends as the latest.
        if (step <= lastStep) continue;
        if (TextEqualConstantTime(TotpCode(secret, uint64_t(step), TotpDigits), digits)) {
            matchedStep = step;
            matched = true;
        }
    }
    return matched;
}

std::string UriEncode(std::string_view text) {
    std::string result;
    // Each byte of a multi-byte UTF-8 character is encoded on its own: a space gives "%20", "ł"
    // gives "%C5%82".
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved)
            result += char(c);
        else
            result += "%" + IntToHex(c, 2);
    }
    return result;
}

std::string TotpUri(std::string_view issuer, std::string_view account, std::string_view secret) {
    const std::string cleanIssuer = UriEncode(StringReplaceAll(Trim(issuer), ":", ""));
    const std::string cleanAccount = UriEncode(StringReplaceAll(Trim(account), ":", ""));
    const std::string cleanSecret = AsciiUpperCase(StringReplaceAll(secret, " ", ""));
    return "otpauth://totp/" + cleanIssuer + ":" + cleanAccount + "?secret=" + cleanSecret +
           "&issuer=" + cleanIssuer + "&algorithm=SHA1&digits=" + std::to_string(TotpDigits) +
           "&period=" + std::to_string(TotpPeriodSeconds);
}

std::string NewRecoveryCode(const TRandomBytesSource& random) {
    std::string digits;
    while (digits.size() < size_t(RecoveryCodeDigits)) {
        // Bytes 250..255 are skipped because 256 is not a multiple of 10; the remaining 250 values
        // give each digit exactly 25 times. More batches of 8 bytes are requested until 8 digits
        // are collected.
        for (uint8_t b : random(8))
            if (b < 250 && digits.size() < size_t(RecoveryCodeDigits)) digits += char('0' + b % 10);
    }
    // "12345678" becomes "1234-5678".
    return digits.substr(0, 4) + "-" + digits.substr(4);
}

std::string NewRecoveryCode() {
    return NewRecoveryCode(RandomBytes);
}

std::string RecoveryCodeHash(std::string_view typedCode) {
    // Only the digits are hashed, so "1234-5678", "12345678" and "1234 5678" give the same hash.
    const std::string digits = CodeDigits(typedCode);
    if (digits.size() != size_t(RecoveryCodeDigits)) return {};
    return BytesToHex(Crypto::Sha256(digits));
}
