// What an opened envelope becomes: the type each class may carry, the limits on every received value,
// edits and signals that must fit the stored conversation, the user's own touches, and the checked
// fields of voice messages and files.
#include <gtest/gtest.h>

#include "Base/core/Base64.h"
#include "Messages/Backend/core/InboundLimits.h"
#include "Messages/Backend/core/MessageIntake.h"
#include "Messages/Backend/services/HTTPBackend.h"
#include "Messages/E2E/core/MessageCrypto.h"
#include "support/StoreFixture.h"

using nlohmann::json;

namespace {
const MessageDate kSent = MessageDates::fromMs(1'792'490'400'000.0);
const MessageDate kNow = kSent + MessageMillis(60'000.0);

MessageIntake::Arrival arrival(const json& content, std::string cls = "message", std::string person = "pe_friend",
                               int version = 2) {
    MessageIntake::Arrival a;
    a.envelope = {{"id", "env_9"}, {"seq", 9}, {"epoch", 3}, {"commitment", "c0mmitment"}, {"sentAt", "2026-10-20T10:00:00Z"}};
    const auto text = content.is_string() ? content.get<std::string>() : content.dump();
    a.plain = Bytes(text.begin(), text.end());
    a.version = version;
    a.id = "env_9";
    a.cid = "cv_1";
    a.ref = "ref-arrival-1";
    a.cls = std::move(cls);
    a.person = std::move(person);
    a.device = "dv_friend";
    a.sentAt = kSent;
    return a;
}

MessageState state() {
    MessageState s;
    s.personId = "pe_me";
    const auto at = Clock::WallTime(std::chrono::duration_cast<Clock::WallTime::duration>(kSent.time_since_epoch()));
    s.messages.push_back(StoreFixture::text("orig-0001", "cv_1", at, false, {{"serverId", "env_1"}}));
    s.messages.push_back(StoreFixture::text("mine-0001", "cv_1", at, true, {{"serverId", "env_3"}}));
    s.messages.push_back(StoreFixture::text("else-0001", "cv_2", at, false, {{"serverId", "env_2"}}));
    return s;
}

std::optional<std::pair<int, int>> squareOf(ByteView bytes) {
    // The tests' pictures say their side in their fifth byte.
    if (bytes.size() < 5) return std::nullopt;
    return std::make_pair(int(bytes[4]), int(bytes[4]));
}

MessageIntake::Read readOf(const json& content, std::string cls = "message", std::string person = "pe_friend",
                           int version = 2, std::optional<std::int64_t> ownReadSeq = std::nullopt) {
    return MessageIntake::read(arrival(content, std::move(cls), std::move(person), version), state(), ownReadSeq, kNow, squareOf);
}

// The outcome in a word or two, for the tables.
std::string outcome(const MessageIntake::Read& r) {
    using Next = MessageIntake::Read::Next;
    if (r.next == Next::groupInfo) return "groupInfo " + r.groupName;
    if (r.next == Next::voice) return "voice";
    if (r.next == Next::file) return "file";
    if (r.ownTouch) return "own touch";
    if (!r.item) return "nothing";
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Incoming::Message>)
                return "message " + std::string(text(v.message.kind)) + " " + v.message.text.value_or("");
            else if constexpr (std::is_same_v<T, Incoming::Edit>) return "edit " + v.original + " " + v.text;
            else if constexpr (std::is_same_v<T, Incoming::Todo>) return "todo";
            else if constexpr (std::is_same_v<T, Incoming::TodoNotice>) return "todoNotice " + v.item + " " + v.text;
            else if constexpr (std::is_same_v<T, Incoming::Signal>) {
                if (const auto* reaction = std::get_if<MessageSignals::Reaction>(&v.signal))
                    return "reaction " + reaction->message + " " + reaction->emoji.value_or("-");
                if (const auto* k = std::get_if<MessageSignals::Kept>(&v.signal))
                    return "kept " + k->message + (k->kept ? " on" : " off");
                return "signal";
            } else
                return "other";
        },
        r.item->item);
}

