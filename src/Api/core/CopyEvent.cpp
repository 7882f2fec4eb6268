#include "Api/core/CopyEvent.h"

#include "Base/core/Decode.h"

void from_json(const nlohmann::json& j, CopyEvent& event) {
    event.stickerId = Decode::required<std::string>(j, "stickerId");
    event.kind = Decode::required<std::string>(j, "kind");
    event.at = Decode::required<std::string>(j, "at");
    // Early builds did not write the place; every event then happened on the desktop.
    event.place = Decode::optional<std::string>(j, "where").value_or(CopyEvent::kDesktop);
}

void to_json(nlohmann::json& j, const CopyEvent& event) {
    j = {{"stickerId", event.stickerId}, {"kind", event.kind}, {"at", event.at}, {"where", event.place}};
}
