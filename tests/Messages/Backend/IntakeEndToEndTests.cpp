// Two people on the local relay, the receiving side through its messages service: texts, a picture and
// a voice note end up in the message store with few writes, an edit and a reaction change what is
// stored, a voice blob that is not the one the message named is dropped and one too large is left for
// later, and a message held for a changed safety code is stored once the code is accepted.
#include <gtest/gtest.h>

#include <QWebSocket>

#include "Api/core/ApiError.h"
#include "Api/services/Api.h"
#include "Base/core/Base64.h"
#include "Messages/Backend/core/MessageIntake.h"
#include "Messages/Backend/services/HTTPBackend.h"
#include "Messages/E2E/core/MessageCrypto.h"
#include "Messages/E2E/core/RandomSource.h"
#include "Messages/Service/services/MessagesService.h"
#include "platform/testing/FakeClock.h"
#include "routes/MessagingRoutes.h"
#include "support/LocalServerFixture.h"
#include "support/LiveComputer.h"
#include "support/MessagingComputer.h"
#include "support/TraceCapture.h"

using nlohmann::json;

namespace {
// A computer whose batches go to a messages service over its own store.
struct Computer : LiveComputer {
    MessagesService service{*store, clock};

    explicit Computer(QuilloryServer& server) : LiveComputer(server) {
        backend.setIncomingHandler([this](std::vector<Incoming> batch) { service.receive(std::move(batch)); });
    }
    // A second backend of this computer, made and started by its service, as the app does.
    void startService() {
        service.start([this] {
            auto made = std::make_unique<HTTPBackend>(api.api(), http, *store, api.keychain, clock);
            made->setSocketFactory(&LiveComputer::testSocket);
            return made;
        });
    }
    // Sends as the service would: the message is stored first, so the relay's answer is recorded on it.
    void send(OutgoingMessage m, const std::string& chat) {
        store->add(StoreFixture::text(m.id, chat, clock.now(), true, {{"text", m.text.value_or("")}}));
        awaitTask(backend.send(std::move(m)));
    }
};

OutgoingMessage outgoing(std::string id, std::string chat, ChatMessage::Kind kind, std::optional<std::string> text = {}) {
    OutgoingMessage m;
    m.id = std::move(id);
    m.conversation = std::move(chat);
    m.kind = kind;
    m.text = std::move(text);
    return m;
}

class IntakeEndToEndTest : public TwoFriendsFixture<Computer> {
protected:
    void TearDown() override {
        for (auto* c : {a.get(), b.get()}) c->service.stop();
        TwoFriendsFixture::TearDown();
    }
    const ChatMessage* stored(const std::string& id) const { return b->store->message(id); }
};
}  // namespace

