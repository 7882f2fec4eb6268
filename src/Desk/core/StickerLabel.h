#pragma once
// The owner's labels on a signed sticker, kept beside the manifest and not signed.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct StickerLabel {
    std::string id, text;

    bool operator==(const StickerLabel&) const = default;

    // Labels from the first eight entries of an array: an object with a non-empty "id" gives a label
    // whose text is its non-empty "text", else the id; other entries and other values give nothing.
    static std::vector<StickerLabel> list(const nlohmann::json* json);
};
