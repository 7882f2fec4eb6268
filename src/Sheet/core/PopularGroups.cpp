#include "Sheet/core/PopularGroups.h"

#include <algorithm>

namespace PopularGroups {

std::vector<std::pair<std::string, int>> groups(const std::vector<std::optional<std::string>>& entryGroups) {
    std::vector<std::pair<std::string, int>> result;
    for (const auto& group : entryGroups) {
        if (!group) continue;
        auto it = std::find_if(result.begin(), result.end(), [&](const auto& g) { return g.first == *group; });
        if (it == result.end())
            result.emplace_back(*group, 1);
        else
            ++it->second;
    }
    return result;
}

std::optional<std::string> tabInForce(const std::optional<std::string>& chosen,
                                      const std::vector<std::pair<std::string, int>>& groups) {
    if (!chosen) return std::nullopt;
    const bool known = std::any_of(groups.begin(), groups.end(), [&](const auto& g) { return g.first == *chosen; });
    return known ? chosen : std::nullopt;
}

Caption caption(const std::string& trimmedQuery, const std::optional<std::string>& tab) {
    if (!trimmedQuery.empty()) return Caption::found;
    return tab ? Caption::tab : Caption::all;
}
}
