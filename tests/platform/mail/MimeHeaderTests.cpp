// Header texts: what stays as it is, what becomes RFC 2047 words, and that words never split a
// character or pass the 75-character limit.
#include <gtest/gtest.h>

#include "core/Text.h"
#include "platform/mail/MimeMessage.h"

using namespace Mail;

// CR and LF are removed, not encoded. Text that already looks like an encoded word is itself
// encoded, and non-ASCII text becomes a base64 UTF-8 word.
TEST(MimeHeader, PlainAsciiStaysAndEverythingElseBecomesShortUtf8Words) {
    EXPECT_EQ(EncodeHeaderText("Wniosek urlopowy WU/1/2025"), "Wniosek urlopowy WU/1/2025");
    EXPECT_EQ(EncodeHeaderText("Urlop\r\nBcc: x"), "UrlopBcc: x");
    EXPECT_EQ(EncodeHeaderText("=?UTF-8?B?eA==?="), "=?UTF-8?B?PT9VVEYtOD9CP2VBPT0/PQ==?=");
    EXPECT_EQ(EncodeHeaderText("żółw"), "=?UTF-8?B?xbzDs8WCdw==?=");

    // Long mixed text has to fold onto more than two lines. Each trimmed line must be one encoded
    // word of at most 75 characters, so even the plain "x" tail ends up encoded.
    const std::string polish = "Zażółć gęślą jaźń, ąęśćżźńłó ĄĘŚĆŻŹŃŁÓ — wniosek do decyzji " + std::string(60, 'x');
    const std::vector<std::string> lines = SplitString(EncodeHeaderText(polish), '\n');
    ASSERT_GT(lines.size(), 2u);
    for (const std::string& line : lines) {
        const std::string word = Trim(line);
        EXPECT_LE(word.size(), 75u) << word;
        EXPECT_EQ(word.rfind("=?UTF-8?B?", 0), 0u) << word;
    }
}

TEST(MimeHeader, MailboxListsSplitOutsideQuotesAndAngles) {
    // Commas and semicolons both separate entries and empty entries are skipped. A comma inside
    // quotes stays in the display name, and an address given only in angle brackets gets an empty
    // name.
    const auto list = ParseMailboxList(" jan@x.pl ,, \"Nowak, Anna\" <anna@x.pl>; <b@x.pl>;");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Address, "jan@x.pl");
    EXPECT_EQ(list[1].DisplayName, "Nowak, Anna");
    EXPECT_EQ(list[1].Address, "anna@x.pl");
    EXPECT_EQ(list[2].Address, "b@x.pl");
    EXPECT_EQ(list[2].DisplayName, "");
}
