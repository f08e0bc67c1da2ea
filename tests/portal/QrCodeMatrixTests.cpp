/*
 * Checks the QR generator's matrix and JSON output. QrCodeRows returns square rows of '0' and '1'
 * characters, whose side is the smallest QR version that holds the text's UTF-8 bytes at level M.
 * The rows are checked for finder patterns in three corners and decoded back to the original text
 * with QrTest::Decode. QrCodeJson refuses empty or too-long text with its own error and writes the
 * size before the rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/qr/QrDecode.h"
#include "portal/uMervishPortalQrCode.h"

namespace {

// Builds piece repeated count times; a count of zero or less gives the empty string.
std::string Repeat(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// A finder pattern seen along one of its outer edges: seven dark modules.
const std::string FinderEdge = "1111111";

struct TMatrixCase {
    std::string Text;
    size_t Side;
};

// The side follows the QR rule of 17 + 4 × version: 21 for version 1, 25 for version 2, 29 for
// version 3, 49 for version 8 and 177 for version 40.
TEST(QrCodeRows, SquareOfTheSmallestSideWithFindersAndDecodesBack) {
    const std::vector<TMatrixCase> cases = {
        {"a", 21},
        {Repeat("x", 14), 21},
        {Repeat("ł", 7), 21},  // 14 UTF-8 bytes: still version 1
        {Repeat("ł", 7) + "x", 25},
        {"otpauth://totp/Velmora%3A%C5%BC%C3%B3%C5%82w%40Ksi%C4%99gowo%C5%9B%C4%87?secret=JBFHX9CSUMMI2IFV"
         "&issuer=Velmora&algorithm=SHA1&digits=6&period=30",
         49},                              // 145 bytes: version 8 (7 holds 122)
        {"Zażółć gęślą jaźń @ Łódź", 29},  // 36 bytes: version 3 (2 holds 26)
        {Repeat("ą", 1165) + "a", 177},    // 2331 bytes: the most version 40 holds at level M
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Text.substr(0, 40));
        const std::vector<std::string> rows = QrCodeRows(item.Text);
        ASSERT_EQ(rows.size(), item.Side);
        for (const auto& row : rows) {
            ASSERT_EQ(row.size(), item.Side);
            ASSERT_EQ(row.find_first_not_of("01"), std::string::npos);
        }
        // Row 0 begins and ends with the top finders' edges. Row 6 is the lower edge and row 1 the
        // dark–light–dark ring of the top-left finder, and the last row starts the bottom-left
        // finder.
        EXPECT_EQ(rows.front().substr(0, 7), FinderEdge);
        EXPECT_EQ(rows.front().substr(item.Side - 7), FinderEdge);
        EXPECT_EQ(rows[6].substr(0, 7), FinderEdge);
        EXPECT_EQ(rows[1].substr(0, 7), "1000001");
        EXPECT_EQ(rows.back().substr(0, 7), FinderEdge);
        EXPECT_EQ(rows.back().substr(7, 1), "0");  // the separator beside the lower finder
        EXPECT_EQ(QrTest::Decode(rows), item.Text);
    }
}

// The limit is 2331 bytes: 1166 copies of "ą" are 2332 UTF-8 bytes, since each takes two, so the
// message reports bytes rather than characters.
TEST(QrCodeRows, RefusesAnEmptyTextAndOneTooLongInUtf8Bytes) {
    struct TErrorCase {
        std::string Text;
        std::string Message;
    };
    const std::vector<TErrorCase> cases = {
        {"", "Brak tekstu kodu QR."},
        {Repeat("a", 2332), "Tekst kodu QR jest za długi (2332 bajtów)."},
        // 1166 characters, but their bytes count
        {Repeat("ą", 1166), "Tekst kodu QR jest za długi (2332 bajtów)."},
        {Repeat("ą", 1200), "Tekst kodu QR jest za długi (2400 bajtów)."},
    };
    for (const auto& item : cases) {
        try {
            QrCodeJson(item.Text);
            ADD_FAILURE() << "no error for " << item.Text.size() << " bytes";
        } catch (const EMervishPortalQrCodeError& error) {
            EXPECT_EQ(error.Message(), item.Message);
        }
    }
}

// The JSON is compact text with "rozmiar" first, then "wiersze" as the rows from top to bottom.
TEST(QrCodeJson, SizeThenRowsTopFirst) {
    const std::vector<std::string> rows = QrCodeRows("https://portal.example.pl/");
    const TJson json = QrCodeJson("https://portal.example.pl/");
    std::string expected = "{\"rozmiar\":" + std::to_string(rows.size()) + ",\"wiersze\":[";
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) expected += ',';
        expected += '"' + rows[i] + '"';
    }
    EXPECT_EQ(JsonText(json), expected + "]}");
}

}  // namespace
