#pragma once
// HKDF with SHA-256 (RFC 5869) and the HMAC-SHA256 it is built on.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "Base/core/Bytes.h"

namespace Hkdf {
inline constexpr std::size_t kHashBytes = 32;
inline constexpr std::size_t kMaxOutputBytes = 255 * kHashBytes;

using Digest = std::array<std::uint8_t, kHashBytes>;

Digest hmacSha256(ByteView key, ByteView message);

// The pseudorandom key; an empty salt stands for 32 zero bytes, as the RFC says.
Digest extract(ByteView salt, ByteView inputKeyingMaterial);
// `length` bytes of output. Throws std::invalid_argument above kMaxOutputBytes.
Bytes expand(ByteView pseudorandomKey, ByteView info, std::size_t length);
// extract, then expand.
Bytes derive(ByteView inputKeyingMaterial, ByteView salt, ByteView info, std::size_t length);
}
