#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"
#include "Messages/Store/core/AccessInfo.h"
#include "Messages/Store/core/FriendRecords.h"
#include "Messages/Store/core/MessageSignal.h"
#include "Messages/Store/core/MessagesError.h"
#include "support/TestMessages.h"

using nlohmann::json;

namespace {
std::string failingKey(auto decode) {
    try {
        decode();
    } catch (const DecodeError& e) {
        return e.key();
    }
    return {};
}

ChatMessage message(std::string id, std::optional<std::string> serverId, std::optional<std::int64_t> seq) {
    auto j = json{{"id", id}, {"conversation", "cv"}};
    if (serverId) j["serverId"] = *serverId;
    if (seq) j["seq"] = *seq;
    return TestMessages::make(j);
}
}

TEST(AccessInfo, StoredFormRoundTripsAndNeedsUnlocked) {
    const json stored = json::parse(R"({
        "unlocked": false, "via": "code", "waitlistStatus": "waiting", "position": 120, "lane": "fast",
        "waitlist": {"position": 120, "status": "waiting", "auto": true, "estimateAt": 1767225600000, "paused": false,
                     "refURL": "https://quillory.example/r/abc", "refsCount": 1, "fastLane": false,
                     "fastLaneFull": true, "updates": true},
        "pace": {"daily": 50, "referrals": true}
    })");
    const auto info = Decode::value<AccessInfo>(stored);
    EXPECT_EQ(json(info), stored);
    EXPECT_EQ(Decode::value<AccessInfo>(json(info)), info);

    EXPECT_EQ(json(Decode::value<AccessInfo>(json{{"unlocked", true}})), (json{{"unlocked", true}}));
    EXPECT_EQ(failingKey([] { Decode::value<AccessInfo>(json{{"via", "code"}}); }), "unlocked");
    EXPECT_EQ(failingKey([] { Decode::value<AccessInfo>(json{{"unlocked", 1}}); }), "unlocked");
    EXPECT_EQ(failingKey([] { Decode::value<AccessInfo>(json{{"unlocked", true}, {"waitlist", {{"auto", true}}}}); }),
              "waitlist.paused");
}

TEST(AccessInfo, ReadFromTheServersAccessObject) {
    const auto onlyLocked = AccessInfo::fromServer(json{{"unlocked", false}});
    ASSERT_TRUE(onlyLocked);
    EXPECT_EQ(*onlyLocked, AccessInfo{});
    EXPECT_FALSE(AccessInfo::fromServer(json{{"via", "code"}}));
    EXPECT_FALSE(AccessInfo::fromServer(json{{"unlocked", "yes"}}));

    const auto waiting = AccessInfo::fromServer(json::parse(R"({
        "unlocked": false, "via": 3, "lane": "fast",
        "waitlist": {"status": "waiting", "position": 7, "auto": true, "estimateAt": "2026-09-01T09:00:00Z"}})"));
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(waiting->via);   // not text
    EXPECT_EQ(waiting->waitlistStatus, "waiting");
    EXPECT_EQ(waiting->position, 7);
    ASSERT_TRUE(waiting->waitlist);
    EXPECT_TRUE(waiting->waitlist->autoOpen);
    EXPECT_EQ(MessageDates::ms(*waiting->waitlist->estimateAt), 1788253200000.0);
    EXPECT_FALSE(waiting->lane);   // the live frame sets it, not the access object
    EXPECT_FALSE(waiting->pace);
}

TEST(InvitesInfo, StoredAndServerForms) {
    const InvitesInfo info{3, 2};
    EXPECT_EQ(json(info), (json{{"left", 3}, {"earnedFromFriends", 2}}));
    EXPECT_EQ(Decode::value<InvitesInfo>(json(info)), info);
    EXPECT_EQ(failingKey([] { Decode::value<InvitesInfo>(json{{"left", 3}}); }), "earnedFromFriends");

    EXPECT_EQ(InvitesInfo::fromServer(json{{"left", 0}}), (InvitesInfo{0, 0}));
    EXPECT_EQ(InvitesInfo::fromServer(json{{"left", 1}, {"earnedFromFriends", "2"}}), (InvitesInfo{1, 0}));
    EXPECT_FALSE(InvitesInfo::fromServer(json{{"earnedFromFriends", 2}}));
}

