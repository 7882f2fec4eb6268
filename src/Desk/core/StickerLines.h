#pragma once
// The information lines a sticker's tag and menu show about a numbered copy and a sold sticker.
#include <optional>
#include <string>

#include <vector>

#include "Live/core/KitchenMark.h"
#include "Market/core/EditionMark.h"
#include "Market/core/SeasonMark.h"
#include "Market/core/SellerMark.h"

namespace StickerLines {
// "No. 3 of 50", or "No. 3" without an edition size, followed by " · Bought" for a paid copy; nothing
// for a copy without a number (0 or below).
std::optional<std::string> edition(const EditionMark& mark);
// "From <name> · <domain>".
std::string seller(const SellerMark& mark);
// "<season> · Limited edition" before this copy has a number, else "<season> · No. 4".
std::string season(const SeasonMark& mark);
// "Ingredient · from your pantry"; "Combo · No. 2 to find this", or "Combo" without a number.
std::vector<std::string> kitchen(const KitchenMark& mark);
}
