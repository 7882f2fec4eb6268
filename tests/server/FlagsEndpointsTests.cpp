// The flags, prices and usage endpoints of the local server, alone and with the app's models talking
// to them through the real API client.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>

#include "Api/services/Api.h"
#include "routes/FlagsRoutes.h"
#include "support/LocalServerFixture.h"
#include "Api/services/ServerFlags.h"
#include "support/TraceCapture.h"
#include "Api/services/UsageCounter.h"
#include "routes/UsageRoutes.h"
#include "Base/core/UserDefaults.h"
#include "platform/testing/FakeClock.h"
#include "platform/MainBundle.h"
#include "platform/testing/MemoryBundle.h"

using namespace std::chrono_literals;
using nlohmann::json;

namespace {
Prices euros() {
    auto prices = Prices::usd();
    prices.currency = Currency::eur;
    prices.eurOpen = true;
    prices.stickerCents = 250;
    return prices;
}

class FlagsEndpointsTest : public LocalServerFixture {
protected:
    void SetUp() override {
        LocalServerFixture::SetUp();
        previousBundle_ = MainBundle::install(std::make_shared<MemoryBundle>(MemoryBundle::Values{
            {std::string(InfoKey::apiBase), baseUrl()},
            {std::string(InfoKey::serverCA), caCertificatePath().string()},
            {std::string(InfoKey::version), "1.3.9"},
            {std::string(InfoKey::build), "1"},
        }));
    }
    void TearDown() override {
        MainBundle::install(previousBundle_);
        LocalServerFixture::TearDown();
    }

    std::unique_ptr<ServerFlags> makeFlags() {
        return std::make_unique<ServerFlags>(ServerFlags::Environment{
            clock, defaults, baseUrl(), [this](QString method, QString path) { return api.send(method, path); }, {},
            AppVersion::parse("1.3.9"), nullptr, false});
    }
    void refreshAndWait(ServerFlags& flags, bool force = true) {
        flags.refresh(force);
        ASSERT_TRUE(waitUntil([&] { return !flags.isFetching(); }));
    }
    void changeSettings(const std::function<void(FlagsSettings&)>& change) {
        auto settings = server.flags().settings();
        change(settings);
        server.flags().setSettings(settings);
    }
    UsageCounter makeCounter() {
        return UsageCounter(defaults, clock, [] { return std::string("1.3.9"); },
                            [this](QByteArray body) { return UsageCounter::post(api, std::move(body)); });
    }
    std::string yesterday() const { return UsageTallies::dayOf(clock.now() - 24h); }

    // The server checks report days against its own clock, so the app's fake clock starts at the real now.
    FakeClock clock{std::chrono::system_clock::now()};
    TempDir scratch;
    UserDefaults defaults{scratch.path(), "flags"};
    ApiClient api{DeviceIdentity::ephemeral()};

private:
    std::shared_ptr<const BundleInfo> previousBundle_;
};

json usageReport(const std::string& day) {
    return {{"counts", {{"quill.ory", 2}}}, {"day", day}, {"platform", "mac"}, {"version", "1.3.9"}};
}
}  // namespace

TEST_F(FlagsEndpointsTest, AFreshServerOpensEverythingWithoutAGate) {
    const auto answer = get("/v1/flags");
    ASSERT_EQ(answer.status, 200);
    const auto flags = Flags::read(answer.body);
    EXPECT_EQ(flags, Flags::everything());
    EXPECT_FALSE(answer.json().contains("app"));
    EXPECT_EQ(Prices::read(get("/v1/prices").body), Prices::usd());
}

TEST_F(FlagsEndpointsTest, SettingsOutliveTheServerObject) {
    changeSettings([](FlagsSettings& s) {
        s.features = {"glow"};
        s.minimum = "1.4.0";
        s.prices.reset();
    });
    FlagsRoutes again(server.database(), [] { return std::string("https://127.0.0.1:1"); });
    EXPECT_EQ(again.settings().features, std::set<std::string>{"glow"});
    EXPECT_EQ(again.settings().minimum, "1.4.0");
    EXPECT_FALSE(again.settings().prices);
    EXPECT_EQ(get("/v1/prices").status, 404);
}

TEST_F(FlagsEndpointsTest, TheServersAnswerSteersTheApp) {
    changeSettings([](FlagsSettings& s) {
        s.sellingOpen = false;
        s.businessOpen = false;
        s.finishes = {"holo", "glow"};
        s.features = {"glow", "living", "inviteCodes"};
        s.latest = "2.0.0";
        s.minimum = "1.4.0";
        s.prices = euros();
    });
    auto flags = makeFlags();
    TraceCapture trace;

    refreshAndWait(*flags, false);

    EXPECT_TRUE(flags->answered());
    EXPECT_EQ(flags->flags(), (Flags{false, false, true, {"glow", "holo"},
                                     {Feature::glow, Feature::living, Feature::inviteCodes}}));
    EXPECT_EQ(flags->prices(), euros());
    ASSERT_TRUE(flags->versionGate());
    EXPECT_EQ(decide(flags->versionGate(), AppVersion::parse("1.3.9")),
              (VersionGateDecision{VersionGateDecision::Kind::mustUpdate, baseUrl() + "/download"}));
    EXPECT_TRUE(trace.linesStartingWith("version gate: storeUrl").empty()) << "the server names the build's own page";
}

