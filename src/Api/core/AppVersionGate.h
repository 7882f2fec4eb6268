#pragma once
// Which app versions the server still serves on this platform, what that means for the running
// build, and the copy kept per server so the gate holds from the first moment of the next launch,
// offline included.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Api/core/AppVersion.h"

class UserDefaults;

struct VersionGateDecision {
    enum class Kind { none, available, mustUpdate };
    Kind kind = Kind::none;
    std::string storeUrl;   // only for mustUpdate

    // "none", "available", or "mustUpdate(storeUrl: <address>)", as trace lines write it.
    std::string description() const;
    bool operator==(const VersionGateDecision&) const = default;
};

struct AppVersionGate {
    std::optional<AppVersion> latest;
    std::optional<AppVersion> minimum;
    std::string storeUrl;   // always this build's own download page

    // A platform block {"latest", "minimum", "storeUrl"}; nothing unless it is an object in which at
    // least one version reads in the strict form.
    static std::optional<AppVersionGate> fromBlock(const nlohmann::json* block, std::string_view apiBase);
    // The "mac" block inside the "app" object of a flags answer; other platforms are never read.
    static std::optional<AppVersionGate> fromFlags(const nlohmann::json& flags, std::string_view apiBase);
    // This build's own download page, whatever the server names: an address from the network is never
    // opened as it came. A differing address is noted in the trace log.
    static std::string chosenStoreUrl(const nlohmann::json* serverValue, std::string_view apiBase);
    static std::string downloadPage(std::string_view apiBase);

    VersionGateDecision decision(const std::optional<AppVersion>& running) const;

    bool operator==(const AppVersionGate&) const = default;
};

// The decision for a build under an optional gate: no gate decides nothing.
VersionGateDecision decide(const std::optional<AppVersionGate>& gate, const std::optional<AppVersion>& running);

// Stored form: {"latest": AppVersion, "minimum": AppVersion, "storeUrl": text}, versions left out when absent.
void to_json(nlohmann::json& j, const AppVersionGate& gate);
void from_json(const nlohmann::json& j, AppVersionGate& gate);

namespace SavedVersionGate {
// "QuilloryVersionGate" for the product's own server or a base without a host, else followed by "."
// and the host, so a staging server's gate never stands in for production's.
std::string key(std::string_view apiBase);
std::optional<AppVersionGate> load(std::string_view apiBase, const UserDefaults& defaults);
// No gate removes the entry.
void save(const std::optional<AppVersionGate>& gate, std::string_view apiBase, UserDefaults& defaults);
}
