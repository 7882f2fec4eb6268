#include "Sheet/core/YourStickers.h"

#include <algorithm>

namespace YourStickers {

Shown shown(const std::vector<Item>& items, std::optional<StickerOrigin> filter, bool showingAll) {
    Shown result;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i].onDesktop) result.everything.push_back(i);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].onDesktop) result.everything.push_back(i);
    for (StickerOrigin origin : StickerOrigins::allCases)
        if (std::any_of(items.begin(), items.end(), [&](const Item& item) { return item.origin == origin; }))
            result.origins.push_back(origin);
    result.filtering = (result.everything.size() >= kChipsFrom || result.origins.size() >= 2) && !showingAll;
    if (result.filtering && filter && std::find(result.origins.begin(), result.origins.end(), *filter) != result.origins.end())
        result.chip = filter;
    return result;
}

std::vector<std::size_t> underChip(const Shown& shown, const std::vector<Item>& items) {
    if (!shown.chip) return shown.everything;
    std::vector<std::size_t> list;
    for (std::size_t i : shown.everything)
        if (items[i].origin == *shown.chip) list.push_back(i);
    return list;
}
}
