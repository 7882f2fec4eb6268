#pragma once
// The mark of a kitchen sticker: an ingredient or a combo, the reference it was made from, and its
// copy number when the server numbered it.
#include <optional>
#include <string>

struct KitchenMark {
    enum class Kind { ingredient, combo };

    Kind kind = Kind::ingredient;
    std::string ref;
    std::optional<int> number;

    bool operator==(const KitchenMark&) const = default;
};
