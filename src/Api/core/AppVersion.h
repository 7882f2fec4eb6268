#pragma once
// An application version: the dotted marketing numbers and, optionally, build numbers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class BundleInfo;

struct AppVersion {
    std::vector<std::int64_t> marketing;
    std::optional<std::vector<std::int64_t>> build;

    // The strict form of the server's version texts: exactly three numbers, optionally "+" and one
    // build number; no leading zeros, no spaces.
    static std::optional<AppVersion> parse(std::string_view text);
    // A JSON string in the strict form; anything else is no version.
    static std::optional<AppVersion> fromJson(const nlohmann::json* value);
    // This build, from its short version string and bundle version. A development build without a
    // usable version has none, and is never blocked.
    static std::optional<AppVersion> fromInfo(const BundleInfo& bundle);

    // The lenient dotted form of a bundle's own version: 1 to 10 numbers, leading zeros allowed.
    static std::optional<std::vector<std::int64_t>> numbers(std::string_view text);
    static std::optional<std::vector<std::int64_t>> strict(std::string_view text, std::size_t count);
    // Negative when `a` is older, 0 when the same (a missing position counts as 0), positive when newer.
    static int compare(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b);

    // A threshold without a build never makes a version with the same marketing numbers older.
    bool isOlder(const AppVersion& than) const;
    // The marketing numbers joined with "." (the build left out), as trace lines show a version.
    std::string shortText() const;

    bool operator==(const AppVersion&) const = default;
};

// The stored form inside a saved gate: {"marketing": [...], "build": [...]} (build left out when absent).
void to_json(nlohmann::json& j, const AppVersion& version);
void from_json(const nlohmann::json& j, AppVersion& version);
