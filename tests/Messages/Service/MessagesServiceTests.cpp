// The messages service applying the backend's batches to the store: which messages are kept and
// where their bytes go, read marks, keeps and take-backs, edits, group names and notice lines.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Messages/Service/services/MessagesService.h"
#include "support/StoreFixture.h"

namespace {
using Kind = ChatMessage::Kind;

class MessagesServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        store->edit([](MessageState& s) { s.personId = "pe_me"; });
        auto ada = StoreFixture::friendContact("cv_1", "pe_friend", "Ada");
        ada.addedAt = StoreFixture::at(StoreFixture::kStart);
        store->upsert(ada);
        auto invited = StoreFixture::friendContact("cv_inv", "pe_new", "New");
        invited.invited = true;
        store->upsert(invited);
        store->upsert(StoreFixture::groupContact("cv_g", "Group"));
        const auto at = StoreFixture::kStart;
        store->add(StoreFixture::text("mine-01", "cv_1", at, true, {{"seq", 5}, {"serverId", "env_5"}}));
        store->add(StoreFixture::text("mine-02", "cv_1", at, true, {{"seq", 8}, {"serverId", "env_8"}}));
        store->add(StoreFixture::text("their-01", "cv_1", at, false, {{"seq", 6}, {"serverId", "env_6"}}));
        store->add(StoreFixture::text("their-02", "cv_1", at, false, {{"seq", 7}, {"readAt", 1.0}}));
    }
    void receive(Incoming item) {
        std::vector<Incoming> batch;
        batch.push_back(std::move(item));
        service.receive(std::move(batch));
    }
    void signal(MessageSignal s, std::string from = "pe_friend") {
        receive(Incoming{Incoming::Signal{std::move(s), "cv_1", std::move(from)}});
    }
    static ChatMessage arriving(std::string id, std::string conversation, Kind kind = Kind::text) {
        auto m = StoreFixture::text(std::move(id), std::move(conversation), StoreFixture::kStart);
        m.kind = kind;
        return m;
    }
    std::vector<std::string> lines(const std::string& conversation) const {
        std::vector<std::string> out;
        for (const auto& m : store->messages(conversation))
            if (m.kind == Kind::system) out.push_back(m.text.value_or(""));
        return out;
    }

    StoreFixture files;
    std::unique_ptr<MessageStore> store = files.make();
    MessagesService service{*store, files.clock};
};
}  // namespace

TEST_F(MessagesServiceTest, MessagesAreStoredOnlyInAConversationThatIsHeldAndOpen) {
    QSignalSpy arrived(&service, &MessagesService::arrived);
    QSignalSpy touched(&service, &MessagesService::touched);
    std::vector<Incoming> batch;
    batch.push_back(Incoming{Incoming::Message{arriving("new-0001", "cv_1"), {}, {}}});
    batch.push_back(Incoming{Incoming::Message{arriving("new-0002", "cv_unknown"), {}, {}}});
    batch.push_back(Incoming{Incoming::Message{arriving("new-0003", "cv_inv"), {}, {}}});
    batch.push_back(Incoming{Incoming::Message{arriving("their-01", "cv_1"), {}, {}}});   // stored already
    auto touch = arriving("touch-001", "cv_1", Kind::touch);
    touch.taps = std::vector<std::int64_t>{0, 90};
    batch.push_back(Incoming{Incoming::Message{touch, {}, {}}});
    service.receive(std::move(batch));

    EXPECT_TRUE(store->message("new-0001"));
    EXPECT_FALSE(store->message("new-0002")) << "no such conversation";
    EXPECT_FALSE(store->message("new-0003")) << "still an invitation";
    EXPECT_FALSE(store->message("touch-001")) << "a touch is played, never stored";
    ASSERT_EQ(arrived.size(), 1);
    EXPECT_EQ(arrived[0][0].value<std::vector<std::string>>(), std::vector<std::string>{"new-0001"});
    ASSERT_EQ(touched.size(), 1);
    ASSERT_TRUE(store->state().touchMarks);
    EXPECT_EQ(store->state().touchMarks->size(), 1u);
}

