#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"
#include "Messages/Store/core/ChatMessage.h"

#include "support/DecodeFailure.h"

using nlohmann::json;

namespace {
// A message with every member present, as the store would hold a kept, edited, reacted-to voice reply.
json fullMessage() {
    return json::parse(R"({
        "id": "5f0c3a9e-8d1b-4a4e-9a57-0b1f3f1c2d3e", "serverId": "ms_01", "seq": 42,
        "conversation": "cv_9", "kind": "voice", "mine": false, "from": "p_ana",
        "sentAt": 1767225600000, "text": "hello", "mentions": ["p_bo", "p_cy"],
        "replyTo": "m-earlier", "replyQuote": {"text": "earlier words", "thumb": "/9j/4A=="},
        "edited": true, "editedAt": 1767225660000.5, "editHighlighted": false, "epoch": 3,
        "voice": {"durationMs": 2400, "words": [{"w": "olá", "s": 0, "e": 400}], "language": "pt-PT",
                  "timing": "exact", "audio": "voice-5f0c"},
        "file": {"name": "a.zip", "bytes": 1024, "type": "application/zip", "stored": "file-5f0c",
                 "listing": ["a.txt"], "blurred": true, "media": "photo", "thumb": "AAEC",
                 "durationMs": 5000, "w": 640, "h": 480},
        "stickerRef": "selfie", "stickerThumb": "iVBORw0KGgo=", "stickerKind": "made", "stickerClaim": "added",
        "stickerPrivate": true, "taps": [0, 120, 6000],
        "reactions": [{"from": "p_bo", "emoji": "👍"}, {"from": "p_cy", "emoji": "❤️"}],
        "readAt": 1767225700000, "kept": true, "keptAt": 1767225800000, "keptMedia": "km_1",
        "keptMediaKey": "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=", "fromKeep": false, "keptByOther": true,
        "todoItem": "td_1", "todoChange": {"op": "assign", "status": {"state": "done"}, "assignee": "p_bo"},
        "ts": 1767225599000, "fk": "ZmFrZQ==", "commitment": "Y29tbWl0", "keptMediaHash": "aGFzaA==",
        "preparing": false, "sourcePath": "/tmp/a.zip", "state": "delivered"
    })");
}

json minimalMessage() {
    return json{{"id", "m1"}, {"conversation", "cv_1"}, {"kind", "text"}, {"mine", true}, {"sentAt", 1000},
                {"reactions", json::array()}, {"kept", false}, {"keptByOther", false}, {"state", "sending"}};
}

ChatMessage decoded(const json& j) { return Decode::value<ChatMessage>(j); }

std::string failingKey(const json& j) { return DecodeFailure::key<ChatMessage>(j); }
}

TEST(ChatMessage, EveryMemberSurvivesAWriteAndARead) {
    const json stored = fullMessage();
    const ChatMessage message = decoded(stored);
    EXPECT_EQ(json(message), stored);
    EXPECT_EQ(decoded(json(message)), message);

    EXPECT_EQ(message.kind, ChatMessage::Kind::voice);
    EXPECT_EQ(message.state, ChatMessage::State::delivered);
    EXPECT_EQ(message.keptMediaKey->size(), 32u);
    EXPECT_DOUBLE_EQ(MessageDates::ms(*message.editedAt), 1767225660000.5);
    ASSERT_TRUE(message.todoChange);
    EXPECT_EQ(message.todoChange->op, TodoLineChange::Op::assign);
    EXPECT_EQ(message.replyQuote->shown(), "earlier words");
}

TEST(ChatMessage, AMinimalMessageWritesOnlyTheRequiredKeys) {
    const ChatMessage message = decoded(minimalMessage());
    EXPECT_EQ(json(message), minimalMessage());
    EXPECT_FALSE(message.taps);
    EXPECT_FALSE(message.edited);
}

TEST(ChatMessage, EveryKindAndStateReadsByItsText) {
    for (auto kind : {"text", "voice", "touch", "sticker", "file", "system"}) {
        auto j = minimalMessage();
        j["kind"] = kind;
        EXPECT_EQ(json(decoded(j))["kind"], kind);
    }
    for (auto state : {"sending", "sent", "delivered", "failed", "notDelivered"}) {
        auto j = minimalMessage();
        j["state"] = state;
        EXPECT_EQ(json(decoded(j))["state"], state);
    }
}

