#pragma once
// The "groupinfo" control payload: how a group's name and sticker look travel between its members,
// sealed like any message so the relay never learns them.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Messages/Store/core/StickerLook.h"

namespace GroupInfoWire {
// "v" 1, "t" "groupinfo", the name and epoch, and with a look that look under both "sticker" and
// "style" (older builds read one, newer the other); the look's member list never travels.
nlohmann::json content(const std::string& name, std::int64_t epoch, const std::optional<GroupSettings>& style);
// The look a received "groupinfo" carries, under "sticker" or else "style"; nothing when absent or
// unreadable.
std::optional<GroupSettings> style(const nlohmann::json& content);
}
