#include "Api/core/AppVersionGate.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Base/core/JsonReader.h"
#include "Base/core/Decode.h"
#include "Api/core/ServerHosts.h"
#include "Base/core/Trace.h"
#include "Base/core/UrlComponents.h"
#include "Base/core/UserDefaults.h"

namespace {
constexpr std::string_view kSavedKey = "QuilloryVersionGate";

const nlohmann::json* memberOf(const nlohmann::json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
}  // namespace

std::string VersionGateDecision::description() const {
    switch (kind) {
    case Kind::none: return "none";
    case Kind::available: return "available";
    case Kind::mustUpdate: return "mustUpdate(storeUrl: " + storeUrl + ")";
    }
    return "none";
}

std::string AppVersionGate::downloadPage(std::string_view apiBase) {
    // The page is a step down the base's path; a query or fragment of the base stays after it.
    const auto pathEnd = std::min(apiBase.find_first_of("?#"), apiBase.size());
    std::string page(apiBase.substr(0, pathEnd));
    if (page.ends_with('/')) page.pop_back();
    return page + "/download" + std::string(apiBase.substr(pathEnd));
}

std::string AppVersionGate::chosenStoreUrl(const nlohmann::json* serverValue, std::string_view apiBase) {
    auto page = downloadPage(apiBase);
    if (serverValue && serverValue->is_string() && serverValue->get_ref<const std::string&>() != page)
        Trace::log("version gate: storeUrl is not this build's own download page; opening " + page + " instead");
    return page;
}

std::optional<AppVersionGate> AppVersionGate::fromBlock(const nlohmann::json* block, std::string_view apiBase) {
    if (!block || !block->is_object()) return std::nullopt;
    AppVersionGate gate;
    gate.latest = AppVersion::fromJson(memberOf(*block, "latest"));
    gate.minimum = AppVersion::fromJson(memberOf(*block, "minimum"));
    if (!gate.latest && !gate.minimum) return std::nullopt;
    gate.storeUrl = chosenStoreUrl(memberOf(*block, "storeUrl"), apiBase);
    return gate;
}

std::optional<AppVersionGate> AppVersionGate::fromFlags(const nlohmann::json& flags, std::string_view apiBase) {
    const auto* app = flags.is_object() ? memberOf(flags, "app") : nullptr;
    if (!app || !app->is_object()) return std::nullopt;
    return fromBlock(memberOf(*app, "mac"), apiBase);
}

VersionGateDecision AppVersionGate::decision(const std::optional<AppVersion>& running) const {
    using Kind = VersionGateDecision::Kind;
    if (!running) return {};
    if (minimum && running->isOlder(*minimum)) return {Kind::mustUpdate, storeUrl};
    if (latest && running->isOlder(*latest)) return {Kind::available, {}};
    return {};
}

VersionGateDecision decide(const std::optional<AppVersionGate>& gate, const std::optional<AppVersion>& running) {
    return gate ? gate->decision(running) : VersionGateDecision{};
}

void to_json(nlohmann::json& j, const AppVersionGate& gate) {
    j = {{"storeUrl", gate.storeUrl}};
    if (gate.latest) j["latest"] = *gate.latest;
    if (gate.minimum) j["minimum"] = *gate.minimum;
}

void from_json(const nlohmann::json& j, AppVersionGate& gate) {
    gate.latest = Decode::optional<AppVersion>(j, "latest");
    gate.minimum = Decode::optional<AppVersion>(j, "minimum");
    gate.storeUrl = Decode::required<std::string>(j, "storeUrl");
}

namespace SavedVersionGate {

std::string key(std::string_view apiBase) {
    const auto host = hostOf(apiBase);
    if (!host || host->empty() || *host == ServerHosts::productWebHost) return std::string(kSavedKey);
    std::string saved(kSavedKey);
    saved += '.';
    saved += *host;   // appended piecewise: GCC 12 warns falsely about array bounds on a chained `+` here
    return saved;
}

std::optional<AppVersionGate> load(std::string_view apiBase, const UserDefaults& defaults) {
    const auto data = defaults.data(key(apiBase));
    if (!data) return std::nullopt;
    const auto parsed = JsonReader::tryParse(*data);
    if (!parsed) return std::nullopt;
    const auto& json = *parsed;
    try {
        auto gate = Decode::value<AppVersionGate>(json);
        // The stored address is kept for the file's shape only: anyone who can write the settings
        // could plant one, so the page comes from the base the gate is loaded for.
        const nlohmann::json stored = std::move(gate.storeUrl);
        gate.storeUrl = AppVersionGate::chosenStoreUrl(&stored, apiBase);
        return gate;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

void save(const std::optional<AppVersionGate>& gate, std::string_view apiBase, UserDefaults& defaults) {
    if (!gate) {
        defaults.remove(key(apiBase));
        return;
    }
    const auto text = nlohmann::json(*gate).dump();
    defaults.set(key(apiBase), Bytes(text.begin(), text.end()));
}

}  // namespace SavedVersionGate
