#pragma once
// The shape rules for what links carry: share tokens, made stickers' identifiers, and the guard that
// keeps hostile text away from the routing.
#include <optional>
#include <string>
#include <string_view>

namespace LinkRules {
inline constexpr std::size_t kMaxTokenLength = 200;
// A link longer than this is no link of ours: the longest we make is a few hundred characters.
inline constexpr std::size_t kMaxLinkLength = 4096;

// 1 to 200 characters, each an ASCII letter, digit, "-" or "_". The one token rule of the program.
bool isTokenShaped(std::string_view s);
// A made sticker's identifier: "st_" and 32 lower-case hexadecimal digits.
bool isMadeId(std::string_view s);
// Why a link's text (as handed to the program, still percent-encoded) is refused before it is
// parsed: too long, control characters, or a "%" not followed by two hexadecimal digits; nothing
// when it may be routed.
std::optional<std::string> refusal(std::string_view link);
}
