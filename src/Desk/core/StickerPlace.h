#pragma once
// Where the photo of a photo sticker was taken. It lies beside a signed manifest, not inside it: the
// owner may change it without the server signing the sticker again.
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

struct StickerPlace {
    double lat = 0, lng = 0;   // degrees
    std::optional<std::string> name, takenAt;

    bool operator==(const StickerPlace&) const = default;

    // A place only from an object with numbers "lat" (-90…90) and "lng" (-180…180); "name" is trimmed
    // and dropped when empty, "takenAt" taken as it is. Anything else, nothing included, gives none.
    static std::optional<StickerPlace> from(const nlohmann::json* json);
};
