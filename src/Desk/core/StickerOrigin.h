#pragma once
// The collections the sticker sheet shows as filter chips and sections. Every sticker falls into
// exactly one (Desktop::origin). The raw values are stable identifiers; titles are for the chips.
#include <array>
#include <optional>
#include <string>
#include <string_view>

enum class StickerOrigin { made, shared, seasonal, popular, emoji, starter, alive, habits, kitchen, living };

namespace StickerOrigins {
inline constexpr std::array<StickerOrigin, 10> allCases = {
    StickerOrigin::made,  StickerOrigin::shared, StickerOrigin::seasonal, StickerOrigin::popular,
    StickerOrigin::emoji, StickerOrigin::starter, StickerOrigin::alive,   StickerOrigin::habits,
    StickerOrigin::kitchen, StickerOrigin::living,
};

// "Made by Me", "Shared with Me", "Seasonal", … — also the collection's id.
std::string_view rawValue(StickerOrigin origin);
inline std::string_view id(StickerOrigin origin) { return rawValue(origin); }
// Exactly the ten raw values, case-sensitive; nothing for anything else.
std::optional<StickerOrigin> fromRawValue(std::string_view raw);
// The chip's title, in the user's language ("Living" is the same in every language).
std::string title(StickerOrigin origin);
// What an empty filter says, in the user's language ("No Living stickers" in every language).
std::string emptyMessage(StickerOrigin origin);
}
