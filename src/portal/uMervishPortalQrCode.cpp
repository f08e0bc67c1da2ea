/*
 * Turns a text into the QR module rows the front-end draws. QrCodeRows encodes the text's bytes at
 * level M and writes each row as '0' and '1' characters, and QrCodeJson wraps those rows with
 * their count.
 */
#include "portal/uMervishPortalQrCode.h"

#include "core/Format.h"
#include "platform/qr/QrEncoder.h"

std::vector<std::string> QrCodeRows(std::string_view text) {
    if (text.empty()) throw EMervishPortalQrCodeError("Brak tekstu kodu QR.");
    const auto matrix = Qr::EncodeBytes(text, Qr::TQrErrorLevel::M);
    if (!matrix)
        throw EMervishPortalQrCodeError(
            Format("Tekst kodu QR jest za długi (%d bajtów).", static_cast<long long>(text.size())));
    // Every row starts as all '0' (light) and only the dark modules are set, so each row is
    // exactly Size characters long.
    std::vector<std::string> rows(matrix->Size, std::string(matrix->Size, '0'));
    for (int row = 0; row < matrix->Size; ++row)
        for (int column = 0; column < matrix->Size; ++column)
            if (matrix->Dark(row, column)) rows[row][column] = '1';
    return rows;
}

TJson QrCodeJson(std::string_view text) {
    const std::vector<std::string> rows = QrCodeRows(text);
    TJson result = TJson::object();
    result["rozmiar"] = rows.size();
    result["wiersze"] = rows;
    return result;
}
