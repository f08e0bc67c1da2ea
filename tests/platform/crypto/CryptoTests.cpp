/*
 * Tests for the crypto layer: key derivation, digests and HMACs against fixed expected hex, Base64
 * round trips and strict rejection, AES-GCM sealing and tag checks, size errors, constant-time
 * comparison and wiping. Failures surface as ECryptoError, which carries a status and the step
 * that failed. FailNextStep arms a failure that the next pass through the named step consumes.
 * That armed state outlives a test, so the fixture clears it in TearDown.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "core/Text.h"
#include "platform/crypto/Crypto.h"

using namespace Crypto;

namespace {

// Copies the characters as bytes, with no terminator, so "abc" gives three bytes.
TBytes Bytes(std::string_view text) {
    return TBytes(text.begin(), text.end());
}

class CryptoSeamTest : public ::testing::Test {
protected:
    // Clears a failure left armed when a test ends before the armed step runs, so it cannot fail
    // an unrelated later test.
    void TearDown() override { ClearFailNextStep(); }
};

}  // namespace

// Each derived key is compared as hex, and a failure names its secret and salt. The last two cases
// derive sizes of 32 and 20 bytes.
TEST(Pbkdf2Test, MatchesPublishedVectors) {
    struct Case {
        std::string secret, salt;
        uint32_t iterations;
        size_t size;
        std::string hex;
    } cases[] = {
        // RFC 7914 section 11
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000, 64,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
        // Empty secret and salt are the caller's business here; a size that is not a block multiple
        {"", "", 1, 32, "f7ce0b653d2d72a4108cf5abe912ffdd777616dbbb27a70e8204f3ae2d0f6fad"},
        {"key", "", 2, 20, "516bcd5798497fb9cff1bf9dd9f03993ffa8fc08"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BytesToHex(Pbkdf2HmacSha256(AsBytes(c.secret), AsBytes(c.salt), c.iterations, c.size)),
                  c.hex)
            << c.secret << "/" << c.salt;
    }
}

// Both a zero iteration count and a zero size are refused at the KeyDerivation step. ADD_FAILURE
// is reached only if the call returns.
TEST(Pbkdf2Test, ZeroIterationsOrSizeIsAnInvalidParameter) {
    for (auto [iterations, size] : {std::pair<uint32_t, size_t>{0, 32}, {1, 0}}) {
        try {
            Pbkdf2HmacSha256(AsBytes("x"), AsBytes("salt"), iterations, size);
            ADD_FAILURE() << "no error for " << iterations << "/" << size;
        } catch (const ECryptoError& e) {
            EXPECT_EQ(e.Status(), CryptoStatusInvalidParameter);
            EXPECT_EQ(e.Step(), TCryptoStep::KeyDerivation);
        }
    }
}

// Each case wraps its call in a std::function, so string, text and byte overloads can sit in one
// table and be checked against the same kind of hex.
TEST(DigestTest, MatchesKnownAnswers) {
    const std::string longText = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    struct Case {
        const char* name;
        std::function<TBytes()> compute;
        std::string hex;
    } cases[] = {
        {"SHA-1 abc", [] { return Sha1("abc"); }, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"SHA-1 448 bits", [&] { return Sha1(AsBytes(longText)); },
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"SHA-1 empty", [] { return Sha1(TBytes{}); }, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"SHA-256 abc", [] { return Sha256("abc"); },
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"SHA-256 empty", [] { return Sha256(""); },
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"MD5 abc", [] { return Md5(Bytes("abc")); }, "900150983cd24fb0d6963f7d28e17f72"},
        {"MD5 empty", [] { return Md5(""); }, "d41d8cd98f00b204e9800998ecf8427e"},
        // RFC 2202 / RFC 4231 test case 2, RFC 4231 test cases 1 and 6, and an empty key
        {"HMAC-SHA1 Jefe", [] { return HmacSha1("Jefe", "what do ya want for nothing?"); },
         "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {"HMAC-SHA1 empty", [] { return HmacSha1(TBytes{}, TBytes{}); },
         "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"},
        {"HMAC-SHA256 Jefe", [] { return HmacSha256(Bytes("Jefe"), Bytes("what do ya want for nothing?")); },
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"HMAC-SHA256 0x0b key", [] { return HmacSha256(TBytes(20, 0x0b), Bytes("Hi There")); },
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"HMAC-SHA256 long key",
         [] {
             // A 131-byte key is longer than the hash block, so the HMAC must first hash the key.
             return HmacSha256(TBytes(131, 0xaa),
                               Bytes("Test Using Larger Than Block-Size Key - Hash Key First"));
         },
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"HMAC-SHA256 empty", [] { return HmacSha256("", ""); },
         "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    // The case name labels a mismatch in the output.
    for (const Case& c : cases) EXPECT_EQ(BytesToHex(c.compute()), c.hex) << c.name;
}

// Every case must both encode to the listed text and decode back to its plain bytes.
TEST(Base64Test, EncodesAndDecodesRfc4648Vectors) {
    std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, encoded] : cases) {
        EXPECT_EQ(Base64Encode(AsBytes(plain)), encoded);
        EXPECT_EQ(Base64Decode(encoded), Bytes(plain)) << encoded;
    }
    // All 256 byte values force '+' and '/' into the output, which shows the standard alphabet
    // rather than the URL one.
    TBytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
    std::string text = Base64Encode(all);
    EXPECT_NE(text.find('+'), std::string::npos);
    EXPECT_NE(text.find('/'), std::string::npos);
    EXPECT_EQ(Base64Decode(text), all);
}

// The inputs are missing or misplaced padding, whitespace, foreign characters, padding followed by
// data, and a last character with nonzero unused bits; each must yield nullopt.
TEST(Base64Test, RejectsAnythingButTheCanonicalForm) {
    const char* invalid[] = {"Zg",           "Zg=",      "Zm9vY",    "Zg=a",      "Z===",    "====",
                             "=Zg=",         "Zm=9",     "Zm9v!A==", "Zm9v YmFy", " Zg==",   "Zg==\n",
                             "Zm9vYmFy\r\n", "Zm9v-_==", "Zh==",     "Zm9=",      "Zg==Zg=="};
    for (const char* text : invalid) EXPECT_EQ(Base64Decode(text), std::nullopt) << '"' << text << '"';
    // The string_view of size 4 keeps the NUL as part of the input, so it is rejected rather than
    // cut off.
    EXPECT_EQ(Base64Decode(std::string_view("Zg=\0", 4)), std::nullopt);
}

TEST(AesGcmTest, MatchesPublishedVectorWithAdditionalData) {
    // AES-256 test case 16 of the GCM submission (McGrew and Viega)
    TBytes key = HexToBytes("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    TBytes nonce = HexToBytes("cafebabefacedbaddecaf888");
    TBytes aad = HexToBytes("feedfacedeadbeeffeedfacedeadbeefabaddad2");
    TBytes plain = HexToBytes(
        "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
        "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39");
    // The result holds the ciphertext and the tag apart. Decryption takes them back separately
    // with the same key, nonce and extra data.
    TAesGcmSealed sealed = AesGcmEncrypt(key, nonce, aad, plain);
    EXPECT_EQ(BytesToHex(sealed.Ciphertext),
              "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
              "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662");
    EXPECT_EQ(BytesToHex(sealed.Tag), "76fc6ece0f4e1768cddf8853bb2d551b");
    EXPECT_EQ(AesGcmDecrypt(key, nonce, aad, sealed.Ciphertext, sealed.Tag), plain);
}

// Flips one bit in each input in turn and expects the tag check to fail. The bit is flipped back
// before the next case.
TEST(AesGcmTest, AnyChangedInputFailsTheTag) {
    TBytes key(32, 7), nonce(12, 9), aad = Bytes("header"), plain = Bytes("tajne dane");
    TAesGcmSealed sealed = AesGcmEncrypt(key, nonce, aad, plain);
    struct Case {
        const char* name;
        TBytes* field;
        size_t index;
    } cases[] = {{"key", &key, 31},
                 {"nonce", &nonce, 0},
                 {"aad", &aad, 5},
                 {"ciphertext", &sealed.Ciphertext, 3},
                 {"tag", &sealed.Tag, 15}};
    for (const Case& c : cases) {
        (*c.field)[c.index] ^= 0x01;
        EXPECT_EQ(AesGcmDecrypt(key, nonce, aad, sealed.Ciphertext, sealed.Tag), std::nullopt) << c.name;
        (*c.field)[c.index] ^= 0x01;
    }
    // With every bit restored, decryption succeeds again, so each failure above came from its
    // single flipped bit.
    EXPECT_EQ(AesGcmDecrypt(key, nonce, aad, sealed.Ciphertext, sealed.Tag), plain);

    // An empty plain text still yields a tag tied to the extra data, so changing that data alone
    // fails the check.
    TAesGcmSealed empty = AesGcmEncrypt(key, nonce, aad, TBytes{});
    EXPECT_TRUE(empty.Ciphertext.empty());
    EXPECT_EQ(AesGcmDecrypt(key, nonce, aad, TBytes{}, empty.Tag), TBytes{});
    EXPECT_EQ(AesGcmDecrypt(key, nonce, Bytes("other"), TBytes{}, empty.Tag), std::nullopt);
}

// The shown cases are a 16-byte key, an empty nonce, a 12-byte tag and a 33-byte key. Each must
// fail as an invalid parameter before any output.
TEST(AesGcmTest, WrongSizesAreInvalidParameters) {
    TBytes key(32), nonce(12), tag(16), data(4);
    std::pair<const char*, std::function<void()>> cases[] = {
        {"short key", [&] { AesGcmEncrypt(TBytes(16), nonce, {}, data); }},
        {"empty nonce", [&] { AesGcmEncrypt(key, TBytes{}, {}, data); }},
        {"short tag", [&] { AesGcmDecrypt(key, nonce, {}, data, TBytes(12)); }},
        {"long key", [&] { AesGcmDecrypt(TBytes(33), nonce, {}, data, tag); }},
    };
    for (auto& [name, call] : cases) {
        try {
            call();
            ADD_FAILURE() << name;
        } catch (const ECryptoError& e) {
            EXPECT_EQ(e.Status(), CryptoStatusInvalidParameter) << name;
        }
    }
}

TEST_F(CryptoSeamTest, RandomBytesHaveTheSizeAndZeroDrawsNothing) {
    EXPECT_EQ(RandomBytes(33).size(), 33u);
    // Two 16-byte draws are expected to differ.
    EXPECT_NE(RandomBytes(16), RandomBytes(16));
    // RandomBytes(0) returns empty without passing the armed Random step, so the armed failure
    // still waits for RandomBytes(1).
    FailNextStep(TCryptoStep::Random);
    EXPECT_TRUE(RandomBytes(0).empty());
    EXPECT_THROW(RandomBytes(1), ECryptoError);  // the armed failure was still waiting
}

// Each step is armed, then a call that passes through it must fail with status Failure and the
// step's name in its message. Some calls serve several steps: the same derivation covers KdfSetup
// and KeyDerivation.
TEST_F(CryptoSeamTest, ArmedStepFailsWithItsStepAndStatus) {
    TBytes key(32), nonce(12), tag(16);
    std::pair<TCryptoStep, std::function<void()>> cases[] = {
        {TCryptoStep::Random, [] { RandomBytes(4); }},
        {TCryptoStep::KdfSetup, [] { Pbkdf2HmacSha256(AsBytes("a"), {}, 1, 32); }},
        {TCryptoStep::KeyDerivation, [] { Pbkdf2HmacSha256(AsBytes("a"), {}, 1, 32); }},
        {TCryptoStep::CipherSetup, [&] { AesGcmEncrypt(key, nonce, {}, key); }},
        {TCryptoStep::CipherMode, [&] { AesGcmDecrypt(key, nonce, {}, key, tag); }},
        {TCryptoStep::CipherKey, [&] { AesGcmEncrypt(key, nonce, {}, key); }},
        {TCryptoStep::Encrypt, [&] { AesGcmEncrypt(key, nonce, {}, key); }},
        {TCryptoStep::Decrypt, [&] { AesGcmDecrypt(key, nonce, {}, key, tag); }},
        {TCryptoStep::Digest, [] { Sha256("x"); }},
        {TCryptoStep::Mac, [] { HmacSha1("k", "x"); }},
    };
    for (auto& [step, call] : cases) {
        FailNextStep(step);
        try {
            call();
            ADD_FAILURE() << CryptoStepName(step);
        } catch (const ECryptoError& e) {
            EXPECT_EQ(e.Step(), step);
            EXPECT_EQ(e.Status(), CryptoStatusFailure);
            EXPECT_NE(e.Message().find(CryptoStepName(step)), std::string::npos) << e.Message();
        }
        // A second call must succeed, because arming fails only one pass through the step.
        EXPECT_NO_THROW(call()) << "the failure is armed once: " << CryptoStepName(step);
    }
}

// Both the text and the byte overloads are checked: equal contents are true, and any differing
// byte or length is false.
TEST(ConstantTimeEqualTest, ComparesContentsAndLength) {
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {{"", "", true},        {"abc", "abc", true},   {"abc", "abd", false},
                 {"xbc", "abc", false}, {"abc", "abcd", false}, {"", "a", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ConstantTimeEqual(c.a, c.b), c.equal) << c.a << "|" << c.b;
        EXPECT_EQ(ConstantTimeEqual(Bytes(c.a), Bytes(c.b)), c.equal) << c.a << "|" << c.b;
    }
}

// SecureWipe zeroes every character while keeping the length. TWipeOnExit wipes its buffer when it
// is destroyed, including during unwinding from an exception.
TEST(SecureWipeTest, ZeroesInPlaceAlsoWhenLeftByAnException) {
    std::string text = "haslo";
    SecureWipe(text);
    EXPECT_EQ(text, std::string(5, '\0'));

    TBytes secret = Bytes("sekret");
    try {
        TWipeOnExit wipe(secret);
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(secret, TBytes(6, 0));
}
