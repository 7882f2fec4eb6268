#include "Api/core/UsageTallies.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "Base/core/UserDefaults.h"

using namespace std::chrono;
using namespace std::chrono_literals;
using UsageTallies::Tallies;

namespace {
const auto kLastMinuteOf13th = sys_days{2026y / October / 13} + 23h + 59min;
const auto kFirstMinuteOf14th = sys_days{2026y / October / 14} + 1min;

class UsageTalliesTest : public ::testing::Test {
protected:
    TempDir dir;
    UserDefaults defaults{dir.path(), "usage"};
};
}  // namespace

TEST(UsageTallies, DaysAreUtcCalendarDays) {
    EXPECT_EQ(UsageTallies::dayOf(kLastMinuteOf13th), "2026-10-13");
    EXPECT_EQ(UsageTallies::dayOf(kFirstMinuteOf14th), "2026-10-14");
    EXPECT_EQ(UsageTallies::dayOf(sys_days{2024y / February / 29}), "2024-02-29");
    for (auto text : {"2026-02-30", "2026-10-1", "20261014", "2026-10-14T00:00", ""})
        EXPECT_FALSE(UsageTallies::readDay(text)) << text;
}

TEST(UsageTallies, PruningKeepsTodayAndTheTwoDaysBefore) {
    const Tallies tallies = {{"2026-10-10", {{"quill.ory", 1}}}, {"2026-10-11", {{"quill.ory", 1}}},
                             {"2026-10-12", {{"quill.ory", 1}}}, {"2026-10-13", {{"quill.ory", 1}}},
                             {"2026-10-14", {{"quill.ory", 1}}}};
    const auto kept = UsageTallies::pruned(tallies, "2026-10-14");
    EXPECT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept.begin()->first, "2026-10-12");
    // Across a month end the calendar decides, not the text.
    EXPECT_EQ(UsageTallies::pruned({{"2026-09-29", {}}, {"2026-09-30", {}}}, "2026-10-02").size(), 1u);
    EXPECT_EQ(UsageTallies::pruned(tallies, "someday"), tallies);
}

TEST(UsageTallies, ReportHoldsExactlyTheDaysCounts) {
    struct Case {
        UsageTallies::Counts counts;
        std::optional<std::string> body;
    };
    const Case cases[] = {
        {{{"quill.ory", 2}, {"make.open", 1}},
         R"({"counts":{"make.open":1,"quill.ory":2},"day":"2026-10-13","platform":"mac","version":"1.2/3"})"},
        {{{"quill.ory", 900}, {"desk.peel", 0}},
         R"({"counts":{"quill.ory":500},"day":"2026-10-13","platform":"mac","version":"1.2/3"})"},
        {{{"quill.ory", 0}, {"desk.peel", -1}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& [counts, body] : cases) EXPECT_EQ(UsageTallies::body("2026-10-13", "1.2/3", counts), body);
}

TEST(UsageTallies, SettledAnswers) {
    struct Case {
        std::optional<int> status;
        bool settled;
    };
    for (auto [status, settled] : {Case{200, true}, Case{204, true}, Case{400, true}, Case{413, true},
                                   Case{429, false}, Case{500, false}, Case{503, false}, Case{std::nullopt, false},
                                   Case{302, false}})
        EXPECT_EQ(UsageTallies::isSettled(status), settled) << status.value_or(0);
}

TEST_F(UsageTalliesTest, NotesCountPerDayWhileSharingIsOn) {
    UsageTallies::note(defaults, UsageName::stuck, kLastMinuteOf13th);
    UsageTallies::note(defaults, UsageName::stuck, kLastMinuteOf13th);
    UsageTallies::note(defaults, UsageName::makeOpen, kLastMinuteOf13th);
    UsageTallies::note(defaults, UsageName::stuck, kFirstMinuteOf14th);
    EXPECT_EQ(UsageTallies::read(defaults),
              (Tallies{{"2026-10-13", {{"make.open", 1}, {"quill.ory", 2}}}, {"2026-10-14", {{"quill.ory", 1}}}}));

    defaults.set(UsageTallies::kSharingKey, "no");   // not a boolean: still on
    UsageTallies::note(defaults, UsageName::petsFeed, kFirstMinuteOf14th);
    EXPECT_EQ(UsageTallies::read(defaults).at("2026-10-14").at("pets.feed"), 1);

    defaults.set(UsageTallies::kSharingKey, false);
    UsageTallies::note(defaults, UsageName::petsFeed, kFirstMinuteOf14th);
    EXPECT_EQ(UsageTallies::read(defaults).at("2026-10-14").at("pets.feed"), 1);
}

TEST_F(UsageTalliesTest, ANameStopsAtTheCap) {
    UsageTallies::write(defaults, {{"2026-10-13", {{"quill.ory", 500}}}});
    UsageTallies::note(defaults, UsageName::stuck, kLastMinuteOf13th);
    EXPECT_EQ(UsageTallies::read(defaults).at("2026-10-13").at("quill.ory"), 500);
}

TEST_F(UsageTalliesTest, ANoteDropsOldDays) {
    Tallies tallies;
    for (auto day : {"2026-10-10", "2026-10-11", "2026-10-12", "2026-10-13", "2026-10-14"}) tallies[day] = {{"desk.peel", 1}};
    UsageTallies::write(defaults, tallies);
    UsageTallies::note(defaults, UsageName::peel, kFirstMinuteOf14th);
    const auto kept = UsageTallies::read(defaults);
    EXPECT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept.at("2026-10-14").at("desk.peel"), 2);
}

TEST_F(UsageTalliesTest, MalformedStoreCountsAsNothingAndEmptyRemovesTheKey) {
    defaults.set(UsageTallies::kTalliesKey, DefaultsValue::Dictionary{{"2026-10-13", DefaultsValue::Dictionary{{"quill.ory", "2"}}}});
    EXPECT_TRUE(UsageTallies::read(defaults).empty());
    UsageTallies::write(defaults, {});
    EXPECT_FALSE(defaults.object(UsageTallies::kTalliesKey));
}
