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

std::string season(const SeasonMark& mark) {
    if (mark.edition)
        //: A seasonal sticker's numbered copy: %1 is the season, %2 the copy's number.
        return Localized::format(LOCALIZED("StickerLines", "%1 · No. %2"), {mark.name, std::to_string(*mark.edition)});
    //: A seasonal sticker before its copy is numbered; %1 is the season.
    return Localized::format(LOCALIZED("StickerLines", "%1 · Limited edition"), {mark.name});
}

std::vector<std::string> kitchen(const KitchenMark& mark) {
    //: A kitchen ingredient sticker.
    if (mark.kind == KitchenMark::Kind::ingredient) return {LOCALIZED("StickerLines", "Ingredient · from your pantry")};
    if (mark.number)
        //: A kitchen combo; %1 is how many people found it before, this computer's number.
        return {Localized::format(LOCALIZED("StickerLines", "Combo · No. %1 to find this"), {std::to_string(*mark.number)})};
    //: A kitchen combo without a number.
    return {LOCALIZED("StickerLines", "Combo")};
}
}
