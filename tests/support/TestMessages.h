#pragma once
// A stored chat message with only its required members, for tests that shape one message by the
// members they care about: `overrides` replaces or adds members of the stored record.
#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"
#include "Messages/Store/core/ChatMessage.h"

namespace TestMessages {
inline nlohmann::json stored(const nlohmann::json& overrides = nlohmann::json::object()) {
    nlohmann::json j = {{"id", "m1"},         {"conversation", "cv_1"}, {"kind", "text"},
                        {"mine", false},      {"sentAt", 0},            {"reactions", nlohmann::json::array()},
                        {"kept", false},      {"keptByOther", false},   {"state", "delivered"}};
    if (!overrides.is_null()) j.update(overrides);   // a table's {} is null
    return j;
}

inline ChatMessage make(const nlohmann::json& overrides = nlohmann::json::object()) {
    return Decode::value<ChatMessage>(stored(overrides));
}
}