ChatMessage withId(std::string id) {
    ChatMessage m{};
    m.id = std::move(id);
    return m;
}

ChatMessage messageOf(const MessageIntake::Read& r) { return std::get<Incoming::Message>(r.item->item).message; }
}  // namespace

TEST(InboundLimits, ClipKeepsWholeCharactersWithinBothCounts) {
    const std::string flag = "\U0001F1EF\U0001F1F5";   // two scalars, one character
    struct Case {
        std::string in;
        long long chars;
        std::optional<long long> scalars;
        std::string out;
    };
    for (const auto& c : {Case{"hello", 3, {}, "hel"}, Case{"hello", 10, {}, "hello"}, Case{flag + flag + flag, 3, 4, flag + flag},
                          Case{"e\u0301e\u0301", 2, 3, "e\u0301"}, Case{"hello", 0, {}, ""}, Case{"hello", -2, {}, ""},
                          Case{"", 0, {}, ""}})
        EXPECT_EQ(InboundLimits::clip(c.in, c.chars, c.scalars), c.out) << c.in << " " << c.chars;
    // Without a scalar count, four a character: two characters of five scalars each are over the eight.
    const std::string heavy = "a\u0301\u0301\u0301\u0301";
    EXPECT_EQ(InboundLimits::clip(heavy + heavy, 2), heavy);
}

TEST(InboundLimits, EmojiIsOneCharacterThatIsNotWhiteSpace) {
    std::string seventeen = "a";
    for (int i = 0; i < 16; ++i) seventeen += "\u0301";
    struct Case {
        std::optional<std::string> in;
        bool ok;
    };
    for (const auto& c : {Case{"\U0001F44D", true}, Case{"\U0001F44D\U0001F44D", false}, Case{" ", false}, Case{"\n", false},
                          Case{"a", true}, Case{"", false}, Case{std::nullopt, false}, Case{seventeen, false},
                          Case{seventeen.substr(0, seventeen.size() - 2), true}})
        EXPECT_EQ(InboundLimits::emoji(c.in).has_value(), c.ok) << c.in.value_or("(none)");
}

TEST(MessageIntake, EachClassCarriesOnlyItsTypes) {
    struct Case {
        std::string cls;
        json content;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"message", {{"t", "text"}, {"body", "hi"}}, "message text hi"},
        {"control", {{"t", "text"}, {"body", "hi"}}, "nothing"},
        {"control", {{"t", "groupinfo"}, {"name", "Hikers"}}, "groupInfo Hikers"},
        {"control", {{"t", "todo"}}, "todo"},
        {"message", {{"t", "todo"}}, "todo"},
        {"message", {{"t", "todonotice"}, {"item", "it_1"}, {"text", "done"}}, "todoNotice it_1 done"},
        {"message", {{"t", "text"}, {"body", "hi"}, {"edit", "orig-0001"}}, "nothing"},   // an edit, never a new text
        {"edit", {{"t", "text"}, {"text", "fixed"}, {"edit", "orig-0001"}}, "edit orig-0001 fixed"},
        {"edit", {{"t", "edit"}, {"text", "fixed"}, {"edit", "orig-0001"}}, "edit orig-0001 fixed"},
        {"message", {{"t", "edit"}, {"text", "fixed"}, {"edit", "orig-0001"}}, "nothing"},
        {"edit", {{"t", "edit"}, {"text", 5}, {"edit", "orig-0001"}}, "nothing"},
        {"message", {{"t", "sticker"}, {"share", "https://q/s/x"}, {"title", "Cat"}}, "message sticker Cat"},
        {"message", {{"t", "selfie"}, {"title", "ignored"}}, "message sticker "},
        {"touch", {{"t", "touch"}, {"taps", {0, 120}}}, "message touch "},
        {"reaction", {{"t", "reaction"}, {"target", "env_1"}, {"emoji", "\U0001F44D"}}, "reaction orig-0001 \U0001F44D"},
        {"reaction", {{"t", "reaction"}, {"target", "orig-0001"}, {"emoji", "two words"}}, "reaction orig-0001 -"},
        {"reaction", {{"t", "reaction"}, {"target", "env_2"}, {"emoji", "\U0001F44D"}}, "nothing"},   // another conversation
        {"reaction", {{"t", "kept"}, {"target", "env_1"}, {"kept", true}}, "kept orig-0001 on"},
        {"reaction", {{"t", "kept"}, {"target", "env_1"}, {"kept", "yes"}}, "kept orig-0001 off"},
        {"reaction", {{"t", "kept"}, {"target", ""}}, "nothing"},
        {"voice", {{"t", "voice"}}, "voice"},
        {"file", {{"t", "file"}}, "file"},
        {"message", {{"t", "weather"}}, "nothing"},
        {"message", {{"body", "no type"}}, "nothing"},
        {"message", {{"t", 7}}, "nothing"},
        {"message", "not json", "nothing"},
        {"message", json::array({1}).dump(), "nothing"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(readOf(c.content, c.cls)), c.out) << c.cls << " " << c.content;
}

