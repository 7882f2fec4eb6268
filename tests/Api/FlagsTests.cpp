#include "Api/core/Flags.h"

#include <gtest/gtest.h>

#include "Api/core/Feature.h"
#include "Api/core/LaunchScope.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"
#include "Base/core/UserDefaults.h"
#include "platform/testing/MemoryNotifications.h"

namespace {
using F = Feature;

Flags flagsWith(bool selling, bool business, bool bidding, std::set<std::string> finishes = {}, FeatureSet features = {}) {
    return Flags{selling, business, bidding, std::move(finishes), std::move(features)};
}
}  // namespace

TEST(Flags, ReadsOnlyWhatTheServerClearlySays) {
    struct Case {
        std::string_view answer;
        std::optional<Flags> flags;
    };
    const Case cases[] = {
        {"<html><body>Sign in to the hotel wifi</body></html>", std::nullopt},
        {"[true]", std::nullopt},
        {R"({"sellingOpen": true)", std::nullopt},
        {"{}", Flags::closed()},
        {R"({"sellingOpen": 1, "biddingOpen": "true"})", Flags::closed()},
        {R"({"sellingOpen": null})", Flags::closed()},
        {R"({"sellingOpen": true})", flagsWith(true, true, false)},
        {R"({"sellingOpen": true, "businessOpen": false, "biddingOpen": true})", flagsWith(true, false, true)},
        {R"({"businessOpen": true})", flagsWith(false, true, false)},
        {R"({"finishes": {"holo": true, "rust": false}})", flagsWith(false, false, false, {"holo", "rust"})},
        {R"({"finishes": ["holo", "chrome", 7]})", flagsWith(false, false, false, {"holo"})},
        {R"({"finishes": ["HOLO", "Glow"]})", flagsWith(false, false, false, {"glow", "holo"})},
        {R"({"finishes": null})", Flags::closed()},
        {R"({"finishes": "holo"})", Flags::closed()},
        {R"({"features": {"behaviours": 1, "recipes": "true", "glow": true, "teleport": true, "Habits": true}})",
         flagsWith(false, false, false, {}, {F::glow})},
        {R"({"features": ["glow"]})", Flags::closed()},
        {R"({"features": {"inviteCodes": true, "broadcastPaid": true}, "app": {"mac": {}}})",
         flagsWith(false, false, false, {}, {F::inviteCodes, F::broadcastPaid})},
    };
    for (const auto& [answer, flags] : cases) EXPECT_EQ(Flags::read(answer), flags) << answer;
}

TEST(Feature, NamesAreExact) {
    for (auto feature : allFeatures) EXPECT_EQ(featureNamed(rawValue(feature)), feature) << rawValue(feature);
    EXPECT_EQ(rawValue(F::waitlistReferrals), "waitlistReferrals");
    for (auto name : {"Glow", " glow", "glow ", "broadcastpaid", ""}) EXPECT_FALSE(featureNamed(name)) << name;
}

TEST(FeatureSwitches, TextFormIsSortedByName) {
    EXPECT_EQ(FeatureSwitches::listed({F::glow, F::eur, F::behaviours}), "behaviours,eur,glow");
    EXPECT_EQ(FeatureSwitches::listed({}), "none");
}

TEST(FeatureSwitches, OneCacheEntryPerServerHost) {
    struct Case {
        std::string_view base, key;
    };
    for (auto [base, key] : {Case{"https://quillory.app", "QuilloryFeatures"},
                             Case{"https://127.0.0.1:8443", "QuilloryFeatures.127.0.0.1"},
                             Case{"https://127.0.0.1:9443", "QuilloryFeatures.127.0.0.1"},
                             Case{"https://staging-api.quillory.app", "QuilloryFeatures.staging-api.quillory.app"},
                             Case{"file:///srv/quillory", "QuilloryFeatures"},
                             Case{"quillory", "QuilloryFeatures"}})
        EXPECT_EQ(FeatureSwitches::featuresKey(base), key) << base;
}

