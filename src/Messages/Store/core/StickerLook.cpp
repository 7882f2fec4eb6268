#include "Messages/Store/core/StickerLook.h"

#include "Messages/Store/core/MessageCodec.h"

using MessageCodec::put;

void from_json(const nlohmann::json& j, SelfieLabel& label) {
    label.style = Decode::required<std::string>(j, "style");
    label.text = Decode::optional<std::string>(j, "text");
    label.placement = Decode::optional<std::string>(j, "placement");
    label.color = Decode::optional<std::string>(j, "color");
    label.textColor = Decode::optional<std::string>(j, "textColor");
}

void to_json(nlohmann::json& j, const SelfieLabel& label) {
    j = {{"style", label.style}};
    put(j, "text", label.text);
    put(j, "placement", label.placement);
    put(j, "color", label.color);
    put(j, "textColor", label.textColor);
}

void from_json(const nlohmann::json& j, GroupSettings& settings) {
    if (!j.is_object()) throw DecodeError({}, std::string("expected an object, found ") + j.type_name());
    settings.label = Decode::optional<SelfieLabel>(j, "label");
    settings.rest = j;
    settings.rest.erase("label");
}

void to_json(nlohmann::json& j, const GroupSettings& settings) {
    j = settings.rest;
    put(j, "label", settings.label);
}

void from_json(const nlohmann::json& j, FriendDress& dress) {
    dress.v = Decode::required<std::int64_t>(j, "v");
    dress.decorations = Decode::required<nlohmann::json>(j, "decorations");
    if (!dress.decorations.is_array()) throw DecodeError("decorations", "expected an array");
    dress.border = Decode::optional<std::string>(j, "border");
    dress.label = Decode::optional<SelfieLabel>(j, "label");
}

void to_json(nlohmann::json& j, const FriendDress& dress) {
    j = {{"v", dress.v}, {"decorations", dress.decorations}};
    put(j, "border", dress.border);
    put(j, "label", dress.label);
}
