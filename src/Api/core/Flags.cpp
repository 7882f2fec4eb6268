#include "Api/core/Flags.h"

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"
#include "Base/core/JsonReader.h"
#include "Api/core/Finishes.h"
#include "Base/core/Text.h"

namespace {

// A 1 or a "true" is a server mistake, not a yes.
bool isTrue(const nlohmann::json& object, std::string_view key) {
    return Decode::lenient<bool>(object, key).value_or(false);
}

void keepPaid(std::set<std::string>& into, std::string_view name) {
    auto lowered = Text::asciiLowered(name);
    if (Finishes::contains(Finishes::paid, lowered)) into.insert(std::move(lowered));
}

// An array of names (other elements skipped) or an object whose member names are the finishes.
std::set<std::string> finishesIn(const nlohmann::json& object) {
    std::set<std::string> out;
    const auto member = object.find("finishes");
    if (member == object.end()) return out;
    if (member->is_array()) {
        for (const auto& item : *member)
            if (item.is_string()) keepPaid(out, item.get_ref<const std::string&>());
    } else if (member->is_object()) {
        for (const auto& [name, ignored] : member->items()) keepPaid(out, name);
    }
    return out;
}

FeatureSet featuresIn(const nlohmann::json& object) {
    FeatureSet out;
    const auto member = object.find("features");
    if (member == object.end() || !member->is_object()) return out;
    for (const auto& [name, value] : member->items())
        if (auto feature = featureNamed(name); feature && value.is_boolean() && value.get<bool>()) out.insert(*feature);
    return out;
}

}  // namespace

Flags Flags::everything() {
    Flags flags{true, true, true, {}, FeatureSet(allFeatures.begin(), allFeatures.end())};
    for (auto finish : Finishes::paid) flags.finishes.emplace(finish);
    return flags;
}

std::optional<Flags> Flags::read(std::string_view answer) {
    const auto parsed = JsonReader::tryParse(answer);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto& json = *parsed;
    Flags flags;
    flags.sellingOpen = isTrue(json, "sellingOpen");
    // Older servers knew no business accounts apart from selling.
    flags.businessOpen = json.contains("businessOpen") ? isTrue(json, "businessOpen") : flags.sellingOpen;
    flags.biddingOpen = isTrue(json, "biddingOpen");
    flags.finishes = finishesIn(json);
    flags.features = featuresIn(json);
    return flags;
}
