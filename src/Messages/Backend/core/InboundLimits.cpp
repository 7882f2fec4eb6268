#include "Messages/Backend/core/InboundLimits.h"

#include "Messages/Store/core/Graphemes.h"

namespace InboundLimits {
std::string clip(std::string_view text, long long chars, std::optional<long long> scalars) {
    const long long scalarLimit = scalars.value_or(4 * chars);
    const auto characters = static_cast<long long>(Graphemes::count(text));
    const auto scalarsHeld = static_cast<long long>(Graphemes::scalarCount(text));
    if (characters <= chars && scalarsHeld <= scalarLimit) return std::string(text);
    if (chars <= 0 || scalarLimit <= 0) return {};
    return std::string(Graphemes::clipped(text, static_cast<std::size_t>(chars), static_cast<std::size_t>(scalarLimit)));
}

std::optional<std::string> emoji(const std::optional<std::string>& text) {
    if (!text || Graphemes::count(*text) != 1 || Graphemes::scalarCount(*text) > kMaxEmojiScalars ||
        Graphemes::isWhitespace(*text))
        return std::nullopt;
    return text;
}
}
