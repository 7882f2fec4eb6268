#pragma once
// The code two friends compare to be sure their messages reach each other's real devices: thirty
// digits and eight emoji made from both sides' safety fingerprints, the same whichever side makes it.
// Pure functions; safe on any thread.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "Base/core/Bytes.h"

namespace SafetyCode {
// A digest function; make() reads its first 26 bytes.
using Hash = std::function<Bytes(std::span<const std::uint8_t>)>;

inline constexpr std::string_view kLabel = "quillory-e2e-v1 safety-code";
inline constexpr std::size_t kDigestBytesUsed = 26;

// The emoji table. Five entries carry U+FE0F after their base character, as part of their text.
inline constexpr std::array<std::string_view, 64> emoji{
    "\U0001F436", "\U0001F431", "\U0001F42D", "\U0001F439", "\U0001F430", "\U0001F98A", "\U0001F43B", "\U0001F43C",
    "\U0001F428", "\U0001F42F", "\U0001F981", "\U0001F42E", "\U0001F437", "\U0001F438", "\U0001F435", "\U0001F414",
    "\U0001F427", "\U0001F426", "\U0001F986", "\U0001F989", "\U0001F41D", "\U0001F41B", "\U0001F98B", "\U0001F422",
    "\U0001F419", "\U0001F42C", "\U0001F433", "\U0001F980", "\U0001F34E", "\U0001F34B", "\U0001F349", "\U0001F347",
    "\U0001F353", "\U0001F352", "\U0001F351", "\U0001F951", "\U0001F33D", "\U0001F955", "\U0001F344", "\U0001F335",
    "\U0001F334", "\U0001F33B", "\U0001F308", "\u2B50\uFE0F", "\U0001F525", "\U0001F4A7", "\u26A1\uFE0F", "\u2744\uFE0F",
    "\U0001F388", "\U0001F381", "\U0001F3B8", "\U0001F3BA", "\U0001F6B2", "\U0001F680", "\u26F5\uFE0F", "\U0001F3C0",
    "\u26BD\uFE0F", "\U0001F3AF", "\U0001F511", "\U0001F514", "\U0001F4CC", "\U0001F9F2", "\U0001F48E", "\U0001F3A9",
};

struct Code {
    std::string digits;                    // six groups of five digits, single spaces between: 35 characters
    std::array<int, 8> emojiIndices{};     // positions in the emoji table, 0 to 63

    // The table's emoji at emojiIndices, single spaces between.
    std::string emoji() const;
    bool operator==(const Code&) const = default;
};

// The code of two fingerprints (lower-case hexadecimal), in either order. A hash that gives fewer
// than 26 bytes is a programming error: std::invalid_argument.
Code make(std::string_view a, std::string_view b, const Hash& hash);

// SHA-256, the hash every caller passes.
Bytes sha256(std::span<const std::uint8_t> input);
}
