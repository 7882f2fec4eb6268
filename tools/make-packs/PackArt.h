#pragma once

#include "Sketch.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// One sticker of a built-in pack: its list entry and the code that draws its art.
struct PackArt {
    std::string slug;
    std::string title;
    std::optional<std::string> group;
    std::optional<std::string> target;
    std::optional<std::string> fan;
    std::function<void(Sketch&)> draw;
};

std::vector<PackArt> starterArt();
std::vector<PackArt> popularArt();
