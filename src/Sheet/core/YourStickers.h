#pragma once
// Which of the user's stickers Your Stickers lists: those only on the sheet first, the filter chips
// of the collections present, and the chip in force.
#include <cstddef>
#include <optional>
#include <vector>

#include "Sheet/core/SheetPage.h"

namespace YourStickers {
// What the rule needs of one shown sticker.
struct Item {
    StickerOrigin origin;
    bool onDesktop;
};

struct Shown {
    std::vector<std::size_t> everything;   // indices of the items, the ones only on the sheet first
    std::vector<StickerOrigin> origins;     // collections present, in chip order
    bool filtering = false;
    std::optional<StickerOrigin> chip;
};

inline constexpr std::size_t kChipsFrom = 13;

Shown shown(const std::vector<Item>& items, std::optional<StickerOrigin> filter, bool showingAll);
// The stickers of `everything` listed under the chip (the search is the caller's).
std::vector<std::size_t> underChip(const Shown& shown, const std::vector<Item>& items);
}
