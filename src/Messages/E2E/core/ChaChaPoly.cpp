#include "Messages/E2E/core/ChaChaPoly.h"

#include <sodium.h>

#include <string>

#include "Messages/E2E/core/CryptoError.h"

namespace ChaChaPoly {
namespace {
void requireSizes(ByteView key, ByteView nonce) {
    if (key.size() != kKeyBytes)
        throw E2E::CryptoError("ChaCha20-Poly1305 key of " + std::to_string(key.size()) + " bytes");
    if (nonce.size() != kNonceBytes)
        throw E2E::CryptoError("ChaCha20-Poly1305 nonce of " + std::to_string(nonce.size()) + " bytes");
}
}

Bytes seal(ByteView key, ByteView nonce, ByteView aad, ByteView plaintext) {
    requireSizes(key, nonce);
    Bytes out(plaintext.size() + kTagBytes);
    unsigned long long length = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(out.data(), &length, plaintext.data(), plaintext.size(), aad.data(),
                                              aad.size(), nullptr, nonce.data(), key.data());
    out.resize(length);
    return out;
}

Bytes open(ByteView key, ByteView nonce, ByteView aad, ByteView ciphertextAndTag) {
    requireSizes(key, nonce);
    if (ciphertextAndTag.size() < kTagBytes) throw E2E::CryptoError("ChaCha20-Poly1305 box shorter than its tag");
    Bytes out(ciphertextAndTag.size() - kTagBytes);
    unsigned long long length = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(out.data(), &length, nullptr, ciphertextAndTag.data(),
                                                  ciphertextAndTag.size(), aad.data(), aad.size(), nonce.data(),
                                                  key.data()) != 0)
        throw E2E::CryptoError("ChaCha20-Poly1305 authentication failed");
    out.resize(length);
    return out;
}

Bytes sealCombined(ByteView key, ByteView nonce, ByteView aad, ByteView plaintext) {
    auto sealed = seal(key, nonce, aad, plaintext);
    Bytes box(nonce.begin(), nonce.end());
    box.insert(box.end(), sealed.begin(), sealed.end());
    return box;
}

Bytes openCombined(ByteView key, ByteView aad, ByteView box) {
    if (box.size() < kNonceBytes + kTagBytes)
        throw E2E::CryptoError("ChaCha20-Poly1305 box of " + std::to_string(box.size()) + " bytes");
    return open(key, box.first(kNonceBytes), aad, box.subspan(kNonceBytes));
}
}
