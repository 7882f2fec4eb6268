#include <gtest/gtest.h>

#include "Messages/Store/core/UnreadRules.h"
#include "support/StoreFixture.h"

using namespace std::chrono_literals;
using nlohmann::json;

namespace {
class UnreadTest : public ::testing::Test, protected StoreFixture {
protected:
    std::unique_ptr<MessageStore> store = make();

    std::vector<std::string> unreadIds(std::string_view conversation) const {
        std::vector<std::string> ids;
        for (const auto& m : store->unread(conversation)) ids.push_back(m.id);
        return ids;
    }
    ReactionEvent event(std::string id, std::string conversation, Clock::WallTime when, bool seen = false) const {
        return {std::move(id), std::move(conversation), "m", "pe_x", "👍", at(when), seen, std::nullopt};
    }
};
}

TEST_F(UnreadTest, WhatCountsAsUnread) {
    struct Case {
        const char* what;
        json shape;
        bool mine;
        std::optional<std::string> me;
        bool counts;
    };
    const std::vector<Case> cases = {
        {"friend's text", {}, false, "pe_me", true},
        {"friend's voice", {{"kind", "voice"}}, false, "pe_me", true},
        {"friend's file", {{"kind", "file"}}, false, "pe_me", true},
        {"friend's (selfie) sticker", {{"kind", "sticker"}}, false, "pe_me", true},
        {"touch", {{"kind", "touch"}}, false, "pe_me", false},
        {"system line", {{"kind", "system"}}, false, "pe_me", false},
        {"read", {{"readAt", 5}}, false, "pe_me", false},
        {"own", {}, true, "pe_me", false},
        {"from own person id on another device", {{"from", "pe_me"}}, false, "pe_me", false},
        {"no person id known yet", {}, false, std::nullopt, true},
        {"empty person id", {{"from", ""}}, false, "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnreadRules::counts(text("m", "cv", kStart, c.mine, c.shape), c.me), c.counts) << c.what;
}

TEST_F(UnreadTest, ReadElsewhereUpToTheReportedSequence) {
    const auto withSeq = [&](std::int64_t seq, bool mine = false, json extra = json::object()) {
        extra["seq"] = seq;
        return text("m", "cv", kStart, mine, extra);
    };
    EXPECT_TRUE(UnreadRules::readElsewhere(withSeq(3), 3));
    EXPECT_TRUE(UnreadRules::readElsewhere(withSeq(2, false, {{"kind", "touch"}}), 3));
    EXPECT_FALSE(UnreadRules::readElsewhere(withSeq(4), 3));
    EXPECT_FALSE(UnreadRules::readElsewhere(withSeq(3), std::nullopt));
    EXPECT_FALSE(UnreadRules::readElsewhere(withSeq(3, true), 3));
    EXPECT_FALSE(UnreadRules::readElsewhere(text("m", "cv", kStart), 3));
}

TEST_F(UnreadTest, CountsPerConversationMentionsAndTotal) {
    store->edit([&](MessageState& s) {
        s.personId = "pe_me";
        s.contacts = {friendContact("cv_1", "pe_friend"), groupContact("cv_g")};
        s.messages = {text("a", "cv_1", kStart + 1s), text("b", "cv_1", kStart), text("mine", "cv_1", kStart, true),
                      text("g1", "cv_g", kStart, false, {{"mentions", {"pe_me", "pe_x"}}}),
                      text("g2", "cv_g", kStart, false, {{"mentions", {"pe_x"}}}),
                      text("orphan", "cv_gone", kStart)};
    });
    EXPECT_EQ(unreadIds("cv_1"), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(store->unreadCount("cv_1"), 2u);
    EXPECT_EQ(store->unreadMentions("cv_g", "pe_me"), 1u);
    EXPECT_EQ(store->unreadMentions("cv_1", "pe_me"), 0u);
    EXPECT_EQ(store->totalUnread(), 4u);   // the message without a stored contact is not counted
}

TEST_F(UnreadTest, MarkReadTakesOnlyOthersUnreadMessages) {
    store->edit([&](MessageState& s) {
        s.messages = {text("a", "cv", kStart), text("own", "cv", kStart, true),
                      text("done", "cv", kStart, false, {{"readAt", 1}})};
    });
    clock.advance(1s);
    EXPECT_TRUE(store->markRead({"own", "done", "missing"}).empty());
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_EQ(store->markRead({"a", "a"}, kStart + 5s), std::vector<std::string>{"a"});
    EXPECT_EQ(store->message("a")->readAt, at(kStart + 5s));
    EXPECT_EQ(clock.pendingTimers(), 1u);
}

TEST_F(UnreadTest, MarkReadElsewhereUpToASequence) {
    store->edit([&](MessageState& s) {
        s.messages = {text("s1", "cv", kStart, false, {{"seq", 1}}), text("s2", "cv", kStart, false, {{"seq", 2}}),
                      text("noseq", "cv", kStart), text("own", "cv", kStart, true, {{"seq", 1}}),
                      text("other", "cv_2", kStart, false, {{"seq", 1}})};
    });
    EXPECT_EQ(store->unreadCount("cv"), 3u);
    EXPECT_EQ(store->markReadElsewhere("cv", 1, kStart), std::vector<std::string>{"s1"});
    EXPECT_EQ(unreadIds("cv"), (std::vector<std::string>{"s2", "noseq"}));
    EXPECT_EQ(store->markReadElsewhere("cv", 2, kStart), std::vector<std::string>{"s2"});
    EXPECT_FALSE(store->message("own")->readAt);
    EXPECT_FALSE(store->message("other")->readAt);
    EXPECT_TRUE(store->markReadElsewhere("cv", 99, kStart).empty());
}

TEST_F(UnreadTest, PeerReadMarksOwnMessagesDelivered) {
    store->edit([&](MessageState& s) { s.messages = {text("own", "cv", kStart, true), text("theirs", "cv", kStart)}; });
    clock.advance(1s);
    store->peerRead({"theirs"}, kStart + 2s);
    EXPECT_FALSE(store->message("theirs")->readAt);
    EXPECT_EQ(clock.pendingTimers(), 1u);   // saved all the same
    store->peerRead({"own", "missing"}, kStart + 3s);
    EXPECT_EQ(store->message("own")->readAt, at(kStart + 3s));
    EXPECT_EQ(store->message("own")->state, ChatMessage::State::delivered);
}

TEST_F(UnreadTest, OneReactionPerPersonTheLatestLast) {
    store->edit([&](MessageState& s) { s.messages = {text("m", "cv", kStart, true)}; });
    store->react("m", "pe_a", "👍");
    store->react("m", "pe_b", "🎉");
    store->react("m", "pe_a", "❤️");
    EXPECT_EQ(store->message("m")->reactions,
              (std::vector<ChatMessage::Reaction>{{"pe_b", "🎉"}, {"pe_a", "❤️"}}));
    store->react("m", "pe_b", std::nullopt);
    EXPECT_EQ(store->message("m")->reactions.size(), 1u);
    EXPECT_EQ(store->unreadCount("cv"), 0u);   // a reaction to the user's sticker is nothing to read
}

TEST_F(UnreadTest, ReactionLogReplacesWithdrawsAndPrunes) {
    EXPECT_TRUE(store->logReaction("cv", "m", "pe_a", "👍", kStart));
    const auto firstId = store->state().reactionLog->front().id;
    EXPECT_TRUE(firstId.starts_with("rx_"));
    EXPECT_EQ(firstId.size(), 3u + 36u);
    EXPECT_TRUE(store->logReaction("cv", "m", "pe_a", "🎉", kStart + 1s));
    ASSERT_EQ(store->state().reactionLog->size(), 1u);
    EXPECT_NE(store->state().reactionLog->front().id, firstId);
    EXPECT_FALSE(store->logReaction("cv2", "m", "pe_a", std::nullopt, kStart + 2s));
    EXPECT_TRUE(store->state().reactionLog->empty());   // present, even when empty

    store->edit([&](MessageState& s) { s.reactionLog = std::vector<ReactionEvent>{event("old", "cv", kStart - 8 * 24h)}; });
    EXPECT_TRUE(store->reactionEvents("cv", kStart).empty());
    EXPECT_EQ(store->state().reactionLog->size(), 1u);
    store->logReaction("cv", "m2", "pe_b", "👍", kStart);
    EXPECT_EQ(store->state().reactionLog->size(), 1u);
    EXPECT_EQ(store->reactionEvents("cv", kStart).front().message, "m2");
}

TEST_F(UnreadTest, MarkingReactionsSeen) {
    store->markReactionsSeen(std::nullopt, "cv");
    EXPECT_EQ(clock.pendingTimers(), 0u);
    store->edit([&](MessageState& s) {
        s.reactionLog = std::vector<ReactionEvent>{event("r1", "cv", kStart), event("r2", "cv", kStart),
                                                   event("r3", "cv_2", kStart)};
    });
    store->markReactionsSeen(std::vector<std::string>{"r2", "r3"}, "cv");
    const auto& log = *store->state().reactionLog;
    EXPECT_FALSE(log[0].seen);
    EXPECT_TRUE(log[1].seen);
    EXPECT_EQ(log[1].seenAt, at(kStart));
    EXPECT_FALSE(log[2].seen);
    store->markReactionsSeen(std::nullopt, "cv");
    EXPECT_TRUE(store->state().reactionLog->at(0).seen);
    EXPECT_FALSE(store->state().reactionLog->at(2).seen);
}

TEST_F(UnreadTest, ReactionLogPruningRule) {
    auto seen = event("seen", "cv", kStart - 48h, true);
    seen.seenAt = at(kStart - 23h);
    auto seenLong = event("seenLong", "cv", kStart - 48h, true);
    seenLong.seenAt = at(kStart - 24h);
    const std::vector<ReactionEvent> events = {seen, seenLong, event("seenNoDate", "cv", kStart - 25h, true),
                                               event("fresh", "cv", kStart - (7 * 24h - 1s)),
                                               event("week", "cv", kStart - 7 * 24h)};
    std::vector<std::string> kept;
    for (const auto& e : ReactionLog::pruned(events, at(kStart))) kept.push_back(e.id);
    EXPECT_EQ(kept, (std::vector<std::string>{"seen", "fresh"}));

    std::vector<ReactionEvent> many;
    for (int i = 0; i < 305; ++i) many.push_back(event(std::to_string(i), "cv", kStart));
    const auto capped = ReactionLog::pruned(many, at(kStart));
    ASSERT_EQ(capped.size(), 300u);
    EXPECT_EQ(capped.front().id, "5");
}
