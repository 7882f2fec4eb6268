#include "Market/core/SellerMark.h"

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"
#include "Base/core/UnicodeSpace.h"

void from_json(const nlohmann::json& j, SellerMark& mark) {
    const auto name = Decode::optional<std::string>(j, "name");
    const auto domain = Decode::optional<std::string>(j, "domain");
    const std::string_view trimmedName = name ? UnicodeSpace::trimmed(*name) : std::string_view();
    const std::string_view trimmedDomain = domain ? UnicodeSpace::trimmed(*domain) : std::string_view();
    if (trimmedName.empty() || trimmedDomain.empty()) throw DecodeError({}, "seller without a name or domain");
    mark.name = std::string(trimmedName);
    mark.domain = std::string(trimmedDomain);
    mark.contact = Decode::optional<std::string>(j, "contact");
}
