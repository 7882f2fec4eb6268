#pragma once
// The sticker looks that contacts carry: a group sticker's style and how the user dressed a friend's
// sticker. The look editor owns their full shape; messaging only reads and rewrites the name label,
// so the other members are kept as the JSON they were written as and go back out unchanged.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

struct SelfieLabel {
    std::string style;                   // "none" shows no label
    std::optional<std::string> text;
    std::optional<std::string> placement;
    std::optional<std::string> color;
    std::optional<std::string> textColor;

    bool operator==(const SelfieLabel&) const = default;
};

struct GroupSettings {
    std::optional<SelfieLabel> label;
    nlohmann::json rest = nlohmann::json::object();   // "v", "type", "mode", "emblem", … as written

    bool operator==(const GroupSettings&) const = default;
};

struct FriendDress {
    std::int64_t v = 1;
    nlohmann::json decorations = nlohmann::json::array();   // the look editor's decoration objects
    std::optional<std::string> border;
    std::optional<SelfieLabel> label;

    bool operator==(const FriendDress&) const = default;
};

// Decoding throws DecodeError naming the key; absent optionals are left out when writing.
void from_json(const nlohmann::json& j, SelfieLabel& label);
void to_json(nlohmann::json& j, const SelfieLabel& label);
void from_json(const nlohmann::json& j, GroupSettings& settings);
void to_json(nlohmann::json& j, const GroupSettings& settings);
void from_json(const nlohmann::json& j, FriendDress& dress);
void to_json(nlohmann::json& j, const FriendDress& dress);
