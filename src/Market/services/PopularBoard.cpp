#include "Market/services/PopularBoard.h"

#include <algorithm>

#include "Desk/render/Catalog.h"

PopularBoard PopularBoard::builtIn() {
    return PopularBoard(Catalog::entries("popular").value_or(std::vector<PopularEntry>{}),
                        [](const PopularEntry& entry) -> std::optional<ArtImage> {
                            auto path = Catalog::bundledArtURL("popular", entry.slug);
                            if (!path) return std::nullopt;
                            // Art that is here but refused (unreadable, too large) still gives the
                            // copy, drawn as a placeholder, so the user can find it and remove it.
                            return Catalog::artFile(*path).value_or(ArtImage());
                        });
}

PopularBoard::PopularBoard(const std::vector<Sticker>& stickers) {
    for (const auto& sticker : stickers) {
        entries_.push_back({sticker.id, sticker.slug, sticker.title, sticker.group, sticker.finish, std::nullopt,
                            sticker.fan});
        read_.emplace(sticker.id, sticker);
    }
    readArt_ = [](const PopularEntry&) { return std::optional<ArtImage>(); };
}

PopularBoard::PopularBoard(std::vector<PopularEntry> entries, ArtReader readArt)
    : entries_(std::move(entries)), readArt_(std::move(readArt)) {}

bool PopularBoard::knows(const std::string& id) const { return entry(id).has_value(); }

std::optional<PopularEntry> PopularBoard::entry(const std::string& id) const {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const PopularEntry& e) { return e.id == id; });
    if (it == entries_.end()) return std::nullopt;
    return *it;
}

std::optional<Sticker> PopularBoard::localSticker(const std::string& id) const {
    if (auto it = read_.find(id); it != read_.end()) return it->second;
    auto found = entry(id);
    if (!found) return std::nullopt;
    auto art = readArt_(*found);
    if (!art) return std::nullopt;
    return read_.emplace(id, found->sticker(*art)).first->second;
}

void PopularBoard::keep(const std::string&) const {}