TEST(FriendRequest, BlankNamesStandAsSomeone) {
    struct Case {
        std::string name, displayName, title;
    };
    for (const auto& c : {Case{"Ana", "Ana", "Ana wants to add you"}, Case{"   ", "Someone", "Someone wants to add you"},
                          Case{" Ana ", " Ana ", " Ana  wants to add you"}, Case{"", "Someone", "Someone wants to add you"}}) {
        FriendRequest request;
        request.name = c.name;
        EXPECT_EQ(request.displayName(), c.displayName) << '"' << c.name << '"';
        EXPECT_EQ(request.title(), c.title) << '"' << c.name << '"';
    }
}

TEST(FriendLink, ReadFromTheServer) {
    const auto link = FriendLink::fromServer(json{{"token", "tk"}, {"url", "https://quillory.example/f/tk"},
                                                  {"pending", 2}, {"expiresAt", "2026-09-01T09:00:00Z"}});
    ASSERT_TRUE(link);
    EXPECT_EQ(link->maxPending, 20);
    EXPECT_EQ(link->pending, 2);
    EXPECT_EQ(MessageDates::ms(*link->expiresAt), 1788253200000.0);

    const auto fractional = FriendLink::fromServer(
        json{{"token", "tk"}, {"url", "https://q.example/f"}, {"expiresAt", "2026-09-01T09:00:00.500Z"}});
    EXPECT_EQ(MessageDates::ms(*fractional->expiresAt), 1788253200500.0);
    EXPECT_FALSE(FriendLink::fromServer(json{{"token", "tk"}, {"url", "https://q.example/f"}, {"expiresAt", "soon"}})
                     ->expiresAt);

    EXPECT_FALSE(FriendLink::fromServer(json{{"url", "https://q.example/f"}}));
    EXPECT_FALSE(FriendLink::fromServer(json{{"token", "tk"}, {"url", "not a url"}}));
}

TEST(FriendRecords, InvitesBlocksAndPreviews) {
    const auto invite = GroupInvite::fromServer(
        json::parse(R"({"id": "gi_1", "conversationId": "cv_g", "invitedBy": {"name": "Ana"},
                        "members": [{"name": "Bo"}, {"id": "x"}, {"name": "Cy"}]})"),
        "Hikers");
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->by, "Ana");
    EXPECT_EQ(invite->others, (std::vector<std::string>{"Bo", "Cy"}));
    EXPECT_FALSE(GroupInvite::fromServer(json{{"id", "gi_1"}}, "x"));
    EXPECT_EQ(GroupInvite::unopenedName(), "a group");

    EXPECT_EQ(BlockedPerson::fromServer(json{{"personId", "p"}}), (BlockedPerson{"p", ""}));
    EXPECT_FALSE(BlockedPerson::fromServer(json{{"name", "Ana"}}));

    const auto plain = FriendLinkPreview::fromServer("tk", json::object());
    EXPECT_EQ(plain.state, "open");
    EXPECT_FALSE(plain.requiresApproval);
    EXPECT_FALSE(plain.personId);
    const auto broadcast = FriendLinkPreview::fromServer(
        "tk", json{{"name", "Shop"}, {"approval", true}, {"kind", "broadcast"}, {"slug", "Spring-Drop"}});
    EXPECT_EQ(broadcast.broadcastSlug, "spring-drop");
    EXPECT_TRUE(broadcast.requiresApproval);
}

TEST(FriendLinkPreview, Slugs) {
    struct Case {
        std::string text;
        std::optional<std::string> slug;
    };
    for (const auto& c : {Case{"ab1", "ab1"}, Case{"AB-cd", "ab-cd"}, Case{"ab", std::nullopt}, Case{"-abc", std::nullopt},
                          Case{"abc-", std::nullopt}, Case{"a--b", std::nullopt}, Case{std::string(30, 'a'), std::string(30, 'a')},
                          Case{std::string(31, 'a'), std::nullopt}, Case{"a_b", std::nullopt}})
        EXPECT_EQ(FriendLinkPreview::slug(c.text), c.slug) << c.text;
}

