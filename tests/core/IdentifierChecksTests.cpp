/*
 * Checks the identifier helpers of the core library with table-driven GoogleTest cases. The
 * helpers cover text clean-up (space collapsing, digit extraction and document number
 * normalising), array index guarding, the PESEL, NIP and NRB check digits, and the fixed patterns
 * of postal, NFZ branch and occupation codes. Each table is walked in a loop with SCOPED_TRACE
 * holding the input, so a failing row names itself in the report. The owner-document test pins the
 * order in which OwnerIdDocumentError tries its rules, because only the message of the first
 * failing rule comes back.
 */
#include "core/IdentifierChecks.h"

#include <gtest/gtest.h>

#include "core/Exception.h"

namespace {

using namespace CivilContract;

// An input text and the exact string a normalising function must return for it.
struct TextCase {
    const char* in;
    const char* out;
};

// An input text and whether the checker must accept it.
struct CheckCase {
    const char* text;
    bool valid;
};

// NormalizeSpaces trims blanks and control characters at both ends and collapses each run of
// ordinary spaces inside to one. Tabs between words are left as they are, and multibyte letters
// pass through untouched.
TEST(IdentifierChecks, NormalizeSpacesAndDigitsOnly) {
    const TextCase spaces[] = {
        {"  Jan   Kowalski  ", "Jan Kowalski"},
        {"", ""},
        {"\t\r\n Anna \x01", "Anna"},
        {"a\t\tb", "a\t\tb"},  // only spaces collapse
        {"a     b  c", "a b c"},
        {"Łucja  Żak", "Łucja Żak"},
    };
    for (const auto& c : spaces) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(NormalizeSpaces(c.in), c.out);
    }
    // DigitsOnly keeps only ASCII digits. Separators and letters are dropped, and so are the two
    // non-ASCII digit characters in the third case, which leaves "3".
    const TextCase digits[] = {{"PL 526-000-12-52", "5260001252"}, {"abc", ""}, {"١٢3", "3"}, {"", ""}};
    for (const auto& c : digits) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(DigitsOnly(c.in), c.out);
    }
}

