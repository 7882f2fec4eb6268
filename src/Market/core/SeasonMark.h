#pragma once
// The mark of a seasonal sticker: which season it belongs to and, once the server numbered this
// copy, its edition number.
#include <optional>
#include <string>

struct SeasonMark {
    std::string seasonId;
    std::string name;
    std::optional<int> edition;

    bool operator==(const SeasonMark&) const = default;
};
