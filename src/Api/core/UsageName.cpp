#include "Api/core/UsageName.h"

#include <algorithm>

namespace {
constexpr std::array<std::string_view, kUsageNameCount> kRawValues = {
    "quill.ory",        "desk.peel",           "stickers.share",       "stickers.take_popular",
    "make.open",        "make.describe",       "make.cutout",          "make.reference_photo",
    "make.finish_applied", "make.style",       "living.open",          "living.bring_to_life",
    "living.talk",      "habits.create",       "habits.check_in",      "recipes.open",
    "recipes.cook",     "news.open",           "glow.applied",         "pets.feed",
};
}

std::string_view rawValue(UsageName name) { return kRawValues.at(static_cast<std::size_t>(name)); }

std::optional<UsageName> usageNamed(std::string_view raw) {
    const auto it = std::find(kRawValues.begin(), kRawValues.end(), raw);
    if (it == kRawValues.end()) return std::nullopt;
    return static_cast<UsageName>(it - kRawValues.begin());
}
