#include "Desk/core/Settings.h"

namespace {
constexpr std::string_view kSounds = "sounds";
constexpr std::string_view kClearDesktop = "clearDesktop";
constexpr std::string_view kPushIcons = "pushIcons";
constexpr std::string_view kRemovedMadeByDevice = "removedMadeByDevice";
constexpr std::string_view kRemovedMade = "removedMade";
constexpr std::string_view kDeviceId = "deviceId";

// Only a stored boolean counts: a number or text under the key is someone else's value.
bool flag(const UserDefaults& defaults, std::string_view key, bool absent) {
    const auto value = defaults.object(key);
    const bool* stored = value ? value->get<bool>() : nullptr;
    return stored ? *stored : absent;
}

RemovedMade::ByDevice byDevice(const UserDefaults& defaults) {
    RemovedMade::ByDevice map;
    const auto stored = defaults.dictionary(kRemovedMadeByDevice);
    if (!stored) return map;
    for (const auto& [device, value] : *stored)
        if (auto ids = value.strings()) map.emplace(device, std::move(*ids));
    return map;
}

std::optional<std::vector<std::string>> legacyList(const UserDefaults& defaults) {
    return defaults.stringArray(kRemovedMade);
}

std::string thisDevice(const UserDefaults& defaults) { return defaults.string(kDeviceId).value_or(std::string()); }

}  // namespace

namespace Settings {
bool sounds(const UserDefaults& defaults) { return flag(defaults, kSounds, true); }
void setSounds(bool on, UserDefaults& defaults) { defaults.set(kSounds, on); }
bool clearDesktop(const UserDefaults& defaults) { return flag(defaults, kClearDesktop, true); }
void setClearDesktop(bool on, UserDefaults& defaults) { defaults.set(kClearDesktop, on); }
bool pushIcons(const UserDefaults& defaults) { return flag(defaults, kPushIcons, false); }
void setPushIcons(bool on, UserDefaults& defaults) { defaults.set(kPushIcons, on); }

std::vector<std::string> removedMade(const UserDefaults& defaults) {
    return RemovedMade::list(byDevice(defaults), legacyList(defaults), thisDevice(defaults));
}

void setRemovedMade(const std::vector<std::string>& ids, UserDefaults& defaults) {
    // Keep the other devices' entries exactly as stored, even ones this build cannot read.
    DefaultsValue::Dictionary map = defaults.dictionary(kRemovedMadeByDevice).value_or(DefaultsValue::Dictionary{});
    map.insert_or_assign(thisDevice(defaults), DefaultsValue::fromStrings(ids));
    defaults.set(kRemovedMadeByDevice, std::move(map));
    defaults.remove(kRemovedMade);
}
}  // namespace Settings

namespace RemovedMade {
std::vector<std::string> list(const ByDevice& map, const std::optional<std::vector<std::string>>& legacy,
                              const std::string& device) {
    if (auto found = map.find(device); found != map.end()) return found->second;
    return legacy.value_or(std::vector<std::string>{});
}
}  // namespace RemovedMade
