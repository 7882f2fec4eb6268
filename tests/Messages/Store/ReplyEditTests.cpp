#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Base/core/Base64.h"
#include "Base/core/Decode.h"
#include "Messages/Store/core/ReplyEdit.h"
#include "support/TestMessages.h"

using nlohmann::json;

namespace {
constexpr double kNowMs = 1767225600000;
const MessageDate kNow = MessageDates::fromMs(kNowMs);

// A stored message of `kind`, with `extra` members laid over the plain ones.
ChatMessage message(const char* kind, json extra = json::object()) {
    json j{{"serverId", "ms_1"}, {"kind", kind}, {"mine", true}, {"sentAt", kNowMs}, {"state", "sent"}};
    j.update(extra);
    return TestMessages::make(j);
}

// The smallest byte run that states a JPEG frame of the given size: start, a JFIF header, the frame.
Bytes jpegOfSize(int width, int height) {
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    const Bytes frame = {0xFF, 0xC0, 0x00, 0x11, 0x08,
                         std::uint8_t(height >> 8), std::uint8_t(height & 0xFF),
                         std::uint8_t(width >> 8), std::uint8_t(width & 0xFF),
                         3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    b.insert(b.end(), frame.begin(), frame.end());
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

std::string jpegText(int width, int height) { return Base64::encode(jpegOfSize(width, height)); }

std::string repeated(const std::string& unit, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += unit;
    return s;
}

ReplyQuotes::ParsedReply parse(const std::optional<json>& member) {
    return ReplyQuotes::parseReply(member, [](const std::string& s) -> std::optional<std::string> {
        return s == "ms_known" ? std::optional<std::string>("m-known") : std::nullopt;
    });
}
}

TEST(ReplyQuoteMaking, QuotesEachKind) {
    const Bytes thumb = {1, 2, 3};
    const std::string thumbText = Base64::encode(thumb);
    struct Case {
        std::string name;
        ChatMessage answered;
        ReplyQuote quote;
    };
    const std::string dot = " \u00B7 ";
    const Case cases[] = {
        {"text", message("text", {{"text", "hello"}}), {.text = "hello", .label = {}, .thumb = {}}},
        {"long text", message("text", {{"text", std::string(200, 'a')}}),
         {.text = std::string(140, 'a'), .label = {}, .thumb = {}}},
        {"emoji text", message("text", {{"text", repeated("👍🏽", 150)}}),
         {.text = repeated("👍🏽", 140), .label = {}, .thumb = {}}},
        {"text without text", message("text"), {.text = "", .label = {}, .thumb = {}}},
        {"voice 7.5 s", message("voice", {{"voice", {{"durationMs", 7500}, {"words", json::array()}, {"timing", "exact"}}}}),
         {.text = {}, .label = "Voice message" + dot + "0:07", .thumb = {}}},
        {"voice 10 min", message("voice", {{"voice", {{"durationMs", 600000}, {"words", json::array()}, {"timing", "exact"}}}}),
         {.text = {}, .label = "Voice message" + dot + "10:00", .thumb = {}}},
        {"voice without data", message("voice"), {.text = {}, .label = "Voice message", .thumb = {}}},
        {"sticker", message("sticker"), {.text = {}, .label = "Sticker", .thumb = {}}},
        {"photo", message("file", {{"file", {{"name", "a.jpg"}, {"bytes", 1}, {"type", "image/jpeg"}, {"blurred", false},
                                             {"media", "photo"}, {"thumb", thumbText}}}}),
         {.text = {}, .label = "Photo", .thumb = thumb}},
        {"video 65 s", message("file", {{"file", {{"name", "a.mov"}, {"bytes", 1}, {"type", "video/quicktime"},
                                                  {"blurred", false}, {"media", "video"}, {"thumb", thumbText},
                                                  {"durationMs", 65000}}}}),
         {.text = {}, .label = "Video" + dot + "1:05", .thumb = thumb}},
        {"video without length", message("file", {{"file", {{"name", "a.mov"}, {"bytes", 1}, {"type", "video/mp4"},
                                                            {"blurred", false}, {"media", "video"}}}}),
         {.text = {}, .label = "Video", .thumb = {}}},
        {"pdf with a thumb", message("file", {{"file", {{"name", "report.pdf"}, {"bytes", 1}, {"type", "application/pdf"},
                                                        {"blurred", false}, {"thumb", thumbText}}}}),
         {.text = {}, .label = "File: report.pdf", .thumb = {}}},
        {"media of another case", message("file", {{"file", {{"name", "p.jpg"}, {"bytes", 1}, {"type", "image/jpeg"},
                                                             {"blurred", false}, {"media", "Photo"}}}}),
         {.text = {}, .label = "File: p.jpg", .thumb = {}}},
        {"file without data", message("file"), {.text = {}, .label = "File: ", .thumb = {}}},
        {"touch", message("touch", {{"text", "ignored"}}), {.text = {}, .label = "Message", .thumb = {}}},
        {"system", message("system", {{"text", "Ana joined"}}), {.text = {}, .label = "Message", .thumb = {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplyQuotes::make(c.answered), c.quote) << c.name;
}

TEST(ReplyQuoteSending, ReplyObjectCarriesWhatTheQuoteShows) {
    const ReplyQuote both{.text = "words", .label = "Photo", .thumb = Bytes{1, 2, 3}};
    const ReplyQuote labelOnly{.text = {}, .label = "Sticker", .thumb = {}};
    EXPECT_EQ(ReplyQuotes::replyTo(both, "m1", false), (json{{"ref", "m1"}}));
    EXPECT_EQ(ReplyQuotes::replyTo(both, "m1", true), (json{{"ref", "m1"}, {"quote", "words"}, {"thumb", "AQID"}}));
    EXPECT_EQ(ReplyQuotes::replyTo(labelOnly, "m1", true), (json{{"ref", "m1"}, {"quote", "Sticker"}}));
    EXPECT_EQ(ReplyQuotes::replyTo(ReplyQuote{}, "m1", true), (json{{"ref", "m1"}}));
}

TEST(ReplyQuoteSending, EmptyTextTravelsAndComesBackAsAnEmptyQuote) {
    const json member = ReplyQuotes::replyTo(ReplyQuotes::make(message("text")), "m1", true);
    EXPECT_EQ(member, (json{{"ref", "m1"}, {"quote", ""}}));
    const auto parsed = parse(member);
    EXPECT_EQ(parsed.ref, "m1");
    EXPECT_EQ(parsed.quote, (ReplyQuote{.text = "", .label = {}, .thumb = {}}));
}

TEST(ReplyQuoteReading, ReplyMemberForms) {
    using Parsed = ReplyQuotes::ParsedReply;
    const std::string ref64(64, 'r');
    struct Case {
        std::string name;
        std::optional<json> member;
        Parsed parsed;
    };
    const Case cases[] = {
        {"ref only", json{{"ref", "m1"}}, {.ref = "m1", .quote = {}}},
        {"ref of 64", json{{"ref", ref64}}, {.ref = ref64, .quote = {}}},
        {"ref of 65", json{{"ref", std::string(65, 'r')}, {"quote", "x"}}, {}},
        {"ref a number", json{{"ref", 5}, {"quote", "x"}}, {}},
        {"quote object with only a thumb", json{{"ref", "m1"}, {"quote", {{"thumb", jpegText(8, 8)}}}},
         {.ref = "m1", .quote = {}}},
        {"quote text cut to 140", json{{"ref", "m1"}, {"quote", std::string(200, 'q')}},
         {.ref = "m1", .quote = ReplyQuote{.text = std::string(140, 'q'), .label = {}, .thumb = {}}}},
        {"nested fields cut", json{{"ref", "m1"}, {"quote", {{"text", std::string(200, 't')}, {"label", std::string(100, 'l')}}}},
         {.ref = "m1", .quote = ReplyQuote{.text = std::string(140, 't'), .label = std::string(80, 'l'), .thumb = {}}}},
        {"nested label of wrong type", json{{"ref", "m1"}, {"quote", {{"text", "t"}, {"label", 3}}}},
         {.ref = "m1", .quote = ReplyQuote{.text = "t", .label = {}, .thumb = {}}}},
        {"quote a number", json{{"ref", "m1"}, {"quote", 3}}, {.ref = "m1", .quote = {}}},
        {"older text form", json("ms_known"), {.ref = "m-known", .quote = {}}},
        {"older text form unknown", json("ms_other"), {}},
        {"absent", std::nullopt, {}},
        {"null", json(nullptr), {}},
        {"number", json(3), {}},
        {"list", json::array({"m1"}), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.member), c.parsed) << c.name;
}

TEST(ReplyQuoteReading, ThumbIsKeptOnlyWhenItIsASmallSaneJpeg) {
    const Bytes good = jpegOfSize(1024, 20);
    const std::string oversized = jpegText(1025, 20);
    // A JPEG with trailing bytes: 6,000 bytes are 8,000 characters of base64, 6,003 are 8,004.
    const auto paddedTo = [&](std::size_t size) {
        Bytes b = good;
        b.resize(size, 0);
        return b;
    };
    struct Case {
        std::string name;
        json thumb;
        std::optional<Bytes> kept;
    };
    const Case cases[] = {
        {"a JPEG of 1024 by 20", Base64::encode(good), good},
        {"a JPEG of 1 by 1", jpegText(1, 1), jpegOfSize(1, 1)},
        {"1025 pixels wide", oversized, std::nullopt},
        {"1025 pixels high", jpegText(20, 1025), std::nullopt},
        {"no pixels", jpegText(0, 5), std::nullopt},
        {"not base64", "@@not base64@@", std::nullopt},
        {"8000 characters", Base64::encode(paddedTo(6'000)), paddedTo(6'000)},
        {"longer than 8000 characters", Base64::encode(paddedTo(6'003)), std::nullopt},
        {"a PNG header", Base64::encode(Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10}), std::nullopt},
        {"a JPEG cut before its frame", Base64::encode(Bytes(good.begin(), good.begin() + 22)), std::nullopt},
        {"not text", 42, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto quote = ReplyQuotes::received(json("words"), c.thumb);
        ASSERT_TRUE(quote) << c.name;
        EXPECT_EQ(quote->text, "words") << c.name;
        EXPECT_EQ(quote->thumb, c.kept) << c.name;
    }
}

TEST(ReplyQuoteReading, SeparateThumbWinsOverTheNestedOne) {
    const json nested{{"text", "t"}, {"thumb", jpegText(9, 9)}};
    EXPECT_EQ(ReplyQuotes::received(nested, json(jpegText(4, 4)))->thumb, jpegOfSize(4, 4));
    EXPECT_EQ(ReplyQuotes::received(nested, std::nullopt)->thumb, jpegOfSize(9, 9));
    EXPECT_EQ(ReplyQuotes::received(nested, json(7))->thumb, jpegOfSize(9, 9));   // not text: as if absent
}

TEST(ReplyQuoteReading, OlderFormLooksUpTheServerIdInItsOwnConversation) {
    const std::vector<ChatMessage> messages = {
        message("text", {{"id", "m-other"}, {"serverId", "ms_7"}, {"conversation", "cv_2"}}),
        message("text", {{"id", "m-first"}, {"serverId", "ms_7"}}),
        message("text", {{"id", "m-second"}, {"serverId", "ms_7"}}),
        message("text", {{"id", "ms_8"}, {"serverId", nullptr}}),
    };
    EXPECT_EQ(ReplyQuotes::refForServerId(messages, "cv_1", "ms_7"), "m-first");
    EXPECT_EQ(ReplyQuotes::refForServerId(messages, "cv_1", "ms_8"), "ms_8");   // named by its own id
    EXPECT_EQ(ReplyQuotes::refForServerId(messages, "cv_3", "ms_7"), std::nullopt);
    EXPECT_EQ(ReplyQuotes::refForServerId(messages, "cv_1", ""), std::nullopt);
}

TEST(QuoteLine, ShowsTheCarriedQuoteElseTheAnsweredMessageElseThatItIsGone) {
    const ChatMessage answered = message("sticker", {{"id", "m-a"}});
    const ChatMessage withQuote = message("text", {{"replyTo", "m-a"}, {"replyQuote", {{"text", "carried"}}}});
    const ChatMessage bare = message("text", {{"replyTo", "m-a"}});

    const auto carried = quoteLineContent(withQuote, nullptr);
    EXPECT_EQ(carried.text, "carried");
    EXPECT_FALSE(carried.italic);
    EXPECT_FALSE(carried.jumpTarget);
    EXPECT_FALSE(carried.tooltip());

    const auto made = quoteLineContent(bare, &answered);
    EXPECT_EQ(made.text, "Sticker");
    EXPECT_EQ(made.jumpTarget, "m-a");
    EXPECT_EQ(made.tooltip(), "Go to the original message");
    EXPECT_EQ(made.accessibilityLabel(), "In reply to: Sticker");

    const auto gone = quoteLineContent(bare, nullptr);
    EXPECT_EQ(gone.text, "The original message is gone");
    EXPECT_TRUE(gone.italic);
    EXPECT_FALSE(gone.jumpTarget);
    EXPECT_FALSE(gone.tooltip());
}

TEST(EditRules, WhichMessagesCanBeEdited) {
    struct Case {
        std::string name;
        ChatMessage message;
        bool editable;
    };
    const double minute = 60'000;
    const Case cases[] = {
        {"own text ten minutes old", message("text", {{"sentAt", kNowMs - 10 * minute}}), true},
        {"exactly fifteen minutes old", message("text", {{"sentAt", kNowMs - 15 * minute}}), true},
        {"a moment past fifteen minutes", message("text", {{"sentAt", kNowMs - 15 * minute - 0.5}}), false},
        {"sixteen minutes old", message("text", {{"sentAt", kNowMs - 16 * minute}}), false},
        {"sent in the future", message("text", {{"sentAt", kNowMs + 60 * minute}}), true},
        {"voice", message("voice"), false},
        {"a friend's text", message("text", {{"mine", false}, {"from", "p_ana"}}), false},
        {"no server id", message("text", {{"serverId", nullptr}}), false},
        {"failed", message("text", {{"state", "failed"}}), false},
        {"not delivered", message("text", {{"state", "notDelivered"}}), true},
    };
    for (const auto& c : cases) EXPECT_EQ(EditRules::canEdit(c.message, kNow), c.editable) << c.name;
}

TEST(EditRules, LastEditableIsDecidedByTheLatestOwnMessageAlone) {
    const ChatMessage ownText = message("text", {{"id", "own-text"}});
    const ChatMessage ownVoice = message("voice", {{"id", "own-voice"}});
    const ChatMessage friendText = message("text", {{"id", "friend"}, {"mine", false}, {"from", "p_ana"}});
    const ChatMessage ownTouch = message("touch", {{"id", "touch"}});
    const ChatMessage systemLine = message("system", {{"id", "system"}});
    const ChatMessage oldText = message("text", {{"id", "old"}, {"sentAt", kNowMs - 20 * 60'000}});

    const auto last = [](const std::vector<ChatMessage>& list) -> std::string {
        const ChatMessage* found = EditRules::lastEditable(list, kNow);
        return found ? found->id : "none";
    };
    EXPECT_EQ(last({ownText, friendText, ownTouch, systemLine}), "own-text");
    EXPECT_EQ(last({ownText, ownVoice, friendText}), "none");   // never reaches past the voice message
    EXPECT_EQ(last({ownText, oldText}), "none");
    EXPECT_EQ(last({friendText, ownTouch}), "none");
    EXPECT_EQ(last({}), "none");
}

TEST(EditRules, EditsAreBelievedOnlyFromTheWriter) {
    const ChatMessage friendText = message("text", {{"mine", false}, {"from", "p_ana"}});
    const ChatMessage ownText = message("text");
    const ChatMessage friendVoice = message("voice", {{"mine", false}, {"from", "p_ana"}});
    const ChatMessage fromless = message("text", {{"mine", false}});
    const std::optional<std::string> me = "p_me";
    struct Case {
        std::string name;
        const ChatMessage& original;
        std::string sender;
        std::optional<std::string> me;
        bool accepted;
    };
    const Case cases[] = {
        {"friend edits their text", friendText, "p_ana", me, true},
        {"third person edits a friend's text", friendText, "p_bo", me, false},
        {"own text from another device", ownText, "p_me", me, true},
        {"own text while my id is unknown", ownText, "p_me", std::nullopt, false},
        {"own text edited by a friend", ownText, "p_ana", me, false},
        {"friend's voice", friendVoice, "p_ana", me, false},
        {"text without a sender", fromless, "p_ana", me, false},
        {"ids differ only in case", friendText, "P_ANA", me, false},
    };
    for (const auto& c : cases) EXPECT_EQ(EditRules::accepts(c.original, c.sender, c.me), c.accepted) << c.name;
}
