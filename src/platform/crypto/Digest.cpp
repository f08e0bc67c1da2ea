// Digests, HMACs and PBKDF2, all through OpenSSL's provider API.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <memory>

#include "platform/crypto/Crypto.h"
#include "platform/crypto/StepCheck.h"

namespace Crypto {

namespace {

// OpenSSL takes a non-null pointer even for empty input.
const uint8_t* DataOf(TByteView bytes) {
    // A static byte gives a pointer that stays valid after the call returns; the length passed
    // with it is 0.
    static const uint8_t Empty = 0;
    return bytes.empty() ? &Empty : bytes.data();
}

// Sizes the result to the digest's known length, then lets EVP_Q_digest fill it. The step fails
// unless the call returns 1 and reports exactly that many bytes (32 for SHA256), and RunStep then
// raises, so a partly filled result is never returned.
TBytes Digest(const char* name, size_t size, TByteView data) {
    TBytes result(size);
    size_t written = 0;
    Detail::RunStep(TCryptoStep::Digest, [&] {
        return EVP_Q_digest(nullptr, name, nullptr, DataOf(data), data.size(), result.data(), &written) ==
                   1 &&
               written == size;
    });
    return result;
}

// Works like Digest but uses EVP_Q_mac: "HMAC" over the named digest, keyed by `key`, with the
// result's size as the output capacity. It succeeds only on a non-null return and a full-length
// write.
TBytes Hmac(const char* digest, size_t size, TByteView key, TByteView data) {
    TBytes result(size);
    size_t written = 0;
    Detail::RunStep(TCryptoStep::Mac, [&] {
        return EVP_Q_mac(nullptr, "HMAC", nullptr, digest, nullptr, DataOf(key), key.size(), DataOf(data),
                         data.size(), result.data(), result.size(), &written) != nullptr &&
               written == size;
    });
    return result;
}

// A single deleter type with one overload per handle, so a unique_ptr of either type calls the
// matching free function.
struct KdfFree {
    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
    void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};

}  // namespace

// Each wrapper pairs an algorithm name with its output length in bytes; the text overloads hash
// the text's bytes as given.
TBytes Sha1(TByteView data) {
    return Digest("SHA1", 20, data);
}
TBytes Sha1(std::string_view text) {
    return Sha1(AsBytes(text));
}
TBytes Sha256(TByteView data) {
    return Digest("SHA256", 32, data);
}
TBytes Sha256(std::string_view text) {
    return Sha256(AsBytes(text));
}
TBytes Md5(TByteView data) {
    return Digest("MD5", 16, data);
}
TBytes Md5(std::string_view text) {
    return Md5(AsBytes(text));
}

TBytes HmacSha1(TByteView key, TByteView data) {
    return Hmac("SHA1", 20, key, data);
}
TBytes HmacSha1(std::string_view key, std::string_view text) {
    return HmacSha1(AsBytes(key), AsBytes(text));
}
TBytes HmacSha256(TByteView key, TByteView data) {
    return Hmac("SHA256", 32, key, data);
}
TBytes HmacSha256(std::string_view key, std::string_view text) {
    return HmacSha256(AsBytes(key), AsBytes(text));
}

// A zero iteration count or key length raises an invalid-parameter error before any library call.
TBytes Pbkdf2HmacSha256(TByteView secret, TByteView salt, uint32_t iterations, size_t keySize) {
    Detail::RequireParameter(TCryptoStep::KeyDerivation, iterations > 0 && keySize > 0);
    std::unique_ptr<EVP_KDF_CTX, KdfFree> ctx;
    Detail::RunStep(TCryptoStep::KdfSetup, [&] {
        std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_PBKDF2, nullptr));
        if (kdf) ctx.reset(EVP_KDF_CTX_new(kdf.get()));
        return ctx != nullptr;
    });
    // The parameters point at these locals, so they must stay alive until EVP_KDF_derive. The
    // digest name is a writable array because the constructor takes char*, and a size of 0 lets
    // OpenSSL measure it.
    uint64_t iter = iterations;
    int pkcs5 = 1;  // plain RFC 8018: no lower bounds on salt, key or iterations
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, const_cast<uint8_t*>(secret.data()),
                                          secret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<uint8_t*>(salt.data()),
                                          salt.size()),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &iter),
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &pkcs5),
        OSSL_PARAM_construct_end(),
    };
    // If derivation fails, the partly written key is wiped before the error is rethrown, so
    // derived bytes are not left in freed memory.
    TBytes key(keySize);
    try {
        Detail::RunStep(TCryptoStep::KeyDerivation,
                        [&] { return EVP_KDF_derive(ctx.get(), key.data(), key.size(), params) == 1; });
    } catch (...) {
        SecureWipe(key);
        throw;
    }
    return key;
}

}  // namespace Crypto
