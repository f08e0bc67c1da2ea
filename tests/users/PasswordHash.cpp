// Stored password hashes: the current PBKDF2 form, its parser, the legacy MD5 form and upgrades.
// Known answers were computed independently with Python's hashlib.
#include <gtest/gtest.h>

#include "foundation/uFileEncryption.h"
#include "users/uUser.h"

namespace {

// Copies the raw chars of the text, so a UTF-8 literal such as the Polish password below becomes
// its UTF-8 bytes unchanged.
TBytes Bytes(std::string_view text) {
    return TBytes(text.begin(), text.end());
}

// Base64 of n zero bytes.
std::string ZeroBase64(int n) {
    // Each full group of three zero bytes encodes to "AAAA", and a remainder of one or two bytes
    // adds "AA==" or "AAA=". For example, n = 16 gives five groups plus "AA==" (24 characters),
    // and n = 32 gives ten groups plus "AAA=" (44 characters).
    std::string s;
    for (int i = 0; i < n / 3; ++i) s += "AAAA";
    if (n % 3 == 1) s += "AA==";
    if (n % 3 == 2) s += "AAA=";
    return s;
}

// A current-form text with the given pieces; salt and key are zero bytes of the given sizes.
std::string HashText(std::string_view scheme, std::string_view iterations, int saltBytes, int keyBytes) {
    // The pieces are joined verbatim with "$", so a case can put a bad count or an upper-case
    // scheme into an otherwise well-formed text.
    return std::string(scheme) + "$" + std::string(iterations) + "$" + ZeroBase64(saltBytes) + "$" +
           ZeroBase64(keyBytes);
}

// The expected strings pin the whole stored form: scheme, count, Base64 salt and Base64 key. A
// change in the encoding or in the derivation fails here.
TEST(PasswordHash, HashPasswordWith_MatchesAnIndependentPbkdf2) {
    EXPECT_EQ(HashPasswordWith("zażółć gęślą", Bytes("saltSALTsaltSALT"), 1000),
              "pbkdf2-sha256$1000$c2FsdFNBTFRzYWx0U0FMVA==$0e9RkQo5iL2/3zBbxUcZOnxNsgKbtWN5BChDXUAYzKY=");
    // The empty password is derived from the single byte 0xFF.
    EXPECT_EQ(HashPasswordWith("", Bytes("12345678"), 1000),
              "pbkdf2-sha256$1000$MTIzNDU2Nzg=$GvmpW4Dp5O8xVb7AsrX+ePKndktNB4oTS0A25nSUhMw=");
}

TEST(PasswordHash, HashPasswordWith_RefusesCountsOutsideTheRangeAndShortSalts) {
    // The counts 999 and 10000001 sit one step outside 1000..10000000, and zero and a negative
    // count are also checked. Each must raise ERangeError with the same message, and ADD_FAILURE
    // names any count that got through.
    for (int32_t count : {999, 10000001, 0, -5}) {
        try {
            HashPasswordWith("x", Bytes("12345678"), count);
            ADD_FAILURE() << count;
        } catch (const ERangeError& e) {
            EXPECT_STREQ(e.what(), "Liczba iteracji PBKDF2 musi być w zakresie 1000..10000000.");
        }
    }
    // A 7-byte salt is one short of the 8-byte minimum, and it is refused with EArgumentException
    // rather than the range error.
    try {
        HashPasswordWith("x", Bytes("1234567"), 1000);
        ADD_FAILURE();
    } catch (const EArgumentException& e) {
        EXPECT_STREQ(e.what(), "Sól hasła musi mieć co najmniej 8 bajtów.");
    }
}

TEST(PasswordHash, HashPassword_NewHashesHaveTheFixedShapeAndFreshSalt) {
    const std::string a = HashPassword("tajne");
    const std::string b = HashPassword("tajne");
    // 90 = 21 for "pbkdf2-sha256$600000$" + 24 for the Base64 of a 16-byte salt + 1 for "$" + 44
    // for the Base64 of a 32-byte key.
    EXPECT_EQ(a.size(), 90u);
    EXPECT_EQ(a.rfind("pbkdf2-sha256$600000$", 0), 0u);
    // The same password hashes differently on each call because each call draws its own salt.
    EXPECT_NE(a, b);
    TPasswordHashParts parts;
    ASSERT_TRUE(TryParsePasswordHash(a, parts));
    EXPECT_EQ(parts.Iterations, 600000);
    EXPECT_EQ(parts.Salt.size(), 16u);
    EXPECT_EQ(parts.Key.size(), 32u);
    EXPECT_TRUE(VerifyPassword("tajne", a));
    EXPECT_FALSE(VerifyPassword("Tajne", a));
    // 600000 is the count new hashes get, so a fresh hash is not flagged.
    EXPECT_FALSE(PasswordHashNeedsUpgrade(a));
}

TEST(PasswordHash, ParsingAcceptsOnlyTheExactForm) {
    // "count beyond 32 bits" is 4294968296 = 2^32 + 1000, so truncating it to 32 bits would leave
    // the valid count 1000. The parser must refuse it rather than wrap. The "surrounded by blanks"
    // case shows that outer whitespace is trimmed, while a trailing "$" makes a fifth piece and
    // fails.
    const struct {
        const char* Name;
        std::string Text;
        bool Parses;
        int32_t Iterations;
    } cases[] = {
        {"lowest count", HashText("pbkdf2-sha256", "1000", 16, 32), true, 1000},
        {"highest count", HashText("pbkdf2-sha256", "10000000", 16, 32), true, 10000000},
        {"count 999", HashText("pbkdf2-sha256", "999", 16, 32), false, 0},
        {"count 10000001", HashText("pbkdf2-sha256", "10000001", 16, 32), false, 0},
        {"count beyond 32 bits", HashText("pbkdf2-sha256", "4294968296", 16, 32), false, 0},
        {"count not a number", HashText("pbkdf2-sha256", "6e5", 16, 32), false, 0},
        {"upper-case scheme", HashText("PBKDF2-SHA256", "600000", 16, 32), false, 0},
        {"salt of 8 bytes", HashText("pbkdf2-sha256", "600000", 8, 32), true, 600000},
        {"salt of 7 bytes", HashText("pbkdf2-sha256", "600000", 7, 32), false, 0},
        {"key of 31 bytes", HashText("pbkdf2-sha256", "600000", 16, 31), false, 0},
        {"key of 33 bytes", HashText("pbkdf2-sha256", "600000", 16, 33), false, 0},
        {"fifth piece", HashText("pbkdf2-sha256", "600000", 16, 32) + "$", false, 0},
        {"three pieces", "pbkdf2-sha256$600000$AAAAAAAAAAAAAAAAAAAAAA==", false, 0},
        {"salt not Base64", "pbkdf2-sha256$600000$AAAA!AAAAAAA$" + ZeroBase64(32), false, 0},
        {"surrounded by blanks", " \r\n" + HashText("pbkdf2-sha256", "700000", 16, 32) + "\n ", true, 700000},
        {"empty", "", false, 0},
    };
    for (const auto& c : cases) {
        TPasswordHashParts parts;
        // Iterations is preset to 123 so the test can show that a failed parse resets the parts to
        // 0 and an empty key, instead of leaving stale values.
        parts.Iterations = 123;
        EXPECT_EQ(TryParsePasswordHash(c.Text, parts), c.Parses) << c.Name;
        EXPECT_EQ(parts.Iterations, c.Iterations) << c.Name;
        EXPECT_EQ(parts.Key.size(), c.Parses ? 32u : 0u) << c.Name;
        EXPECT_EQ(IsValidPasswordHash(c.Text), c.Parses) << c.Name;
        // An upgrade is expected for any text that does not parse and for counts under 600000. For
        // example, "lowest count" (1000) is flagged, while "highest count" (10000000) is not.
        EXPECT_EQ(PasswordHashNeedsUpgrade(c.Text), !c.Parses || c.Iterations < 600000) << c.Name;
        if (!c.Parses) {
            // Text that does not parse never verifies, not even against the empty password.
            EXPECT_FALSE(VerifyPassword("", c.Text)) << c.Name;
        }
    }
}

TEST(PasswordHash, VerifyPassword_StoredFormWithBlanksAndEmptyPassword) {
    const std::string stored =
        "pbkdf2-sha256$1000$c2FsdFNBTFRzYWx0U0FMVA==$0e9RkQo5iL2/3zBbxUcZOnxNsgKbtWN5BChDXUAYzKY=";
    EXPECT_TRUE(VerifyPassword("zażółć gęślą", stored));
    // Blanks and line ends around the stored text are trimmed before parsing.
    EXPECT_TRUE(VerifyPassword("zażółć gęślą", "  " + stored + "\r\n"));
    EXPECT_FALSE(VerifyPassword("zazolc gesla", stored));
    EXPECT_FALSE(VerifyPassword("", stored));

    const std::string empty = "pbkdf2-sha256$1000$MTIzNDU2Nzg=$GvmpW4Dp5O8xVb7AsrX+ePKndktNB4oTS0A25nSUhMw=";
    EXPECT_TRUE(VerifyPassword("", empty));
    // The password itself is not trimmed: a single space is a different password from the empty
    // one.
    EXPECT_FALSE(VerifyPassword(" ", empty));
    EXPECT_FALSE(VerifyPassword("a", empty));
}

TEST(PasswordHash, LegacyMd5_VerifiedInAnyCaseAndAlwaysFlaggedForUpgrade) {
    // The legacy form is lower-case hex MD5 of the password's bytes.
    EXPECT_EQ(LegacyPasswordHash("password"), "5f933566e6a228758725650790720349");
    EXPECT_EQ(LegacyPasswordHash("zażółć"), "88c3987377996331a4623f5e95aa788f");  // the UTF-8 bytes
    // Stored legacy text matches in either letter case and after trimming. It counts as valid, yet
    // it is always flagged for upgrade.
    for (const char* stored : {"5f933566e6a228758725650790720349", "5F4DCC3B5AA765D61D8327DEB882CF99",
                               " 5f933566e6a228758725650790720349\r\n"}) {
        EXPECT_TRUE(IsLegacyPasswordHash(stored)) << stored;
        EXPECT_TRUE(IsValidPasswordHash(stored)) << stored;
        EXPECT_TRUE(VerifyPassword("password", stored)) << stored;
        EXPECT_FALSE(VerifyPassword("Password", stored)) << stored;
        EXPECT_TRUE(PasswordHashNeedsUpgrade(stored)) << stored;
    }
    // Exactly 32 hex digits are required, so 31 digits, 33 digits and a non-hex 'g' are all
    // refused.
    for (const char* text : {"5f4dcc3b5aa765d61d8327deb882cf9", "5f933566e6a228758725650790720349a",
                             "5f4dcc3b5aa765d61d8327deb882cf9g"})
        EXPECT_FALSE(IsLegacyPasswordHash(text)) << text;
}

TEST(PasswordHash, UserRecordSetsChecksAndReportsItsPassword) {
    // A default TUser has no password. SetPassword stores a hash that CheckPassword then verifies.
    TUser user;
    EXPECT_FALSE(user.HasPassword());
    user.SetPassword("nowe hasło");
    EXPECT_TRUE(user.HasPassword());
    EXPECT_TRUE(user.CheckPassword("nowe hasło"));
    EXPECT_FALSE(user.CheckPassword("stare"));
}

TEST(PasswordHash, DerivePasswordKey_KnownPbkdf2Answer) {
    // The derived key is 32 bytes, the same length the stored form requires for its key piece.
    EXPECT_EQ(DerivePasswordKey("password", Bytes("salt"), 4096),
              (TBytes{0xc5, 0xe4, 0x78, 0xd5, 0x92, 0x88, 0xc8, 0x41, 0xaa, 0x53, 0x0d,
                      0xb6, 0x84, 0x5c, 0x4c, 0x8d, 0x96, 0x28, 0x93, 0xa0, 0x01, 0xce,
                      0x4e, 0x11, 0xa4, 0x96, 0x38, 0x73, 0xaa, 0x98, 0x13, 0x4a}));
    // A negative count is refused by the derivation, never wrapped into a huge unsigned one.
    EXPECT_THROW(DerivePasswordKey("password", Bytes("salt"), -1), EFileEncryption);
}

TEST(PasswordHash, BytesEqualConstantTime_LengthAndEveryByteCount) {
    // Two empty inputs are equal. A difference in the last byte or in the first byte, or a length
    // mismatch, each gives false.
    EXPECT_TRUE(BytesEqualConstantTime({}, {}));
    EXPECT_TRUE(BytesEqualConstantTime({1, 2, 3}, {1, 2, 3}));
    EXPECT_FALSE(BytesEqualConstantTime({1, 2, 3}, {1, 2, 4}));
    EXPECT_FALSE(BytesEqualConstantTime({0, 2, 3}, {1, 2, 3}));
    EXPECT_FALSE(BytesEqualConstantTime({1, 2}, {1, 2, 3}));
}

}  // namespace
