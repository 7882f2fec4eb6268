#pragma once
// Bounds on what other people's content may hold before it is stored or shown: texts clipped to whole
// characters, and a reaction that must be one character. Tokens are ReceiveChecks::token. Pure; safe on
// any thread.
#include <optional>
#include <string>
#include <string_view>

namespace InboundLimits {
inline constexpr std::size_t kMaxEmojiScalars = 16;

// At most `chars` characters and at most `scalars` Unicode scalars (four per character when not
// given); a character is never split. A text within both comes back as it is.
std::string clip(std::string_view text, long long chars, std::optional<long long> scalars = std::nullopt);
// Exactly one character of at most 16 scalars that is not white space; any such character passes.
std::optional<std::string> emoji(const std::optional<std::string>& text);
}