TEST(MessagesError, CarriesItsTextUnchanged) {
    const auto error = MessagesError::refused("This group’s member list doesn’t check out.");
    EXPECT_EQ(std::string(error.what()), error.text());
    EXPECT_EQ(error.which(), MessagesError::Case::refused);
    EXPECT_NE(error, MessagesError::unavailable(error.text()));
}

TEST(MessageSignal, SealedContentsOfReactionsAndKeeps) {
    const std::vector<ChatMessage> messages = {message("m1", "ms_1", 4), message("m2", std::nullopt, std::nullopt)};
    EXPECT_EQ(MessageSignals::target("m1", messages), "ms_1");
    EXPECT_FALSE(MessageSignals::target("m2", messages));   // not accepted by the server yet
    EXPECT_FALSE(MessageSignals::target("m9", messages));

    EXPECT_EQ(MessageSignals::sealedContent(MessageSignals::Reaction{"m1", "👍"}, "ms_1"),
              (json{{"v", 1}, {"t", "reaction"}, {"target", "ms_1"}, {"emoji", "👍"}}));
    const auto withdrawn = MessageSignals::sealedContent(MessageSignals::Reaction{"m1", std::nullopt}, "ms_1");
    ASSERT_TRUE(withdrawn && withdrawn->contains("emoji"));
    EXPECT_TRUE((*withdrawn)["emoji"].is_null());
    EXPECT_EQ(MessageSignals::sealedContent(MessageSignals::Kept{"m1", true}, "ms_1"),
              (json{{"v", 1}, {"t", "kept"}, {"target", "ms_1"}, {"kept", true}}));
    EXPECT_FALSE(MessageSignals::sealedContent(MessageSignals::Unsend{"m1"}, "ms_1"));
}

TEST(MessageSignal, ReceivedContents) {
    struct Case {
        json content;
        std::optional<MessageSignal> signal;
    };
    const std::vector<Case> cases = {
        {{{"t", "reaction"}, {"target", "ms_1"}, {"emoji", "🎉"}}, MessageSignals::Reaction{"ms_1", "🎉"}},
        {{{"t", "reaction"}, {"target", "ms_1"}, {"emoji", nullptr}}, MessageSignals::Reaction{"ms_1", std::nullopt}},
        {{{"t", "kept"}, {"target", "ms_1"}, {"kept", true}}, MessageSignals::Kept{"ms_1", true}},
        {{{"t", "kept"}, {"target", "ms_1"}, {"kept", "yes"}}, MessageSignals::Kept{"ms_1", false}},
        {{{"t", "kept"}}, std::nullopt},
        {{{"t", "text"}, {"target", "ms_1"}}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(MessageSignals::fromSealedContent(c.content), c.signal) << c.content.dump();
}

TEST(MessageSignal, ReadsSendOnlyTheHighestSequence) {
    const std::vector<ChatMessage> messages = {message("m1", "ms_1", 4), message("m2", "ms_2", 9),
                                               message("m3", std::nullopt, std::nullopt)};
    EXPECT_EQ(MessageSignals::readSeq({{"m1", "m2", "m3"}}, messages), 9);
    EXPECT_FALSE(MessageSignals::readSeq({{"m3", "m9"}}, messages));
    EXPECT_EQ(MessageSignals::readFrame("cv", 9), (json{{"t", "read"}, {"conversationId", "cv"}, {"seq", 9}}));
    EXPECT_EQ(MessageSignals::readBody(9), (json{{"seq", 9}}));
}

TEST(MessageSignal, ReceivedReadFrames) {
    const json theirs{{"t", "read"}, {"conversationId", "cv"}, {"personId", "p_ana"}, {"seq", 12}};
    json mine = theirs;
    mine["personId"] = "p_me";
    const std::optional<std::string> me = "p_me";
    EXPECT_EQ(MessageSignals::fromReadFrame(theirs, me), MessageSignal(MessageSignals::ReadUpTo{12}));
    EXPECT_EQ(MessageSignals::fromReadFrame(mine, me), MessageSignal(MessageSignals::ReadElsewhere{12}));
    EXPECT_EQ(MessageSignals::fromReadFrame(mine, std::nullopt), MessageSignal(MessageSignals::ReadUpTo{12}));
    json typing = theirs;
    typing["t"] = "typing";
    EXPECT_FALSE(MessageSignals::fromReadFrame(typing, me));
}
