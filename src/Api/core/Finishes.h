#pragma once
// The finish names the sticker economy sells or offers, by list.
#include <array>
#include <string_view>

namespace Finishes {
// Finishes that cost money.
inline constexpr std::array<std::string_view, 5> paid = {"holo", "worn", "grunge", "rust", "glow"};
// The weathering finishes: never offered on a seller's stickers.
inline constexpr std::array<std::string_view, 3> dirty = {"worn", "grunge", "rust"};
// Extra finishes shown beside the standard ones, in menu order.
inline constexpr std::array<std::string_view, 4> more = {"glow", "worn", "grunge", "rust"};

template <std::size_t N>
constexpr bool contains(const std::array<std::string_view, N>& list, std::string_view name) {
    for (auto item : list)
        if (item == name) return true;
    return false;
}
}
