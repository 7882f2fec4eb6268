#pragma once
// The popular pack as the desk needs it: its entries, and the sticker of an entry whose art is on
// this computer, read when first asked for. For now the pack is the built-in "popular" pack; the board's
// server listing and its own art folder join it with the weekly board.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Market/render/PopularEntry.h"
#include "Desk/render/Sticker.h"

class PopularBoard {
public:
    // Finds an entry's art; nothing when it is not on this computer, a null art when it is here but
    // refused. The art it answers may be decoded only when first drawn (a kept copy's art is checked
    // by its header, not read whole).
    using ArtReader = std::function<std::optional<ArtImage>(const PopularEntry& entry)>;

    // The built-in pack; no art is looked at until a sticker is asked for, and then only its header.
    static PopularBoard builtIn();
    // Stickers whose art is at hand (tests, render tools).
    explicit PopularBoard(const std::vector<Sticker>& stickers = {});
    PopularBoard(std::vector<PopularEntry> entries, ArtReader readArt);

    // The entries in display order.
    const std::vector<PopularEntry>& entries() const { return entries_; }
    bool knows(const std::string& id) const;
    std::optional<PopularEntry> entry(const std::string& id) const;
    // The sticker of an entry whose art is on this computer.
    std::optional<Sticker> localSticker(const std::string& id) const;
    // Keeps a held copy's art on disk. The built-in pack's art ships with the app: nothing to do.
    void keep(const std::string& id) const;

private:
    std::vector<PopularEntry> entries_;
    ArtReader readArt_;
    mutable std::map<std::string, Sticker> read_;
};
