#pragma once
// The popular pack as the desk needs it: the popular stickers whose art is on this Mac, by id. For
// now that is the built-in "popular" pack; the board's server listing and its own art folder join
// it with the weekly board.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Sticker.h"

class PopularBoard {
public:
    // The built-in pack's stickers; entries without art are simply not local.
    static PopularBoard builtIn();
    explicit PopularBoard(std::vector<Sticker> stickers = {});

    const std::map<std::string, Sticker>& local() const { return local_; }
    std::optional<Sticker> localSticker(const std::string& id) const;
    // Keeps a held copy's art on disk. The built-in pack's art ships with the app, so nothing to do.
    void keep(const std::string& id) const;

private:
    std::map<std::string, Sticker> local_;
};
