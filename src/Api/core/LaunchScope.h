#pragma once
// Switches whose areas schedule user notifications. When the server closes one, that area's waiting
// and shown notifications go away; and at launch such a switch waits for the server instead of being
// taken from the cache, so a closed area cannot fire once more before the first answer.
#include <cstddef>
#include <string>
#include <vector>

#include "Api/core/Feature.h"

class Notifications;

namespace LaunchScope {
// living, habits, moments, recipes, support, behaviours, broadcastPaid.
const FeatureSet& switches();

// The given set without the notification switches.
FeatureSet restorable(const FeatureSet& features);
// The identifiers, in the given order, that belong to areas whose switch is not in `open`. Prefix
// tests are exact and case-sensitive; a bare prefix counts.
std::vector<std::string> stale(const std::vector<std::string>& identifiers, const FeatureSet& open);
// Removes the stale waiting requests, then the stale shown notifications, and writes one trace line
// when anything went. Answers how many identifiers were removed.
std::size_t removeClosed(Notifications& center, const FeatureSet& open);
}