TEST_F(IntakeEndToEndTest, TextsAPictureAndAVoiceNoteAreStoredWithFewWritesThenEditedAndReactedTo) {
    for (int i = 1; i <= 20; ++i) {
        const auto n = std::to_string(100 + i);
        a->send(outgoing("msg-text-" + n, chat, ChatMessage::Kind::text, "text " + n), chat);
    }
    const Bytes picture = {0x89, 0x50, 0x4E, 0x47, 1, 2, 3};
    auto file = outgoing("msg-picture", chat, ChatMessage::Kind::file);
    file.file = OutgoingMessage::File{picture, "cat.png", "image/png", "photo", {}, {}, 800, 600};
    a->send(file, chat);
    const Bytes audio(40'000, 0x5A);
    auto voice = outgoing("msg-voice-1", chat, ChatMessage::Kind::voice);
    voice.voice = OutgoingMessage::Voice{audio, 4'200, {{"hello", 0, 400}, {"there", 450, 900}}, "en"};
    voice.todoItem = "it_1";
    a->send(voice, chat);
    ASSERT_EQ(relay().pending(b->device()).size(), 22u);

    // B was away; its service starts messaging and takes what waited in one page.
    const auto writesBefore = b->store->writes();
    b->startService();
    ASSERT_TRUE(waitUntil([&] { return b->service.live() && stored("msg-voice-1") && relay().pending(b->device()).empty(); }));
    const auto writes = b->store->writes() - writesBefore;
    EXPECT_GE(writes, 1u) << "the received state reaches the disk before the acknowledgement";
    EXPECT_LE(writes, 3u) << "22 messages, saved together";

    for (int i = 1; i <= 20; ++i) {
        const auto n = std::to_string(100 + i);
        const auto* m = stored("msg-text-" + n);
        ASSERT_TRUE(m) << n;
        EXPECT_EQ(m->text, "text " + n);
        EXPECT_EQ(m->from, a->person());
        EXPECT_FALSE(m->mine);
        EXPECT_TRUE(m->serverId && m->seq);
    }
    const auto* pic = stored("msg-picture");
    ASSERT_TRUE(pic && pic->file);
    EXPECT_EQ(pic->file->media, "photo");
    EXPECT_EQ(pic->file->w, 800);
    EXPECT_EQ(pic->file->stored, "file-msg-picture");
    EXPECT_FALSE(pic->file->blurred) << "a friend of long standing";
    EXPECT_EQ(b->store->blob("file-msg-picture"), picture);
    const auto* note = stored("msg-voice-1");
    ASSERT_TRUE(note && note->voice);
    EXPECT_EQ(note->voice->durationMs, 4'200);
    EXPECT_EQ(note->voice->words, (std::vector<ChatMessage::Word>{{"hello", 0, 400}, {"there", 450, 900}}));
    EXPECT_EQ(note->voice->language, "en");
    EXPECT_EQ(note->todoItem, "it_1");
    EXPECT_EQ(b->store->blob("voice-msg-voice-1"), audio);

    // Live now: an edit of A's first text and a reaction to the second change B's stored messages.
    auto edit = outgoing("msg-edit-101", chat, ChatMessage::Kind::text, "text 101, fixed");
    edit.edit = OutgoingMessage::Edit{"msg-text-101", *a->store->message("msg-text-101")->serverId};
    awaitTask(a->backend.send(edit));
    awaitTask(a->backend.sendSignal(MessageSignals::Reaction{"msg-text-102", "\U0001F44D"}, chat));
    ASSERT_TRUE(waitUntil([&] { return stored("msg-text-101")->edited && !stored("msg-text-102")->reactions.empty(); }));
    EXPECT_EQ(stored("msg-text-101")->text, "text 101, fixed");
    EXPECT_EQ(stored("msg-text-102")->reactions, (std::vector<ChatMessage::Reaction>{{a->person(), "\U0001F44D"}}));
    EXPECT_FALSE(stored("msg-edit-101")) << "an edit is never a message of its own";

    b->service.stop();
    EXPECT_FALSE(b->service.live());
    EXPECT_EQ(b->service.backend(), nullptr);
}

TEST_F(IntakeEndToEndTest, AVoiceBlobMustBeTheOneNamedAndWithinItsSize) {
    const Bytes audio(1'000, 0x21);
    const auto key = E2E::random(32);
    const auto blob = awaitTask(a->backend.uploadBlob(audio, key, "msg-voice-2", chat, "voice"));
    const auto take = [&](const std::string& hash, int version, const std::string& url) {
        json content = {{"v", 1}, {"t", "voice"}, {"blobKey", Base64::encode(key)}, {"blobHash", hash}, {"durationMs", 900}};
        const auto plain = content.dump();
        return awaitTask(b->backend.take(json{{"id", "env_77"}, {"blob", {{"url", url}}}}, Bytes(plain.begin(), plain.end()),
                                         version, "env_77", chat, "msg-voice-2", "voice", {a->person(), a->device()},
                                         MessageDates::of(b->clock.now())));
    };
    const auto url = "/v1/blobs/" + blob.id;

    const auto good = take(blob.hash, 2, url);
    ASSERT_TRUE(good);
    const auto& item = std::get<Incoming::Message>(good->at(0).item);
    EXPECT_EQ(item.audio, audio);
    EXPECT_EQ(item.message.voice->durationMs, 900);

    TraceCapture trace;
    EXPECT_FALSE(take("AAAA", 2, url)) << "another blob than the one named";
    EXPECT_EQ(trace.linesStartingWith("messages: env_77's blob didn't match its hash; dropped").size(), 1u);
    EXPECT_TRUE(take("AAAA", 1, url)) << "format 1 names no hash";

    // A voice blob larger than a voice message may be is refused before it is opened, and the error
    // leaves the envelope for a later try.
    // (Placed on the relay directly: its request framing takes no body that large.)
    const auto bigKey = E2E::random(32);
    const auto bigSealed = E2E::sealBlob(Bytes(MessageIntake::kMaxVoiceBlobBytes, 1), bigKey, HTTPBackend::blobSealingId("msg-voice-3"));
    const auto bigId = relay().storeBlob(chat, std::as_bytes(std::span(bigSealed)));
    const auto bigPlain = json{{"t", "voice"}, {"blobKey", Base64::encode(bigKey)}}.dump();
    EXPECT_EQ(failureOf(b->backend.take(json{{"id", "env_78"}, {"blob", {{"url", "/v1/blobs/" + bigId}}}},
                                        Bytes(bigPlain.begin(), bigPlain.end()), 2, "env_78", chat, "msg-voice-3", "voice",
                                        {a->person(), a->device()}, MessageDates::of(b->clock.now())))
                  .code,
              ApiError::tooLarge().code);
    // A blob named on another server is fetched there without the relay's signature; none is served.
    EXPECT_THROW(take(blob.hash, 2, "https://127.0.0.1:1/v1/blobs/" + blob.id), ApiError);
}

TEST_F(IntakeEndToEndTest, AMessageHeldForAChangedCodeIsStoredOnceTheCodeIsAccepted) {
    b->store->edit([&](MessageState& s) {
        if (!s.trust) s.trust.emplace();
        (*s.trust)[a->person()].codeChanged = true;
    });
    a->send(outgoing("msg-held-1", chat, ChatMessage::Kind::text, "while changed"), chat);
    awaitTask(b->backend.takePending());
    EXPECT_TRUE(relay().pending(b->device()).empty()) << "parked here, so acknowledged";
    EXPECT_FALSE(stored("msg-held-1"));
    ASSERT_TRUE(b->store->state().parked);
    ASSERT_EQ(b->store->state().parked->size(), 1u);
    EXPECT_EQ(b->store->state().parked->front().reason, PendingIntake::Reason::codeChanged);
    EXPECT_EQ(b->store->state().parked->front().person, a->person());

    awaitTask(b->backend.takePending());
    EXPECT_EQ(b->store->state().parked->size(), 1u) << "not tried while the code is still changed";

    TraceCapture trace;
    EXPECT_TRUE(awaitTask(b->backend.accept(a->person())));
    ASSERT_TRUE(stored("msg-held-1"));
    EXPECT_EQ(stored("msg-held-1")->text, "while changed");
    EXPECT_FALSE(b->store->state().parked);
    EXPECT_EQ(trace.linesStartingWith("messages: parked ").size(), 1u);
}

TEST_F(IntakeEndToEndTest, AnEnvelopeWhoseBlobDidNotComeIsNotSeenAndOpensOnTheNextTry) {
    auto voice = outgoing("msg-voice-late", chat, ChatMessage::Kind::voice);
    voice.voice = OutgoingMessage::Voice{Bytes(500, 3), 700, {}, std::nullopt};
    a->send(voice, chat);
    const auto envelope = relay().pending(b->device()).at(0);
    const auto id = envelope["id"].get<std::string>();

    // The blob's server cannot be reached: a passing failure, tried again later and not acknowledged.
    auto unreachable = envelope;
    unreachable["blob"]["url"] = "https://127.0.0.1:1/v1/blobs/" + envelope["blob"]["id"].get<std::string>();
    TraceCapture trace;
    awaitTask(b->backend.take(json::array({unreachable})));
    EXPECT_EQ(trace.linesStartingWith("messages: could not read " + id + " (retry): ").size(), 1u);
    EXPECT_FALSE(stored("msg-voice-late"));
    EXPECT_EQ(relay().pending(b->device()).size(), 1u);

    // The same envelope again once the blob can be had: the first try left no seen mark that would
    // refuse it as a replay.
    const auto opened = awaitTask(b->backend.take(json::array({envelope})));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, HTTPBackend::EnvelopeOpen::Kind::opened) << opened[0].why;
    ASSERT_TRUE(stored("msg-voice-late"));
    EXPECT_EQ(b->store->blob("voice-msg-voice-late"), Bytes(500, 3));
    EXPECT_TRUE(relay().pending(b->device()).empty());
    // Once stored, the same envelope is recognised before anything is opened, and acknowledged.
    relay().redeliver(b->device(), envelope);
    EXPECT_TRUE(awaitTask(b->backend.take(json::array({envelope}))).empty());
    EXPECT_TRUE(relay().pending(b->device()).empty());
}

TEST_F(IntakeEndToEndTest, AnEnvelopeOfTheWrongShapeIsDroppedUnopened) {
    a->send(outgoing("msg-shape-01", chat, ChatMessage::Kind::text, "shape"), chat);
    const auto envelope = relay().pending(b->device()).at(0);
    const auto id = envelope["id"].get<std::string>();
    const auto with = [&](const std::string& key, json value) {
        auto e = envelope;
        if (value.is_null()) e.erase(key);
        else e[key] = std::move(value);
        return e;
    };
    struct Case {
        std::string name;
        json envelope;
    };
    const std::vector<Case> cases = {
        {"a ref of 7", with("ref", "abcdefg")},
        {"a ref of 65", with("ref", std::string(65, 'r'))},
        {"a ref with a slash", with("ref", "msg/ref-1")},
        {"a ref with a blank", with("ref", "msg ref-1")},
        {"no sender device", with("senderDeviceId", json())},
        {"a sender that is not text", with("senderPersonId", 4)},
        {"a ciphertext too long", with("ciphertext", std::string(87'389, 'A'))},
        {"a ciphertext with a line break", with("ciphertext", "AAAA\nAAAA")},
        {"a wrapped key too long", with("wrapped", std::string(1'028, 'A'))},
    };
    for (const auto& c : cases) {
        TraceCapture trace;
        awaitTask(b->backend.take(json::array({c.envelope})));
        EXPECT_EQ(trace.linesStartingWith("messages: could not read " + id + " (drop): malformed: a message").size(), 1u)
            << c.name;
    }
    EXPECT_TRUE(relay().pending(b->device()).empty()) << "dropped envelopes are acknowledged";
    // Just within the limits, the same envelope opens.
    relay().redeliver(b->device(), envelope);
    const auto opened = awaitTask(b->backend.take(json::array({envelope})));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, HTTPBackend::EnvelopeOpen::Kind::opened);
}

TEST_F(IntakeEndToEndTest, AGroupsNameIsTakenFromItsOwnerAndNotFromAPlainMember) {
    const std::string group = "gr_hikers";
    Computer c(server);
    c.join(relay().mintCode());
    for (auto* computer : {a.get(), b.get(), &c}) computer->store->upsert(StoreFixture::groupContact(group, "Group"));
    std::int64_t epoch = 0;
    const auto change = [&](Computer& who, const std::string& word, const std::string& memberId) {
        const auto sig = who.api->identity().key().sign(E2E::groupChangeStatement(group, word, memberId, ++epoch));
        const json record = {{"change", word}, {"member", memberId}, {"epoch", epoch}, {"sig", Base64::encode(sig)}};
        if (word == "create") awaitTask(who.http.messageJSON("POST", "/v1/groups", json{{"id", group}, {"changes", {record}}}));
        else if (word == "join")
            awaitTask(who.http.messageJSON("POST", QString::fromStdString("/v1/groups/" + group + "/changes"), record));
        else
            awaitTask(who.http.messageJSON("PATCH", QString::fromStdString("/v1/groups/" + group), json{{"changes", {record}}}));
    };
    change(*a, "create", a->person());
    change(*a, "add", b->person());
    change(*a, "add", c.person());
    change(*b, "join", b->person());
    change(c, "join", c.person());

    awaitTask(a->backend.sendGroupInfo(group, "Hikers", std::nullopt));
    awaitTask(b->backend.takePending());
    EXPECT_EQ(b->store->contact(group)->name, "Hikers");
    EXPECT_EQ(b->store->contact(group)->sealedName, "Hikers");

    awaitTask(c.backend.sendGroupInfo(group, "Climbers", std::nullopt));
    awaitTask(b->backend.takePending());
    EXPECT_TRUE(relay().pending(b->device()).empty()) << "taken, and refused";
    EXPECT_EQ(b->store->contact(group)->name, "Hikers") << "a plain member names no group";
    c.backend.stop();
}

TEST_F(IntakeEndToEndTest, APageOnWhichNothingCouldBeAcknowledgedEndsThePaging) {
    auto voice = outgoing("msg-voice-page", chat, ChatMessage::Kind::voice);
    voice.voice = OutgoingMessage::Voice{Bytes(10, 3), 700, {}, std::nullopt};
    a->send(voice, chat);
    const auto envelope = relay().pending(b->device()).at(0);
    relay().acknowledge(b->device(), {envelope["id"].get<std::string>()});
    // A full page whose blobs cannot be reached now: every envelope is left for a later try.
    for (int i = 0; i < HTTPBackend::kPendingPage; ++i) {
        auto copy = envelope;
        copy["id"] = "env_page_" + std::to_string(i);
        copy["blob"]["url"] = "https://127.0.0.1:1/v1/blobs/none";
        relay().redeliver(b->device(), copy);
    }
    TraceCapture trace;
    awaitTask(b->backend.takePending());
    EXPECT_EQ(trace.linesStartingWith("messages: could not read env_page_").size(),
              static_cast<std::size_t>(HTTPBackend::kPendingPage))
        << "the same page is not fetched again";
    EXPECT_EQ(relay().pending(b->device()).size(), static_cast<std::size_t>(HTTPBackend::kPendingPage));
}
