#include "PopularBoard.h"

#include "Catalog.h"

PopularBoard PopularBoard::builtIn() { return PopularBoard(Catalog::load("popular", true).stickers); }

PopularBoard::PopularBoard(std::vector<Sticker> stickers) {
    for (auto& sticker : stickers) {
        auto id = sticker.id;
        local_.emplace(std::move(id), std::move(sticker));
    }
}

std::optional<Sticker> PopularBoard::localSticker(const std::string& id) const {
    if (auto it = local_.find(id); it != local_.end()) return it->second;
    return std::nullopt;
}

void PopularBoard::keep(const std::string&) const {}