TEST(ChatMessage, ARequiredKeyMissingOrNullMakesItUnreadable) {
    for (auto key : {"id", "conversation", "kind", "mine", "sentAt", "reactions", "kept", "keptByOther", "state"}) {
        auto missing = minimalMessage();
        missing.erase(key);
        EXPECT_EQ(failingKey(missing), key);
        auto null = minimalMessage();
        null[key] = nullptr;
        EXPECT_EQ(failingKey(null), key);
    }
}

TEST(ChatMessage, AWrongValueFailsNamingItsKey) {
    struct Case {
        const char* key;
        json value;
        std::string failing;
    };
    const std::vector<Case> cases = {
        {"kind", "Text", "kind"},                 // letter case matters
        {"kind", "photo", "kind"},
        {"state", "read", "state"},
        {"mine", 1, "mine"},                      // integers are not booleans
        {"sentAt", "2026-01-01", "sentAt"},
        {"taps", json::array({0, "x"}), "taps[1]"},
        {"edited", "yes", "edited"},              // optional keys are typed too
        {"keptMediaKey", "not base64!", "keptMediaKey"},
        {"reactions", json::array({{{"from", "p"}}}), "reactions[0].emoji"},
        {"voice", {{"durationMs", 1}, {"words", json::array()}}, "voice.timing"},
        {"file", {{"name", "a"}, {"bytes", 1}, {"type", "t"}}, "file.blurred"},
        {"file", {{"name", "a"}, {"bytes", 1.5}, {"type", "t"}, {"blurred", false}}, "file.bytes"},
        {"todoChange", {{"op", "rename"}}, "todoChange.op"},
        {"replyQuote", {{"text", 3}}, "replyQuote.text"},
    };
    for (const auto& c : cases) {
        auto j = minimalMessage();
        j[c.key] = c.value;
        EXPECT_EQ(failingKey(j), c.failing) << c.key << " = " << c.value.dump();
    }
}

TEST(ChatMessage, NullAndUnknownKeysAreNotWrittenBack) {
    auto j = minimalMessage();
    j["serverId"] = nullptr;
    j["voice"] = nullptr;
    j["legacyName"] = "old";
    const ChatMessage message = decoded(j);
    EXPECT_FALSE(message.serverId);
    EXPECT_EQ(json(message), minimalMessage());
}

TEST(ChatMessage, FalseAndEmptyStayDifferentFromAbsent) {
    auto j = minimalMessage();
    for (auto key : {"edited", "editHighlighted", "stickerPrivate", "fromKeep", "preparing"}) j[key] = false;
    j["taps"] = json::array();
    j["mentions"] = json::array();
    const json written = json(decoded(j));
    EXPECT_EQ(written, j);
    EXPECT_NE(decoded(written), decoded(minimalMessage()));
}

TEST(ChatMessage, EqualityLooksAtEveryFieldAndOrder) {
    const ChatMessage message = decoded(fullMessage());
    ChatMessage flashed = message;
    flashed.editHighlighted = true;
    EXPECT_NE(flashed, message);

    ChatMessage reordered = message;
    std::swap(reordered.reactions[0], reordered.reactions[1]);
    EXPECT_NE(reordered, message);

    ChatMessage later = message;
    later.sentAt += MessageMillis(0.25);
    EXPECT_NE(later, message);
}

TEST(ChatMessageVoice, NeedsOwnTranscript) {
    const std::vector<ChatMessage::Word> someWords = {{"hi", 0, 100}};
    struct Case {
        std::vector<ChatMessage::Word> words;
        std::string timing;
        bool needs;
    };
    for (const auto& c : {Case{{}, "exact", true}, Case{someWords, "estimate", true}, Case{someWords, "exact", false},
                          Case{someWords, "Estimate", false}}) {
        const ChatMessage::Voice voice{.durationMs = 100, .words = c.words, .language = {}, .timing = c.timing, .audio = {}};
        EXPECT_EQ(voice.needsOwnTranscript(), c.needs) << c.words.size() << " words, " << c.timing;
    }
}

TEST(ReplyQuote, MembersAreOptionalAndShownTextFallsBackToLabel) {
    const auto empty = Decode::value<ReplyQuote>(json::object());
    EXPECT_EQ(empty, ReplyQuote{});
    EXPECT_EQ(json(empty), json::object());

    const auto labelled = Decode::value<ReplyQuote>(json{{"label", "Photo"}, {"thumb", nullptr}, {"v", 9}});
    EXPECT_EQ(labelled.shown(), "Photo");
    EXPECT_EQ(json(labelled), (json{{"label", "Photo"}}));
}
