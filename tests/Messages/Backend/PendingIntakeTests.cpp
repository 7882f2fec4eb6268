// The parked list: a second failure replaces the first record, a week is the longest wait, one sender
// holds at most fifty places, and the build stamp that tells when a newer build may read.
#include <gtest/gtest.h>

#include "Messages/Backend/core/PendingIntake.h"

namespace {
PendingIntake::Parked record(std::string id, double atMs, std::string person = "pe_a") {
    PendingIntake::Parked p;
    p.id = std::move(id);
    const std::string raw = R"({"sender":{"personId":")" + person + R"("}})";
    p.raw = Bytes(raw.begin(), raw.end());
    p.at = MessageDates::fromMs(atMs);
    p.build = "1.0 (1)";
    return p;
}
std::vector<std::string> ids(const std::vector<PendingIntake::Parked>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.id);
    return out;
}
constexpr double kWeekMs = 604'800'000;
}  // namespace

TEST(PendingIntake, AddingReplacesMovesPrunesAndCapsPerSender) {
    const double now = 10 * kWeekMs;
    auto list = PendingIntake::adding(record("e1", now - 10), {}, MessageDates::fromMs(now));
    list = PendingIntake::adding(record("e2", now - 5), list, MessageDates::fromMs(now));
    list = PendingIntake::adding(record("e1", now - 1), list, MessageDates::fromMs(now));
    EXPECT_EQ(ids(list), (std::vector<std::string>{"e2", "e1"})) << "a second failure moves the record to the end";

    list.push_back(record("old", now - kWeekMs));
    list.push_back(record("future", now + 1000));
    list = PendingIntake::adding(record("e3", now), list, MessageDates::fromMs(now));
    EXPECT_EQ(ids(list), (std::vector<std::string>{"e2", "e1", "future", "e3"})) << "exactly a week old goes";

    std::vector<PendingIntake::Parked> many;
    for (int i = 0; i < 50; ++i) many.push_back(record("a" + std::to_string(i), now));
    many.push_back(record("b0", now, "pe_b"));
    many = PendingIntake::adding(record("a50", now), many, MessageDates::fromMs(now));
    EXPECT_EQ(many.size(), 51u);
    EXPECT_EQ(many.front().id, "a1") << "the sender's earliest record gave way";
    EXPECT_EQ(std::count_if(many.begin(), many.end(), [](const auto& p) { return p.id == "b0"; }), 1);
}

TEST(PendingIntake, SenderAndBuild) {
    auto named = record("e", 0);
    named.raw = Bytes{'[', ']'};
    named.person = "pe_c";
    EXPECT_EQ(PendingIntake::sender(record("e", 0, "pe_x")), "pe_x");
    EXPECT_EQ(PendingIntake::sender(named), "pe_c");
    named.person.reset();
    EXPECT_EQ(PendingIntake::sender(named), "");
    EXPECT_EQ(PendingIntake::currentBuild("1.4", "212"), "1.4 (212)");
    EXPECT_EQ(PendingIntake::currentBuild(std::nullopt, std::nullopt), "? (?)");
}
