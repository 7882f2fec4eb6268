#pragma once
// The server's named switches that open and close whole areas of the app, and how the open set is
// remembered per server between launches.
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class UserDefaults;

// Declaration order is the order of `allFeatures`; the raw value is the case name.
enum class Feature {
    glow,
    behaviours,
    recipes,
    travel,
    support,
    moments,
    eur,
    news,
    living,
    habits,
    messages,
    inviteCodes,
    waitlistReferrals,
    advent,
    broadcastPaid,
};

using FeatureSet = std::set<Feature>;

inline constexpr std::array<Feature, 15> allFeatures = {
    Feature::glow,   Feature::behaviours, Feature::recipes,     Feature::travel,            Feature::support,
    Feature::moments, Feature::eur,       Feature::news,        Feature::living,            Feature::habits,
    Feature::messages, Feature::inviteCodes, Feature::waitlistReferrals, Feature::advent, Feature::broadcastPaid,
};

std::string_view rawValue(Feature feature);
// Exact and case-sensitive: "Glow" or " glow" is no switch.
std::optional<Feature> featureNamed(std::string_view rawValue);

namespace FeatureSwitches {
inline constexpr std::string_view kDefaultsKey = "QuilloryFeatures";

// The text form of a set: raw values in plain string order.
std::vector<std::string> names(const FeatureSet& features);
// The same joined with ",", or "none" for an empty set, as trace lines write it.
std::string listed(const FeatureSet& features);

// "QuilloryFeatures" for the product's own host or a base without a host; else the key followed by
// "." and the base's host (percent-encoded, without scheme and port, so ports share one entry).
std::string featuresKey(std::string_view apiBase);
// The base's host is exactly the staging API host.
bool isStaging(std::string_view apiBase);

// The switches to start with: the cached ones that need no server confirmation, plus `messages` on
// the staging server. Unknown names and a value of the wrong kind are skipped.
FeatureSet restored(const UserDefaults& defaults, std::string_view apiBase);
// Remembers an answer's switches for this server.
void store(UserDefaults& defaults, std::string_view apiBase, const FeatureSet& features);
}
