#include "platform/qr/QrEncoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/qr/QrDecode.h"

namespace {

std::vector<std::string> Rows(const Qr::TQrMatrix& matrix) {
    std::vector<std::string> rows(matrix.Size, std::string(matrix.Size, '0'));
    for (int r = 0; r < matrix.Size; ++r)
        for (int c = 0; c < matrix.Size; ++c)
            if (matrix.Dark(r, c)) rows[r][c] = '1';
    return rows;
}

// Bytes of every value, NUL and 0xFF included, in a fixed order.
std::string MixedBytes(size_t count) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 73 + 11) % 256);
    return bytes;
}

struct TVersionCase {
    std::string Data;
    int Version;
};

// Byte capacities at level M: version 1 holds 14 bytes, 2 holds 26, 9 holds 180, 10 holds 213 (its
// count field is 16 bits wide), 40 holds 2331.
TEST(QrEncoder, PicksTheSmallestVersionThatHoldsTheBytesAndDecodesBack) {
    const std::vector<TVersionCase> cases = {
        {"a", 1},
        {std::string(14, 'x'), 1},
        {std::string(15, 'x'), 2},
        {std::string(15, '7'), 2},  // digits stay bytes: a numeric segment would fit version 1
        {"HELLO WORLD 123", 2},     // letters too: an alphanumeric segment would fit version 1
        {MixedBytes(26), 2},
        {MixedBytes(27), 3},
        {MixedBytes(180), 9},
        {MixedBytes(181), 10},
        {MixedBytes(213), 10},
        {MixedBytes(214), 11},
        {MixedBytes(2331), 40},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Data.size());
        const auto matrix = Qr::EncodeBytes(item.Data, Qr::TQrErrorLevel::M);
        ASSERT_TRUE(matrix.has_value());
        EXPECT_EQ(matrix->Version, item.Version);
        EXPECT_EQ(matrix->Size, Qr::SideOfVersion(item.Version));
        EXPECT_EQ(matrix->Modules.size(), static_cast<size_t>(matrix->Size) * matrix->Size);
        EXPECT_EQ(QrTest::Decode(Rows(*matrix)), item.Data);
    }
}

TEST(QrEncoder, RefusesWhatNoVersionHolds) {
    EXPECT_FALSE(Qr::EncodeBytes(MixedBytes(2332), Qr::TQrErrorLevel::M).has_value());
    EXPECT_FALSE(Qr::EncodeBytes("", Qr::TQrErrorLevel::M).has_value());
}

}  // namespace