// CheckArrayIndex accepts 0..high inclusive, so index 0 with high 0 and the last index 4 with high
// 4 both pass.
TEST(IdentifierChecks, CheckArrayIndexRaisesOutsideTheArray) {
    EXPECT_NO_THROW(CheckArrayIndex(0, 0));
    EXPECT_NO_THROW(CheckArrayIndex(4, 4));
    struct Case {
        int64_t index, high;
        const char* message;
    };
    // Each rejected index raises ERangeError with a message that shows the index and the bounds. A
    // high of -1 leaves no valid index, and the 64-bit index is printed in full.
    const Case bad[] = {
        {-1, 4, "Indeks -1 poza zakresem tablicy (0..4)."},
        {5, 4, "Indeks 5 poza zakresem tablicy (0..4)."},
        {0, -1, "Indeks 0 poza zakresem tablicy (0..-1)."},  // an empty array
        {5000000000, 2, "Indeks 5000000000 poza zakresem tablicy (0..2)."},
    };
    for (const auto& c : bad) {
        try {
            CheckArrayIndex(c.index, c.high);
            // Reaching this line means nothing was thrown, so the expected message is reported as
            // the failure.
            ADD_FAILURE() << c.message;
        } catch (const ERangeError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// A PESEL must be exactly eleven ASCII digits with no blanks, carry the right check digit and
// encode a real calendar date. With the PESEL weights 1, 3, 7, 9 repeated, the first ten digits of
// 85031512344 sum to 106, and 10 - 6 = 4 is its last digit. That check alone rejects 85031512345.
TEST(IdentifierChecks, PeselNeedsElevenDigitsTheCheckDigitAndARealDate) {
    const CheckCase cases[] = {
        {"85031512344", true},   {"85031512351", true},   {"85031512345", false},  // wrong check digit
        {"85131512347", false},                                                    // month field 13
        {"50063101235", false},                                                    // 31 June
        {"80022904566", true},   // 29 February of a leap year
        {"77022904580", false},  // ... and of a common year
        {"00200100010", false},  // month field 20
        {"8503151234", false},   {"850315123440", false}, {"8503151234 ", false},
        {" 85031512344", false}, {"8503151234a", false},  {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsValidPesel(c.text), c.valid);
    }
}

// The month field also carries the century: 1..12 is the 1900s, +20 the 2000s, +40 the 2100s, +60
// the 2200s and +80 the 1800s. So 01322400028 has month 32, which is December 2001, and
// 90850177708 has month 85, which is May 1890. Fields that fit no band (13, 20, 93) and days that
// do not exist give no date.
TEST(IdentifierChecks, PeselBirthDateReadsTheCenturyFromTheMonth) {
    struct Case {
        const char* text;
        int year, month, day;  // year 0: no date
    };
    const Case cases[] = {
        {"85031512344", 1985, 3, 15}, {"01322400028", 2001, 12, 24},
        {"04412901232", 2104, 1, 29}, {"02700803622", 2202, 10, 8},
        {"90850177708", 1890, 5, 1},  {"99923100014", 1899, 12, 31},
        {"850315", 1985, 3, 15},  // six digits are enough; the check digit is not looked at
        {"85131512347", 0, 0, 0},     {"00200100010", 0, 0, 0},
        {"009301", 0, 0, 0},          {"77022904580", 0, 0, 0},
        {"85031", 0, 0, 0},           {"8503a5123", 0, 0, 0},
        {"850300", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Seeded with a nonzero value so the test proves that a failed read writes 0 back rather
        // than leaving the caller's date as it was.
        TDate date = 12345;
        EXPECT_EQ(PeselBirthDate(c.text, date), c.year != 0);
        EXPECT_EQ(date, c.year != 0 ? EncodeDate(c.year, c.month, c.day) : 0.0);
    }
}

// The sex comes from the tenth character alone, and an even digit means female. Apart from that,
// only the character count of eleven is checked, not the check digit or the other characters, and
// a multibyte letter counts as one character.
TEST(IdentifierChecks, FemalePeselLooksOnlyAtLengthAndTheTenthCharacter) {
    const CheckCase cases[] = {
        {"85031512344", true},   {"85031512351", false},
        {"85031512340", true},  // wrong check digit: still female
        {"ąbcdefghi8x", true},  // eleven characters, not bytes
        {"abcdefghi8x", true},   {"8503151234", false},
        {"850315123444", false}, {"850315123x4", false},
        {"abcdefghi9x", false},  {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsFemalePesel(c.text), c.valid);
    }
}

// A NIP is ten bare digits, where the sum of the first nine with weights 6, 5, 7, 2, 3, 4, 5, 6,
// 7, taken modulo 11, must equal the tenth. For 5260001252 the sum is 134, and 134 mod 11 = 2.
// Dashes and blanks are not stripped by this check.
TEST(IdentifierChecks, NipNeedsTenDigitsAndTheCheckDigit) {
    const CheckCase cases[] = {
        {"5260001252", true},   {"7790000008", true},     {"1060000010", true},
        {"5260001253", false},  {"526-000-12-52", false}, {"526000125", false},
        {"52600012520", false}, {" 5260001252", false},   {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsValidNip(c.text), c.valid);
    }
    // Remainder 10 for these nine digits: no tenth digit helps.
    for (char last = '0'; last <= '9'; ++last)
        EXPECT_FALSE(IsValidNip(std::string("123456789") + last)) << last;
}

// An NRB is 26 digits that pass the mod-97 check. Blanks at the ends are trimmed and the usual
// groups split by single spaces are accepted. A country prefix, dashes, or a tab mixed with an
// irregular space make it fail.
TEST(IdentifierChecks, NrbNeedsTwentySixDigitsAndTheMod97Check) {
    const CheckCase cases[] = {
        {"61109010140000071219812874", true},
        {"61 1090 1014 0000 0712 1981 2874", true},
        {" \t61109010140000071219812874 ", true},
        {"73102010260000000202030123", true},
        {"62109010140000071219812874", false},  // check digits off by one
        {"61109010140000071219812875", false},
        {"PL61109010140000071219812874", false},
        {"PL 61 1090 1014 0000 0712 1981 2874", false},
        {"61-1090-1014-0000-0712-1981-2874", false},
        {"61\t1090101400000712198128 74", false},
        {"6110901014000007121981287", false},    // 25 digits
        {"611090101400000712198128740", false},  // 27 digits
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsValidNrb(c.text), c.valid);
    }
}

// Postal codes are exactly two digits, an ASCII hyphen and three digits, and no other dash
// character is accepted. NFZ branches are two digits from 01 to 16 followed by R in either case.
// Occupation codes are exactly six digits, all zeros included.
TEST(IdentifierChecks, PostalNfzAndOccupationForms) {
    const CheckCase postal[] = {{"00-950", true},  {"31-000", true},  {"00950", false},   {"009-50", false},
                                {"0-0950", false}, {"00-95a", false}, {" 00-950", false}, {"00–950", false}};
    for (const auto& c : postal) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsValidPostalCode(c.text), c.valid);
    }
    const CheckCase nfz[] = {{"01R", true},  {"16R", true}, {"16r", true},  {"07R", true},  {"00R", false},
                             {"17R", false}, {"1R", false}, {"01X", false}, {"0AR", false}, {"01R ", false}};
    for (const auto& c : nfz) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsValidNfzBranch(c.text), c.valid);
    }
    const CheckCase occupation[] = {{"411003", true},   {"000000", true},  {"41100", false},
                                    {"4110033", false}, {"41100a", false}, {"411 003", false}};
    for (const auto& c : occupation) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsValidOccupationCode(c.text), c.valid);
    }
}