TEST_F(FlagsEndpointsTest, AnUnreachableServerLeavesTheLastAnswerAndIsAskedAgain) {
    changeSettings([](FlagsSettings& s) { s.prices = euros(); });
    auto flags = makeFlags();
    refreshAndWait(*flags);
    const auto before = flags->flags();

    server.stop();
    refreshAndWait(*flags);
    EXPECT_EQ(flags->failures(), 1);
    EXPECT_EQ(flags->flags(), before);
    EXPECT_EQ(flags->prices(), euros());

    server.start();
    changeSettings([](FlagsSettings& s) { s.prices.reset(); });
    clock.advance(30s);
    ASSERT_TRUE(waitUntil([&] { return !flags->isFetching(); }));
    EXPECT_EQ(flags->failures(), 0) << "the retry on the clock reached the server again";
    EXPECT_EQ(flags->prices(), Prices::usd()) << "a server without prices charges the defaults";
}

TEST_F(FlagsEndpointsTest, UsageReachesTheServerOncePerDay) {
    UsageTallies::write(defaults, {{yesterday(), {{"quill.ory", 3}, {"make.open", 1}}}});
    auto counter = makeCounter();

    QCoro::waitFor(counter.flush());
    QCoro::waitFor(counter.flush());

    EXPECT_EQ(server.usage().totals(yesterday()), (std::map<std::string, std::int64_t>{{"make.open", 1}, {"quill.ory", 3}}));
    EXPECT_TRUE(counter.tallies().empty());
}

TEST_F(FlagsEndpointsTest, ALimitedReportWaitsAndARefusedOneIsDropped) {
    UsageTallies::write(defaults, {{yesterday(), {{"quill.ory", 3}}}});
    auto counter = makeCounter();
    server.usage().setDailyReportLimit(0);
    TraceCapture trace;

    QCoro::waitFor(counter.flush());
    EXPECT_EQ(trace.linesStartingWith("usage: "),
              std::vector<std::string>{"usage: " + yesterday() + " kept for later (429)"});
    EXPECT_EQ(counter.tallies().size(), 1u);

    server.usage().setDailyReportLimit(UsageRoutes::kReportsPerAddressPerDay);
    UsageTallies::write(defaults, {{yesterday(), {{"Not A Name", 3}}}});
    QCoro::waitFor(counter.flush());
    EXPECT_TRUE(counter.tallies().empty()) << "a 400 will never be taken";
    EXPECT_TRUE(server.usage().totals(yesterday()).empty());
}

TEST_F(FlagsEndpointsTest, UsageReportsAreCheckedStrictly) {
    const auto today = UsageTallies::dayOf(std::chrono::system_clock::now());
    auto with = [&](const std::function<void(json&)>& change) {
        auto report = usageReport(today);
        change(report);
        return report;
    };
    struct Case {
        std::string what;
        json body;
        int status;
        std::string code;
    };
    const Case cases[] = {
        {"a good report", usageReport(today), 200, ""},
        {"an identity slipped in", with([](json& r) { r["deviceId"] = "d_1"; }), 400, "bad_request"},
        {"a day long gone", usageReport("2020-01-01"), 400, "bad_day"},
        {"a day that does not exist", usageReport("2026-13-40"), 400, "bad_day"},
        {"a day in another form", usageReport("13.10.2026"), 400, "bad_request"},
        {"a platform in capitals", with([](json& r) { r["platform"] = "MAC"; }), 400, "bad_request"},
        {"no version", with([](json& r) { r.erase("version"); }), 400, "bad_request"},
        {"a version with a space", with([](json& r) { r["version"] = "1.3 9"; }), 400, "bad_request"},
        {"no counts", with([](json& r) { r["counts"] = json::object(); }), 400, "bad_request"},
        {"a count over the cap", with([](json& r) { r["counts"] = {{"quill.ory", 501}}; }), 400, "bad_request"},
        {"a zero count", with([](json& r) { r["counts"] = {{"quill.ory", 0}}; }), 400, "bad_request"},
        {"a count as text", with([](json& r) { r["counts"] = {{"quill.ory", "2"}}; }), 400, "bad_request"},
        {"a name in another form", with([](json& r) { r["counts"] = {{"../etc", 1}}; }), 400, "bad_request"},
        {"not an object", json::array({1}), 400, "bad_request"},
    };
    for (const auto& [what, body, status, code] : cases) {
        const auto answer = post("/v1/usage", body);
        EXPECT_EQ(answer.status, status) << what;
        if (!code.empty()) {
            EXPECT_EQ(answer.json().value("code", ""), code) << what;
        }
    }
    EXPECT_EQ(server.usage().totals(today), (std::map<std::string, std::int64_t>{{"quill.ory", 2}}));

    json many = usageReport(today);
    for (int i = 0; i < 65; ++i)
        many["counts"][std::string("area.") + static_cast<char>('a' + i / 26) + static_cast<char>('a' + i % 26)] = 1;
    EXPECT_EQ(post("/v1/usage", many).status, 400) << "more names than the app has";
    EXPECT_EQ(post("/v1/usage", with([](json& r) { r["version"] = std::string(9000, '1'); })).status, 413);
}
