// Base32, HOTP/TOTP codes against the RFC vectors and oathtool, the acceptance window and replay rule,
// the authenticator address and recovery codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <regex>

#include "core/DateTime.h"
#include "users/uTotp.h"

namespace {

// RFC 4226 / RFC 6238 test secret "12345678901234567890".
const std::string RfcSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

TBytes Bytes(std::string_view text) {
    return TBytes(text.begin(), text.end());
}

// Runs a shell command and returns its first output line.
std::string RunLine(const std::string& command) {
    // Error markers are returned instead of output so that an EXPECT_EQ against a code fails with
    // the reason shown. Only the first line, up to 255 chars, is read, and trailing CR/LF is
    // stripped.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "<popen failed>";
    char buffer[256] = {};
    std::string line = fgets(buffer, sizeof buffer, pipe) ? buffer : "";
    const int status = pclose(pipe);
    if (status != 0) return "<exit " + std::to_string(status) + ">";
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// Returns the ETotpError message, or "<no error>" if nothing was thrown. Other exceptions
// propagate.
std::string ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ETotpError& e) {
        return e.Message();
    }
    return "<no error>";
}

// These are RFC 4648 vectors without padding, so the encoder emits no "=".
TEST(Base32, Rfc4648VectorsBothWays) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "MY"},
        {"fo", "MZXQ"},
        {"foo", "MZXW6"},
        {"foob", "MZXW6YQ"},
        {"fooba", "MZXW6YTB"},
        {"foobar", "MZXW6YTBOI"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Base32Encode(Bytes(plain)), encoded);
        EXPECT_EQ(Base32Decode(encoded), Bytes(plain));
    }
    EXPECT_EQ(Base32Encode(Bytes("12345678901234567890")), RfcSecret);
}

TEST(Base32, DecodeAcceptsLowerCaseAndSeparatorsAndNamesABadCharacter) {
    // Decoding upper-cases the input and skips spaces, hyphens, tabs and "=" anywhere, even in the
    // middle of the text.
    EXPECT_EQ(Base32Decode("mzxw 6-yt\tbo=i=="), Bytes("foobar"));
    // Text made only of separators decodes to no bytes without an error.
    EXPECT_EQ(Base32Decode(" -= "), TBytes{});
    // The Base32 alphabet has no 0, 1, 8 or 9. A non-ASCII letter and '+' are refused too, and the
    // message quotes the whole offending character.
    for (const char* bad : {"0", "1", "8", "9", "ą", "+"})
        EXPECT_EQ(ErrorOf([&] { Base32Decode(std::string("MZXW") + bad); }),
                  std::string("Niepoprawny znak „") + bad + "” w kluczu aplikacji uwierzytelniającej.");
}

TEST(TotpSecret, NewSecretsAreThirtyTwoCharactersOfTwentyRandomBytes) {
    // 20 bytes = 160 bits, and 160 / 5 = 32 characters with no padding.
    const std::string a = NewTotpSecret();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(Base32Decode(a).size(), 20u);
    EXPECT_TRUE(IsValidTotpSecret(a));
    EXPECT_NE(a, NewTotpSecret());
}

TEST(TotpSecret, UsableOnlyFromTenBytes) {
    // 16 characters × 5 = 80 bits = 10 bytes, while 15 characters = 75 bits gives only 9 whole
    // bytes. The digit '1' is outside the alphabet.
    EXPECT_TRUE(IsValidTotpSecret("ABCDEFGHIJKLMNOP"));  // 16 characters = 10 bytes
    EXPECT_FALSE(IsValidTotpSecret("ABCDEFGHIJKLMNO"));  // 9 bytes
    EXPECT_FALSE(IsValidTotpSecret("ABCDEFGHIJKLMNO1"));
    EXPECT_FALSE(IsValidTotpSecret(""));
}

