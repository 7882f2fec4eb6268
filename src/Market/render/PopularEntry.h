#pragma once
// One entry of a sticker pack list (the built-in packs and the popular board share the form).
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Desk/render/Sticker.h"

class QImage;

struct PopularEntry {
    std::string id;
    std::string slug;     // the entry's art folder in its pack
    std::string title;
    std::optional<std::string> group;
    std::optional<std::string> finish;   // nothing means "gloss"
    std::optional<std::string> target;   // the sticker's link, as written
    std::optional<std::string> fan;

    bool operator==(const PopularEntry&) const = default;

    // The entry's sticker with the given art: finish "gloss" when none is set, a link only when
    // "target" reads as an absolute URL, a fan only when the text is not empty.
    Sticker sticker(ArtImage art) const;
};

// "id", "slug" and "title" are required text; "group", "finish", "target" and "fan" are optional
// text; other keys are ignored. Throws DecodeError.
void from_json(const nlohmann::json& j, PopularEntry& entry);
void to_json(nlohmann::json& j, const PopularEntry& entry);
