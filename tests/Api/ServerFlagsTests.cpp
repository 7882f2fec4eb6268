#include "Api/services/ServerFlags.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Api/core/ApiError.h"
#include "Api/core/BroadcastPaid.h"
#include "Desk/core/Glow.h"
#include "support/HeldAnswer.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"
#include "Base/core/UserDefaults.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/MemoryNotifications.h"

using namespace std::chrono_literals;
using nlohmann::json;

namespace {
constexpr std::string_view kBase = "https://127.0.0.1:8443";
constexpr std::string_view kStagingBase = "https://staging-api.quillory.app";
const auto kStart = std::chrono::sys_days{std::chrono::year(2026) / 10 / 13};

// A server that answers from the test's hand, counting what it is asked.
struct FakeServer {
    std::function<QByteArray()> flags = [] { return QByteArray("{}"); };
    std::function<QByteArray()> prices = []() -> QByteArray { throw ApiError(404, "not_found", "no prices here"); };
    std::function<ServerFlags::SellerState()> seller = [] { return ServerFlags::SellerState{}; };
    std::map<QString, int> asked;
    int sellerAsked = 0;
    HeldAnswer* hold = nullptr;   // keeps GET /v1/flags back while set

    void answerFlags(const json& answer) {
        flags = [text = answer.dump()] { return QByteArray::fromStdString(text); };
    }
    void goOffline() {
        flags = []() -> QByteArray { throw ApiError::network(); };
    }

    ServerFlags::Fetch fetch() {
        return [this](QString, QString path) -> QCoro::Task<QByteArray> {
            ++asked[path];
            if (hold && path == QLatin1String("/v1/flags")) co_await hold->wait();
            co_return path == QLatin1String("/v1/flags") ? flags() : prices();
        };
    }
    ServerFlags::SellerCheck sellerCheck() {
        return [this]() -> QCoro::Task<ServerFlags::SellerState> {
            ++sellerAsked;
            co_return seller();
        };
    }
};

json openAnswer() {
    return {{"sellingOpen", true}, {"finishes", {"holo", "glow"}}, {"features", {{"glow", true}, {"broadcastPaid", true}}}};
}

class ServerFlagsTest : public ::testing::Test {
protected:
    std::unique_ptr<ServerFlags> make(std::string_view base = kBase, std::optional<AppVersion> running = AppVersion::parse("1.3.9")) {
        return std::make_unique<ServerFlags>(ServerFlags::Environment{clock, defaults, std::string(base), server.fetch(),
                                                                      server.sellerCheck(), running, &center, false});
    }
    int flagsAsked() { return server.asked[QStringLiteral("/v1/flags")]; }
    static void runQueued() { QCoreApplication::processEvents(); }

    FakeClock clock{kStart};
    TempDir dir;
    UserDefaults defaults{dir.path(), "flags"};
    MemoryNotifications center;
    FakeServer server;
};
}  // namespace

TEST_F(ServerFlagsTest, StartsOnSafeValues) {
    defaults.set("QuilloryFeatures.127.0.0.1", DefaultsValue::Array{"messages", "living", "glow"});
    const AppVersionGate saved{std::nullopt, AppVersion::parse("1.4.0"), "https://127.0.0.1:8443/download"};
    SavedVersionGate::save(saved, kBase, defaults);

    auto flags = make();

    EXPECT_EQ(flags->flags(), (Flags{false, false, false, {}, {Feature::messages, Feature::glow}}));
    EXPECT_FALSE(flags->answered());
    EXPECT_EQ(flags->prices(), Prices::usd());
    EXPECT_FALSE(flags->signedInToSeller());
    EXPECT_EQ(flags->versionGate(), saved);
    EXPECT_EQ(flagsAsked(), 0) << "nothing is asked before the first refresh";
}

