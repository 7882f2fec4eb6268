// Sending: the sealed content of each kind of message, and the outbox that keeps a message through a
// dropped line and sends it once when the line is back.
#include <gtest/gtest.h>

#include "Base/core/Base64.h"
#include "Messages/Backend/core/GroupInfoWire.h"
#include "Messages/Backend/services/HTTPBackend.h"
#include "Messages/Store/core/MessagesError.h"

using nlohmann::json;

namespace {
OutgoingMessage outgoing(ChatMessage::Kind kind) {
    OutgoingMessage m;
    m.id = "m1";
    m.conversation = "cv";
    m.kind = kind;
    return m;
}
}  // namespace

TEST(SendingContent, EachKindHasItsOwnShape) {
    auto text = outgoing(ChatMessage::Kind::text);
    auto mentioned = text;
    mentioned.text = "hi @a";
    mentioned.mentions = std::vector<std::string>{"pe_a"};
    auto noMentions = text;
    noMentions.mentions = std::vector<std::string>{};
    auto edit = text;
    edit.text = "fixed";
    edit.edit = OutgoingMessage::Edit{"m0", "env_3"};
    auto touch = outgoing(ChatMessage::Kind::touch);
    touch.taps = std::vector<std::int64_t>{0, 120};
    auto sticker = outgoing(ChatMessage::Kind::sticker);
    sticker.sticker = OutgoingMessage::Sticker{"st_1", "Cat"};
    sticker.stickerKind = "drawn";
    auto privateSticker = sticker;
    privateSticker.stickerPrivate = true;
    auto selfie = privateSticker;
    selfie.sticker = OutgoingMessage::Sticker{"selfie", "Me"};

    struct Case {
        std::string what;
        OutgoingMessage message;
        json content;
        std::string cls;
    };
    for (const auto& c : std::vector<Case>{
             {"text without text or reply", text, {{"v", 1}, {"t", "text"}, {"body", ""}, {"replyTo", nullptr}}, "message"},
             {"text with mentions", mentioned,
              {{"v", 1}, {"t", "text"}, {"body", "hi @a"}, {"mentions", {"pe_a"}}, {"replyTo", nullptr}}, "message"},
             {"empty mentions", noMentions, {{"v", 1}, {"t", "text"}, {"body", ""}, {"replyTo", nullptr}}, "message"},
             {"edit", edit, {{"v", 1}, {"t", "edit"}, {"edit", "m0"}, {"text", "fixed"}}, "edit"},
             {"touch", touch, {{"v", 1}, {"t", "touch"}, {"taps", {0, 120}}}, "touch"},
             {"touch without taps", outgoing(ChatMessage::Kind::touch), {{"v", 1}, {"t", "touch"}, {"taps", json::array()}}, "touch"},
             {"sticker", sticker, {{"v", 1}, {"t", "sticker"}, {"share", "st_1"}, {"title", "Cat"}, {"kind", "drawn"}}, "message"},
             {"private sticker", privateSticker,
              {{"v", 1}, {"t", "sticker"}, {"share", "st_1"}, {"title", "Cat"}, {"kind", "drawn"}, {"private", true}}, "message"},
             {"own selfie", selfie, {{"v", 1}, {"t", "selfie"}}, "message"}}) {
        EXPECT_EQ(HTTPBackend::messageContent(c.message, std::nullopt), c.content) << c.what;
        EXPECT_EQ(HTTPBackend::messageClass(c.message), c.cls) << c.what;
    }
    EXPECT_EQ(HTTPBackend::messageContent(text, json{{"ref", "m0"}})["replyTo"], (json{{"ref", "m0"}}));
    EXPECT_FALSE(HTTPBackend::messageContent(touch, json{{"ref", "m0"}}).contains("replyTo"));

    for (const auto& [kind, why] : std::vector<std::pair<ChatMessage::Kind, std::string>>{
             {ChatMessage::Kind::sticker, "no sticker"}, {ChatMessage::Kind::voice, "no audio"}, {ChatMessage::Kind::file, "no file"}}) {
        try {
            HTTPBackend::messageContent(outgoing(kind), std::nullopt);
            ADD_FAILURE() << why;
        } catch (const MessagesError& e) {
            EXPECT_EQ(std::string(e.what()), why);
        }
    }
}

TEST(SendingContent, AVoiceMessageNamesItsBlobAndCarriesItsWordsAsAnExactTranscript) {
    const Bytes key(32, 9);
    auto voice = outgoing(ChatMessage::Kind::voice);
    voice.voice = OutgoingMessage::Voice{Bytes{1, 2}, 1'800, {{"hi", 0, 300}, {"you", 350, 700}}, std::nullopt};
    voice.todoItem = "it_4";
    EXPECT_EQ(HTTPBackend::messageClass(voice), "voice");
    EXPECT_EQ(HTTPBackend::voiceContent(voice, "bl_1", key, "h4sh"),
              (json{{"v", 1}, {"t", "voice"}, {"blobId", "bl_1"}, {"blobKey", Base64::encode(key)}, {"durationMs", 1'800},
                    {"todo", "it_4"},
                    {"transcript", {{"lang", nullptr}, {"timing", "exact"},
                                    {"words", {{{"w", "hi"}, {"s", 0}, {"e", 300}}, {{"w", "you"}, {"s", 350}, {"e", 700}}}}}},
                    {"blobHash", "h4sh"}}));
    voice.voice->words.clear();
    voice.voice->language = "en";
    voice.todoItem.reset();
    const auto plain = HTTPBackend::voiceContent(voice, "bl_1", key, "h4sh");
    EXPECT_FALSE(plain.contains("transcript")) << "no words, no transcript";
    EXPECT_FALSE(plain.contains("todo"));
}

TEST(SendingContent, GroupInfoCarriesNameEpochAndTheLookUnderBothKeysWithoutItsMembers) {
    GroupSettings look;
    look.rest = {{"v", 1}, {"mode", "faces"}, {"members", {"pe_a", "pe_b"}}};
    const json withLook = {{"v", 1}, {"t", "groupinfo"}, {"name", "Hikers"}, {"epoch", 6},
                           {"sticker", {{"v", 1}, {"mode", "faces"}}}, {"style", {{"v", 1}, {"mode", "faces"}}}};
    EXPECT_EQ(GroupInfoWire::content("Hikers", 6, look), withLook);
    EXPECT_EQ(GroupInfoWire::content("", 0, std::nullopt), (json{{"v", 1}, {"t", "groupinfo"}, {"name", ""}, {"epoch", 0}}));
}
