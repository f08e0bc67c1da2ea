/*
 * Tests the file-encryption layer against its container format: a 4-byte magic, a version byte, a
 * little-endian 32-bit iteration count, a 16-byte salt, a 12-byte nonce, a 16-byte tag, then the
 * ciphertext, so an empty plaintext gives 53 bytes. MakeContainer builds such containers straight
 * from the crypto layer, so headers the layer would never write can be fed to Decrypt. Tests arm
 * one failing crypto step with Crypto::FailNextStep to show where a check or a failure falls in
 * the sequence. The fixture clears any armed failure and the built-in secret after each test, and
 * the interop subclass runs an independent Python implementation over files in a fresh temporary
 * folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "core/Text.h"
#include "foundation/uFileEncryption.h"
#include "platform/crypto/Crypto.h"

namespace {

// Expected messages shared by several tests: Decrypt's refusal of data too short or without the
// magic, of a header whose iteration count is out of range, and of a failed authentication tag.
const char* const NotEncrypted = "Dane nie są zaszyfrowane lub mają nieprawidłowy format.";
const char* const BadHeader = "Nieprawidłowy nagłówek danych zaszyfrowanych.";
const char* const TagMismatch =
    "Nie można odszyfrować danych: plik jest uszkodzony, został zmodyfikowany lub klucz jest nieprawidłowy.";

// Copies the text's bytes as they stand, with no terminating zero, so a multi-byte UTF-8 character
// counts as several bytes.
TBytes Bytes(std::string_view text) {
    return TBytes(text.begin(), text.end());
}

const TBytes TestSecret = Bytes("sekret testowy");

// The message of the EFileEncryption that `call` raises ("" when it raises none).
std::string ErrorOf(const std::function<void()>& call) {
    // Only EFileEncryption is caught; any other exception leaves the lambda and fails the test
    // there.
    try {
        call();
    } catch (const EFileEncryption& e) {
        return e.Message();
    }
    return "";
}

// A container written here, with the crypto layer directly, so that the header can carry any version
// and iteration count.
TBytes MakeContainer(const TBytes& plain, const TBytes& secret, uint32_t iterations, uint8_t version = 1) {
    // Fresh random salt and nonce of 16 and 12 bytes, the sizes the layout reserves, so the
    // container differs only in header fields a test chooses.
    TBytes salt = Crypto::RandomBytes(16), nonce = Crypto::RandomBytes(12);
    // The magic is followed by the version byte, which may be any value here, even one Decrypt
    // refuses.
    TBytes out = Bytes("ZEQE");
    out.push_back(version);
    // The count goes out least significant byte first: 100000 (0x000186A0) is written as A0 86 01
    // 00.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(iterations >> shift));
    out.insert(out.end(), salt.begin(), salt.end());
    out.insert(out.end(), nonce.begin(), nonce.end());
    // Only the containers the tests decrypt in full need the true count; the others skip the cost.
    uint32_t derivation = iterations > 0 && iterations <= 100000 ? iterations : 1;
    // A 32-byte key from the secret and this salt; counts of 0 or above 100000 are derived with
    // one iteration, so such containers can get past the header checks but never pass
    // authentication.
    TBytes key = Crypto::Pbkdf2HmacSha256(secret, salt, derivation, 32);
    // The 37 header bytes written so far go to AesGcmEncrypt along with the plaintext, and the tag
    // is appended before the ciphertext, so an empty plaintext ends the container at byte 53.
    Crypto::TAesGcmSealed sealed = Crypto::AesGcmEncrypt(key, nonce, out, plain);
    out.insert(out.end(), sealed.Tag.begin(), sealed.Tag.end());
    out.insert(out.end(), sealed.Ciphertext.begin(), sealed.Ciphertext.end());
    return out;
}

class FileEncryptionTest : public ::testing::Test {
protected:
    // Runs after every test so that a failure armed but never reached, or a built-in secret set by
    // a test, does not carry over into the next one.
    void TearDown() override {
        Crypto::ClearFailNextStep();
        TFileEncryption::ResetBuiltInSecret();
    }
};

}  // namespace

// A 64-byte known-answer check with one iteration, then the argument checks: each case arms a
// failure of the KDF setup, so getting the argument's message rather than the crypto failure shows
// the check ran before any crypto call.
TEST_F(FileEncryptionTest, Pbkdf2MatchesRfc7914AndChecksArgumentsInOrder) {
    EXPECT_EQ(BytesToHex(TFileEncryption::Pbkdf2Sha256(Bytes("passwd"), Bytes("salt"), 1, 64)),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    // An empty salt is accepted, and the result has exactly the requested length.
    EXPECT_EQ(TFileEncryption::Pbkdf2Sha256(Bytes("k"), {}, 1, 16).size(), 16u);

    // Each case breaks one more rule than it fixes: the first has an empty secret and zero count
    // and size yet gets the secret message, so the secret is checked before the count and the
    // count before the size; -1 shows a negative size is refused like zero.
    struct Case {
        TBytes secret;
        uint32_t iterations;
        int32_t size;
        std::string message;
    } cases[] = {
        {{}, 0, 0, "Sekret szyfrowania nie może być pusty."},
        {Bytes("k"), 0, 0, "Liczba iteracji PBKDF2 musi być większa od zera."},
        {Bytes("k"), 1, 0, "Długość klucza PBKDF2 musi być większa od zera."},
        {Bytes("k"), 1, -1, "Długość klucza PBKDF2 musi być większa od zera."},
    };
    for (const Case& c : cases) {
        // An armed failure of the first cryptographic step shows that the check came before it.
        Crypto::FailNextStep(Crypto::TCryptoStep::KdfSetup);
        EXPECT_EQ(ErrorOf([&] { TFileEncryption::Pbkdf2Sha256(c.secret, Bytes("s"), c.iterations, c.size); }),
                  c.message);
    }
}

TEST_F(FileEncryptionTest, RandomBytesOfNothingDrawNothing) {
    EXPECT_EQ(TFileEncryption::RandomBytes(16).size(), 16u);
    Crypto::FailNextStep(Crypto::TCryptoStep::Random);
    // Zero and negative sizes return empty without calling the random source: the armed failure
    // survives both and is only hit by the one-byte draw.
    EXPECT_TRUE(TFileEncryption::RandomBytes(0).empty());
    EXPECT_TRUE(TFileEncryption::RandomBytes(-5).empty());
    EXPECT_EQ(ErrorOf([] { TFileEncryption::RandomBytes(1); }),
              "Błąd szyfrowania (BCryptGenRandom), kod 0xC0000001.");
}

TEST_F(FileEncryptionTest, IsEncryptedNeedsMagicAndMinimumSize) {
    // An empty plaintext gives the smallest container, 9 header bytes plus 16 salt, 12 nonce and
    // 16 tag, 53 in all; one byte fewer is not taken as encrypted.
    TBytes container = MakeContainer({}, TestSecret, 100000);
    ASSERT_EQ(container.size(), 53u);
    EXPECT_TRUE(TFileEncryption::IsEncrypted(container));
    EXPECT_FALSE(TFileEncryption::IsEncrypted(TBytes(container.begin(), container.end() - 1)));
    // Byte 3 is the last byte of the magic; changing it alone is enough for the data to be
    // refused.
    container[3] = 'F';
    EXPECT_FALSE(TFileEncryption::IsEncrypted(container));
    EXPECT_FALSE(TFileEncryption::IsEncrypted({}));
}

TEST_F(FileEncryptionTest, RoundTripWritesTheLayoutWithNewSaltAndNonce) {
    const TBytes plain = Bytes("Zażółć gęślą jaźń\r\n");
    TBytes first = TFileEncryption::Encrypt(plain, TestSecret);
    TBytes second = TFileEncryption::Encrypt(plain, TestSecret);
    // Encryption adds a fixed 53 bytes, so the ciphertext is as long as the plaintext's UTF-8
    // bytes, CR LF included; 600000 is 0x000927C0, hence C0 27 09 00 below.
    ASSERT_EQ(first.size(), 53 + plain.size());
    // magic, version 1, 600000 little-endian
    EXPECT_EQ(TBytes(first.begin(), first.begin() + 9), (TBytes{'Z', 'E', 'Q', 'E', 1, 0xC0, 0x27, 0x09, 0}));
    // Bytes 9 to 24 are the salt and 25 to 36 the nonce; two encryptions of the same text under
    // the same secret must draw new ones each time.
    EXPECT_NE(TBytes(first.begin() + 9, first.begin() + 25), TBytes(second.begin() + 9, second.begin() + 25));
    EXPECT_NE(TBytes(first.begin() + 25, first.begin() + 37),
              TBytes(second.begin() + 25, second.begin() + 37));
    EXPECT_EQ(TFileEncryption::Decrypt(first, TestSecret), plain);
    EXPECT_EQ(TFileEncryption::Decrypt(second, TestSecret), plain);

    // An empty plaintext still gets a full header and tag and decrypts back to empty.
    TBytes empty = TFileEncryption::Encrypt({}, TestSecret);
    EXPECT_EQ(empty.size(), 53u);
    EXPECT_EQ(TFileEncryption::Decrypt(empty, TestSecret), TBytes{});
}

TEST_F(FileEncryptionTest, RefusesHeadersOutsideTheFormat) {
    TBytes plain = Bytes("dane");
    // The 53-byte minimum container minus its last byte: it keeps the magic yet is refused as not
    // encrypted, the same as data with no magic at all.
    TBytes shortOne = MakeContainer({}, TestSecret, 100000);
    shortOne.pop_back();
    struct Case {
        const char* name;
        TBytes data;
        std::string message;
    } cases[] = {
        {"52 bytes with the magic", shortOne, NotEncrypted},
        {"no magic", Bytes(std::string(60, 'x')), NotEncrypted},
        {"version 2", MakeContainer(plain, TestSecret, 100000, 2),
         "Nieobsługiwana wersja formatu szyfrowania: 2."},
        {"version 0", MakeContainer(plain, TestSecret, 100000, 0),
         "Nieobsługiwana wersja formatu szyfrowania: 0."},
        {"99999 iterations", MakeContainer(plain, TestSecret, 99999), BadHeader},
        {"10000001 iterations", MakeContainer(plain, TestSecret, 10000001), BadHeader},
        {"0 iterations", MakeContainer(plain, TestSecret, 0), BadHeader},
    };
    // With AcceptsTheIterationBounds these cases pin the accepted counts to 100000 through
    // 10000000 inclusive; a version other than 1 gets its own message naming the number found.
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf([&] { TFileEncryption::Decrypt(c.data, TestSecret); }), c.message) << c.name;
}

TEST_F(FileEncryptionTest, AcceptsTheIterationBounds) {
    EXPECT_EQ(TFileEncryption::Decrypt(MakeContainer(Bytes("dane"), TestSecret, 100000), TestSecret),
              Bytes("dane"));
    // Ten million iterations take seconds to derive; reaching the key derivation shows the header passed.
    TBytes slowest = MakeContainer({}, TestSecret, 10000000);
    // The armed KDF failure is hit on the way to deriving the key, so the error returns at once
    // instead of after ten million iterations; this container was sealed with one iteration, so a
    // full decrypt would fail authentication anyway.
    Crypto::FailNextStep(Crypto::TCryptoStep::KdfSetup);
    EXPECT_EQ(ErrorOf([&] { TFileEncryption::Decrypt(slowest, TestSecret); }),
              "Błąd szyfrowania (BCryptOpenAlgorithmProvider SHA256), kod 0xC0000001.");
}

TEST_F(FileEncryptionTest, AnyChangedByteOrOtherSecretFailsAuthentication) {
    const TBytes container = MakeContainer(Bytes("tajne dane"), TestSecret, 100000);
    // iteration count (still in range), salt, nonce, tag and ciphertext, first and last byte of each
    for (size_t offset : {5, 9, 24, 25, 36, 37, 52, 53, 62}) {
        TBytes changed = container;
        // Flipping the lowest bit keeps each field valid in form: at offset 5 the count 100000
        // becomes 100001, still in range; offset 62 is the last byte of the 10-byte ciphertext.
        changed[offset] ^= 0x01;
        EXPECT_EQ(ErrorOf([&] { TFileEncryption::Decrypt(changed, TestSecret); }), TagMismatch) << offset;
    }
    // A different secret derives a different key, which also shows up only as a tag mismatch.
    EXPECT_EQ(ErrorOf([&] { TFileEncryption::Decrypt(container, Bytes("inny sekret")); }), TagMismatch);
    // An empty secret is refused before anything else, both when decrypting and when encrypting.
    EXPECT_EQ(ErrorOf([&] { TFileEncryption::Decrypt(container, {}); }),
              "Sekret szyfrowania nie może być pusty.");
    EXPECT_EQ(ErrorOf([&] { TFileEncryption::Encrypt(container, {}); }),
              "Sekret szyfrowania nie może być pusty.");
}

TEST_F(FileEncryptionTest, CryptoFailuresNameTheStep) {
    using Crypto::TCryptoStep;
    // Each step Encrypt goes through, paired with the call name its failure message must carry, so
    // no step is left unchecked or reported under another name.
    std::pair<TCryptoStep, const char*> encryptSteps[] = {
        {TCryptoStep::Random, "BCryptGenRandom"},
        {TCryptoStep::KdfSetup, "BCryptOpenAlgorithmProvider SHA256"},
        {TCryptoStep::KeyDerivation, "BCryptDeriveKeyPBKDF2"},
        {TCryptoStep::CipherSetup, "BCryptOpenAlgorithmProvider AES"},
        {TCryptoStep::CipherMode, "BCryptSetProperty GCM"},
        {TCryptoStep::CipherKey, "BCryptGenerateSymmetricKey"},
        {TCryptoStep::Encrypt, "BCryptEncrypt"},
    };
    for (auto [step, name] : encryptSteps) {
        Crypto::FailNextStep(step);
        EXPECT_EQ(ErrorOf([] { TFileEncryption::Encrypt(Bytes("x"), TestSecret); }),
                  std::string("Błąd szyfrowania (") + name + "), kod 0xC0000001.");
    }
    // The decryption step is armed only after the container is built, so MakeContainer's own
    // crypto calls run before it and only Decrypt can meet it.
    TBytes container = MakeContainer(Bytes("x"), TestSecret, 100000);
    Crypto::FailNextStep(TCryptoStep::Decrypt);
    EXPECT_EQ(ErrorOf([&] { TFileEncryption::Decrypt(container, TestSecret); }),
              "Błąd szyfrowania (BCryptDecrypt), kod 0xC0000001.");
}

// Encrypt and Decrypt without a secret use the built-in one; SetBuiltInSecret replaces it for
// both, so the program's container stops authenticating, and ResetBuiltInSecret brings the
// program's value back.
TEST_F(FileEncryptionTest, BuiltInSecretIsASettingWithTheProgramsValue) {
    // A random 32-byte value, the only length SetBuiltInSecret takes.
    TBytes configured = TFileEncryption::RandomBytes(32);
    TBytes programs = TFileEncryption::Encrypt(Bytes("a"));
    EXPECT_EQ(TFileEncryption::Decrypt(programs), Bytes("a"));

    TFileEncryption::SetBuiltInSecret(configured);
    EXPECT_EQ(ErrorOf([&] { TFileEncryption::Decrypt(programs); }), TagMismatch);
    TBytes own = TFileEncryption::Encrypt(Bytes("b"));
    EXPECT_EQ(TFileEncryption::Decrypt(own, configured), Bytes("b"));

    TFileEncryption::ResetBuiltInSecret();
    EXPECT_EQ(TFileEncryption::Decrypt(programs), Bytes("a"));

    // Sizes 0, 31 and 33 sit on both sides of 32; each is refused with the given size named in the
    // message.
    for (size_t size : {0, 31, 33}) {
        EXPECT_EQ(
            ErrorOf([&] { TFileEncryption::SetBuiltInSecret(TBytes(size, 1)); }),
            "Klucz szyfrowania plików musi mieć dokładnie 32 bajty (podano " + std::to_string(size) + ").");
    }
    EXPECT_EQ(TFileEncryption::Decrypt(programs), Bytes("a"));  // a refused value changes nothing
}

// Adds a temporary folder per test through which files are exchanged with the Python script.
class FileEncryptionInteropTest : public FileEncryptionTest {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place and creates the folder, so the array then holds
        // its path.
        char pattern[] = "/tmp/quill-container-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        FDir = pattern;
    }
    // The folder goes first, then the base TearDown clears the armed failure and the built-in
    // secret.
    void TearDown() override {
        std::filesystem::remove_all(FDir);
        FileEncryptionTest::TearDown();
    }

    // Runs the independent implementation on `input`; its output, or nullopt when it refused.
    std::optional<TBytes> RunPython(const std::string& arguments, const TBytes& input) {
        // The script reads `in` and writes `out`, both inside this test's folder.
        std::string in = FDir + "/in", out = FDir + "/out";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the script runs.
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(input.data()), input.size());
        // QUILL_TEST_DATA is a string literal joined to its neighbours at compile time;
        // `arguments` carries the mode and its settings, followed by the input and output paths.
        std::string command = "/usr/bin/python3 '" QUILL_TEST_DATA "/foundation/fixtures/container.py' " +
                              arguments + " '" + in + "' '" + out + "'";
        // Any non-zero status, including the script refusing the data, gives nullopt, and `out` is
        // not read then.
        if (std::system(command.c_str()) != 0) return std::nullopt;
        std::ifstream result(out, std::ios::binary);
        // The whole output file, byte for byte.
        return TBytes(std::istreambuf_iterator<char>(result), {});
    }

    std::string FDir;
};

// Our container must decrypt in the script given the same secret in hex, and flipping the last
// ciphertext byte must make the script refuse it.
TEST_F(FileEncryptionInteropTest, IndependentImplementationReadsOurContainers) {
    const TBytes plain = Bytes("[General]\r\nDefault=Biuro\r\n");
    TBytes ours = TFileEncryption::Encrypt(plain, TestSecret);
    EXPECT_EQ(RunPython("decrypt " + BytesToHex(TestSecret), ours), plain);
    ours.back() ^= 0x01;
    EXPECT_EQ(RunPython("decrypt " + BytesToHex(TestSecret), ours), std::nullopt);
}

TEST_F(FileEncryptionInteropTest, WeReadTheIndependentImplementationsContainers) {
    // The program's built-in secret: containers written by other builds must stay readable.
    const std::string programSecret = "939f1754ce480d084c9232340cf8e24c7cff179cf64c243792f90c45eb5fe638";
    // A text and an empty plaintext; the script encrypts with 100000 iterations, and its output
    // must carry the same 53-byte overhead as ours.
    for (const TBytes& plain : {Bytes("hasło do poczty"), TBytes{}}) {
        std::optional<TBytes> theirs = RunPython("encrypt " + programSecret + " 100000", plain);
        ASSERT_TRUE(theirs.has_value());
        EXPECT_EQ(theirs->size(), 53 + plain.size());
        // Decrypt without a secret uses the built-in one, so this passes only while the script's
        // key and the built-in secret agree.
        EXPECT_EQ(TFileEncryption::Decrypt(*theirs), plain);
    }
}
