/*
 * Turns an address's bytes into text: family 4 as a dotted quad, family 6 as RFC 5952 IPv6 text,
 * and IPv4-mapped addresses as their last four bytes.
 */
#include "platform/httpapi/ClientAddress.h"

#include <algorithm>
#include <cstdio>

namespace httpapi {

namespace {

std::string DottedQuad(const uint8_t* ABytes) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", ABytes[0], ABytes[1], ABytes[2], ABytes[3]);
    return text;
}

bool IsIpv4Mapped(const std::array<uint8_t, 16>& ABytes) {
    return std::all_of(ABytes.begin(), ABytes.begin() + 10, [](uint8_t b) { return b == 0; }) &&
           ABytes[10] == 0xFF && ABytes[11] == 0xFF;
}

}  // namespace

std::string ClientAddressText(const TAddress& AAddress) {
    const auto& b = AAddress.Bytes;
    if (AAddress.Family == 4) return DottedQuad(b.data());
    if (AAddress.Family != 6) return {};
    if (IsIpv4Mapped(b)) return DottedQuad(b.data() + 12);
    unsigned groups[8];
    for (int g = 0; g < 8; ++g) groups[g] = unsigned(b[g * 2]) << 8 | b[g * 2 + 1];
    // The longest run of zero groups; a single zero group stays as "0".
    int runStart = -1, runLength = 1;
    for (int g = 0; g < 8;) {
        int end = g;
        while (end < 8 && groups[end] == 0) ++end;
        // Strict > keeps the first of equal runs, and starting runLength at 1 leaves a lone zero
        // group uncompressed: 2001:db8:0:0:1:0:0:1 gives "2001:db8::1:0:0:1".
        if (end - g > runLength) {
            runStart = g;
            runLength = end - g;
        }
        g = end == g ? g + 1 : end;
    }
    std::string text;
    char group[8];
    for (int g = 0; g < 8; ++g) {
        if (g == runStart) {
            text += "::";
            g += runLength - 1;
            continue;
        }
        // After "::" the text already ends in a colon, so no separator is added.
        if (!text.empty() && text.back() != ':') text += ':';
        std::snprintf(group, sizeof group, "%x", groups[g]);
        text += group;
    }
    return text;
}

}  // namespace httpapi
