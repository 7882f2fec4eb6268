#include "Api/core/LaunchScope.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "Base/core/Trace.h"
#include "platform/Notifications.h"

namespace {
// The areas build their notification identifiers with these prefixes.
constexpr std::array<std::string_view, 3> kHabitPrefixes = {"habit-reminder-", "habit-snooze-", "habit-evening-"};
constexpr std::array<std::string_view, 2> kLivingPrefixes = {"pet-need-", "boost-"};

template <std::size_t N>
bool startsWithAny(std::string_view id, const std::array<std::string_view, N>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [id](auto prefix) { return id.starts_with(prefix); });
}
}  // namespace

namespace LaunchScope {

const FeatureSet& switches() {
    static const FeatureSet kSwitches = {Feature::living,  Feature::habits,     Feature::moments,
                                         Feature::recipes, Feature::support,    Feature::behaviours,
                                         Feature::broadcastPaid};
    return kSwitches;
}

FeatureSet restorable(const FeatureSet& features) {
    FeatureSet out;
    std::set_difference(features.begin(), features.end(), switches().begin(), switches().end(),
                        std::inserter(out, out.end()));
    return out;
}

std::vector<std::string> stale(const std::vector<std::string>& identifiers, const FeatureSet& open) {
    const bool habitsClosed = !open.contains(Feature::habits);
    const bool livingClosed = !open.contains(Feature::living);
    std::vector<std::string> out;
    for (const auto& id : identifiers)
        if ((habitsClosed && startsWithAny(id, kHabitPrefixes)) || (livingClosed && startsWithAny(id, kLivingPrefixes)))
            out.push_back(id);
    return out;
}

std::size_t removeClosed(Notifications& center, const FeatureSet& open) {
    const auto pending = stale(center.pendingIdentifiers(), open);
    if (!pending.empty()) center.removePending(pending);
    const auto delivered = stale(center.deliveredIdentifiers(), open);
    if (!delivered.empty()) center.removeDelivered(delivered);
    const auto removed = pending.size() + delivered.size();
    if (removed > 0)
        Trace::log("launch scope: " + std::to_string(removed) + " notifications of closed switches removed");
    return removed;
}

}  // namespace LaunchScope
