#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"
#include "Messages/Store/core/MessagingState.h"

#include "support/DecodeFailure.h"
#include "support/TestMessages.h"

using nlohmann::json;

namespace {
json minimalDocument() {
    return json{{"contacts", json::array()}, {"messages", json::array()}, {"outbox", json::array()},
                {"offerNever", false}, {"seenReceipts", false}};
}

json friendContact() {
    return json::parse(R"({
        "id": "cv_1", "kind": "friend", "personId": "p_ana", "name": "Ana", "colour": "#3D7BFF", "muted": false,
        "artVersion": 1, "selfieVersion": 1, "touchOn": true, "inDrawer": false, "size": 130, "tilt": 0,
        "addedAt": 1767000000000, "members": [], "verified": false, "invited": false, "noticeEpoch": 0,
        "invitedMembers": []
    })");
}

json textMessage() {
    return TestMessages::stored({{"mine", true}, {"sentAt", 1767225600000}, {"text", "hi"}, {"state", "sent"}});
}

// Every member of the document present, nested records included, each date with a fraction somewhere.
json fullDocument() {
    json j = json::parse(R"J({
        "me": {"name": "Me", "artVersion": 3, "uploaded": false, "personId": "p_me", "changedAt": 1767225600000.25,
               "settings": {"v": 1, "type": "selfie", "decorations": []},
               "faceBox": {"x": 0.1, "y": 0.2, "w": 0.5, "h": 0.6},
               "placeholder": {"v": 1, "type": "placeholder", "mode": "initials"}},
        "personId": "p_me", "access": {"unlocked": true, "via": "code"}, "invites": {"left": 3, "earnedFromFriends": 1},
        "cursor": "c-17", "outbox": ["m1"], "offerAskedOn": 1767225600001, "offerNever": true, "myName": "Me",
        "bannerHiddenUntil": 1768435200000.5, "pausedUntil": 1767229200000, "safetyCodeVersion": 2,
        "ownSync": {"keepStamps": {"m1": 1767225600000}, "dressStamps": {"p_ana": 1767225600002},
                    "versions": {"keep": 4, "dressup": 0}, "keptGone": ["g"], "keptAgain": ["a"],
                    "keepMarks": {"cv_1/m1": {"kept": true, "t": 1767225600003}}},
        "nameOnServer": true, "seenReceipts": true,
        "touchMarks": [{"id": "t1", "conversation": "cv_1", "at": 1767225600000, "mine": true}],
        "reactionLog": [{"id": "r1", "conversation": "cv_1", "message": "m1", "from": "p_ana", "emoji": "👍",
                         "at": 1767225600000, "seen": true, "seenAt": 1767225700000.75}],
        "parked": [{"id": "ms_1", "raw": "AAEC", "at": 1767225600000, "build": "1.4 (88)", "reason": "codeChanged",
                    "person": "p_ana"}],
        "trust": {"p_ana": {"codeChanged": false, "devices": {"d1": {"publicKey": "cGs="}}}},
        "seenRefs": {"d1\u0000ms_9": 1767225600000},
        "groupChainHeads": {"g1": {"epoch": 7, "digest": "ab12"}},
        "sealedHighest": {"dressup": 5}
    })J");
    j["contacts"] = json::array({friendContact()});
    j["messages"] = json::array({textMessage()});
    return j;
}

MessageState decoded(const json& j) { return Decode::value<MessageState>(j); }

// Every date anywhere in a written document is a number, never text.
void expectNoTextDates(const json& j, const std::string& path = "") {
    static const std::set<std::string> dateKeys = {"changedAt", "offerAskedOn", "bannerHiddenUntil", "pausedUntil",
                                                   "at", "seenAt", "sentAt", "addedAt"};
    if (j.is_object()) {
        for (const auto& [key, value] : j.items()) {
            if (dateKeys.contains(key)) {
                EXPECT_TRUE(value.is_number()) << path << "." << key;
            }
            expectNoTextDates(value, path + "." + key);
        }
    } else if (j.is_array()) {
        for (const auto& value : j) expectNoTextDates(value, path + "[]");
    }
}
}

TEST(MessageState, FreshStateWritesOnlyItsRequiredKeysAndTheCurrentVersions) {
    const MessageState fresh;
    EXPECT_EQ(json(fresh), (json{{"contacts", json::array()}, {"messages", json::array()}, {"outbox", json::array()},
                                 {"offerNever", false}, {"safetyCodeVersion", 2}, {"seenReceipts", true}}));
    EXPECT_EQ(decoded(json(fresh)), fresh);
}

