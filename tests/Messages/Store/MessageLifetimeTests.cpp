#include "Messages/Store/core/MessageLifetime.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"
#include "support/TestMessages.h"

using json = nlohmann::json;

namespace {
constexpr double kSent = 1'794'304'800'000;   // 2026-11-10T10:00:00Z
constexpr double kSecond = 1000;
constexpr double kHour = 3600 * kSecond;
constexpr double kDay = 24 * kHour;

struct Shape {
    std::string kind = "text";
    bool mine = false;
    std::optional<double> readAt = std::nullopt;
    bool kept = false;
    std::string state = "delivered";
};

ChatMessage message(const Shape& shape) {
    auto j = json{{"conversation", "cv"}, {"kind", shape.kind}, {"mine", shape.mine}, {"sentAt", kSent},
                  {"kept", shape.kept},   {"state", shape.state}};
    if (shape.readAt) j["readAt"] = *shape.readAt;
    return TestMessages::make(j);
}

MessageDate at(double ms) { return MessageDates::fromMs(ms); }
}

TEST(Disappearing, EachKindOfMessageGoesOnItsOwnClock) {
    const double readAt = kSent + 2 * kHour;
    struct Case {
        const char* what;
        Shape shape;
        std::optional<double> goes;
    };
    const Case cases[] = {
        {"read message: a day after reading", {.readAt = readAt}, readAt + kDay},
        {"own read message: a day after reading", {.mine = true, .readAt = readAt}, readAt + kDay},
        {"friend's unread message: a week after sending", {}, kSent + 7 * kDay},
        {"own unread message: eight days after sending", {.mine = true}, kSent + 8 * kDay},
        {"kept message never goes", {.readAt = readAt, .kept = true}, std::nullopt},
        {"system line never goes", {.kind = "system"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto goes = Disappearing::goesAt(message(c.shape));
        ASSERT_EQ(goes.has_value(), c.goes.has_value());
        if (goes) {
            EXPECT_EQ(MessageDates::ms(*goes), *c.goes);
        }
    }
}

TEST(Disappearing, GoneExactlyWhenTheTimeComes) {
    const auto read = message({.readAt = kSent});
    EXPECT_FALSE(Disappearing::isGone(read, at(kSent + 23 * kHour)));
    EXPECT_FALSE(Disappearing::isGone(read, at(kSent + kDay - 1)));
    EXPECT_TRUE(Disappearing::isGone(read, at(kSent + kDay)));

    EXPECT_TRUE(Disappearing::isGone(message({}), at(kSent + 7 * kDay)));
    const auto ownUnread = message({.mine = true});
    EXPECT_FALSE(Disappearing::isGone(ownUnread, at(kSent + 7 * kDay)));
    EXPECT_TRUE(Disappearing::isGone(ownUnread, at(kSent + 8 * kDay)));

    EXPECT_FALSE(Disappearing::isGone(message({.readAt = kSent, .kept = true}), at(kSent + 400 * kDay)));
    EXPECT_FALSE(Disappearing::isGone(message({.kind = "system"}), at(kSent + 400 * kDay)));
}

TEST(Disappearing, LastHourNoteCountsMinutesUp) {
    const auto read = message({.readAt = kSent});
    const double goes = kSent + kDay;
    struct Case {
        double leftSeconds;
        std::optional<std::string> note;
    };
    const Case cases[] = {
        {59 * 60 + 1, "disappears in 60 min"}, {30, "disappears in 1 min"},  {3600, "disappears in 60 min"},
        {0.001, "disappears in 1 min"},        {60, "disappears in 1 min"},  {61, "disappears in 2 min"},
        {3601, std::nullopt},                  {0, std::nullopt},            {-5, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leftSeconds);
        EXPECT_EQ(Disappearing::lastHourNote(read, at(goes - c.leftSeconds * kSecond)), c.note);
    }
}

TEST(Disappearing, NoLastHourNoteForUnreadKeptOrSystemMessages) {
    const double inLastHour = kSent + 7 * kDay - 10 * 60 * kSecond;
    EXPECT_EQ(Disappearing::lastHourNote(message({}), at(inLastHour)), std::nullopt);
    EXPECT_EQ(Disappearing::lastHourNote(message({.readAt = kSent, .kept = true}), at(kSent + kDay - kSecond)),
              std::nullopt);
    EXPECT_EQ(Disappearing::lastHourNote(message({.kind = "system", .readAt = kSent}), at(kSent + kDay - kSecond)),
              std::nullopt);
}

TEST(Disappearing, OnlyOwnUnreadUnfailedMessagesAWeekOldAreNotDelivered) {
    const auto week = at(kSent + 7 * kDay);
    EXPECT_FALSE(Disappearing::notDelivered(message({.mine = true}), at(kSent + 7 * kDay - 1)));
    EXPECT_TRUE(Disappearing::notDelivered(message({.mine = true}), week));
    EXPECT_TRUE(Disappearing::notDelivered(message({.mine = true, .state = "sent"}), at(kSent + 7.5 * kDay)));
    EXPECT_FALSE(Disappearing::notDelivered(message({.mine = true, .state = "failed"}), week));
    EXPECT_FALSE(Disappearing::notDelivered(message({.mine = true, .readAt = kSent}), week));
    EXPECT_FALSE(Disappearing::notDelivered(message({}), week));
}

TEST(TapRecorder, OffsetsAreWholeMillisecondsFromTheFirstTap) {
    TapRecorder recorder;
    EXPECT_TRUE(recorder.isEmpty());
    EXPECT_EQ(recorder.offsets(), std::vector<std::int64_t>{});
    for (const double t : {100.0, 100.25, 100.5004, 100.7475}) EXPECT_EQ(recorder.tap(t), std::nullopt);
    EXPECT_EQ(recorder.count(), 4u);
    EXPECT_EQ(recorder.offsets(), (std::vector<std::int64_t>{0, 250, 500, 748}));   // 747.5 rounds away from zero
    EXPECT_EQ(recorder.take(), (std::vector<std::int64_t>{0, 250, 500, 748}));
    EXPECT_TRUE(recorder.isEmpty());
}

TEST(TapRecorder, RhythmClosesWhenTooLongOrFull) {
    TapRecorder longRhythm;
    longRhythm.tap(10.0);
    longRhythm.tap(11.0);
    EXPECT_EQ(longRhythm.tap(16.0), std::nullopt);   // exactly six seconds still belongs
    EXPECT_EQ(longRhythm.tap(16.01), (std::vector<std::int64_t>{0, 1000, 6000}));
    EXPECT_EQ(longRhythm.times, std::vector<double>{16.01});

    TapRecorder full;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(full.tap(i * 0.1), std::nullopt);
    const auto closed = full.tap(2.0);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->size(), 20u);
    EXPECT_EQ(closed->back(), 1900);
    EXPECT_EQ(full.times, std::vector<double>{2.0});
}

TEST(TapRecorder, OverOnlyAfterAPauseSinceTheLastTap) {
    TapRecorder recorder;
    EXPECT_FALSE(recorder.isOver(100.0));
    recorder.tap(0.0);
    EXPECT_FALSE(recorder.isOver(1.19));
    EXPECT_TRUE(recorder.isOver(1.2));
    recorder.tap(1.0);
    EXPECT_FALSE(recorder.isOver(2.0));
}

TEST(TapRecorder, DropTakesBackTheLastTaps) {
    TapRecorder recorder;
    for (const double t : {0.0, 0.3, 0.6}) recorder.tap(t);
    recorder.drop(2);
    EXPECT_EQ(recorder.times, std::vector<double>{0.0});
    recorder.drop(0);
    EXPECT_EQ(recorder.count(), 1u);
    recorder.tap(0.2);
    recorder.drop(5);
    EXPECT_TRUE(recorder.isEmpty());
}

TEST(TapRecorder, SanitizedKeepsTheTwentySmallestOffsetsInRange) {
    EXPECT_EQ(TapRecorder::sanitized({6000, -5, 7000, 30, 0}), (std::vector<std::int64_t>{0, 30, 6000}));
    std::vector<std::int64_t> many;
    for (int i = 24; i >= 0; --i) many.push_back(i * 100);
    std::vector<std::int64_t> smallest;
    for (int i = 0; i < 20; ++i) smallest.push_back(i * 100);
    EXPECT_EQ(TapRecorder::sanitized(many), smallest);
    EXPECT_EQ(TapRecorder::sanitized({}), std::vector<std::int64_t>{});
}

TEST(WordTrack, TheLastStartedWordIsBeingSpoken) {
    const std::vector<ChatMessage::Word> words{{"one", 0, 300}, {"two", 400, 800}, {"three", 900, 1200}};
    struct Case {
        std::int64_t position;
        std::optional<std::size_t> index;
    };
    for (const auto& c : {Case{-1, std::nullopt}, Case{0, 0}, Case{350, 0}, Case{400, 1}, Case{850, 1},
                          Case{900, 2}, Case{5000, 2}}) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(WordTrack::index(c.position, words), c.index);
    }
    EXPECT_EQ(WordTrack::index(0, {}), std::nullopt);
    const std::vector<ChatMessage::Word> late{{"hi", 200, 400}};
    EXPECT_EQ(WordTrack::index(100, late), std::nullopt);
}

TEST(WordTrack, TranscriptJoinsWordsWithOneSpace) {
    EXPECT_EQ(WordTrack::transcript({}), "");
    EXPECT_EQ(WordTrack::transcript({{"hello", 0, 100}, {"there", 200, 300}, {"friend", 400, 500}}),
              "hello there friend");
}
