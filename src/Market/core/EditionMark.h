#pragma once
// The mark of a numbered copy: "No. number" or "No. number of of", and whether the copy was bought.
#include <optional>

struct EditionMark {
    int number = 0;
    std::optional<int> of;
    bool paid = false;

    bool operator==(const EditionMark&) const = default;
};