TEST(TotpSecret, FormattedInGroupsOfFour) {
    EXPECT_EQ(FormatTotpSecret(RfcSecret.substr(0, 16)), "GEZD GNBV GY3T QOJQ");
    // Spaces are dropped but the hyphen counts as a character, so "GEZD-GNBV" regroups as "GEZD",
    // "-GNB", "V".
    EXPECT_EQ(FormatTotpSecret("ge zd-g nbv"), "GEZD -GNB V");
    EXPECT_EQ(FormatTotpSecret(""), "");
}

TEST(TotpCode, Rfc4226HotpVectors) {
    const char* expected[] = {"755224", "287082", "359152", "969429", "338314",
                              "254676", "287922", "162583", "399871", "520489"};
    // The counter is used directly as the HOTP counter, with 6 digits.
    for (uint64_t counter = 0; counter < 10; ++counter)
        EXPECT_EQ(TotpCode(RfcSecret, counter, 6), expected[counter]) << counter;
}

TEST(TotpCode, Rfc6238Sha1VectorsThroughTheTimeStep) {
    const std::pair<int64_t, const char*> vectors[] = {
        {59, "94287082"},         {1111111109, "07081804"}, {1111111111, "14050471"},
        {1234567890, "89005924"}, {2000000000, "69279037"}, {20000000000, "65353130"},
    };
    // Unix seconds become a 30-second step before the code is computed. 20000000000 lies beyond
    // 32-bit seconds.
    for (const auto& [unix, code] : vectors)
        EXPECT_EQ(TotpCode(RfcSecret, uint64_t(TotpTimeStep(UnixToDateTime(unix))), 8), code) << unix;
}