TEST_F(ServerFlagsTest, AReadableAnswerIsPublishedAndRemembered) {
    server.answerFlags(openAnswer());
    auto flags = make();
    QSignalSpy changed(flags.get(), &ServerFlags::flagsChanged);
    QSignalSpy answered(flags.get(), &ServerFlags::answeredChanged);
    TraceCapture trace;

    flags->refresh(false);

    EXPECT_EQ(flags->flags(),
              (Flags{true, true, false, {"glow", "holo"}, {Feature::glow, Feature::broadcastPaid}}));
    EXPECT_TRUE(flags->answered());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(answered.count(), 1);
    EXPECT_TRUE(Glow::gate.get());
    EXPECT_TRUE(BroadcastPaid::gate.get());
    EXPECT_EQ(defaults.array("QuilloryFeatures.127.0.0.1"), (DefaultsValue::Array{"broadcastPaid", "glow"}));
    EXPECT_EQ(trace.linesStartingWith("flags: "),
              (std::vector<std::string>{"flags: features broadcastPaid,glow", "flags: selling open, finishes glow,holo"}));
}

TEST_F(ServerFlagsTest, AnUnchangedAnswerPublishesNothingButStillCounts) {
    server.answerFlags(openAnswer());
    auto flags = make();
    flags->refresh(false);
    QSignalSpy changed(flags.get(), &ServerFlags::flagsChanged);
    QSignalSpy answeredAgain(flags.get(), &ServerFlags::flagsAnswered);
    TraceCapture trace;
    // The same switches, written in another order.
    server.answerFlags({{"features", {{"broadcastPaid", true}, {"glow", true}}}, {"finishes", {"glow", "holo"}},
                        {"sellingOpen", true}});

    flags->refresh(true);

    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(answeredAgain.count(), 1);
    EXPECT_TRUE(trace.linesStartingWith("flags: ").empty());
    EXPECT_EQ(server.asked[QStringLiteral("/v1/prices")], 2) << "prices follow every readable answer";
}

TEST_F(ServerFlagsTest, RefreshIsThrottledUnlessForced) {
    server.goOffline();
    auto flags = make();
    flags->refresh(false);
    ASSERT_EQ(flagsAsked(), 1);

    clock.advance(10s);
    flags->refresh(false);
    EXPECT_EQ(flagsAsked(), 1) << "10 s after a failed try";
    flags->refresh(true);
    EXPECT_EQ(flagsAsked(), 2) << "forced";

    clock.advance(20s);
    flags->refresh(false);
    EXPECT_EQ(flagsAsked(), 3) << "20 s after the last try";

    server.answerFlags(openAnswer());
    flags->refresh(true);
    ASSERT_TRUE(flags->answered());
    clock.advance(30s);
    flags->refresh(false);
    EXPECT_EQ(flagsAsked(), 4) << "30 s after a readable answer";
    flags->refresh(true);
    EXPECT_EQ(flagsAsked(), 5) << "forced";
    clock.advance(60s);
    flags->refresh(false);
    EXPECT_EQ(flagsAsked(), 6) << "a minute after the answer";
}

TEST_F(ServerFlagsTest, AForcedRefreshWhileAFetchRunsDoesNothing) {
    HeldAnswer held;
    server.hold = &held;
    server.answerFlags(openAnswer());
    auto flags = make();

    flags->refresh(false);
    flags->refresh(true);
    EXPECT_EQ(flagsAsked(), 1);
    EXPECT_TRUE(flags->isFetching());

    held.release();
    EXPECT_FALSE(flags->isFetching());
    EXPECT_TRUE(flags->flags().sellingOpen) << "the running fetch's result counts";
}