TEST_F(MessagesServiceTest, VoiceAndFileBytesAreKeptBesideTheMessageAndRunnableFilesNotAtAll) {
    auto voice = arriving("voice-001", "cv_1", Kind::voice);
    voice.voice = ChatMessage::Voice{900, {}, std::nullopt, "exact", "voice-voice-001"};
    receive(Incoming{Incoming::Message{voice, Bytes{1, 2, 3}, {}}});
    EXPECT_EQ(store->blob("voice-voice-001"), (Bytes{1, 2, 3}));

    const auto file = [&](std::string id, std::string name, std::string type) {
        auto m = arriving(std::move(id), "cv_1", Kind::file);
        m.file = ChatMessage::FileInfo{std::move(name), 4, std::move(type), {}, {}, false, {}, {}, {}, {}, {}};
        return m;
    };
    receive(Incoming{Incoming::Message{file("file-0001", "notes.txt", "text/plain"), {}, Bytes{'a', 'b', 'c', 'd'}}});
    const auto* kept = store->message("file-0001");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->file->stored, "file-file-0001");
    EXPECT_EQ(store->blob("file-file-0001"), (Bytes{'a', 'b', 'c', 'd'}));
    EXPECT_FALSE(kept->file->blurred);
    receive(Incoming{Incoming::Message{file("file-0002", "pic.png", "image/png"), {}, Bytes{0x89, 'P', 'N', 'G'}}});
    EXPECT_TRUE(store->message("file-0002")->file->blurred) << "a picture from a friend met today";
    receive(Incoming{Incoming::Message{file("file-0003", "run.exe", "application/octet-stream"), {}, Bytes{'M', 'Z', 0, 0}}});
    EXPECT_FALSE(store->message("file-0003")) << "a runnable file is not kept";
    EXPECT_FALSE(store->blob("file-file-0003"));
}

TEST_F(MessagesServiceTest, ReadMarksKeepsAndTakeBacks) {
    signal(MessageSignals::ReadUpTo{6});
    EXPECT_TRUE(store->message("mine-01")->readAt);
    EXPECT_FALSE(store->message("mine-02")->readAt) << "beyond the mark";

    store->edit([](MessageState& s) { s.seenReceipts = false; });
    signal(MessageSignals::ReadUpTo{9});
    EXPECT_FALSE(store->message("mine-02")->readAt) << "who sends no receipts sees none";
    store->edit([](MessageState& s) { s.seenReceipts = true; });

    signal(MessageSignals::ReadElsewhere{6}, "pe_me");
    EXPECT_TRUE(store->message("their-01")->readAt);

    signal(MessageSignals::Kept{"mine-02", true});
    EXPECT_TRUE(store->message("mine-02")->keptByOther);
    EXPECT_EQ(lines("cv_1"), std::vector<std::string>{"Ada kept this"});
    signal(MessageSignals::Kept{"their-02", true});
    EXPECT_EQ(lines("cv_1").size(), 1u) << "only keeps of the user's own messages are told";

    signal(MessageSignals::Reaction{"mine-01", "\U0001F44D"});
    EXPECT_EQ(store->message("mine-01")->reactions, (std::vector<ChatMessage::Reaction>{{"pe_friend", "\U0001F44D"}}));

    store->add(StoreFixture::text("their-03", "cv_1", StoreFixture::kStart));
    signal(MessageSignals::Unsend{"their-03"});
    EXPECT_FALSE(store->message("their-03")) << "unread: it goes";
    signal(MessageSignals::Unsend{"their-02"});
    EXPECT_TRUE(store->message("their-02")) << "read here: it stays";
    signal(MessageSignals::Unsend{"mine-01"});
    EXPECT_TRUE(store->message("mine-01")) << "the user's own";
}

TEST_F(MessagesServiceTest, AnEditChangesOnlyItsAuthorsTextWithANewText) {
    struct Case {
        std::string what, original, text, from;
        std::string after;
    };
    for (const auto& c : {Case{"by someone else", "their-01", "x", "pe_other", "hello"},
                          Case{"the same text", "their-01", "hello", "pe_friend", "hello"},
                          Case{"an empty text", "their-01", "", "pe_friend", "hello"},
                          Case{"the author", "their-01", "hello again", "pe_friend", "hello again"},
                          Case{"the user on another device", "mine-01", "mine, fixed", "pe_me", "mine, fixed"}}) {
        receive(Incoming{Incoming::Edit{"cv_1", c.original, c.text, c.from}});
        EXPECT_EQ(store->message(c.original)->text, c.after) << c.what;
    }
    EXPECT_EQ(store->message("their-01")->edited, true);
    receive(Incoming{Incoming::Edit{"cv_other", "mine-02", "moved", "pe_me"}});
    EXPECT_EQ(store->message("mine-02")->text, "hello") << "another conversation";
}

TEST_F(MessagesServiceTest, GroupNamesAndNoticeLinesReachHeldConversationsOnly) {
    receive(Incoming{Incoming::GroupName{"cv_g", "Hikers", std::nullopt}});
    EXPECT_EQ(store->contact("cv_g")->name, "Hikers");
    EXPECT_EQ(store->contact("cv_g")->sealedName, "Hikers");
    receive(Incoming{Incoming::GroupName{"cv_gone", "Nobody", std::nullopt}});
    EXPECT_FALSE(store->contact("cv_gone"));

    receive(Incoming::notice("cv_1", "Update Quillory to read this message"));
    receive(Incoming::notice("cv_gone", "lost"));
    EXPECT_EQ(lines("cv_1"), std::vector<std::string>{"Update Quillory to read this message"});
    EXPECT_TRUE(store->messages("cv_1").back().readAt) << "a line never counts as unread";

    receive(Incoming{Incoming::ContactRemoved{"cv_1"}});
    EXPECT_FALSE(store->contact("cv_1"));
    EXPECT_TRUE(store->messages("cv_1").empty());
}
