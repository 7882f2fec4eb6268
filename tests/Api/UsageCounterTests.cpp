#include "Api/services/UsageCounter.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/HeldAnswer.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"
#include "Base/core/UserDefaults.h"
#include "platform/testing/FakeClock.h"

using namespace std::chrono;
using namespace std::chrono_literals;
using UsageTallies::Tallies;

namespace {
const auto kLastMinuteOf13th = sys_days{2026y / October / 13} + 23h + 59min;
const auto kNoonOf14th = sys_days{2026y / October / 14} + 12h;

// Where the reports go: every body it was given, and the status it answers each with.
struct FakeUsageServer {
    std::vector<std::string> bodies;
    std::function<std::optional<int>(const std::string& day)> status = [](const std::string&) { return 200; };
    HeldAnswer* hold = nullptr;
    std::function<void()> whileSending;

    UsageCounter::Send send() {
        return [this](QByteArray body) -> QCoro::Task<std::optional<int>> {
            bodies.push_back(body.toStdString());
            if (whileSending) whileSending();
            if (hold) co_await hold->wait();
            co_return status(nlohmann::json::parse(bodies.back()).at("day").get<std::string>());
        };
    }
    std::vector<std::string> days() const {
        std::vector<std::string> out;
        for (const auto& body : bodies) out.push_back(nlohmann::json::parse(body).at("day").get<std::string>());
        return out;
    }
};

class UsageCounterTest : public ::testing::Test {
protected:
    void flush() { QCoro::waitFor(counter.flush()); }
    void waitingDays(std::initializer_list<const char*> days) {
        Tallies tallies;
        for (auto day : days) tallies[day] = {{"desk.peel", 1}};
        UsageTallies::write(defaults, tallies);
    }
    std::vector<std::string> keptDays() const {
        std::vector<std::string> out;
        for (const auto& [day, counts] : counter.tallies()) out.push_back(day);
        return out;
    }

    FakeClock clock{kLastMinuteOf13th};
    TempDir dir;
    UserDefaults defaults{dir.path(), "usage"};
    FakeUsageServer server;
    UsageCounter counter{defaults, clock, [] { return std::string("1.2.3"); }, server.send()};
};
}  // namespace

TEST_F(UsageCounterTest, SendsAFinishedDayOnceAndNeverToday) {
    counter.note(UsageName::stuck);
    counter.note(UsageName::stuck);
    counter.note(UsageName::makeOpen);
    flush();
    EXPECT_TRUE(server.bodies.empty()) << "the 13th is still counting";

    clock.advance(2min);
    counter.note(UsageName::stuck);
    flush();
    flush();

    EXPECT_EQ(server.bodies, std::vector<std::string>{
                                 R"({"counts":{"make.open":1,"quill.ory":2},"day":"2026-10-13","platform":"mac","version":"1.2.3"})"});
    EXPECT_EQ(counter.tallies(), (Tallies{{"2026-10-14", {{"quill.ory", 1}}}}));
}

TEST_F(UsageCounterTest, OldDaysAreDroppedUnsent) {
    clock.setNow(kNoonOf14th);
    waitingDays({"2026-10-10", "2026-10-11", "2026-10-12", "2026-10-13", "2026-10-14"});
    flush();
    EXPECT_EQ(server.days(), (std::vector<std::string>{"2026-10-12", "2026-10-13"}));
    EXPECT_EQ(keptDays(), std::vector<std::string>{"2026-10-14"});
}

TEST_F(UsageCounterTest, WhatTheServerCannotTakeNowWaitsWithTheDaysAfterIt) {
    clock.setNow(kNoonOf14th);
    struct Case {
        std::optional<int> status;
        std::vector<std::string> kept;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {std::nullopt, {"2026-10-12", "2026-10-13", "2026-10-14"}, {"usage: 2026-10-12 kept for later (no network)"}},
        {429, {"2026-10-12", "2026-10-13", "2026-10-14"}, {"usage: 2026-10-12 kept for later (429)"}},
        {503, {"2026-10-12", "2026-10-13", "2026-10-14"}, {"usage: 2026-10-12 kept for later (503)"}},
        {400, {"2026-10-14"}, {}},   // refused for good: dropped, and the next day goes on
    };
    for (const auto& [status, kept, lines] : cases) {
        waitingDays({"2026-10-12", "2026-10-13", "2026-10-14"});
        server.bodies.clear();
        server.status = [answer = status](const std::string& day) { return day == "2026-10-12" ? answer : 200; };
        TraceCapture trace;
        flush();
        EXPECT_EQ(keptDays(), kept) << status.value_or(0);
        EXPECT_EQ(trace.linesStartingWith("usage: "), lines) << status.value_or(0);
        EXPECT_EQ(server.days().size(), kept.size() == 3 ? 1u : 2u) << "the 13th is not tried after the 12th waits";
    }

    server.bodies.clear();
    server.status = [](const std::string&) { return 200; };
    waitingDays({"2026-10-12", "2026-10-13", "2026-10-14"});
    flush();
    EXPECT_EQ(server.days(), (std::vector<std::string>{"2026-10-12", "2026-10-13"})) << "the next flush sends both";
}

TEST_F(UsageCounterTest, ADayWithNothingToSayGoesWithoutARequest) {
    clock.setNow(kNoonOf14th);
    UsageTallies::write(defaults, {{"2026-10-13", {{"quill.ory", 0}}}});
    flush();
    EXPECT_TRUE(server.bodies.empty());
    EXPECT_TRUE(counter.tallies().empty());
    EXPECT_FALSE(defaults.object(UsageTallies::kTalliesKey)) << "an empty dictionary leaves no key behind";
}

TEST_F(UsageCounterTest, SwitchedOffNothingIsCountedOrSent) {
    clock.setNow(kNoonOf14th);
    waitingDays({"2026-10-13"});
    defaults.set(UsageTallies::kSharingKey, false);

    counter.note(UsageName::stuck);
    flush();

    EXPECT_TRUE(server.bodies.empty());
    EXPECT_TRUE(counter.tallies().empty()) << "what waited is deleted";
}

TEST_F(UsageCounterTest, SwitchedOffDuringASendLeavesTheCountsToTheSettings) {
    clock.setNow(kNoonOf14th);
    waitingDays({"2026-10-12", "2026-10-13"});
    server.whileSending = [this] { defaults.set(UsageTallies::kSharingKey, false); };
    flush();
    EXPECT_EQ(server.days(), std::vector<std::string>{"2026-10-12"});
    EXPECT_EQ(keptDays(), (std::vector<std::string>{"2026-10-12", "2026-10-13"}));
}

TEST_F(UsageCounterTest, OneFlushAtATimeAndNotesMadeMeanwhileSurvive) {
    clock.setNow(kNoonOf14th);
    waitingDays({"2026-10-13"});
    HeldAnswer held;
    server.hold = &held;

    auto first = counter.flush();
    ASSERT_TRUE(held.hasWaiters());
    flush();
    counter.note(UsageName::petsFeed);
    held.release();
    QCoro::waitFor(first);

    EXPECT_EQ(server.bodies.size(), 1u) << "the second flush did nothing while the first ran";
    EXPECT_EQ(counter.tallies(), (Tallies{{"2026-10-14", {{"pets.feed", 1}}}}));
}

TEST_F(UsageCounterTest, StartSendsAtOnceAndOnlyOnce) {
    clock.setNow(kNoonOf14th);
    waitingDays({"2026-10-13"});
    counter.start();
    waitingDays({"2026-10-12"});
    counter.start();
    EXPECT_EQ(server.days(), std::vector<std::string>{"2026-10-13"});
}