TEST_F(ServerFlagsTest, RetriesBackOffOnTheClockAndResetAfterAnAnswer) {
    server.goOffline();
    auto flags = make();
    TraceCapture trace;
    flags->refresh(false);

    // Each wait is checked from both sides: one second early nothing happens, at the mark it asks.
    for (const auto delay : {30s, 120s, 600s, 600s}) {
        const int before = flagsAsked();
        clock.advance(delay - 1s);
        EXPECT_EQ(flagsAsked(), before) << delay.count();
        clock.advance(1s);
        EXPECT_EQ(flagsAsked(), before + 1) << delay.count();
    }
    std::vector<std::string> waits;
    const std::regex wait(R"(^flags: fetch failed, keeping the last answer and asking again in (\d+) s: )");
    for (const auto& line : trace.lines())
        if (std::smatch match; std::regex_search(line, match, wait)) waits.push_back(match[1]);
    EXPECT_EQ(waits, (std::vector<std::string>{"30", "120", "600", "600", "600"}));
    EXPECT_EQ(flags->failures(), 5);

    server.answerFlags(openAnswer());
    clock.advance(600s);
    EXPECT_EQ(flags->failures(), 0);
    EXPECT_EQ(clock.pendingTimers(), 0u) << "no retry after a readable answer";

    server.goOffline();
    flags->refresh(true);
    clock.advance(30s);
    EXPECT_EQ(flagsAsked(), 8) << "the count starts over: the first retry comes after 30 s again";
}

TEST_F(ServerFlagsTest, FailedFetchesKeepTheAnswersThatSteer) {
    auto gated = openAnswer();
    gated["app"] = {{"mac", {{"minimum", "1.4.0"}}}};
    server.answerFlags(gated);
    server.prices = [] {
        auto euros = Prices::usd();
        euros.currency = Currency::eur;
        return QByteArray::fromStdString(json(euros).dump());
    };
    auto flags = make();
    flags->refresh(false);
    const auto before = flags->flags();
    const auto gate = flags->versionGate();
    ASSERT_TRUE(gate);

    for (auto failure : std::vector<std::function<QByteArray()>>{
             [] { return QByteArray("<html><title>Hotel wifi</title></html>"); },
             []() -> QByteArray { throw ApiError(503, "http_503", "down"); },
             []() -> QByteArray { throw ApiError::network(); }}) {
        server.flags = failure;
        flags->refresh(true);
        EXPECT_EQ(flags->flags(), before);
        EXPECT_TRUE(flags->answered());
        EXPECT_EQ(flags->prices().currency, Currency::eur);
        EXPECT_EQ(flags->versionGate(), gate);
        EXPECT_EQ(clock.pendingTimers(), 1u) << "a retry waits";
    }
}

TEST_F(ServerFlagsTest, StagingAlwaysHasMessaging) {
    server.answerFlags({{"features", {{"glow", true}}}});
    auto flags = make(kStagingBase);
    EXPECT_TRUE(flags->flags().features.contains(Feature::messages)) << "before any answer";

    flags->refresh(false);

    EXPECT_EQ(flags->flags().features, (FeatureSet{Feature::glow, Feature::messages}));
    EXPECT_EQ(defaults.array("QuilloryFeatures.staging-api.quillory.app"), (DefaultsValue::Array{"glow", "messages"}));
}

TEST_F(ServerFlagsTest, ClosedSwitchesTakeTheirNotificationsWithThem) {
    center.addPending("habit-reminder-1");
    center.addPending("pet-need-food");
    center.addDelivered("habit-evening-2");
    server.answerFlags({{"features", {{"living", true}}}});
    auto flags = make();

    flags->refresh(false);
    EXPECT_EQ(center.pendingIdentifiers().size(), 2u) << "the removal runs on the next turn, not inside refresh";
    runQueued();

    EXPECT_EQ(center.pendingIdentifiers(), std::vector<std::string>{"pet-need-food"});
    EXPECT_TRUE(center.deliveredIdentifiers().empty());

    server.answerFlags({{"features", {{"habits", true}}}});
    flags->refresh(true);
    runQueued();
    EXPECT_TRUE(center.pendingIdentifiers().empty()) << "living closed while the app runs";
}

