#pragma once
// The QR layer over libqrencode: bytes -> the module matrix of one QR Code symbol (no quiet zone).
// Thread-safe; keeps no state.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Exception.h"

namespace Qr {

// The encoder failed for a reason other than the data being too long (out of memory, a library fault).
QUILL_DECLARE_EXCEPTION(EQrEncodeError, Exception);

enum class TQrErrorLevel : uint8_t { L, M, Q, H };

inline constexpr int MinVersion = 1;
inline constexpr int MaxVersion = 40;
// The side of a symbol of a version, in modules: 17 + 4 x version.
constexpr int SideOfVersion(int version) {
    return 17 + 4 * version;
}

// A square symbol of Size x Size modules, row by row from the top.
struct TQrMatrix {
    int Version = 0;
    int Size = 0;
    std::vector<bool> Modules;  // Size * Size, true = dark

    bool Dark(int row, int column) const { return Modules[static_cast<size_t>(row) * Size + column]; }
};

// Encodes the bytes as exactly one byte-mode segment, in the smallest version (1..40) whose byte
// capacity at `level` holds them, masked by the standard's penalty rules. nullopt when no version holds
// them; empty data also gives nullopt (a symbol needs data). Raises EQrEncodeError when the library
// fails otherwise.
std::optional<TQrMatrix> EncodeBytes(std::string_view bytes, TQrErrorLevel level);

}  // namespace Qr