TEST(TotpCode, TimeStepRoundsDownAlsoBeforeTheEpoch) {
    // The step is floored: 29.999 s is step 0 and 30 s is step 1. One second before the epoch
    // gives -1, where truncation toward zero would give 0.
    const TDateTime epoch = EncodeDateTime(1970, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(TotpTimeStep(epoch), 0);
    EXPECT_EQ(TotpTimeStep(EncodeDateTime(1970, 1, 1, 0, 0, 29, 999)), 0);
    EXPECT_EQ(TotpTimeStep(EncodeDateTime(1970, 1, 1, 0, 0, 30, 0)), 1);
    EXPECT_EQ(TotpTimeStep(epoch - OneSecond), -1);
}

TEST(TotpCode, RefusesSecretsThatDecodeBadlyOrToNothing) {
    // A secret that is empty, or made only of separators, gets the missing-key message. A bad
    // character gets its own message.
    EXPECT_EQ(ErrorOf([] { TotpCode("", 1, 6); }), "Brak klucza aplikacji uwierzytelniającej.");
    EXPECT_EQ(ErrorOf([] { TotpCode("== -", 1, 6); }), "Brak klucza aplikacji uwierzytelniającej.");
    EXPECT_EQ(ErrorOf([] { TotpCode("ABC1", 1, 6); }),
              "Niepoprawny znak „1” w kluczu aplikacji uwierzytelniającej.");
}

TEST(TotpCode, AgreesWithOathtool) {
    // The counter 0x1FFFFFFFF needs more than 32 bits. The test requires oathtool on PATH;
    // otherwise RunLine returns an exit marker and each comparison fails.
    for (int i = 0; i < 4; ++i) {
        const std::string secret = NewTotpSecret();
        for (uint64_t counter : {0ull, 1ull, 56789012ull, 0x1FFFFFFFFull}) {
            const std::string command = "oathtool -b -c " + std::to_string(counter) + " " + secret;
            EXPECT_EQ(TotpCode(secret, counter, 6), RunLine(command)) << command;
        }
    }
}

TEST(TotpCode, LocalClockConvertedToUtcAgreesWithOathtoolInTheSameZone) {
    // The test runs with TZ pinned to Europe/Warsaw; oathtool reads the same local text in that zone.
    setenv("TZ", "Europe/Warsaw", 1);
    tzset();
    const struct {
        int Month, Day, Hour;
        const char* Text;
    } instants[] = {{7, 1, 14, "2024-07-01 14:00:10"}, {1, 15, 9, "2024-01-15 09:00:10"}};
    for (const auto& at : instants) {
        const TDateTime local = EncodeDateTime(2024, at.Month, at.Day, at.Hour, 0, 10, 0);
        const std::string ours = TotpCode(RfcSecret, uint64_t(TotpTimeStep(LocalToUtc(local))), 6);
        const std::string command =
            std::string("TZ=Europe/Warsaw oathtool --totp -b -N '") + at.Text + "' " + RfcSecret;
        EXPECT_EQ(ours, RunLine(command)) << command;
    }
}

// T is the 30-second step containing Now. CodeAt gives the 6-digit code for an absolute step.
class VerifyTotpTest : public ::testing::Test {
protected:
    const std::string Secret = RfcSecret;
    const TDateTime Now = UnixToDateTime(1700000015);  // 15 s into its step
    const int64_t T = 1700000015 / 30;
    std::string CodeAt(int64_t step) const { return TotpCode(Secret, uint64_t(step), 6); }
};

TEST_F(VerifyTotpTest, WindowOfOneStepEitherSideAndStrictlyAfterTheLastAcceptedStep) {
    // A code is accepted within one step either side of T, and only if its step is strictly
    // greater than the last accepted step. For example, last = T refuses a code for T but accepts
    // T+1, and last = T-2 accepts T-1. An absolute 0 means no step has been used yet.
    const struct {
        int CodeOffset;
        int64_t LastStep;  // absolute when not an offset
        bool LastIsOffset;
        bool Accepted;
    } cases[] = {
        {0, 0, false, true},  {-1, 0, false, true}, {1, 0, false, true}, {-2, 0, false, false},
        {2, 0, false, false}, {0, 0, true, false},  {1, 0, true, true},  {-1, -1, true, false},
        {0, -1, true, true},  {1, 1, true, false},  {0, 1, true, false}, {-1, -2, true, true},
    };
    for (const auto& c : cases) {
        const int64_t last = c.LastIsOffset ? T + c.LastStep : c.LastStep;
        int64_t matched = 99;
        EXPECT_EQ(VerifyTotp(Secret, CodeAt(T + c.CodeOffset), Now, last, matched), c.Accepted)
            << "code offset " << c.CodeOffset << " last " << last;
        // matched is preset to 99 so the test can show that it receives the accepted step, or 0 on
        // any refusal.
        EXPECT_EQ(matched, c.Accepted ? T + c.CodeOffset : 0) << "code offset " << c.CodeOffset;
    }
}

TEST_F(VerifyTotpTest, TypedFormsAndMalformedInput) {
    const std::string code = CodeAt(T);
    int64_t matched = 0;
    // A space or hyphen inside the code and blanks around it are tolerated.
    for (const std::string& typed : {code.substr(0, 3) + " " + code.substr(3),
                                     code.substr(0, 3) + "-" + code.substr(3), "\t" + code + " "})
        EXPECT_TRUE(VerifyTotp(Secret, typed, Now, 0, matched)) << typed;
    // Five digits, seven digits, a letter, a dot and empty input are each refused.
    for (const std::string& typed :
         {code.substr(0, 5), code + "0", code.substr(0, 5) + "a", code + ".", std::string()})
        EXPECT_FALSE(VerifyTotp(Secret, typed, Now, 0, matched)) << typed;
    // Unlike TotpCode, a short or malformed secret makes VerifyTotp return false rather than
    // throw.
    EXPECT_FALSE(VerifyTotp("ABCDEFGH", code, Now, 0, matched));            // under 10 bytes
    EXPECT_FALSE(VerifyTotp("GEZDGNBV1", code, Now, 0, matched));           // bad character, no exception
    EXPECT_FALSE(VerifyTotp(Secret.substr(0, 16), code, Now, 0, matched));  // another secret
}

TEST(TotpTexts, CodeDigitsKeepsDigitsSkipsSeparatorsRefusesTheRest) {
    // Only ASCII digits are kept, and space, hyphen and tab are skipped. Any other character,
    // including non-ASCII digits, makes the whole result empty.
    const std::pair<const char*, const char*> cases[] = {
        {"123 456", "123456"}, {"12-34\t56", "123456"}, {" ", ""}, {"12a456", ""}, {"١٢٣", ""}, {"1.2", ""},
    };
    for (const auto& [typed, digits] : cases) EXPECT_EQ(CodeDigits(typed), digits) << typed;
}

TEST(TotpTexts, TextEqualConstantTime) {
    EXPECT_TRUE(TextEqualConstantTime("123456", "123456"));
    EXPECT_TRUE(TextEqualConstantTime("", ""));
    EXPECT_FALSE(TextEqualConstantTime("123456", "123457"));
    EXPECT_FALSE(TextEqualConstantTime("023456", "123456"));
    EXPECT_FALSE(TextEqualConstantTime("12345", "123456"));
}

TEST(TotpTexts, UriEncodeKeepsOnlyUnreservedCharacters) {
    // RFC 3986 unreserved characters pass through. Every other byte is percent-encoded in
    // upper-case hex, so "ż" becomes its two UTF-8 bytes, %C5%BC.
    EXPECT_EQ(UriEncode("Az09-._~"), "Az09-._~");
    EXPECT_EQ(UriEncode("a b@c:d/ż"), "a%20b%40c%3Ad%2F%C5%BC");
}

TEST(TotpTexts, TotpUriCleansIssuerAccountAndSecret) {
    // The issuer is trimmed and its colon removed, since the label uses ':' to separate issuer and
    // account. The secret is upper-cased and stripped of spaces. Algorithm, digits and period are
    // fixed.
    EXPECT_EQ(TotpUri(" Quillmere: Firma ", "jan kowalski@firma.pl", "gezd gnbv gy3t qojq"),
              "otpauth://totp/Quillmere%20Firma:jan%20kowalski%40firma.pl?secret=GEZDGNBVGY3TQOJQ"
              "&issuer=Quillmere%20Firma&algorithm=SHA1&digits=6&period=30");
}

TEST(RecoveryCodes, EveryDigitFromBytesBelow250) {
    // Bytes of 250 and above are skipped, and the rest give their value mod 10. The first draw
    // yields 0, 9, 0, 9, 3, skipping 250, 255 and 251. The second adds 7, 8, 9, skipping 252,
    // which makes "0909-3789"; each draw asks for 8 bytes.
    std::deque<TBytes> draws{{250, 255, 0, 9, 10, 249, 123, 251}, {7, 8, 252, 99, 100, 1, 2, 3}};
    std::vector<int> requested;
    auto source = [&](int count) {
        requested.push_back(count);
        TBytes next = draws.front();
        draws.pop_front();
        return next;
    };
    EXPECT_EQ(NewRecoveryCode(source), "0909-3789");
    EXPECT_EQ(requested, (std::vector<int>{8, 8}));
}

TEST(RecoveryCodes, FreshCodesHaveTheShownForm) {
    // The shown form is four digits, a hyphen and four digits. The hash is 64 hex characters.
    const std::regex form(R"(\d{4}-\d{4})");
    const std::string a = NewRecoveryCode();
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_EQ(RecoveryCodeHash(a).size(), 64u);
}

TEST(RecoveryCodes, HashOfTheEightDigitsWhateverTheSeparators) {
    // Only the eight digits are hashed, whatever the separators. A wrong digit count or an
    // underscore gives an empty hash.
    const std::string expected = "ef797c8118f02dfb649607dd5d3f8c7623048c9c063d532cc95c5ed7a898a64f";
    for (const char* typed : {"1234-5678", "12345678", "1234 5678", " 1234 - 5678 ", "1-2-3-4-5-6-7-8"})
        EXPECT_EQ(RecoveryCodeHash(typed), expected) << typed;
    for (const char* typed : {"1234-567", "1234-56789", "1234_5678", ""})
        EXPECT_EQ(RecoveryCodeHash(typed), "") << typed;
}

}  // namespace
