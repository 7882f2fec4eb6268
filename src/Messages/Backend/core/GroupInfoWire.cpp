#include "Messages/Backend/core/GroupInfoWire.h"

namespace GroupInfoWire {

nlohmann::json content(const std::string& name, std::int64_t epoch, const std::optional<GroupSettings>& style) {
    nlohmann::json out = {{"v", 1}, {"t", "groupinfo"}, {"name", name}, {"epoch", epoch}};
    if (style) {
        nlohmann::json look = *style;
        if (look.is_object()) {
            look.erase("members");
            out["sticker"] = look;
            out["style"] = look;
        }
    }
    return out;
}

std::optional<GroupSettings> style(const nlohmann::json& content) {
    if (!content.is_object()) return std::nullopt;
    for (const char* key : {"sticker", "style"}) {
        const auto it = content.find(key);
        if (it == content.end()) continue;
        try {
            return it->get<GroupSettings>();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace GroupInfoWire
