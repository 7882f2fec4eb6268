#include "Messages/E2E/core/Hkdf.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace Hkdf {
Digest hmacSha256(ByteView key, ByteView message) {
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, key.data(), key.size());
    crypto_auth_hmacsha256_update(&state, message.data(), message.size());
    Digest mac{};
    crypto_auth_hmacsha256_final(&state, mac.data());
    sodium_memzero(&state, sizeof state);
    return mac;
}

Digest extract(ByteView salt, ByteView inputKeyingMaterial) {
    static constexpr Digest kZeroSalt{};
    return hmacSha256(salt.empty() ? ByteView(kZeroSalt) : salt, inputKeyingMaterial);
}

Bytes expand(ByteView pseudorandomKey, ByteView info, std::size_t length) {
    if (length > kMaxOutputBytes) throw std::invalid_argument("HKDF cannot give more than 8160 bytes");
    Bytes output;
    output.reserve(length);
    Bytes block;   // T(i-1) || info || i
    Digest previous{};
    for (std::uint8_t counter = 1; output.size() < length; ++counter) {
        block.clear();
        if (counter > 1) block.insert(block.end(), previous.begin(), previous.end());
        block.insert(block.end(), info.begin(), info.end());
        block.push_back(counter);
        previous = hmacSha256(pseudorandomKey, block);
        auto take = std::min(previous.size(), length - output.size());
        output.insert(output.end(), previous.begin(), previous.begin() + static_cast<std::ptrdiff_t>(take));
    }
    sodium_memzero(previous.data(), previous.size());
    return output;
}

Bytes derive(ByteView inputKeyingMaterial, ByteView salt, ByteView info, std::size_t length) {
    auto prk = extract(salt, inputKeyingMaterial);
    auto output = expand(prk, info, length);
    sodium_memzero(prk.data(), prk.size());
    return output;
}
}
