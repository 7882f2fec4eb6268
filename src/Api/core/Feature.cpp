#include "Api/core/Feature.h"

#include <algorithm>

#include "Api/core/LaunchScope.h"
#include "Api/core/ServerHosts.h"
#include "Base/core/UrlComponents.h"
#include "Base/core/UserDefaults.h"

namespace {
constexpr std::array<std::string_view, allFeatures.size()> kRawValues = {
    "glow",   "behaviours", "recipes", "travel",      "support",           "moments", "eur",          "news",
    "living", "habits",     "messages", "inviteCodes", "waitlistReferrals", "advent",  "broadcastPaid",
};

// The cache is a list of texts; a list holding anything else is not ours and counts as empty.
std::vector<std::string> cachedNames(const UserDefaults& defaults, std::string_view key) {
    return defaults.stringArray(key).value_or(std::vector<std::string>{});
}
}  // namespace

std::string_view rawValue(Feature feature) { return kRawValues.at(static_cast<std::size_t>(feature)); }

std::optional<Feature> featureNamed(std::string_view raw) {
    const auto it = std::find(kRawValues.begin(), kRawValues.end(), raw);
    if (it == kRawValues.end()) return std::nullopt;
    return allFeatures.at(static_cast<std::size_t>(it - kRawValues.begin()));
}

namespace FeatureSwitches {

std::vector<std::string> names(const FeatureSet& features) {
    std::vector<std::string> out;
    for (auto feature : features) out.emplace_back(rawValue(feature));
    std::sort(out.begin(), out.end());
    return out;
}

std::string listed(const FeatureSet& features) {
    std::string out;
    for (const auto& name : names(features)) out += (out.empty() ? "" : ",") + name;
    return out.empty() ? "none" : out;
}

std::string featuresKey(std::string_view apiBase) {
    const auto host = hostOf(apiBase);
    if (!host || host->empty() || *host == ServerHosts::productWebHost) return std::string(kDefaultsKey);
    return std::string(kDefaultsKey) + "." + *host;
}

bool isStaging(std::string_view apiBase) { return hostOf(apiBase) == ServerHosts::stagingApiHost; }

FeatureSet restored(const UserDefaults& defaults, std::string_view apiBase) {
    FeatureSet cached;
    for (const auto& name : cachedNames(defaults, featuresKey(apiBase)))
        if (auto feature = featureNamed(name)) cached.insert(*feature);
    auto features = LaunchScope::restorable(cached);
    if (isStaging(apiBase)) features.insert(Feature::messages);
    return features;
}

void store(UserDefaults& defaults, std::string_view apiBase, const FeatureSet& features) {
    defaults.set(featuresKey(apiBase), DefaultsValue::fromStrings(names(features)));
}

}  // namespace FeatureSwitches
