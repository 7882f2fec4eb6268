#include "Api/core/AppVersionGate.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/TempDir.h"
#include "support/TraceCapture.h"
#include "Base/core/UserDefaults.h"
#include "platform/testing/MemoryBundle.h"

using nlohmann::json;

namespace {
constexpr std::string_view kBase = "https://quillory.app";
constexpr std::string_view kPage = "https://quillory.app/download";

AppVersion version(std::string_view text) { return AppVersion::parse(text).value(); }

json flagsWithMac(json mac) { return {{"sellingOpen", true}, {"app", {{"mac", std::move(mac)}}}}; }
}  // namespace

TEST(AppVersion, ServerVersionsAreStrict) {
    struct Case {
        std::string_view text;
        std::optional<AppVersion> version;
    };
    const Case cases[] = {
        {"1.4.0", AppVersion{{1, 4, 0}, std::nullopt}},
        {"0.10.2+37", AppVersion{{0, 10, 2}, std::vector<std::int64_t>{37}}},
        {"999999999999999999.0.0", AppVersion{{999999999999999999, 0, 0}, std::nullopt}},
        {"1.4", std::nullopt},
        {"1.4.0.1", std::nullopt},
        {"01.4.0", std::nullopt},
        {"1.4.0+", std::nullopt},
        {"1.4.0+7+8", std::nullopt},
        {"1.4.0+07", std::nullopt},
        {"1..0", std::nullopt},
        {" 1.4.0", std::nullopt},
        {"1.4.0 ", std::nullopt},
        {"v1.4.0", std::nullopt},
        {"1000000000000000000.0.0", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(AppVersion::parse(text), expected) << text;
}

TEST(AppVersion, OlderComparesMarketingThenBuild) {
    struct Case {
        std::string_view running, threshold;
        bool older;
    };
    for (auto [running, threshold, older] : {
             Case{"1.3.9", "1.4.0", true},
             Case{"1.4.0", "1.4.0", false},
             Case{"1.10.0", "1.9.9", false},
             Case{"1.4.0+7", "1.4.0+9", true},
             Case{"1.4.0+9", "1.4.0+7", false},
             Case{"1.4.0+40", "1.4.0", false},   // a threshold without a build never holds a release back
             Case{"1.4.0", "1.4.0+1", true},     // no build counts as build 0
         })
        EXPECT_EQ(version(running).isOlder(version(threshold)), older) << running << " < " << threshold;
    EXPECT_FALSE((AppVersion{{1, 2}, {}}).isOlder(AppVersion{{1, 2, 0}, {}})) << "1.2 and 1.2.0 are the same";
}

TEST(AppVersion, ThisBuildFromItsBundle) {
    struct Case {
        std::optional<std::string> shortVersion, build;
        std::optional<AppVersion> version;
    };
    const Case cases[] = {
        {"1.3.9", "7", AppVersion{{1, 3, 9}, std::vector<std::int64_t>{7}}},
        {" 2.0\t", "12a", AppVersion{{2, 0}, std::vector<std::int64_t>{0}}},
        {"02.1", std::nullopt, AppVersion{{2, 1}, std::vector<std::int64_t>{0}}},
        // The build number is read from the bundle's own text, padding and all, long or short.
        {"1.3.9", " \t37\t ", AppVersion{{1, 3, 9}, std::vector<std::int64_t>{37}}},
        {"1.3.9", std::string(40, ' ') + "4021" + std::string(40, '\t'), AppVersion{{1, 3, 9}, std::vector<std::int64_t>{4021}}},
        {"2.0-beta", "1", std::nullopt},
        {std::nullopt, "1", std::nullopt},
    };
    for (const auto& [shortVersion, build, expected] : cases) {
        MemoryBundle bundle;
        if (shortVersion) bundle.set(InfoKey::version, *shortVersion);
        if (build) bundle.set(InfoKey::build, *build);
        EXPECT_EQ(AppVersion::fromInfo(bundle), expected) << shortVersion.value_or("(none)");
    }
}

TEST(AppVersionGate, ReadFromTheMacBlockOfTheFlags) {
    const AppVersionGate both{version("2.0.0"), version("1.4.0"), std::string(kPage)};
    struct Case {
        json flags;
        std::optional<AppVersionGate> gate;
    };
    const Case cases[] = {
        {flagsWithMac({{"latest", "2.0.0"}, {"minimum", "1.4.0"}, {"storeUrl", kPage}}), both},
        {flagsWithMac({{"latest", "2.0.0"}}), AppVersionGate{version("2.0.0"), std::nullopt, std::string(kPage)}},
        {flagsWithMac({{"latest", 2}, {"minimum", "1.4"}}), std::nullopt},
        {flagsWithMac({{"latest", "2.0.0 "}, {"minimum", "1.4.0"}}),
         AppVersionGate{std::nullopt, version("1.4.0"), std::string(kPage)}},
        {flagsWithMac("1.4.0"), std::nullopt},
        {{{"app", {{"ios", {{"minimum", "1.4.0"}}}}}}, std::nullopt},
        {{{"app", "mac"}}, std::nullopt},
        {json::object(), std::nullopt},
    };
    for (const auto& [flags, gate] : cases) EXPECT_EQ(AppVersionGate::fromFlags(flags, kBase), gate) << flags.dump();
}

TEST(AppVersionGate, OpensOnlyThisBuildsOwnDownloadPage) {
    TraceCapture trace;
    const json elsewhere = "http://evil.example/download?x=1";
    EXPECT_EQ(AppVersionGate::chosenStoreUrl(&elsewhere, "https://127.0.0.1:8443/"), "https://127.0.0.1:8443/download");
    const json own = std::string(kPage);
    EXPECT_EQ(AppVersionGate::chosenStoreUrl(&own, kBase), kPage);
    EXPECT_EQ(AppVersionGate::chosenStoreUrl(nullptr, kBase), kPage);
    EXPECT_EQ(trace.linesStartingWith("version gate: "),
              std::vector<std::string>{"version gate: storeUrl is not this build's own download page; opening "
                                       "https://127.0.0.1:8443/download instead"});
}

TEST(AppVersionGate, DownloadPageExtendsTheBasesPath) {
    struct Case { std::string_view base, page; };
    for (auto [base, page] : {Case{"https://quillory.app", "https://quillory.app/download"},
                              Case{"https://127.0.0.1:8443/", "https://127.0.0.1:8443/download"},
                              Case{"https://host/api", "https://host/api/download"},
                              Case{"https://host/api/", "https://host/api/download"},
                              Case{"https://host/api?x=1", "https://host/api/download?x=1"},
                              Case{"https://host/api/?x=1#top", "https://host/api/download?x=1#top"},
                              Case{"https://host#a/b?c", "https://host/download#a/b?c"},
                              Case{"https://host?x=/y", "https://host/download?x=/y"}})
        EXPECT_EQ(AppVersionGate::downloadPage(base), page) << base;
}

TEST(AppVersionGate, DecisionForThisBuild) {
    using Kind = VersionGateDecision::Kind;
    const AppVersionGate gate{version("2.0.0"), version("1.4.0+9"), std::string(kPage)};
    const AppVersionGate latestOnly{version("2.0.0"), std::nullopt, std::string(kPage)};
    struct Case {
        std::optional<AppVersionGate> gate;
        std::optional<AppVersion> running;
        VersionGateDecision decision;
    };
    const Case cases[] = {
        {gate, version("1.3.9"), {Kind::mustUpdate, std::string(kPage)}},
        {gate, version("1.4.0+7"), {Kind::mustUpdate, std::string(kPage)}},
        {gate, version("1.4.0+9"), {Kind::available, {}}},
        {gate, version("2.0.0"), {}},
        {gate, std::nullopt, {}},
        {latestOnly, version("1.9.0"), {Kind::available, {}}},
        {AppVersionGate{version("1.9.0"), std::nullopt, std::string(kPage)}, version("1.9.0"), {}},
        {std::nullopt, version("0.0.1"), {}},
    };
    for (const auto& [g, running, decision] : cases)
        EXPECT_EQ(decide(g, running), decision) << (running ? running->shortText() : "none");
    EXPECT_EQ((VersionGateDecision{Kind::mustUpdate, "https://x/download"}).description(),
              "mustUpdate(storeUrl: https://x/download)");
}

TEST(SavedVersionGate, OneEntryPerServer) {
    struct Case {
        std::string_view base, key;
    };
    for (auto [base, key] : {Case{"https://quillory.app", "QuilloryVersionGate"},
                             Case{"https://staging-api.quillory.app", "QuilloryVersionGate.staging-api.quillory.app"},
                             Case{"https://127.0.0.1:8443", "QuilloryVersionGate.127.0.0.1"}})
        EXPECT_EQ(SavedVersionGate::key(base), key) << base;
}

TEST(SavedVersionGate, SurvivesARestartAndGoesWithNoGate) {
    TempDir dir;
    const AppVersionGate gate{std::nullopt, version("1.4.0+9"), "https://127.0.0.1:8443/download"};
    {
        UserDefaults defaults(dir.path(), "gate");
        SavedVersionGate::save(gate, "https://127.0.0.1:8443", defaults);
    }
    UserDefaults defaults(dir.path(), "gate");
    EXPECT_EQ(SavedVersionGate::load("https://127.0.0.1:8443", defaults), gate);
    EXPECT_EQ(SavedVersionGate::load("https://quillory.app", defaults), std::nullopt) << "another server's gate";

    SavedVersionGate::save(std::nullopt, "https://127.0.0.1:8443", defaults);
    EXPECT_TRUE(defaults.keys().empty());

    // A saved address is not trusted: the gate opens the page of the base it is loaded for.
    TraceCapture trace;
    json plantedGate = gate;
    plantedGate["storeUrl"] = "http://evil.example/download";
    const std::string planted = plantedGate.dump();
    defaults.set("QuilloryVersionGate.127.0.0.1", Bytes(planted.begin(), planted.end()));
    EXPECT_EQ(SavedVersionGate::load("https://127.0.0.1:8443", defaults), gate);
    EXPECT_EQ(trace.linesStartingWith("version gate: "),
              std::vector<std::string>{"version gate: storeUrl is not this build's own download page; opening "
                                       "https://127.0.0.1:8443/download instead"});

    defaults.set("QuilloryVersionGate", Bytes{'{', '}'});
    EXPECT_EQ(SavedVersionGate::load("https://quillory.app", defaults), std::nullopt) << "data that is not a gate";
}
