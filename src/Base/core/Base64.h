#pragma once
// Byte values in JSON, headers and user defaults are standard Base64 with "=" fill. Reading is strict:
// a missing fill, a line break or any other stray character makes the text unreadable, so a value
// has exactly one spelling.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Base/core/Bytes.h"

namespace Base64 {
std::string encode(std::span<const std::uint8_t> bytes);
// Nothing when the text is not standard Base64 with its fill.
std::optional<Bytes> decode(std::string_view text);
}
