#pragma once
// ChaCha20-Poly1305 as RFC 8439 (IETF: 256-bit key, 96-bit nonce, 128-bit tag). Wrong sizes and failed
// authentication throw E2E::CryptoError; nothing else is checked here.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Base/core/Bytes.h"

namespace ChaChaPoly {
inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kNonceBytes = 12;
inline constexpr std::size_t kTagBytes = 16;

// Ciphertext followed by its tag.
Bytes seal(ByteView key, ByteView nonce, ByteView aad, ByteView plaintext);
Bytes open(ByteView key, ByteView nonce, ByteView aad, ByteView ciphertextAndTag);

// The combined box: nonce, ciphertext, tag.
Bytes sealCombined(ByteView key, ByteView nonce, ByteView aad, ByteView plaintext);
// Fewer than 28 bytes (nonce and tag) is a CryptoError like any other bad box.
Bytes openCombined(ByteView key, ByteView aad, ByteView box);
}
