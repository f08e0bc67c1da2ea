/*
 * Checks the date and date-time text helpers: zero gives empty text, a value with no whole day
 * prints only in the date-time form, and other format settings change the layout and separators.
 */
#include <gtest/gtest.h>

#include "foundation/uAppDateText.h"

namespace {

TEST(AppDateText, EmptyForNoDate) {
    struct TCase {
        TDateTime Value;
        const char* Date;
        const char* DateTime;
    };
    // 0.5 and -0.75 have day part 0, so DateText is empty, but DateTimeText shows day zero,
    // 30.12.1899, at 12:00 and 18:00; the -0.75 case shows the time from 0.75 of a day.
    const TCase cases[] = {
        {0, "", ""},
        {0.5, "", "30.12.1899 12:00"},
        {-0.75, "", "30.12.1899 18:00"},
        {1, "31.12.1899", "31.12.1899 00:00"},
        {EncodeDateTime(2024, 3, 9, 7, 5, 59, 0), "09.03.2024", "09.03.2024 07:05"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(AppDateText::DateText(c.Value), c.Date);
        EXPECT_EQ(AppDateText::DateTimeText(c.Value), c.DateTime);
    }
}

TEST(AppDateText, OtherSettings) {
    TFormatSettings iso;
    iso.ShortDateFormat = "yyyy/mm/dd";
    iso.DateSeparator = '-';
    iso.ShortTimeFormat = "hh:nn:ss";
    iso.TimeSeparator = '.';
    TDateTime value = EncodeDateTime(2024, 3, 9, 7, 5, 59, 0);
    // The expected text shows "/" replaced by DateSeparator and ":" replaced by TimeSeparator.
    EXPECT_EQ(AppDateText::DateTextWithSettings(value, iso), "2024-03-09");
    EXPECT_EQ(AppDateText::DateTimeTextWithSettings(value, iso), "2024-03-09 07.05.59");
}

}  // namespace
