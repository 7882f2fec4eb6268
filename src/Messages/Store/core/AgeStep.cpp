#include "Messages/Store/core/AgeStep.h"

std::optional<AgeStep::Known> AgeStep::known(const nlohmann::json& me) {
    const nlohmann::json* at = &me;
    for (const char* key : {"person", "access"}) {
        if (!at->is_object()) return std::nullopt;
        const auto it = at->find(key);
        if (it == at->end() || !it->is_object()) return std::nullopt;
        at = &*it;
    }
    const auto it = at->find("ageConfirmedAt");
    if (it == at->end()) return std::nullopt;
    if (it->is_null()) return Known::required;
    if (it->is_string() && !it->get_ref<const std::string&>().empty()) return Known::confirmed;
    return std::nullopt;
}
