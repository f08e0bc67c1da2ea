// The one stored text of a date-time, read and written back, at both ends of the range the programs hold.
#include <gtest/gtest.h>

#include "platform/db/DbDateText.h"

TEST(StorageDateText, RoundTripsAtBothEndsOfTheRange) {
    struct TCase {
        const char* Read;
        TDateTime Value;
        const char* Written;
    };
    const TCase cases[] = {
        {"0001-01-01 00:00:00", EncodeDate(1, 1, 1), "0001-01-01 00:00:00"},
        {"0001-01-01", EncodeDate(1, 1, 1), "0001-01-01 00:00:00"},
        {"0001-01-01 00:00:00.0004", EncodeDate(1, 1, 1), "0001-01-01 00:00:00"},
        {"0001-01-01T00:00:00.001", EncodeDateTime(1, 1, 1, 0, 0, 0, 1), "0001-01-01 00:00:00.001"},
        {"1899-12-29 06:00:00", EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), "1899-12-29 06:00:00"},
        {"1899-12-29 23:59:59.9995", EncodeDate(1899, 12, 30), "1899-12-30 00:00:00"},
        {"1899-12-30 18:00", EncodeDateTime(1899, 12, 30, 18, 0, 0, 0), "1899-12-30 18:00:00"},
        {"2024-12-31 23:59:59.9995", EncodeDate(2025, 1, 1), "2025-01-01 00:00:00"},
        // Fractions past the millisecond round half up on their digits, whatever their length.
        {"2025-03-11 23:59:59.9996", EncodeDate(2025, 3, 12), "2025-03-12 00:00:00"},
        {"2025-03-11T23:59:59.9995000", EncodeDate(2025, 3, 12), "2025-03-12 00:00:00"},
        {"2025-03-11 23:59:59.9994999", EncodeDateTime(2025, 3, 11, 23, 59, 59, 999),
         "2025-03-11 23:59:59.999"},
        {"2025-03-11 12:00:00.5005", EncodeDateTime(2025, 3, 11, 12, 0, 0, 501), "2025-03-11 12:00:00.501"},
        {"2025-03-11 12:00:00.1235", EncodeDateTime(2025, 3, 11, 12, 0, 0, 124), "2025-03-11 12:00:00.124"},
        {"2025-03-11 12:00:00.05", EncodeDateTime(2025, 3, 11, 12, 0, 0, 50), "2025-03-11 12:00:00.050"},
        {"9999-12-31", EncodeDate(9999, 12, 31), "9999-12-31 00:00:00"},
        {"9999-12-31 23:59:59.999", EncodeDateTime(9999, 12, 31, 23, 59, 59, 999), "9999-12-31 23:59:59.999"},
        {"9999-12-31 23:59:59.9994", EncodeDateTime(9999, 12, 31, 23, 59, 59, 999),
         "9999-12-31 23:59:59.999"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Read);
        TDateTime value = -7;
        ASSERT_TRUE(TryParseStorageDateTime(c.Read, value));
        EXPECT_EQ(DateTimeToMSecs(value), DateTimeToMSecs(c.Value));
        EXPECT_EQ(StorageDateTimeText(value), c.Written);
        TDateTime again = -7;
        ASSERT_TRUE(TryParseStorageDateTime(StorageDateTimeText(value), again));
        EXPECT_EQ(DateTimeToMSecs(again), DateTimeToMSecs(value));
    }
}

TEST(StorageDateText, RefusesTextsOutsideTheRange) {
    // The first two round up past the last instant the writer can print.
    for (const char* text : {"9999-12-31 23:59:59.9995", "9999-12-31T23:59:59.99999999",
                             "0000-12-31 23:59:59", "10000-01-01", "9999-12-32", "9999-12-31 24:00:00"}) {
        TDateTime value = -7;
        EXPECT_FALSE(TryParseStorageDateTime(text, value)) << text;
        EXPECT_EQ(value, -7) << text;
    }
}

// A Julian day number reads as the instant its text twin reads as, to the millisecond: the same rounding
// gives both the same day.
TEST(StorageDateText, AJulianDayReadsAsItsTextTwin) {
    const double march12 = 2415018.5 + EncodeDate(2025, 3, 12);
    const struct {
        double Julian;
        const char* Text;
    } cases[] = {
        {march12 - 0.0004 / 86400, "2025-03-11 23:59:59.9996"},
        {march12 - 0.0006 / 86400, "2025-03-11 23:59:59.9994"},
        {march12 + 0.75, "2025-03-12 18:00:00"},
        {march12 + 0.5 + 0.0123456 / 86400, "2025-03-12 12:00:00.0123456"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TDateTime fromNumber = -7, fromText = -7;
        ASSERT_TRUE(TryJulianDayToDateTime(c.Julian, fromNumber));
        ASSERT_TRUE(TryParseStorageDateTime(c.Text, fromText));
        EXPECT_EQ(fromNumber, fromText);
        EXPECT_EQ(DateOf(fromNumber), DateOf(fromText));
    }
}
