#pragma once
// The Popular page's group tabs and what its caption says.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace PopularGroups {
// Each group name with its count, in order of first appearance; entries without a group count in none.
std::vector<std::pair<std::string, int>> groups(const std::vector<std::optional<std::string>>& entryGroups);
// The chosen tab when some group has exactly that name; otherwise the All tab (nothing).
std::optional<std::string> tabInForce(const std::optional<std::string>& chosen,
                                      const std::vector<std::pair<std::string, int>>& groups);

enum class Caption { found, all, tab };
Caption caption(const std::string& trimmedQuery, const std::optional<std::string>& tab);
}