// Normalising drops spaces and hyphens and upper-cases only ASCII letters, so a Polish lower-case
// letter and an inner tab are kept as they were.
TEST(IdentifierChecks, NormalizeIdDocumentNumber) {
    const TextCase cases[] = {{" abc 123-456 ", "ABC123456"},
                              {"ab-cd ef", "ABCDEF"},
                              {"", ""},
                              {"żab12", "żAB12"},
                              {"a\tb", "A\tB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(NormalizeIdDocumentNumber(c.in), c.out);
    }
}

// Type 0 means no document, 1 an ID card and 2 a passport or other document, and any other type
// fails first, even with an empty number. The later rules run in this order: an empty normalised
// number with type 1 or 2, a number without a type, more than nine characters, a character that is
// not a letter or digit, and the ID card pattern of three letters and six digits. Length counts
// characters, not bytes, so "ĄBC123456" has nine characters in ten bytes and gets past the length
// rule.
TEST(IdentifierChecks, OwnerIdDocumentErrorTakesTheFirstFailingRule) {
    const std::string chooseType = "Wybierz rodzaj dokumentu tożsamości właściciela.";
    const std::string giveNumber = "Podaj serię i numer dokumentu tożsamości właściciela.";
    const std::string typeForNumber =
        "Wybierz rodzaj dokumentu tożsamości właściciela (dowód osobisty albo paszport lub inny dokument).";
    const std::string tooLong = "Seria i numer dokumentu tożsamości właściciela mają najwyżej 9 znaków.";
    const std::string lettersDigits =
        "Seria i numer dokumentu tożsamości właściciela - tylko litery i cyfry.";
    const std::string idCard = "Seria i numer dowodu osobistego - 3 litery i 6 cyfr (np. ABC123456).";
    struct Case {
        int type;
        const char* number;
        std::string message;
    };
    const Case cases[] = {
        {0, "", ""},
        {0, "  - ", ""},  // normalises to nothing
        {1, "abc 123-456", ""},
        {1, "ABC123456", ""},
        {2, "1A2B3C4D5", ""},
        {2, "X1", ""},
        {3, "ABC123456", chooseType},
        {-1, "", chooseType},
        {1, " ", giveNumber},
        {2, "", giveNumber},
        {0, "ABC123456", typeForNumber},
        {1, "ABC1234567", tooLong},
        {2, "ĄBC123456Ż", tooLong},  // the length rule comes before the character rule
        {1, "ĄBC123456", lettersDigits},
        {2, "AB.123", lettersDigits},
        {1, "AB1234567", idCard},  // two letters and seven digits
        {1, "ABC12345", idCard},
        {1, "ABCD12345", idCard},
        {1, "1BC123456", idCard},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.number);
        EXPECT_EQ(OwnerIdDocumentError(c.type, c.number), c.message);
    }
}

}  // namespace
