#include "Desk/core/StickerLines.h"

#include "Base/core/Localized.h"

namespace StickerLines {
std::optional<std::string> edition(const EditionMark& mark) {
    if (mark.number <= 0) return std::nullopt;
    const auto number = std::to_string(mark.number);
    std::string line = mark.of
        //: A numbered copy: %1 is its number, %2 the size of the edition.
        ? Localized::format(LOCALIZED("StickerLines", "No. %1 of %2"), {number, std::to_string(*mark.of)})
        //: A numbered copy of an edition without a fixed size; %1 is its number.
        : Localized::format(LOCALIZED("StickerLines", "No. %1"), {number});
    //: Follows the copy number of a copy the user paid for.
    if (mark.paid) line += LOCALIZED("StickerLines", " · Bought");
    return line;
}

std::string seller(const SellerMark& mark) {
    //: A sold sticker's seller: %1 is the seller's name, %2 their web domain.
    return Localized::format(LOCALIZED("StickerLines", "From %1 · %2"), {mark.name, mark.domain});
}
}
