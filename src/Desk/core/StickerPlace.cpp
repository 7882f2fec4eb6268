#include "Desk/core/StickerPlace.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"
#include "Base/core/UnicodeSpace.h"

std::optional<StickerPlace> StickerPlace::from(const nlohmann::json* json) {
    if (!json || !json->is_object()) return std::nullopt;
    const auto lat = Decode::lenient<double>(*json, "lat");
    const auto lng = Decode::lenient<double>(*json, "lng");
    if (!lat || !lng || !(std::fabs(*lat) <= 90) || !(std::fabs(*lng) <= 180)) return std::nullopt;
    StickerPlace place{*lat, *lng, std::nullopt, Decode::lenient<std::string>(*json, "takenAt")};
    if (auto name = Decode::lenient<std::string>(*json, "name")) {
        const auto trimmed = UnicodeSpace::trimmed(*name);
        if (!trimmed.empty()) place.name = std::string(trimmed);
    }
    return place;
}
