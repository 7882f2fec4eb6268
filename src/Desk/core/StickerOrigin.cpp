#include "Desk/core/StickerOrigin.h"

#include "Base/core/Localized.h"

namespace StickerOrigins {
std::string_view rawValue(StickerOrigin origin) {
    switch (origin) {
    case StickerOrigin::made: return "Made by Me";
    case StickerOrigin::shared: return "Shared with Me";
    case StickerOrigin::seasonal: return "Seasonal";
    case StickerOrigin::popular: return "Popular";
    case StickerOrigin::emoji: return "Emoji";
    case StickerOrigin::starter: return "Starter";
    case StickerOrigin::alive: return "Alive";
    case StickerOrigin::habits: return "Habits";
    case StickerOrigin::kitchen: return "Kitchen";
    case StickerOrigin::living: return "Living";
    }
    return "Popular";
}

std::optional<StickerOrigin> fromRawValue(std::string_view raw) {
    for (StickerOrigin origin : allCases)
        if (rawValue(origin) == raw) return origin;
    return std::nullopt;
}

std::string title(StickerOrigin origin) {
    switch (origin) {
    //: Collection chip on the sheet: stickers the user made
    case StickerOrigin::made: return LOCALIZED("StickerOrigin", "Made");
    //: Collection chip on the sheet: stickers someone else shared with the user
    case StickerOrigin::shared: return LOCALIZED("StickerOrigin", "Shared");
    //: Collection chip on the sheet: stickers from a season (Christmas, Halloween…)
    case StickerOrigin::seasonal: return LOCALIZED("StickerOrigin", "Seasons");
    //: Filter chip on the sheet: copies of stickers from the Popular pack
    case StickerOrigin::popular: return LOCALIZED("StickerOrigin", "Popular");
    //: Filter chip on the sheet: emoji the user made into stickers
    case StickerOrigin::emoji: return LOCALIZED("StickerOrigin", "Emoji");
    //: Filter chip on the sheet: the starter stickers every sheet comes with
    case StickerOrigin::starter: return LOCALIZED("StickerOrigin", "Starter");
    //: Filter chip and sheet section: behaviour stickers that move, melt or glow on the desktop
    case StickerOrigin::alive: return LOCALIZED("StickerOrigin", "Alive");
    //: Filter chip on the sheet: the user's habit stickers, which count a habit
    case StickerOrigin::habits: return LOCALIZED("StickerOrigin", "Habits");
    // Shared with the kitchen window's title, so it is translated once.
    //: Title of the recipe kitchen window, and of its sheet section
    case StickerOrigin::kitchen: return LOCALIZED("Kitchen", "Kitchen");
    case StickerOrigin::living: return "Living";
    }
    return {};
}

std::string emptyMessage(StickerOrigin origin) {
    switch (origin) {
    //: Shown when the Made by Me filter on the sheet has no stickers
    case StickerOrigin::made: return LOCALIZED("StickerOrigin", "No Made by Me stickers");
    //: Shown when the Shared with Me filter on the sheet has no stickers
    case StickerOrigin::shared: return LOCALIZED("StickerOrigin", "No Shared with Me stickers");
    //: Shown when the Seasonal filter on the sheet has no stickers
    case StickerOrigin::seasonal: return LOCALIZED("StickerOrigin", "No Seasonal stickers");
    //: Shown when the Popular filter on the sheet has no stickers
    case StickerOrigin::popular: return LOCALIZED("StickerOrigin", "No Popular stickers");
    //: Shown when the Emoji filter on the sheet has no stickers
    case StickerOrigin::emoji: return LOCALIZED("StickerOrigin", "No Emoji stickers");
    //: Shown when the Starter filter on the sheet has no stickers
    case StickerOrigin::starter: return LOCALIZED("StickerOrigin", "No Starter stickers");
    //: Shown when the Alive filter on the sheet has no stickers
    case StickerOrigin::alive: return LOCALIZED("StickerOrigin", "No Alive stickers");
    //: Shown when the Habits filter on the sheet has no stickers
    case StickerOrigin::habits: return LOCALIZED("StickerOrigin", "No Habits stickers");
    //: Shown when the Kitchen filter on the sheet has no stickers
    case StickerOrigin::kitchen: return LOCALIZED("StickerOrigin", "No Kitchen stickers");
    case StickerOrigin::living: return "No Living stickers";
    }
    return {};
}
}
