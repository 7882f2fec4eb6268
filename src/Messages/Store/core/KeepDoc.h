#pragma once
// The keep document's entries: one loose JSON object per message, keyed by message key, so that fields
// a newer device writes pass through this one unchanged. Only the readings and the pruning that the
// own-state merge needs live here.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace KeepDoc {
using Entries = std::map<std::string, nlohmann::json>;

// Let-go marks are remembered for 30 days, long enough for every device of the user to hear of them.
inline constexpr std::int64_t kLetGoLifetimeSeconds = 2'592'000;

// "kept" as a Boolean, or a number read as one (non-zero is kept); false when missing or anything else.
bool kept(const nlohmann::json& entry);
// "t" as any JSON number cut to a whole number of milliseconds; 0 when missing or not a number.
std::int64_t t(const nlohmann::json& entry);
// Every kept entry, and the let-go entries whose numeric "t" is no older than 30 days before `now`.
Entries prune(const Entries& entries, std::chrono::system_clock::time_point now);
}