TEST(MessageState, MinimalDocumentReadsWithoutTheFreshDefaultsOfOptionals) {
    const MessageState state = decoded(minimalDocument());
    EXPECT_FALSE(state.seenReceipts);
    EXPECT_FALSE(state.safetyCodeVersion);   // a fresh state would say 2; the store's load migrates this
    EXPECT_FALSE(state.me);
    EXPECT_FALSE(state.personId);
    EXPECT_FALSE(state.ownSync);
    EXPECT_EQ(json(state), minimalDocument());
}

TEST(MessageState, EveryMemberSurvivesAWriteAndARead) {
    const json stored = fullDocument();
    const MessageState state = decoded(stored);
    EXPECT_EQ(json(state), stored);
    EXPECT_EQ(decoded(json(state)), state);

    ASSERT_TRUE(state.me && state.ownSync && state.parked && state.seenRefs);
    EXPECT_DOUBLE_EQ(MessageDates::ms(state.me->changedAt), 1767225600000.25);
    EXPECT_EQ(state.ownSync->keepMarks->at("cv_1/m1"), (KeepMark{.kept = true, .t = 1767225600003}));
    EXPECT_EQ(state.parked->front().reason, PendingIntake::Reason::codeChanged);
    EXPECT_EQ(state.parked->front().raw, (Bytes{0, 1, 2}));
    EXPECT_EQ(state.seenRefs->count(std::string("d1\0ms_9", 7)), 1u);
    EXPECT_EQ(state.groupChainHeads->at("g1"), (GroupChain::Head{.epoch = 7, .digest = "ab12"}));
    expectNoTextDates(json(state));
}

TEST(MessageState, UnknownKeysAreDroppedAtEveryLevel) {
    json stored = fullDocument();
    stored["future"] = 1;
    stored["me"]["future"] = 1;
    stored["ownSync"]["future"] = 1;
    stored["ownSync"]["keepMarks"]["cv_1/m1"]["future"] = 1;
    EXPECT_EQ(json(decoded(stored)), fullDocument());
}

TEST(MessageState, OptionalsGoneOrNullReadAsNone) {
    json stored = minimalDocument();
    stored["me"] = nullptr;
    stored["trust"] = nullptr;
    stored["ownSync"] = {{"keepStamps", json::object()}, {"dressStamps", json::object()}, {"versions", json::object()}};
    const MessageState state = decoded(stored);
    EXPECT_FALSE(state.me);
    EXPECT_FALSE(state.trust);
    ASSERT_TRUE(state.ownSync);
    EXPECT_EQ(*state.ownSync, OwnSyncState{});
}

TEST(MessageState, UnreadableDocumentsNameTheBadKey) {
    struct Case {
        const char* at;   // where in a full document the value goes
        json value;       // a discarded value removes the member instead
        std::string key;
    };
    const json gone = json(json::value_t::discarded);
    const Case cases[] = {
        {"/seenReceipts", gone, "seenReceipts"},
        {"/seenReceipts", nullptr, "seenReceipts"},
        {"/contacts", gone, "contacts"},
        {"/outbox", {1}, "outbox[0]"},
        {"/offerNever", 0, "offerNever"},
        {"/personId", 5, "personId"},
        {"/safetyCodeVersion", "2", "safetyCodeVersion"},
        {"/pausedUntil", "2026-01-01", "pausedUntil"},
        {"/messages/0/kind", "fax", "messages[0].kind"},
        {"/me/changedAt", gone, "me.changedAt"},
        {"/me/settings", {1, 2}, "me.settings"},
        {"/ownSync/versions", gone, "ownSync.versions"},
        {"/ownSync/keepMarks/cv_1~1m1/t", 12.5, "ownSync.keepMarks.cv_1/m1.t"},
        {"/ownSync/keepMarks/cv_1~1m1/kept", gone, "ownSync.keepMarks.cv_1/m1.kept"},
        {"/parked/0/reason", "later", "parked[0].reason"},
        {"/parked/0/raw", "@@", "parked[0].raw"},
        {"/seenRefs/d1", 1.5, "seenRefs.d1"},
        {"/groupChainHeads/g1/digest", gone, "groupChainHeads.g1.digest"},
        {"/touchMarks/0/mine", gone, "touchMarks[0].mine"},
        {"/reactionLog/0/seenAt", "soon", "reactionLog[0].seenAt"},
    };
    for (const auto& c : cases) {
        json stored = fullDocument();
        const json::json_pointer at(c.at);
        if (c.value.is_discarded())
            stored[at.parent_pointer()].erase(at.back());
        else
            stored[at] = c.value;
        EXPECT_EQ(DecodeFailure::key<MessageState>(stored), c.key) << c.at;
    }
}

TEST(MyProfile, MadeWithoutADateTakesTheMomentItIsMade) {
    const auto before = std::chrono::system_clock::now();
    MyProfile profile;
    EXPECT_GE(profile.changedAt, MessageDates::of(before));
}
