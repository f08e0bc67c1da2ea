// AES-256-GCM through an EVP cipher context: the additional data first, then the data, then the tag.
#include <openssl/evp.h>

#include <climits>
#include <memory>

#include "platform/crypto/Crypto.h"
#include "platform/crypto/StepCheck.h"

namespace Crypto {

namespace {

struct CipherFree {
    void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

bool FitsInt(TByteView bytes) {
    return bytes.size() <= INT_MAX;
}

// A context ready to encrypt (`encrypt` 1) or decrypt (0) under key and nonce.
TCipherContext OpenContext(TByteView key, TByteView nonce, int encrypt) {
    Detail::RequireParameter(TCryptoStep::CipherKey, key.size() == AesGcmKeySize);
    Detail::RequireParameter(TCryptoStep::CipherMode, !nonce.empty() && FitsInt(nonce));
    TCipherContext ctx;
    Detail::RunStep(TCryptoStep::CipherSetup, [&] {
        std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
        ctx.reset(cipher ? EVP_CIPHER_CTX_new() : nullptr);
        return ctx && EVP_CipherInit_ex2(ctx.get(), cipher.get(), nullptr, nullptr, encrypt, nullptr) == 1;
    });
    Detail::RunStep(TCryptoStep::CipherMode, [&] {
        return EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(nonce.size()),
                                   nullptr) == 1;
    });
    Detail::RunStep(TCryptoStep::CipherKey, [&] {
        return EVP_CipherInit_ex2(ctx.get(), nullptr, key.data(), nonce.data(), encrypt, nullptr) == 1;
    });
    return ctx;
}

// Feeds the additional data and turns `in` into `out` (same length).
bool Process(EVP_CIPHER_CTX* ctx, TByteView aad, TByteView in, TBytes& out) {
    int written = 0;
    if (!aad.empty() &&
        EVP_CipherUpdate(ctx, nullptr, &written, aad.data(), static_cast<int>(aad.size())) != 1)
        return false;
    if (in.empty()) return true;
    return EVP_CipherUpdate(ctx, out.data(), &written, in.data(), static_cast<int>(in.size())) == 1 &&
           static_cast<size_t>(written) == in.size();
}

}  // namespace

TAesGcmSealed AesGcmEncrypt(TByteView key, TByteView nonce, TByteView aad, TByteView plain) {
    Detail::RequireParameter(TCryptoStep::Encrypt, FitsInt(aad) && FitsInt(plain));
    TCipherContext ctx = OpenContext(key, nonce, 1);
    TAesGcmSealed sealed{TBytes(plain.size()), TBytes(AesGcmTagSize)};
    Detail::RunStep(TCryptoStep::Encrypt, [&] {
        int written = 0;
        uint8_t rest[16];  // GCM is a stream mode: nothing is held back, but Final wants a buffer
        return Process(ctx.get(), aad, plain, sealed.Ciphertext) &&
               EVP_EncryptFinal_ex(ctx.get(), rest, &written) == 1 && written == 0 &&
               EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, AesGcmTagSize, sealed.Tag.data()) == 1;
    });
    return sealed;
}

std::optional<TBytes> AesGcmDecrypt(TByteView key, TByteView nonce, TByteView aad, TByteView ciphertext,
                                    TByteView tag) {
    Detail::RequireParameter(TCryptoStep::Decrypt,
                             tag.size() == AesGcmTagSize && FitsInt(aad) && FitsInt(ciphertext));
    TCipherContext ctx = OpenContext(key, nonce, 0);
    TBytes plain(ciphertext.size());
    // The plain data is unauthenticated until the tag has been checked: wipe it on every other way out.
    bool verified = false;
    struct WipeUnlessVerified {
        TBytes& Plain;
        bool& Verified;
        ~WipeUnlessVerified() {
            if (!Verified) SecureWipe(Plain);
        }
    } guard{plain, verified};
    Detail::RunStep(TCryptoStep::Decrypt, [&] {
        return Process(ctx.get(), aad, ciphertext, plain) &&
               EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, AesGcmTagSize,
                                   const_cast<uint8_t*>(tag.data())) == 1;
    });
    int written = 0;
    uint8_t rest[16];
    // With the tag set, the final step of GCM fails only when the tag does not match.
    if (EVP_DecryptFinal_ex(ctx.get(), rest, &written) != 1) return std::nullopt;
    verified = true;
    return std::optional<TBytes>(std::move(plain));
}

}  // namespace Crypto
