#include "Live/core/LiveKind.h"

#include <algorithm>

namespace LiveKinds {
namespace {
constexpr std::array<std::string_view, 14> kRawNames = {
    "family", "thirsty", "grow", "pet", "water", "tomato", "cookie",
    "butter", "grass", "squish", "firefly", "icecream-strawberry", "icecream-pistachio", "icecream-chocolate",
};
}

std::string_view rawValue(LiveKind kind) { return kRawNames[static_cast<std::size_t>(kind)]; }

std::optional<LiveKind> named(std::string_view raw) {
    for (std::size_t i = 0; i < kRawNames.size(); ++i)
        if (kRawNames[i] == raw) return all[i];
    return std::nullopt;
}

bool isInternal(LiveKind kind) {
    return std::find(internalKinds.begin(), internalKinds.end(), kind) != internalKinds.end();
}

bool isBehaviour(LiveKind kind) { return !isInternal(kind); }

bool isShown(LiveKind kind, bool liveStickersEnabled, const FeatureSet& features) {
    if (isBehaviour(kind)) return features.contains(Feature::behaviours);
    if (liveStickersEnabled) return true;
    return kind == LiveKind::tomato && features.contains(Feature::living);
}
}
