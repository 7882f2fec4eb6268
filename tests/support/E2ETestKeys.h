#pragma once
// X25519 key pairs and byte helpers for the format 2 sealing tests. Keys are made with libsodium
// directly, so no test depends on the HPKE code under test to make its inputs.
#include <sodium.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "Base/core/Bytes.h"

namespace E2ETest {
struct KeyPair {
    Bytes privateKey;
    Bytes publicKey;
};

// From a fixed seed byte, so failures reproduce; a seed of 0 draws a random key.
inline KeyPair x25519(std::uint8_t seed = 0) {
    KeyPair pair{Bytes(32), Bytes(32)};
    if (seed == 0) {
        randombytes_buf(pair.privateKey.data(), pair.privateKey.size());
    } else {
        for (std::size_t i = 0; i < pair.privateKey.size(); ++i)
            pair.privateKey[i] = static_cast<std::uint8_t>(seed + 7 * i);
    }
    crypto_scalarmult_base(pair.publicKey.data(), pair.privateKey.data());
    return pair;
}

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline Bytes filled(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}
}