TEST(FeatureSwitches, RestoresOnlyWhatNeedsNoConfirmation) {
    TempDir dir;
    UserDefaults defaults(dir.path(), "flags");
    const DefaultsValue::Array cached{"messages", "teleport", "living"};
    defaults.set("QuilloryFeatures.example.org", cached);
    EXPECT_EQ(FeatureSwitches::restored(defaults, "https://example.org"), FeatureSet{F::messages});
    EXPECT_EQ(FeatureSwitches::restored(defaults, "https://quillory.app"), FeatureSet{});

    defaults.set("QuilloryFeatures.example.org", DefaultsValue::Array{"glow", 3});
    EXPECT_EQ(FeatureSwitches::restored(defaults, "https://example.org"), FeatureSet{}) << "a list of other things";

    // The staging server always has messaging, remembered or not.
    EXPECT_EQ(FeatureSwitches::restored(defaults, "https://staging-api.quillory.app"), FeatureSet{F::messages});
}

TEST(FeatureSwitches, StoresTheSortedNames) {
    TempDir dir;
    UserDefaults defaults(dir.path(), "flags");
    FeatureSwitches::store(defaults, "https://example.org:8443/", {F::habits, F::advent, F::glow});
    EXPECT_EQ(defaults.array("QuilloryFeatures.example.org"), (DefaultsValue::Array{"advent", "glow", "habits"}));
}

TEST(LaunchScope, RestorableDropsNotificationSwitches) {
    EXPECT_EQ(LaunchScope::restorable({F::messages, F::living, F::glow}), (FeatureSet{F::messages, F::glow}));
    EXPECT_EQ(LaunchScope::restorable(FeatureSet(allFeatures.begin(), allFeatures.end())).size(), 8u);
}

TEST(LaunchScope, StaleIdentifiersBelongToClosedAreas) {
    const std::vector<std::string> ids = {"habit-reminder-12", "habit-evening-3", "pet-need-food", "news-7",
                                          "boost-", "habit-snooze-1", "Habit-reminder-1", "xboost-1"};
    struct Case {
        FeatureSet open;
        std::vector<std::string> stale;
    };
    const Case cases[] = {
        {{F::living}, {"habit-reminder-12", "habit-evening-3", "habit-snooze-1"}},
        {{F::habits}, {"pet-need-food", "boost-"}},
        {{F::habits, F::living}, {}},
        {{}, {"habit-reminder-12", "habit-evening-3", "pet-need-food", "boost-", "habit-snooze-1"}},
    };
    for (const auto& [open, stale] : cases) EXPECT_EQ(LaunchScope::stale(ids, open), stale) << FeatureSwitches::listed(open);
}

TEST(LaunchScope, RemovesPendingThenDeliveredAndSaysHowMany) {
    MemoryNotifications center;
    center.addPending("habit-reminder-1");
    center.addPending("boost-morning");
    center.addPending("habit-reminder-2");
    center.addDelivered("habit-evening-4");
    center.addDelivered("boost-noon");
    TraceCapture trace;

    EXPECT_EQ(LaunchScope::removeClosed(center, {F::living}), 3u);

    EXPECT_EQ(center.pendingIdentifiers(), std::vector<std::string>{"boost-morning"});
    EXPECT_EQ(center.deliveredIdentifiers(), std::vector<std::string>{"boost-noon"});
    EXPECT_EQ(trace.linesStartingWith("launch scope: "),
              std::vector<std::string>{"launch scope: 3 notifications of closed switches removed"});
}

TEST(LaunchScope, NothingStaleRemovesNothingAndSaysNothing) {
    MemoryNotifications center;
    center.addPending("habit-reminder-1");
    center.addDelivered("pet-need-water");
    TraceCapture trace;

    EXPECT_EQ(LaunchScope::removeClosed(center, {F::living, F::habits}), 0u);

    EXPECT_EQ(center.removalCalls(), 0u);
    EXPECT_TRUE(trace.linesStartingWith("launch scope: ").empty());
}
