#include "platform/qr/QrEncoder.h"

#include <qrencode.h>

#include <cerrno>
#include <memory>

#include "core/Format.h"

namespace Qr {

namespace {

QRecLevel LibraryLevel(TQrErrorLevel level) {
    switch (level) {
        case TQrErrorLevel::L:
            return QR_ECLEVEL_L;
        case TQrErrorLevel::M:
            return QR_ECLEVEL_M;
        case TQrErrorLevel::Q:
            return QR_ECLEVEL_Q;
        case TQrErrorLevel::H:
            break;
    }
    return QR_ECLEVEL_H;
}

struct TCodeFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

std::optional<TQrMatrix> EncodeBytes(std::string_view bytes, TQrErrorLevel level) {
    if (bytes.empty()) return std::nullopt;
    errno = 0;
    // QRcode_encodeData takes the data as one 8-bit segment (unlike QRcode_encodeString, which splits
    // digit and letter runs into modes of their own); version 0 asks for the smallest that fits.
    std::unique_ptr<QRcode, TCodeFree> code(
        QRcode_encodeData(static_cast<int>(bytes.size()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), 0, LibraryLevel(level)));
    if (!code) {
        const int error = errno;
        if (error == ERANGE) return std::nullopt;
        throw EQrEncodeError(Format("Nie można utworzyć kodu QR (błąd %d).", error));
    }
    TQrMatrix matrix;
    matrix.Version = code->version;
    matrix.Size = code->width;
    const size_t count = static_cast<size_t>(code->width) * code->width;
    matrix.Modules.resize(count);
    // Bit 0 of each byte is the module's colour; the other bits only say what the module belongs to.
    for (size_t i = 0; i < count; ++i) matrix.Modules[i] = (code->data[i] & 1) != 0;
    return matrix;
}

}  // namespace Qr