TEST(MessageIntake, EditsOnlyTheSendersOwnTextOfTheSameConversation) {
    const auto edit = [](std::string target, std::string person) {
        return outcome(readOf({{"t", "edit"}, {"text", "fixed"}, {"edit", target}}, "edit", std::move(person)));
    };
    EXPECT_EQ(edit("orig-0001", "pe_friend"), "edit orig-0001 fixed");
    EXPECT_EQ(edit("orig-0001", "pe_stranger"), "nothing") << "written by someone else";
    EXPECT_EQ(edit("else-0001", "pe_friend"), "nothing") << "another conversation";
    EXPECT_EQ(edit("gone-0001", "pe_friend"), "nothing") << "not stored";
    EXPECT_EQ(edit("mine-0001", "pe_me"), "edit mine-0001 fixed") << "the user's own, from another of their devices";
    EXPECT_EQ(edit("mine-0001", "pe_friend"), "nothing");
    const auto late = MessageIntake::read([] {
        auto a = arrival({{"t", "edit"}, {"text", "fixed"}, {"edit", "orig-0001"}}, "edit");
        a.sentAt = kSent + MessageMillis(961'000.0);
        return a;
    }(), state(), std::nullopt, kNow, squareOf);
    EXPECT_EQ(outcome(late), "nothing") << "past the edit window";
}

TEST(MessageIntake, ReceivedValuesAreClippedAndChecked) {
    const std::string thousandAndOne(1'001, 'a');
    const std::string heavy = "a\u0301\u0301\u0301\u0301";   // five scalars
    std::string heavies;
    for (int i = 0; i < 900; ++i) heavies += heavy;
    EXPECT_EQ(messageOf(readOf({{"t", "text"}, {"body", thousandAndOne}})).text, std::string(1'000, 'a'));
    EXPECT_EQ(messageOf(readOf({{"t", "text"}, {"body", heavies}})).text->size(), 800 * heavy.size())
        << "4,000 scalars are 800 of these characters";
    EXPECT_FALSE(messageOf(readOf({{"t", "text"}})).text) << "no body, no text";

    EXPECT_EQ(readOf({{"t", "groupinfo"}, {"name", std::string(100, 'g')}}, "control").groupName, std::string(64, 'g'));
    EXPECT_EQ(outcome(readOf({{"t", "groupinfo"}, {"name", ""}}, "control")), "nothing");
    EXPECT_EQ(outcome(readOf({{"t", "todonotice"}, {"item", "it_1"}, {"text", std::string(250, 'x')}})),
              "todoNotice it_1 " + std::string(200, 'x'));
    EXPECT_EQ(outcome(readOf({{"t", "todonotice"}, {"item", "it_1"}, {"kind", "status"}, {"status", "done"}})), "nothing");
    EXPECT_EQ(outcome(readOf({{"t", "todonotice"}, {"item", "it_1"}, {"kind", "moved"}, {"status", "done"}})), "todoNotice it_1 ");
    EXPECT_EQ(outcome(readOf({{"t", "todonotice"}, {"item", "it_1"}}, "message", "pe_me")), "nothing") << "the user's own";

    std::vector<int> hundred(100, 7);
    EXPECT_EQ(messageOf(readOf({{"t", "touch"}, {"taps", hundred}}, "touch")).taps->size(), 80u);
    EXPECT_TRUE(messageOf(readOf({{"t", "touch"}, {"taps", {1, "2"}}}, "touch")).taps->empty());

    const auto& sticker = messageOf(readOf({{"t", "sticker"}, {"share", std::string(513, 's')}, {"title", std::string(90, 't')},
                                            {"kind", "made"}, {"private", true}}));
    EXPECT_FALSE(sticker.stickerRef);
    EXPECT_EQ(sticker.text, std::string(80, 't'));
    EXPECT_EQ(sticker.stickerKind, "made");
    EXPECT_EQ(sticker.stickerPrivate, true);
    EXPECT_FALSE(messageOf(readOf({{"t", "sticker"}, {"kind", "weird"}})).stickerKind);
    const auto png = [](int side) { return Base64::encode(Bytes{0x89, 0x50, 0x4E, 0x47, std::uint8_t(side)}); };
    EXPECT_EQ(messageOf(readOf({{"t", "sticker"}, {"thumb", png(200)}})).stickerThumb, png(200));
    EXPECT_FALSE(messageOf(readOf({{"t", "sticker"}, {"thumb", png(0)}})).stickerThumb);
    EXPECT_FALSE(messageOf(readOf({{"t", "sticker"}, {"thumb", Base64::encode(Bytes{1, 2, 3, 4, 50})}})).stickerThumb);

    EXPECT_EQ(messageOf(readOf({{"t", "text"}, {"mentions", {"pe_x", "pp_a", "pp_a", 4, "pp_b"}}})).mentions,
              (std::vector<std::string>{"pp_a", "pp_b"}));
    EXPECT_FALSE(messageOf(readOf({{"t", "text"}, {"mentions", {"pe_x"}}})).mentions);
}

TEST(MessageIntake, TheMessageTemplateTakesTheEnvelopeAndTheStamps) {
    const json stamped = {{"t", "text"}, {"body", "hi"}, {"ts", 1'792'490'400'000}, {"fk", "ZmsK"}};
    const auto& v2 = messageOf(readOf(stamped));
    EXPECT_EQ(v2.id, "ref-arrival-1");
    EXPECT_EQ(v2.serverId, "env_9");
    EXPECT_EQ(v2.seq, 9);
    EXPECT_EQ(v2.epoch, 3);
    EXPECT_EQ(v2.from, "pe_friend");
    EXPECT_FALSE(v2.mine);
    EXPECT_EQ(v2.state, ChatMessage::State::delivered);
    EXPECT_EQ(v2.ts, 1'792'490'400'000);
    EXPECT_EQ(v2.fk, "ZmsK");
    EXPECT_EQ(v2.commitment, "c0mmitment");
    EXPECT_FALSE(v2.readAt);

    const auto& v1 = messageOf(readOf(stamped, "message", "pe_friend", 1));
    EXPECT_FALSE(v1.ts || v1.fk || v1.commitment) << "format 1 carries no stamps";
    EXPECT_FALSE(messageOf(readOf({{"t", "text"}, {"ts", 1'792'490'400'000}})).commitment) << "no fk, no commitment";
    EXPECT_EQ(messageOf(readOf({{"t", "text"}}, "message", "pe_friend", 2, 9)).readAt, kNow) << "read on another device";
    EXPECT_FALSE(messageOf(readOf({{"t", "text"}}, "message", "pe_friend", 2, 8)).readAt);

    // A reply names a stored message by the server's id, or a reference with its quote.
    EXPECT_EQ(messageOf(readOf({{"t", "text"}, {"replyTo", "env_1"}})).replyTo, "orig-0001");
    const auto& quoted = messageOf(readOf({{"t", "text"}, {"replyTo", {{"ref", "gone-0001"}, {"quote", "earlier"}}}}));
    EXPECT_EQ(quoted.replyTo, "gone-0001");
    EXPECT_EQ(quoted.replyQuote->text, "earlier");
}

TEST(MessageIntake, TheUsersOwnTouchIsRecordedNotPlayed) {
    const auto own = readOf({{"t", "touch"}, {"taps", {0}}}, "touch", "pe_me");
    EXPECT_FALSE(own.item);
    ASSERT_TRUE(own.ownTouch);
    EXPECT_EQ(*own.ownTouch, (TouchMark{"ref-arrival-1", "cv_1", kSent, true}));
    EXPECT_EQ(own.log, "messages: touch ref-arrival-1 decrypted (mine, from another of my devices: not played)");
    EXPECT_EQ(readOf({{"t", "touch"}}, "touch").log, "messages: touch ref-arrival-1 decrypted");

    const auto day = MessageMillis(86'400'000.0);
    std::vector<TouchMark> marks = {{"old", "cv_1", kNow - 31 * day, false}, {"same", "cv_1", kNow - day, false},
                                    {"late", "cv_1", kNow - 2 * day, true}};
    const auto added = MessageIntake::addingTouch({"same", "cv_1", kNow, true}, marks, kNow);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].id, "late");
    EXPECT_EQ(added[1].at, kNow);
}

TEST(MessageIntake, GroupInformationNeedsALeaderWhoIsStillIn) {
    GroupChain::Result group;
    group.owner = "pe_owner";
    group.admins = {"pe_admin"};
    group.active = {"pe_admin", "pe_member"};
    EXPECT_FALSE(MessageIntake::mayNameGroup(group, "pe_owner")) << "the owner left";
    EXPECT_TRUE(MessageIntake::mayNameGroup(group, "pe_admin"));
    EXPECT_FALSE(MessageIntake::mayNameGroup(group, "pe_member"));
    // The user's own devices say which epoch the information went out for: its own, else the envelope's.
    EXPECT_EQ(readOf({{"t", "groupinfo"}, {"name", "G"}, {"epoch", 7}}, "control", "pe_me").ownEpoch, 7);
    EXPECT_EQ(readOf({{"t", "groupinfo"}, {"name", "G"}}, "control", "pe_me").ownEpoch, 3);
    EXPECT_FALSE(readOf({{"t", "groupinfo"}, {"name", "G"}, {"epoch", 7}}, "control").ownEpoch);
}

TEST(MessageIntake, VoiceFieldsAreBounded) {
    const auto voiceOf = [](json content) {
        return std::get<Incoming::Message>(MessageIntake::voice(withId("AB-12-cd"), content, Bytes{1}).item);
    };
    struct Case {
        json duration;
        std::int64_t ms;
    };
    for (const auto& [duration, ms] : {Case{-5, 0}, Case{900'000, 600'000}, Case{json(), 0}, Case{"12", 0}, Case{1'500, 1'500}}) {
        json content = {{"t", "voice"}};
        if (!duration.is_null()) content["durationMs"] = duration;
        EXPECT_EQ(voiceOf(content).message.voice->durationMs, ms) << duration;
    }
    json words = json::array();
    words.push_back({{"w", "late"}, {"s", 500}, {"e", 100}});
    words.push_back({{"w", "early"}, {"s", -3}, {"e", 10}});
    words.push_back({{"w", 4}, {"s", 1}, {"e", 2}});
    for (int i = 0; i < 3'000; ++i) words.push_back({{"w", std::string(70, 'w')}, {"s", i}, {"e", i}});
    const auto heard = voiceOf({{"t", "voice"}, {"transcript", {{"lang", "en"}, {"timing", "estimated-by-sender"}, {"words", words}}},
                                {"todo", "it_7"}});
    const auto& v = *heard.message.voice;
    ASSERT_EQ(v.words.size(), 1'999u) << "2,000 looked at, one without a text dropped";
    EXPECT_EQ(v.words[0], (ChatMessage::Word{"late", 500, 500}));
    EXPECT_EQ(v.words[1], (ChatMessage::Word{"early", 0, 10}));
    EXPECT_EQ(v.words[2].w.size(), 64u);
    EXPECT_EQ(v.language, "en");
    EXPECT_EQ(v.timing, "estimated-by-sen");
    EXPECT_EQ(v.audio, "voice-AB-12-cd");
    EXPECT_EQ(heard.message.kind, ChatMessage::Kind::voice);
    EXPECT_EQ(heard.message.todoItem, "it_7");
    EXPECT_EQ(heard.audio, Bytes{1});
    const auto bare = voiceOf({{"t", "voice"}}).message.voice;
    EXPECT_TRUE(bare->words.empty());
    EXPECT_FALSE(bare->language);
    EXPECT_EQ(bare->timing, "exact");
    EXPECT_EQ(HTTPBackend::blobSealingId("AB-12-cd"), "bl_ab12cd");
}

TEST(MessageIntake, FileFieldsAreBounded) {
    const auto fileOf = [](json content, std::size_t size = 3) {
        return std::get<Incoming::Message>(MessageIntake::file(withId("file-0001"), content, Bytes(size, 1), squareOf).item);
    };
    const auto thumb = Base64::encode(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 100});
    const auto photo = fileOf({{"name", "../../cat.png"}, {"type", "image/png"}, {"w", 20'000}, {"h", 1}, {"thumb", thumb},
                               {"durationMs", 900}},
                              10);
    const auto& f = *photo.message.file;
    EXPECT_EQ(f.name, "cat.png");
    EXPECT_EQ(f.type, "image/png");
    EXPECT_EQ(f.bytes, 10) << "the opened bytes, whatever was claimed";
    EXPECT_EQ(f.media, "photo");
    EXPECT_EQ(f.thumb, Base64::decode(thumb));
    EXPECT_FALSE(f.durationMs) << "a photo has no duration";
    EXPECT_EQ(f.w, 20'000);
    EXPECT_EQ(f.h, 1);
    EXPECT_FALSE(f.stored || f.listing || f.blurred);
    EXPECT_EQ(photo.file, Bytes(10, 1));

    const auto video = fileOf({{"type", "video/mp4"}, {"durationMs", 70'000}, {"w", 800}, {"h", 0}}).message.file;
    EXPECT_EQ(video->media, "video");
    EXPECT_EQ(video->durationMs, 60'500);
    EXPECT_FALSE(video->w || video->h) << "one side out of range drops both";
    EXPECT_EQ(video->name, "file");

    const auto other = fileOf({{"type", std::string(200, 't')}, {"thumb", thumb}}).message.file;
    EXPECT_EQ(other->type, "application/octet-stream");
    EXPECT_FALSE(other->media || other->thumb);
    EXPECT_EQ(fileOf({{"type", ""}}).message.file->type, "") << "an empty type is kept";
    EXPECT_FALSE(fileOf({{"type", "image/png"}, {"thumb", Base64::encode(Bytes{1, 2, 3, 4, 0})}}).message.file->thumb);
}

TEST(MessageIntake, ABlobNeedsAPlaceAndAKey) {
    const json key = {{"blobKey", Base64::encode(Bytes(32, 7))}};
    const json place = {{"blob", {{"url", "/v1/blobs/bl_1"}}}};
    const auto where = MessageIntake::blobPlace(place, key, true);
    EXPECT_EQ(where.url, "/v1/blobs/bl_1");
    EXPECT_EQ(where.key, Bytes(32, 7));
    struct Case {
        json envelope, content;
        bool voice;
        std::string what;
    };
    for (const auto& c : {Case{json::object(), key, true, "voice blob"}, Case{{{"blob", "x"}}, key, false, "file blob"},
                          Case{{{"blob", {{"url", 5}}}}, key, true, "voice blob"},
                          Case{place, {{"blobKey", "not base64!"}}, false, "file blob"}, Case{place, json::object(), true, "voice blob"}}) {
        try {
            MessageIntake::blobPlace(c.envelope, c.content, c.voice);
            ADD_FAILURE() << c.envelope << c.content;
        } catch (const E2E::Failure& failure) {
            EXPECT_EQ(failure.kind(), E2E::Failure::Kind::malformed);
            EXPECT_EQ(failure.reason(), c.what);
        }
    }
}
