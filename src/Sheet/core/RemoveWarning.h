#pragma once
// Which sentences the remove-sticker alert says, from where the sticker came and how it stands.
#include <optional>
#include <string>
#include <vector>

#include "Sheet/core/SheetPage.h"

namespace RemoveWarning {
struct Facts {
    StickerOrigin origin;
    bool onDesktop = false;
    bool copy = false;
    bool paidEdition = false;
    bool boardCopy = false;                 // the id is among the free copies taken from This Week
    bool comboKitchen = false;              // a kitchen sticker whose mark is a combo
    bool hasSeasonMark = false;
    bool seasonOpen = false;                // the mark's season is among the seasons open now
    bool seasonHasLastDay = false;
    std::optional<long long> copyNumber;    // the season mark's edition
};

enum class Closing {
    none, made, bought, boardCopy, sharedLink, seasonOver, seasonOpen, seasonOpenNumbered, seasonUntil,
    seasonUntilNumbered, popular, emoji, starter, alive, combo, ingredient, living
};

struct Sentences {
    bool onDesktop;
    bool copy;
    Closing closing;
    bool operator==(const Sentences&) const = default;
};

Sentences sentences(const Facts& facts);
}
