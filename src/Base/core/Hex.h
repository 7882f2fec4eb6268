#pragma once
// Digests and other byte values written as lower-case hexadecimal, two digits per byte.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Base/core/Bytes.h"

namespace Hex {
std::string encode(std::span<const std::uint8_t> bytes);
// Nothing for an odd length or any character that is not a hexadecimal digit (either case).
std::optional<Bytes> decode(std::string_view text);
// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256(std::string_view bytes);
std::string sha256(std::span<const std::uint8_t> bytes);
}