TEST_F(ServerFlagsTest, RecipesAskTheComboRulesAlong) {
    auto flags = make();
    QSignalSpy recipes(flags.get(), &ServerFlags::recipesAnswered);
    server.answerFlags({{"features", {{"glow", true}}}});
    flags->refresh(true);
    server.answerFlags({{"features", {{"recipes", true}}}});
    flags->refresh(true);
    EXPECT_EQ(recipes.count(), 1);
}

TEST_F(ServerFlagsTest, VersionGateFollowsTheAnswers) {
    auto flags = make(kBase, AppVersion::parse("1.3.9"));
    QSignalSpy gateChanged(flags.get(), &ServerFlags::versionGateChanged);
    TraceCapture trace;
    const json gated = {{"app", {{"mac", {{"minimum", "1.4.0"}, {"storeUrl", "https://127.0.0.1:8443/download"}}}}}};

    server.answerFlags(gated);
    flags->refresh(true);
    server.answerFlags(gated);
    flags->refresh(true);
    EXPECT_EQ(gateChanged.count(), 1) << "the same gate twice publishes once";
    EXPECT_EQ(SavedVersionGate::load(kBase, defaults), flags->versionGate());

    server.answerFlags(json::object());
    flags->refresh(true);
    EXPECT_EQ(gateChanged.count(), 2);
    EXPECT_FALSE(flags->versionGate());
    EXPECT_FALSE(SavedVersionGate::load(kBase, defaults)) << "an answer without a gate removes the saved one";

    EXPECT_EQ(trace.linesStartingWith("version gate: "),
              (std::vector<std::string>{
                  "version gate: latest none, minimum 1.4.0; this build 1.3.9: mustUpdate(storeUrl: "
                  "https://127.0.0.1:8443/download)",
                  "version gate: latest none, minimum none; this build 1.3.9: none"}));
}

TEST_F(ServerFlagsTest, TheGateLineHidesBuildNumbersButTheDecisionUsesThem) {
    auto flags = make(kBase, AppVersion::parse("1.4.0+7"));
    TraceCapture trace;
    server.answerFlags({{"app", {{"mac", {{"minimum", "1.4.0+9"}, {"latest", "2.0.0"}}}}}});
    flags->refresh(true);
    EXPECT_EQ(trace.linesStartingWith("version gate: "),
              std::vector<std::string>{"version gate: latest 2.0.0, minimum 1.4.0; this build 1.4.0: "
                                       "mustUpdate(storeUrl: https://127.0.0.1:8443/download)"});
}

TEST_F(ServerFlagsTest, PricesFollowTheServerAndFallBackWhenItHasNone) {
    auto euros = Prices::usd();
    euros.currency = Currency::eur;
    euros.eurOpen = true;
    euros.stickerCents = 250;
    auto flags = make();
    QSignalSpy changed(flags.get(), &ServerFlags::pricesChanged);

    struct Step {
        std::function<QByteArray()> answer;
        Prices expected;
        std::vector<std::string> lines;
    };
    const std::vector<Step> steps = {
        {[] { return QByteArray::fromStdString(json(Prices::usd()).dump()); }, Prices::usd(), {}},
        {[&] { return QByteArray::fromStdString(json(euros).dump()); }, euros,
         {"prices: eur (euros sold), a sticker €2.50"}},
        {[&] { return QByteArray::fromStdString(json(euros).dump()); }, euros, {}},
        {[] { return QByteArray("<html/>"); }, euros, {"prices: the answer is not the server's JSON; keeping eur"}},
        {[]() -> QByteArray { throw ApiError(500, "http_500", "it broke"); }, euros,
         {"prices: fetch failed, keeping eur: it broke"}},
        {[]() -> QByteArray { throw ApiError(404, "not_found", "none"); }, Prices::usd(),
         {"prices: usd, a sticker $2.00"}},
        {[]() -> QByteArray { throw ApiError(404, "not_found", "none"); }, Prices::usd(), {}},
    };
    int publishes = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        TraceCapture stepTrace;
        const auto before = flags->prices();
        server.prices = steps[i].answer;
        flags->refresh(true);
        EXPECT_EQ(flags->prices(), steps[i].expected) << "step " << i;
        EXPECT_EQ(Prices::gate().get(), steps[i].expected) << "step " << i;
        EXPECT_EQ(stepTrace.linesStartingWith("prices: "), steps[i].lines) << "step " << i;
        if (before != flags->prices()) ++publishes;
    }
    EXPECT_EQ(changed.count(), publishes);
}

