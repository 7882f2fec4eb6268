#pragma once
// Raw bytes as every layer passes them: owned as Bytes, borrowed as ByteView. At global scope so a
// platform interface (the keychain) and the crypto and store namespaces all say the same thing.
#include <cstdint>
#include <span>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
