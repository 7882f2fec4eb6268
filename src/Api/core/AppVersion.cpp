#include "Api/core/AppVersion.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"
#include "Base/core/Text.h"
#include "platform/BundleInfo.h"

namespace {
constexpr std::size_t kMaxDigits = 18;   // always fits in 64 bits
constexpr std::size_t kMaxLenientParts = 10;

std::optional<std::int64_t> digits(std::string_view part) {
    if (part.empty() || part.size() > kMaxDigits) return std::nullopt;
    if (!std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::int64_t value = 0;
    std::from_chars(part.data(), part.data() + part.size(), value);
    return value;
}
}  // namespace

std::optional<std::vector<std::int64_t>> AppVersion::strict(std::string_view text, std::size_t count) {
    const auto parts = Text::split(text, '.');
    if (parts.size() != count) return std::nullopt;
    std::vector<std::int64_t> out;
    for (auto part : parts) {
        if (part.size() > 1 && part.front() == '0') return std::nullopt;
        auto value = digits(part);
        if (!value) return std::nullopt;
        out.push_back(*value);
    }
    return out;
}

std::optional<std::vector<std::int64_t>> AppVersion::numbers(std::string_view text) {
    const auto parts = Text::split(Text::trimmedSpacesAndTabs(text), '.');
    if (parts.size() > kMaxLenientParts) return std::nullopt;
    std::vector<std::int64_t> out;
    for (auto part : parts) {
        auto value = digits(part);
        if (!value) return std::nullopt;
        out.push_back(*value);
    }
    return out;
}

std::optional<AppVersion> AppVersion::parse(std::string_view text) {
    const auto plus = text.find('+');
    auto marketing = strict(text.substr(0, plus), 3);
    if (!marketing) return std::nullopt;
    if (plus == std::string_view::npos) return AppVersion{std::move(*marketing), std::nullopt};
    auto build = strict(text.substr(plus + 1), 1);
    if (!build) return std::nullopt;
    return AppVersion{std::move(*marketing), std::move(*build)};
}

std::optional<AppVersion> AppVersion::fromJson(const nlohmann::json* value) {
    if (!value || !value->is_string()) return std::nullopt;
    return parse(value->get_ref<const std::string&>());
}

std::optional<AppVersion> AppVersion::fromInfo(const BundleInfo& bundle) {
    const auto shortVersion = bundle.string(InfoKey::version);
    if (!shortVersion) return std::nullopt;
    auto marketing = numbers(*shortVersion);
    if (!marketing) return std::nullopt;
    // A bundle version that is not one plain number still makes a version, with build 0.
    const std::string buildText = bundle.string(InfoKey::build).value_or("");
    const auto build = digits(Text::trimmedSpacesAndTabs(buildText)).value_or(0);
    return AppVersion{std::move(*marketing), std::vector<std::int64_t>{build}};
}

int AppVersion::compare(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const auto left = i < a.size() ? a[i] : 0;
        const auto right = i < b.size() ? b[i] : 0;
        if (left != right) return left < right ? -1 : 1;
    }
    return 0;
}

bool AppVersion::isOlder(const AppVersion& than) const {
    if (const int order = compare(marketing, than.marketing); order != 0) return order < 0;
    if (!than.build) return false;
    return compare(build.value_or(std::vector<std::int64_t>{}), *than.build) < 0;
}

std::string AppVersion::shortText() const {
    std::string out;
    for (auto number : marketing) out += (out.empty() ? "" : ".") + std::to_string(number);
    return out;
}

void to_json(nlohmann::json& j, const AppVersion& version) {
    j = {{"marketing", version.marketing}};
    if (version.build) j["build"] = *version.build;
}

void from_json(const nlohmann::json& j, AppVersion& version) {
    version.marketing = Decode::required<std::vector<std::int64_t>>(j, "marketing");
    version.build = Decode::optional<std::vector<std::int64_t>>(j, "build");
}
