#pragma once
// The quiet lines a group's conversation shows for changes of its members and roles ("Ana added Ben",
// "You left"). Only changes after the group's notice epoch make lines, so a change is told once however
// often the chain is read again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Messages/Store/core/GroupChain.h"

namespace GroupNotices {

inline constexpr std::size_t kNameCharacters = 64;

// The lines, in chain order (a stable sort by epoch), for the changes above `noticeEpoch`. Names come
// from the server's member objects (the first of a repeated id wins, "?" for anyone unlisted); before
// the user has a person id their own changes read like anyone else's.
std::vector<std::string> lines(const std::vector<GroupChain::Change>& changes, std::int64_t noticeEpoch,
                               const std::vector<nlohmann::json>& members, const std::optional<std::string>& me);

}  // namespace GroupNotices
