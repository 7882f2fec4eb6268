#include "Desk/core/StickerLabel.h"

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"

namespace {
constexpr std::size_t kEntriesRead = 8;
}

std::vector<StickerLabel> StickerLabel::list(const nlohmann::json* json) {
    std::vector<StickerLabel> labels;
    if (!json || !json->is_array()) return labels;
    for (std::size_t i = 0; i < json->size() && i < kEntriesRead; ++i) {
        const auto& entry = (*json)[i];
        if (!entry.is_object()) continue;
        auto id = Decode::lenient<std::string>(entry, "id");
        if (!id || id->empty()) continue;
        auto text = Decode::lenient<std::string>(entry, "text");
        labels.push_back({*id, text && !text->empty() ? *text : *id});
    }
    return labels;
}
