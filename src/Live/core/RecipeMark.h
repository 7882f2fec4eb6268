#pragma once
// The mark of a recipe sticker: its key, the ingredients it takes, its copy number when numbered and
// whether this user discovered it.
#include <optional>
#include <string>
#include <vector>

struct RecipeMark {
    std::string key;
    std::vector<std::string> ingredients;
    std::optional<int> number;
    bool discovered = false;

    bool operator==(const RecipeMark&) const = default;
};
