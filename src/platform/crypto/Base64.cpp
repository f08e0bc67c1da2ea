// Base64 of RFC 4648 section 4, written here rather than with EVP_EncodeBlock/EVP_DecodeBlock because
// those accept blanks and do not report the padding, so they cannot decode strictly.
#include <array>

#include "platform/crypto/Crypto.h"

namespace Crypto {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int NotInAlphabet = -1;

constexpr std::array<int, 256> MakeDecodeTable() {
    std::array<int, 256> table{};
    table.fill(NotInAlphabet);
    for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(Alphabet[i])] = i;
    return table;
}
constexpr std::array<int, 256> DecodeTable = MakeDecodeTable();

}  // namespace

std::string Base64Encode(TByteView data) {
    std::string text;
    text.reserve((data.size() + 2) / 3 * 4);
    for (size_t i = 0; i < data.size(); i += 3) {
        size_t left = data.size() - i;
        uint32_t group = uint32_t(data[i]) << 16;
        if (left > 1) group |= uint32_t(data[i + 1]) << 8;
        if (left > 2) group |= data[i + 2];
        text += Alphabet[(group >> 18) & 63];
        text += Alphabet[(group >> 12) & 63];
        text += left > 1 ? Alphabet[(group >> 6) & 63] : '=';
        text += left > 2 ? Alphabet[group & 63] : '=';
    }
    return text;
}

std::optional<TBytes> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    TBytes bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        size_t digits = last ? 4 - padding : 4;
        uint32_t group = 0;
        for (size_t k = 0; k < 4; ++k) {
            int value = k < digits ? DecodeTable[static_cast<uint8_t>(text[i + k])] : 0;
            if (value == NotInAlphabet) return std::nullopt;  // also "=" anywhere but the padding
            group = group << 6 | uint32_t(value);
        }
        // Bits below the last whole byte must be zero in the canonical encoding.
        if ((digits == 2 && (group & 0xFFFF) != 0) || (digits == 3 && (group & 0xFF) != 0))
            return std::nullopt;
        bytes.push_back(uint8_t(group >> 16));
        if (digits > 2) bytes.push_back(uint8_t(group >> 8));
        if (digits > 3) bytes.push_back(uint8_t(group));
    }
    return bytes;
}

}  // namespace Crypto
