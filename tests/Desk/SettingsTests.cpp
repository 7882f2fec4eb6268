// The desk settings over a scratch defaults suite.
#include "Desk/core/Settings.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/TempDir.h"

namespace {
using Ids = std::vector<std::string>;

class SettingsTest : public ::testing::Test {
protected:
    TempDir dir;
    UserDefaults defaults{dir.path(), "settings"};
};
}  // namespace

TEST_F(SettingsTest, FlagsReadTheirDefaultUnlessABooleanIsStored) {
    struct Flag { const char* key; std::function<bool(const UserDefaults&)> read; bool absent; };
    const Flag flags[] = {{"sounds", [](const UserDefaults& d) { return Settings::sounds(d); }, true},
                          {"clearDesktop", [](const UserDefaults& d) { return Settings::clearDesktop(d); }, true},
                          {"pushIcons", [](const UserDefaults& d) { return Settings::pushIcons(d); }, false}};
    for (const auto& flag : flags) {
        defaults.remove(flag.key);
        EXPECT_EQ(flag.read(defaults), flag.absent) << flag.key;
        // Numbers and text under the key are someone else's value, not a setting.
        for (const auto& other : {DefaultsValue(flag.absent ? 0 : 1), DefaultsValue("false"), DefaultsValue("true")}) {
            defaults.set(flag.key, other);
            EXPECT_EQ(flag.read(defaults), flag.absent) << flag.key;
        }
        defaults.set(flag.key, !flag.absent);
        EXPECT_EQ(flag.read(defaults), !flag.absent) << flag.key;
    }
}

TEST_F(SettingsTest, SettersStoreBooleans) {
    Settings::setSounds(false, defaults);
    Settings::setClearDesktop(false, defaults);
    Settings::setPushIcons(true, defaults);
    EXPECT_EQ(defaults.object("sounds"), DefaultsValue(false));
    EXPECT_EQ(defaults.object("clearDesktop"), DefaultsValue(false));
    EXPECT_EQ(defaults.object("pushIcons"), DefaultsValue(true));
}

TEST(RemovedMade, OwnEntryElseOlderListElseNothing) {
    const RemovedMade::ByDevice map = {{"dev_a", {"m1"}}, {"dev_empty", {}}};
    const Ids legacy = {"old1", "old2"};
    struct Case { const char* name; std::string device; std::optional<Ids> legacy; Ids expected; };
    const Case cases[] = {
        {"own entry", "dev_a", legacy, {"m1"}},
        {"empty own entry hides the older list", "dev_empty", legacy, {}},
        {"no entry: older list", "dev_b", legacy, legacy},
        {"no entry, no older list", "dev_b", std::nullopt, {}},
        {"no device id: the empty id's entry or the older list", "", legacy, legacy},
    };
    for (const auto& c : cases) EXPECT_EQ(RemovedMade::list(map, c.legacy, c.device), c.expected) << c.name;
}

TEST_F(SettingsTest, RemovedMadeReadsThisDevicesEntryOrTheOlderList) {
    defaults.set("deviceId", "dev_a");
    defaults.set("removedMade", DefaultsValue::Array{"old1"});
    EXPECT_EQ(Settings::removedMade(defaults), Ids{"old1"});
    defaults.set("removedMadeByDevice", DefaultsValue::Dictionary{{"dev_b", DefaultsValue::Array{"m9"}}});
    EXPECT_EQ(Settings::removedMade(defaults), Ids{"old1"});
    defaults.set("removedMadeByDevice", DefaultsValue::Dictionary{{"dev_a", DefaultsValue::Array{}}});
    EXPECT_EQ(Settings::removedMade(defaults), Ids{});
}

TEST_F(SettingsTest, WritingRemovedMadeKeepsOtherDevicesAndRetiresTheOlderList) {
    defaults.set("deviceId", "dev_a");
    defaults.set("removedMade", DefaultsValue::Array{"old1"});
    defaults.set("removedMadeByDevice", DefaultsValue::Dictionary{{"dev_b", DefaultsValue::Array{"m9"}}});

    Settings::setRemovedMade({"m1", "m2"}, defaults);

    EXPECT_FALSE(defaults.object("removedMade"));
    const DefaultsValue::Dictionary expected = {{"dev_a", DefaultsValue::Array{"m1", "m2"}},
                                                {"dev_b", DefaultsValue::Array{"m9"}}};
    EXPECT_EQ(defaults.dictionary("removedMadeByDevice"), expected);
    EXPECT_EQ(Settings::removedMade(defaults), (Ids{"m1", "m2"}));
}

TEST_F(SettingsTest, WithoutADeviceIdTheListIsKeptUnderTheEmptyId) {
    Settings::setRemovedMade({"m1"}, defaults);
    EXPECT_EQ(defaults.dictionary("removedMadeByDevice"),
              (DefaultsValue::Dictionary{{"", DefaultsValue::Array{"m1"}}}));
    EXPECT_EQ(Settings::removedMade(defaults), Ids{"m1"});
}