TEST_F(ServerFlagsTest, SellerStateIsAskedAtMostEveryTenMinutes) {
    server.seller = [] { return ServerFlags::SellerState{true, true}; };
    auto flags = make();
    flags->refresh(true);
    clock.advance(300s);
    flags->refresh(true);
    EXPECT_EQ(server.sellerAsked, 1);
    EXPECT_TRUE(flags->signedInToSeller());
    EXPECT_TRUE(flags->sellerIsCreator());

    clock.advance(300s);
    server.seller = []() -> ServerFlags::SellerState { throw ApiError::network(); };
    flags->refresh(true);
    flags->refresh(true);
    EXPECT_EQ(server.sellerAsked, 3) << "a failed check is asked again at the next answer";
    EXPECT_TRUE(flags->signedInToSeller()) << "the last answer stays";
}

TEST_F(ServerFlagsTest, TheSellersAnswerWinsOverANote) {
    auto flags = make();
    flags->noteNotForSellers(std::nullopt);
    ASSERT_TRUE(flags->signedInToSeller());
    TraceCapture trace;

    flags->refresh(true);

    EXPECT_FALSE(flags->signedInToSeller());
    EXPECT_EQ(trace.linesStartingWith("finishes: "),
              std::vector<std::string>{"finishes: this computer is not signed in to a seller"});
}

TEST_F(ServerFlagsTest, WeatheringIsNeverOfferedToSellers) {
    server.answerFlags({{"finishes", {"holo", "glow", "worn"}}});
    server.seller = [] { return ServerFlags::SellerState{false, false}; };
    auto flags = make();
    flags->refresh(false);
    EXPECT_EQ(flags->moreOffered(), (std::vector<std::string>{"glow", "worn"}));
    EXPECT_TRUE(flags->offersForMaking("worn"));
    EXPECT_FALSE(flags->offersForMaking("rust")) << "the server does not offer it";

    struct Case {
        std::string id;
        bool sellerMark, edition, offered;
    };
    flags->noteNotForSellers("st_company");
    for (const auto& [id, sellerMark, edition, offered] :
         {Case{"st_mine", false, false, true}, Case{"st_mine", true, false, false}, Case{"st_mine", false, true, false},
          Case{"st_company", false, false, false}})
        EXPECT_EQ(flags->offersDirty(id, sellerMark, edition), offered) << id << sellerMark << edition;

    flags->noteNotForSellers(std::nullopt);
    EXPECT_EQ(flags->moreOffered(), std::vector<std::string>{"glow"});
    EXPECT_FALSE(flags->offersForMaking("worn"));
    EXPECT_FALSE(flags->offersDirty("st_mine", false, false));
}

TEST_F(ServerFlagsTest, DemoModeOpensEverythingAndNeverAsks) {
    auto flags = std::make_unique<ServerFlags>(ServerFlags::Environment{
        clock, defaults, std::string(kBase), server.fetch(), server.sellerCheck(), std::nullopt, nullptr, true});
    server.goOffline();
    flags->refresh(false);
    ASSERT_EQ(clock.pendingTimers(), 1u);

    flags->showAllForDemo();
    clock.advance(1h);
    flags->refresh(true);

    EXPECT_EQ(flagsAsked(), 1);
    EXPECT_EQ(flags->flags(), Flags::everything());
    EXPECT_TRUE(Glow::gate.get());
    EXPECT_EQ(flags->prices().currency, Currency::eur);
    EXPECT_TRUE(flags->prices().eurOpen);
}
