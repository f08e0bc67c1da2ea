#pragma once
// The QR symbol of a text as the module matrix the web front-end draws: byte mode over the text's UTF-8
// bytes, error-correction level M, the smallest version that holds them, no quiet zone.
#include <string>
#include <string_view>
#include <vector>

#include "core/Exception.h"
#include "core/Json.h"

QUILL_DECLARE_EXCEPTION(EMervishPortalQrCodeError, Exception);

// Row i from the top; its character j is '1' when the module in column j is dark, '0' when light. There
// are as many rows as the side (17 + 4 x version) and each row has that many characters.
// Raises EMervishPortalQrCodeError "Brak tekstu kodu QR." for an empty text and "Tekst kodu QR jest za
// długi (%d bajtów)." with the UTF-8 byte count when no version holds the bytes.
std::vector<std::string> QrCodeRows(std::string_view text);

// {"rozmiar": side, "wiersze": [rows, top first]}; raises as QrCodeRows, before anything is built.
TJson QrCodeJson(std::string_view text);
