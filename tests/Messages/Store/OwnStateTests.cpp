#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "Messages/Store/core/Graphemes.h"
#include "Messages/Store/core/KeepDoc.h"
#include "Messages/Store/core/KeptMedia.h"
#include "Messages/Store/core/OwnState.h"
#include "support/StoreFixture.h"

using nlohmann::json;

namespace {

constexpr std::int64_t kDayMs = 86'400'000;
const std::int64_t kNowMs = MessageDates::truncatedMs(StoreFixture::kStart);   // 2026-10-20T10:00:00Z

ChatMessage message(std::string id, json extra = json::object()) {
    return StoreFixture::text(std::move(id), "cv_ada", StoreFixture::kStart, false, std::move(extra));
}

json fileInfo(std::string type, std::optional<std::string> media = std::nullopt) {
    json file = {{"name", "a"}, {"bytes", 3}, {"type", std::move(type)}, {"blurred", false}};
    if (media) file["media"] = *media;
    return file;
}

json voiceInfo(json words) { return {{"durationMs", 1000}, {"words", std::move(words)}, {"timing", "exact"}}; }

FriendDress dressed(std::string border) {
    FriendDress dress;
    dress.border = std::move(border);
    return dress;
}

}

// ---- Kept media kinds -------------------------------------------------------------------------------

TEST(KeptMedia, KindNames) {
    struct Case { const char* name; json extra; const char* kind; };
    const Case cases[] = {
        {"voice", {{"kind", "voice"}, {"voice", voiceInfo(json::array())}}, "voice"},
        {"photo mark", {{"kind", "file"}, {"file", fileInfo("application/octet-stream", "photo")}}, "photo"},
        {"image type in capitals", {{"kind", "file"}, {"file", fileInfo("IMAGE/PNG")}}, "photo"},
        {"video mark", {{"kind", "file"}, {"file", fileInfo("application/octet-stream", "video")}}, "video"},
        {"video type", {{"kind", "file"}, {"file", fileInfo("Video/MP4")}}, "video"},
        {"document", {{"kind", "file"}, {"file", fileInfo("application/pdf")}}, "file"},
        {"short type", {{"kind", "file"}, {"file", fileInfo("image")}}, "file"},
        {"text", json::object(), "file"},
    };
    for (const Case& c : cases) EXPECT_EQ(KeptMedia::kindName(message("m", c.extra)), c.kind) << c.name;
}

TEST(KeptMedia, CarriesUploadedMediaOfVoiceAndFiles) {
    struct Case { const char* name; json extra; bool carries; };
    const Case cases[] = {
        {"voice kept media", {{"kind", "voice"}, {"voice", voiceInfo(json::array())}, {"keptMedia", "kb_01"}}, true},
        {"file kept media", {{"kind", "file"}, {"file", fileInfo("image/png")}, {"keptMedia", "kb_01"}}, true},
        {"file other id", {{"kind", "file"}, {"file", fileInfo("image/png")}, {"keptMedia", "ms_01"}}, false},
        {"file without", {{"kind", "file"}, {"file", fileInfo("image/png")}}, false},
        {"text with kept media", {{"keptMedia", "kb_01"}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(KeptMedia::carries(message("m", c.extra)), c.carries) << c.name;
}

// ---- Keep entry readings and pruning ---------------------------------------------------------------

TEST(KeepDoc, ReadsKeptLeniently) {
    struct Case { json entry; bool kept; };
    const Case cases[] = {
        {{{"kept", true}}, true},   {{{"kept", false}}, false}, {{{"kept", 1}}, true},
        {{{"kept", 0}}, false},     {{{"kept", 0.5}}, true},    {{{"kept", 0.0}}, false},
        {{{"kept", "yes"}}, false}, {{{"kept", nullptr}}, false}, {json::object(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(KeepDoc::kept(c.entry), c.kept) << c.entry.dump();
}

TEST(KeepDoc, ReadsStampAsWholeMilliseconds) {
    struct Case { json entry; std::int64_t t; };
    const Case cases[] = {
        {{{"t", 12}}, 12},
        {{{"t", 12.9}}, 12},
        {{{"t", -3.7}}, -3},
        {{{"t", "5"}}, 0},
        {json::object(), 0},
        {{{"t", 1e30}}, std::numeric_limits<std::int64_t>::max()},
        {{{"t", std::numeric_limits<std::uint64_t>::max()}}, std::numeric_limits<std::int64_t>::max()},
    };
    for (const Case& c : cases) EXPECT_EQ(KeepDoc::t(c.entry), c.t) << c.entry.dump();
}

TEST(KeepDoc, PruneDropsLetGoEntriesOlderThanThirtyDays) {
    const std::int64_t cutoff = kNowMs - 30 * kDayMs;
    const KeepDoc::Entries entries = {
        {"kept-ancient", {{"kept", true}, {"t", 5}}},
        {"kept-unstamped", {{"kept", true}}},
        {"let-go-at-cutoff", {{"kept", false}, {"t", cutoff}}},
        {"let-go-fractional-at-cutoff", {{"kept", false}, {"t", static_cast<double>(cutoff) + 0.5}}},
        {"let-go-before", {{"kept", false}, {"t", cutoff - 1}}},
        {"let-go-unstamped", {{"kept", false}}},
        {"let-go-text-stamp", {{"kept", false}, {"t", "9999999999999"}}},
    };
    const auto pruned = KeepDoc::prune(entries, StoreFixture::kStart);
    std::vector<std::string> left;
    for (const auto& [key, entry] : pruned) left.push_back(key);
    EXPECT_EQ(left, (std::vector<std::string>{"kept-ancient", "kept-unstamped", "let-go-at-cutoff",
                                              "let-go-fractional-at-cutoff"}));
}

// ---- Names, keys and stamps ------------------------------------------------------------------------

TEST(OwnState, KeysAndWhenTheListIsNeeded) {
    EXPECT_EQ(OwnState::keys(), (std::vector<std::string>{"keep", "dressup"}));
    const std::vector<std::string> names = {"keep", "dressup", "keep.media"};
    struct Case { const char* name; std::map<std::string, std::int64_t> known; bool needed; };
    const Case cases[] = {
        {"keep.media unknown", {{"keep", 3}, {"dressup", 7}}, true},
        {"all known", {{"keep", 3}, {"dressup", 7}, {"keep.media", 1}}, false},
        {"dressup at 0", {{"keep", 3}, {"dressup", 0}, {"keep.media", 1}}, true},
        {"nothing known", {}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(OwnState::needsList(names, c.known), c.needed) << c.name;
    EXPECT_FALSE(OwnState::needsList({}, {}));
}

TEST(OwnState, MessageKeyIsTheServerIdOnlyWhenItIsOne) {
    EXPECT_EQ(OwnState::messageKey(message("m1", {{"serverId", "ms_9"}})), "ms_9");
    EXPECT_EQ(OwnState::messageKey(message("m1", {{"serverId", "xx_9"}})), "ref:m1");
    EXPECT_EQ(OwnState::messageKey(message("m1")), "ref:m1");
}

TEST(OwnState, StampCutsTheFraction) {
    EXPECT_EQ(MessageDates::truncatedMs(StoreFixture::kStart + std::chrono::microseconds(1999)), kNowMs + 1);
}

// ---- Keep marks and entries ------------------------------------------------------------------------

class OwnStateStore : public ::testing::Test {
protected:
    StoreFixture f;
    std::unique_ptr<MessageStore> store = f.make();

    void SetUp() override {
        store->edit([](MessageState& s) {
            s.personId = "pe_me";
            s.contacts.push_back(StoreFixture::friendContact("cv_ada", "pe_ada"));
        });
    }
    void put(ChatMessage m) { store->edit([&](MessageState& s) { s.messages.push_back(std::move(m)); }); }
    void setMarks(std::map<std::string, KeepMark> marks) {
        store->edit([&](MessageState& s) {
            s.ownSync = OwnSyncState{};
            s.ownSync->keepMarks = std::move(marks);
        });
    }
    std::map<std::string, KeepMark> marks() const {
        const auto& sync = store->state().ownSync;
        return sync && sync->keepMarks ? *sync->keepMarks : std::map<std::string, KeepMark>{};
    }
    KeepDoc::Entries entries() const { return OwnState::keepEntries(*store, StoreFixture::kStart); }
    bool applyKeep(KeepDoc::Entries entries) { return OwnState::applyKeep(entries, *store, StoreFixture::kStart); }
    static json keptEntry(json extra = json::object()) {
        json entry = {{"id", "ms_77"}, {"ref", "r77"},    {"kept", true},  {"t", kNowMs - 1000}, {"cv", "cv_ada"},
                      {"from", "pe_ada"}, {"at", "2026-10-19T08:30:00Z"}, {"kind", "text"}, {"text", "kept elsewhere"}};
        entry.update(extra);
        return entry;
    }
};

TEST_F(OwnStateStore, MarkRecordsTheLatestDecisionWhateverItsStamp) {
    const ChatMessage m = message("m1", {{"serverId", "ms_1"}});
    OwnState::mark(m, true, *store, StoreFixture::kStart);
    EXPECT_EQ(marks(), (std::map<std::string, KeepMark>{{"ms_1", {true, kNowMs}}}));
    ASSERT_TRUE(store->state().ownSync);
    EXPECT_TRUE(store->state().ownSync->versions.empty());

    OwnState::mark(m, false, *store, StoreFixture::kStart - std::chrono::hours(1));
    EXPECT_EQ(marks(), (std::map<std::string, KeepMark>{{"ms_1", {false, kNowMs - 3'600'000}}}));
}

TEST_F(OwnStateStore, KeptMessageEntryCarriesWhatOtherDevicesShow) {
    put(message("m1", {{"serverId", "ms_1"}, {"seq", 4}, {"kept", true}}));
    store->edit([](MessageState& s) {
        s.ownSync = OwnSyncState{};
        s.ownSync->keepStamps["m1"] = 1234;
    });
    const json expected = {{"ref", "m1"},   {"id", "ms_1"},   {"kept", true},
                           {"t", 1234},     {"cv", "cv_ada"}, {"from", "pe_friend"},
                           {"at", "2026-10-20T10:00:00Z"},    {"seq", 4},
                           {"kind", "text"}, {"text", "hello"}};
    EXPECT_EQ(entries(), (KeepDoc::Entries{{"ms_1", expected}}));
}

TEST_F(OwnStateStore, EntryStampPrefersTheMarkAndLeavesOutWhatIsAbsent) {
    put(StoreFixture::text("m1", "cv_ada", StoreFixture::kStart + std::chrono::milliseconds(750), true,
                           {{"kept", true}, {"text", ""}}));
    store->edit([](MessageState& s) {
        s.ownSync = OwnSyncState{};
        s.ownSync->keepStamps["m1"] = 1234;
        s.ownSync->keepMarks = std::map<std::string, KeepMark>{{"ref:m1", {true, 5678}}};
    });
    const json expected = {{"ref", "m1"}, {"kept", true}, {"t", 5678}, {"cv", "cv_ada"},
                           {"at", "2026-10-20T10:00:00Z"}, {"kind", "text"}};
    EXPECT_EQ(entries(), (KeepDoc::Entries{{"ref:m1", expected}}));
}

TEST_F(OwnStateStore, EntryKindsAndVoiceTranscripts) {
    json words = json::array();
    for (int i = 0; i < 400; ++i) words.push_back({{"w", "e\xCC\x81"}, {"s", i}, {"e", i + 1}});
    put(message("voice", {{"kept", true}, {"kind", "voice"}, {"voice", voiceInfo(words)}, {"keptMedia", "kb_1"}}));
    put(message("plain-voice", {{"kept", true}, {"kind", "voice"}, {"voice", voiceInfo(json::array())}}));
    put(message("sticker", {{"kept", true}, {"kind", "sticker"}}));
    put(message("photo", {{"kept", true}, {"kind", "file"}, {"file", fileInfo("image/jpeg")}}));
    put(message("touch", {{"kept", true}, {"kind", "touch"}}));
    put(message("system", {{"kept", true}, {"kind", "system"}}));

    const auto listed = entries();
    EXPECT_FALSE(listed.contains("ref:touch"));
    EXPECT_FALSE(listed.contains("ref:system"));
    ASSERT_EQ(listed.size(), 4u);
    const json& voice = listed.at("ref:voice");
    EXPECT_EQ(voice["kind"], "voice");
    const std::string text = voice["text"];
    EXPECT_EQ(Graphemes::count(text), 600u);
    EXPECT_EQ(text.size(), 300u * 3 + 300u);   // 300 accented words and the space after each
    EXPECT_EQ(text.substr(0, 4), "e\xCC\x81 ");
    // Without words a voice message shows its text; without kept media it is filed as text.
    EXPECT_EQ(listed.at("ref:plain-voice")["kind"], "text");
    EXPECT_EQ(listed.at("ref:plain-voice")["text"], "hello");
    EXPECT_EQ(listed.at("ref:sticker")["kind"], "sticker");
    EXPECT_EQ(listed.at("ref:photo")["kind"], "photo");
}

TEST_F(OwnStateStore, LetGoEntriesLastThirtyDays) {
    put(message("recent", {{"serverId", "ms_r"}}));
    put(message("old"));
    put(message("unmarked"));
    setMarks({{"ms_r", {false, kNowMs - 10 * kDayMs}},
              {"ref:old", {false, kNowMs - 31 * kDayMs}},
              {"ms_gone", {false, kNowMs - kDayMs}},
              {"ref:gone", {false, kNowMs - 2 * kDayMs}},
              {"ref:kept-gone", {true, kNowMs - 2 * kDayMs}}});
    const KeepDoc::Entries expected = {
        {"ms_r", {{"ref", "recent"}, {"id", "ms_r"}, {"kept", false}, {"t", kNowMs - 10 * kDayMs}}},
        {"ms_gone", {{"id", "ms_gone"}, {"kept", false}, {"t", kNowMs - kDayMs}}},
        {"ref:gone", {{"ref", "gone"}, {"kept", false}, {"t", kNowMs - 2 * kDayMs}}},
    };
    EXPECT_EQ(entries(), expected);
}

// ---- Applying merged keep entries ------------------------------------------------------------------

TEST_F(OwnStateStore, KeptEntryFromAnotherDeviceAddsAReadKeptMessageOnce) {
    EXPECT_TRUE(applyKeep({{"ms_77", keptEntry()}}));
    ASSERT_EQ(store->state().messages.size(), 1u);
    const ChatMessage& m = store->state().messages[0];
    EXPECT_EQ(m.id, "r77");
    EXPECT_EQ(m.serverId, "ms_77");
    EXPECT_EQ(m.conversation, "cv_ada");
    EXPECT_EQ(m.kind, ChatMessage::Kind::text);
    EXPECT_FALSE(m.mine);
    EXPECT_EQ(m.from, "pe_ada");
    EXPECT_EQ(m.text, "kept elsewhere");
    EXPECT_EQ(MessageDates::ms(m.sentAt), kNowMs - 91'800'000);
    EXPECT_EQ(m.readAt, m.sentAt);
    EXPECT_TRUE(m.kept);
    EXPECT_EQ(m.keptAt, StoreFixture::at(StoreFixture::kStart));
    EXPECT_EQ(m.fromKeep, true);
    EXPECT_FALSE(m.keptByOther);
    EXPECT_EQ(m.state, ChatMessage::State::delivered);
    EXPECT_TRUE(m.reactions.empty());
    EXPECT_FALSE(m.seq);
    EXPECT_EQ(marks(), (std::map<std::string, KeepMark>{{"ms_77", {true, kNowMs - 1000}}}));

    EXPECT_FALSE(applyKeep({{"ms_77", keptEntry()}}));
    EXPECT_EQ(store->state().messages.size(), 1u);
}

TEST_F(OwnStateStore, AddedMessageIdentityAndSentTime) {
    struct Case { const char* name; json extra; const char* id; const char* markKey; bool mine; std::int64_t sentMs; };
    const std::int64_t at = kNowMs - 91'800'000;
    const Case cases[] = {
        {"from the user", {{"from", "pe_me"}}, "r77", "ms_77", true, at},
        {"fractional time", {{"at", "2026-10-19T08:30:00.250Z"}}, "r77", "ms_77", false, at + 250},
        {"unreadable time", {{"at", "yesterday"}}, "r77", "ms_77", false, kNowMs},
        {"no ref", {{"ref", nullptr}}, "ms_77", "ms_77", false, at},
        {"local id only", {{"ref", nullptr}, {"id", "x9"}}, "x9", "ref:x9", false, at},
        {"no ids", {{"ref", 5}, {"id", nullptr}}, "entry-key", "ref:entry-key", false, at},
    };
    for (const Case& c : cases) {
        store->edit([](MessageState& s) {
            s.messages.clear();
            s.ownSync.reset();
        });
        json entry = keptEntry(c.extra);
        for (const char* key : {"ref", "id"})
            if (entry[key].is_null()) entry.erase(key);
        EXPECT_TRUE(applyKeep({{"entry-key", entry}})) << c.name;
        ASSERT_EQ(store->state().messages.size(), 1u) << c.name;
        const ChatMessage& m = store->state().messages[0];
        EXPECT_EQ(m.id, c.id) << c.name;
        EXPECT_EQ(m.mine, c.mine) << c.name;
        EXPECT_EQ(MessageDates::ms(m.sentAt), c.sentMs) << c.name;
        EXPECT_TRUE(marks().contains(c.markKey)) << c.name;
    }
}

TEST_F(OwnStateStore, WithoutAnyoneNamedTheSenderIsTheUser) {
    store->edit([](MessageState& s) { s.personId.reset(); });
    json entry = keptEntry();
    entry.erase("from");
    applyKeep({{"ms_77", entry}});
    ASSERT_EQ(store->state().messages.size(), 1u);
    EXPECT_TRUE(store->state().messages[0].mine);
}

TEST_F(OwnStateStore, KeptEntryThatCannotBeShownIsLeftForALaterRound) {
    struct Case { const char* name; json extra; };
    const Case cases[] = {
        {"unknown conversation", {{"cv", "cv_nobody"}}},
        {"conversation not text", {{"cv", 12}}},
        {"voice", {{"kind", "voice"}}},
        {"no text", {{"text", nullptr}}},
        {"text not text", {{"text", 3}}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(applyKeep({{"ms_77", keptEntry(c.extra)}})) << c.name;
        EXPECT_TRUE(store->state().messages.empty()) << c.name;
        EXPECT_TRUE(marks().empty()) << c.name;
    }
    json kindless = keptEntry();
    kindless.erase("kind");
    EXPECT_TRUE(applyKeep({{"ms_77", kindless}}));
}

TEST_F(OwnStateStore, LaterLetGoLetsTheMessageGo) {
    put(message("m1", {{"serverId", "ms_1"},
                       {"kept", true},
                       {"keptAt", kNowMs - 5000},
                       {"keptMedia", "kb_1"},
                       {"keptMediaKey", "AAAA"}}));
    setMarks({{"ms_1", {true, 100}}});
    EXPECT_TRUE(applyKeep({{"ms_1", {{"id", "ms_1"}, {"kept", false}, {"t", kNowMs}}}}));
    const ChatMessage& m = *store->message("m1");
    EXPECT_FALSE(m.kept);
    EXPECT_FALSE(m.keptAt);
    EXPECT_FALSE(m.keptMedia);
    EXPECT_FALSE(m.keptMediaKey);
    EXPECT_EQ(marks().at("ms_1"), (KeepMark{false, kNowMs}));
}

TEST_F(OwnStateStore, NewerMarkWinsAndLettingGoWinsATie) {
    // Stamps are recent ones: a let-go mark from 1970 would be forgotten by the same apply.
    const std::int64_t t = kNowMs - 1000;
    const double fraction = static_cast<double>(t) + 0.9;
    struct Case { const char* name; KeepMark known; json entry; bool kept; KeepMark after; };
    const Case cases[] = {
        {"older keep ignored", {false, t}, {{"ref", "m1"}, {"kept", true}, {"t", t - 1}}, false, {false, t}},
        {"older let-go ignored", {true, t}, {{"ref", "m1"}, {"kept", false}, {"t", t - 1}}, true, {true, t}},
        {"tie keeps the let-go", {false, t}, {{"ref", "m1"}, {"kept", true}, {"t", t}}, false, {false, t}},
        {"tie replaces a keep", {true, t}, {{"ref", "m1"}, {"kept", false}, {"t", t}}, false, {false, t}},
        {"fraction cut to a tie", {false, t}, {{"ref", "m1"}, {"kept", 1}, {"t", fraction}}, false, {false, t}},
        {"newer keep", {false, t}, {{"ref", "m1"}, {"kept", 1}, {"t", t + 1}}, true, {true, t + 1}},
    };
    for (const Case& c : cases) {
        store->edit([&](MessageState& s) {
            s.messages = {message("m1", {{"kept", c.known.kept}})};
            s.ownSync = OwnSyncState{};
            s.ownSync->keepMarks = std::map<std::string, KeepMark>{{"ref:m1", c.known}};
        });
        const bool changed = applyKeep({{"ref:m1", c.entry}});
        EXPECT_EQ(changed, c.kept != c.known.kept) << c.name;
        EXPECT_EQ(store->message("m1")->kept, c.kept) << c.name;
        EXPECT_EQ(marks().at("ref:m1"), c.after) << c.name;
    }
}

TEST_F(OwnStateStore, EntryFindsTheMessageByServerIdOrReference) {
    put(message("a", {{"serverId", "ms_a"}}));
    put(message("b"));
    EXPECT_TRUE(applyKeep({{"ms_a", {{"id", "ms_a"}, {"ref", "other-device-id"}, {"kept", true}, {"t", 5}}},
                           {"ref:b", {{"ref", "b"}, {"kept", true}, {"t", 6}}}}));
    EXPECT_TRUE(store->message("a")->kept);
    EXPECT_EQ(store->message("a")->keptAt, StoreFixture::at(StoreFixture::kStart));
    EXPECT_TRUE(store->message("b")->kept);
    EXPECT_EQ(store->state().messages.size(), 2u);
    EXPECT_EQ(marks(), (std::map<std::string, KeepMark>{{"ms_a", {true, 5}}, {"ref:b", {true, 6}}}));
}

TEST_F(OwnStateStore, ApplyForgetsLetGoMarksAfterThirtyDays) {
    setMarks({{"ref:fresh", {false, kNowMs - 29 * kDayMs}},
              {"ref:cutoff", {false, kNowMs - 30 * kDayMs}},
              {"ref:stale", {false, kNowMs - 31 * kDayMs}},
              {"ref:ancient-keep", {true, 1}}});
    EXPECT_FALSE(applyKeep({{"ms_x", {{"id", "ms_x"}, {"kept", false}, {"t", kNowMs - 40 * kDayMs}}},
                            {"ms_y", {{"id", "ms_y"}, {"kept", false}, {"t", kNowMs}}}}));
    std::vector<std::string> left;
    for (const auto& [key, mark] : marks()) left.push_back(key);
    EXPECT_EQ(left, (std::vector<std::string>{"ms_y", "ref:ancient-keep", "ref:cutoff", "ref:fresh"}));
}

TEST_F(OwnStateStore, LocalEntriesRoundTripWithoutChange) {
    put(message("m1", {{"serverId", "ms_1"}, {"kept", true}}));
    put(message("m2"));
    OwnState::mark(*store->message("m1"), true, *store, StoreFixture::kStart);
    OwnState::mark(*store->message("m2"), false, *store, StoreFixture::kStart);
    const auto before = store->state();
    EXPECT_FALSE(applyKeep(entries()));
    EXPECT_EQ(store->state(), before);
}

// ---- Dress documents -------------------------------------------------------------------------------

TEST_F(OwnStateStore, LocalDressDocumentFollowsTheContacts) {
    store->edit([](MessageState& s) {
        s.contacts.clear();
        Contact ada = StoreFixture::friendContact("cv_ada", "pe_ada");
        ada.dress = dressed("gold");
        Contact bo = StoreFixture::friendContact("cv_bo", "pe_bo");
        bo.dress = dressed("ink");
        Contact cy = StoreFixture::friendContact("cv_cy", "pe_cy");
        Contact dee = StoreFixture::friendContact("cv_dee", "pe_dee");
        Contact anon = StoreFixture::friendContact("cv_anon", std::nullopt);
        anon.dress = dressed("gold");
        Contact group = StoreFixture::groupContact("cv_group");
        group.personId = "pe_group";
        group.dress = dressed("gold");
        s.contacts = {bo, ada, cy, dee, anon, group};
        s.ownSync = OwnSyncState{};
        s.ownSync->dressStamps = {{"pe_ada", 40}, {"pe_cy", 30}, {"pe_group", 9}};
    });
    const OwnState::Dress expected{1, {{"pe_bo", dressed("ink"), 0}, {"pe_ada", dressed("gold"), 40},
                                       {"pe_cy", std::nullopt, 30}}};
    EXPECT_EQ(OwnState::dress(*store), expected);
}

TEST(OwnStateDress, MergeTakesTheNewerStampAndTheLocalItemOnATie) {
    using OwnState::Dress;
    const Dress local{1, {{"pe_b", std::nullopt, 200}, {"pe_a", dressed("local"), 50}, {"x_local", dressed("x"), 1}}};
    const Dress remote{7, {{"pe_c", dressed("c"), 10}, {"pe_a", dressed("remote"), 50}, {"pe_b", dressed("b"), 100},
                           {"zz_remote", dressed("z"), 999}, {"pe_c", dressed("c2"), 5}}};
    const Dress expected{1, {{"pe_a", dressed("local"), 50}, {"pe_b", std::nullopt, 200},
                             {"pe_c", dressed("c2"), 5}, {"x_local", dressed("x"), 1}}};
    EXPECT_EQ(OwnState::merge(local, remote), expected);
    // An older local item gives way to the remote one.
    const Dress stale{1, {{"pe_b", dressed("old"), 99}}};
    EXPECT_EQ(OwnState::merge(stale, remote).items[1], (OwnState::DressItem{"pe_b", dressed("b"), 100}));
}

TEST_F(OwnStateStore, ApplyingDressesHonoursTheStamps) {
    store->edit([](MessageState& s) {
        s.contacts[0].dress = dressed("mine");
        s.ownSync = OwnSyncState{};
        s.ownSync->dressStamps["pe_ada"] = 50;
    });
    EXPECT_FALSE(OwnState::apply({1, {{"pe_ada", dressed("theirs"), 50}}}, *store));
    EXPECT_EQ(store->contact("cv_ada")->dress, dressed("mine"));

    EXPECT_TRUE(OwnState::apply({1, {{"pe_ada", dressed("theirs"), 51}}}, *store));
    EXPECT_EQ(store->contact("cv_ada")->dress, dressed("theirs"));
    EXPECT_EQ(store->state().ownSync->dressStamps.at("pe_ada"), 51);

    // The same dress with a newer stamp changes no friend but moves the stamp on.
    EXPECT_FALSE(OwnState::apply({1, {{"pe_ada", dressed("theirs"), 60}}}, *store));
    EXPECT_EQ(store->state().ownSync->dressStamps.at("pe_ada"), 60);

    EXPECT_TRUE(OwnState::apply({1, {{"pe_ada", std::nullopt, 70}}}, *store));
    EXPECT_FALSE(store->contact("cv_ada")->dress);
}

TEST_F(OwnStateStore, DressOfAFriendNotHereAppliesOnceTheyAre) {
    const OwnState::Dress doc{1, {{"pe_bo", dressed("ink"), 80}, {"pe_ada", dressed("gold"), 0}}};
    EXPECT_FALSE(OwnState::apply(doc, *store));
    EXPECT_FALSE(store->contact("cv_ada")->dress);
    EXPECT_FALSE(store->state().ownSync);

    store->edit([](MessageState& s) {
        s.contacts.push_back(StoreFixture::groupContact("cv_group"));
        s.contacts.back().personId = "pe_bo";
        s.contacts.push_back(StoreFixture::friendContact("cv_bo", "pe_bo"));
    });
    EXPECT_TRUE(OwnState::apply(doc, *store));
    EXPECT_EQ(store->contact("cv_bo")->dress, dressed("ink"));
    EXPECT_FALSE(store->contact("cv_group")->dress);
    EXPECT_EQ(store->state().ownSync->dressStamps, (std::map<std::string, std::int64_t>{{"pe_bo", 80}}));
}

TEST(OwnStateDress, EncodesCompactlyWithSortedKeys) {
    FriendDress gold = dressed("gold");
    gold.decorations = json::array({{{"z", 1}, {"a", 2}}});
    const OwnState::Dress doc{1, {{"pe_a", gold, 5}, {"pe_b", std::nullopt, 6}}};
    const auto bytes = OwnState::encode(doc);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()),
              R"({"items":[{"dress":{"border":"gold","decorations":[{"a":2,"z":1}],"v":1},"person":"pe_a","t":5},)"
              R"({"person":"pe_b","t":6}],"v":1})");
    EXPECT_EQ(OwnState::decode(*bytes), doc);
    EXPECT_FALSE(OwnState::encode({1, {{"pe_\xFF", std::nullopt, 1}}}));
}

TEST(OwnStateDress, UnreadableDocumentsHaveNoItems) {
    const char* texts[] = {
        "not json",
        "[]",
        R"({"v":1})",
        R"({"v":1,"items":[{"person":"pe_a"}]})",
        R"({"v":1,"items":[{"person":"pe_a","t":1.5}]})",
        R"({"v":1,"items":[{"person":"pe_a","t":1,"dress":{"v":1}}]})",
    };
    for (const char* text : texts) {
        const std::string s = text;
        EXPECT_TRUE(OwnState::decode(Bytes(s.begin(), s.end())).items.empty()) << text;
    }
    const std::string other = R"({"v":9,"items":[{"person":"pe_a","t":3,"dress":null,"extra":true}]})";
    EXPECT_EQ(OwnState::decode(Bytes(other.begin(), other.end())).items,
              (std::vector<OwnState::DressItem>{{"pe_a", std::nullopt, 3}}));
}
