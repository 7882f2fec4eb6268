// The messaging backend against the local relay, on a clock the test moves: its life (one shared key
// publishing, a due key rotated, a failed start tried again), the live socket (hello, keep-alive,
// reconnect back-off, a refused build, frames it skips), the dispatch of pushed frames, and two people
// end to end: text and a picture live with the read mark back, messages waiting while one is away, a
// relay restart, the outbox through a dropped line, and a message taken back.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "Api/core/ApiError.h"
#include "Api/services/Api.h"
#include "Messages/E2E/core/E2EKeyRing.h"
#include "Base/core/Base64.h"
#include "Messages/Backend/core/FramePatch.h"
#include "Messages/Backend/render/InboundImage.h"
#include "Messages/Backend/services/HTTPBackend.h"
#include "Messages/Backend/services/MessagesHTTP.h"
#include "Messages/Store/core/GroupTitle.h"
#include "platform/testing/FakeClock.h"
#include "http/SignedRequestVerifier.h"
#include "routes/LiveRoutes.h"
#include "routes/MessagingRoutes.h"
#include "support/ApiTestClient.h"
#include "support/AwaitTask.h"
#include "support/LocalServerFixture.h"
#include "support/LiveComputer.h"
#include "support/MessagingComputer.h"
#include "support/StoreFixture.h"
#include "support/TraceCapture.h"

using nlohmann::json;

namespace {
// One computer on a clock of its own: the backend's timers fire only when the test moves it.
struct Computer : LiveComputer {
    std::vector<Incoming> incoming;
    std::vector<bool> live;

    explicit Computer(QuilloryServer& server) : LiveComputer(server) {
        backend.setIncomingHandler([this](std::vector<Incoming> batch) {
            for (auto& item : batch) incoming.push_back(std::move(item));
        });
        backend.setLiveHandler([this](bool up) { live.push_back(up); });
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& item : incoming)
            if (const auto* m = item.asMessage()) out.push_back(m->message.text.value_or(""));
        return out;
    }
    void say(const std::string& conversation, const std::string& text, const std::string& ref) {
        awaitTask(backend.postEnvelope([text](std::int64_t) { return json{{"v", 1}, {"t", "text"}, {"body", text}}; }, "message",
                                       conversation, ref));
    }
};
}  // namespace

namespace {
class LiveSocketTest : public TwoFriendsFixture<Computer> {
protected:
    static bool ready(Computer& c) { return c.backend.liveState().socketReady; }
    void goLive(Computer& c) {
        c.backend.start();
        ASSERT_TRUE(waitUntil([&] { return ready(c) && !server.live().openDevices().empty(); }));
        // The hello starts a sync that reads the people lists again; a test begins once it is over, so
        // its batches never mix with what the test looks for.
        const auto lists = listsRead(c);
        ASSERT_TRUE(waitUntil([&] { return listsRead(c) > lists && !c.backend.liveState().syncing; }));
    }
    // How many people batches (each ends with the group invitations) reached the computer.
    static std::size_t listsRead(const Computer& c) {
        return static_cast<std::size_t>(std::count_if(c.incoming.begin(), c.incoming.end(), [](const Incoming& item) {
            return std::holds_alternative<Incoming::GroupInvites>(item.item);
        }));
    }
};

std::vector<std::string> dropDelays(const TraceCapture& trace) {
    std::vector<std::string> out;
    for (const auto& line : trace.linesStartingWith("messages: socket dropped"))
        out.push_back(line.substr(line.rfind("reconnecting in ")));
    return out;
}
}  // namespace

TEST_F(LiveSocketTest, HelloMakesTheSocketReadyAndTheNonBarePongKeepsLookingForDevices) {
    goLive(*a);
    EXPECT_EQ(a->live, std::vector<bool>{true});
    EXPECT_EQ(server.live().openDevices(), std::vector<std::string>{a->device()});
    EXPECT_EQ(a->backend.liveState().backoff, 1.0);
    // The pong of this relay names what it pushes, so it is not the bare pong.
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(a->backend.liveState().serverTellsDevices);
    a->backend.connect();
    EXPECT_EQ(server.live().openDevices().size(), 1u) << "a second connect opens nothing";

    a->backend.stop();
    EXPECT_EQ(a->live, (std::vector<bool>{true, false}));
    EXPECT_FALSE(a->backend.liveState().socketOpen);
    EXPECT_EQ(a->clock.pendingTimers(), 0u) << "no ping, poll or reconnect outlives stop()";
}

TEST_F(LiveSocketTest, StopTellsTheServiceTheChannelIsDownEvenWithoutASocket) {
    b->backend.stop();
    EXPECT_EQ(b->live, std::vector<bool>{false});
}

TEST_F(LiveSocketTest, DropsBackOffOneToSixtySecondsAndHelloStartsAgainFromOne) {
    goLive(*a);
    server.stop();
    TraceCapture trace;
    // Each drop without a hello in between doubles the delay, up to a minute. Poll ticks on the way
    // may open a socket of their own; their drops take the next delay of the same sequence.
    const auto delayOf = [](std::size_t drop) { return std::min<long>(60, 1L << std::min<std::size_t>(drop, 6)); };
    for (std::size_t drop = 0; drop < 8; ++drop) {
        ASSERT_TRUE(waitUntil([&] { return dropDelays(trace).size() > drop; })) << "drop " << drop;
        a->clock.advance(std::chrono::seconds(delayOf(dropDelays(trace).size() - 1)));
    }
    const auto delays = dropDelays(trace);
    ASSERT_GE(delays.size(), 8u);
    for (std::size_t i = 0; i < delays.size(); ++i)
        EXPECT_EQ(delays[i], "reconnecting in " + std::to_string(delayOf(i)) + " s") << i;
    EXPECT_EQ(a->backend.liveState().backoff, 60.0);

    server.start();
    a->clock.advance(std::chrono::seconds(60));
    ASSERT_TRUE(waitUntil([&] { return ready(*a); }));
    EXPECT_EQ(a->backend.liveState().backoff, 1.0) << "hello resets the back-off";
}

TEST_F(LiveSocketTest, ARefusedBuildStopsReconnecting) {
    // A server that refuses every upgrade as too old for this build.
    QTcpServer refusing;
    ASSERT_TRUE(refusing.listen(QHostAddress::LocalHost));
    QObject::connect(&refusing, &QTcpServer::newConnection, [&] {
        auto* socket = refusing.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 426 Upgrade Required\r\nContent-Type: application/json\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
        });
    });
    a->backend.start();
    ASSERT_TRUE(waitUntil([&] { return ready(*a); }));
    a->backend.stop();
    EXPECT_EQ(a->live.back(), false);

    TraceCapture trace;
    // The same computer, its base now the refusing server: the next start opens the socket there.
    ApiTestClient elsewhere("http://127.0.0.1:" + std::to_string(refusing.serverPort()));
    HTTPBackend again(a->api.api(), a->http, *a->store, a->api.keychain, a->clock);
    std::vector<bool> live;
    again.setLiveHandler([&](bool up) { live.push_back(up); });
    again.start();
    ASSERT_TRUE(waitUntil([&] { return again.liveState().outdated; }))
        << "trace: " << (trace.lines().empty() ? "" : trace.lines().back());
    EXPECT_FALSE(again.liveState().socketOpen);
    EXPECT_EQ(trace.linesStartingWith("messages: the socket was refused 426").size(), 1u);
    EXPECT_TRUE(trace.linesStartingWith("messages: socket dropped").empty()) << "nothing is scheduled";
    a->clock.advance(std::chrono::seconds(120));
    EXPECT_FALSE(again.liveState().socketOpen) << "no connect after a refused build";
}

TEST_F(LiveSocketTest, FramesAreDispatchedByTheirType) {
    TraceCapture trace;
    struct Case {
        std::string what;
        json frame;
        std::optional<MessageSignal> signal;   // the one signal delivered, if any
        std::optional<std::string> from;
    };
    const auto me = b->person();
    for (const auto& c : std::vector<Case>{
             {"read by another", {{"t", "read"}, {"conversationId", "cv"}, {"personId", "pe_x"}, {"seq", 7}},
              MessageSignal(MessageSignals::ReadUpTo{7}), "pe_x"},
             {"read on another device", {{"t", "read"}, {"conversationId", "cv"}, {"personId", me}, {"seq", 9}},
              MessageSignal(MessageSignals::ReadElsewhere{9}), me},
             {"read without seq", {{"t", "read"}, {"conversationId", "cv"}, {"personId", "pe_x"}}, std::nullopt, {}},
             // Past the signed integers the parser keeps it unsigned; it must not wrap to a read up to -1.
             {"read with seq 2^64-1",
              {{"t", "read"}, {"conversationId", "cv"}, {"personId", "pe_x"}, {"seq", std::numeric_limits<std::uint64_t>::max()}},
              std::nullopt, {}},
             {"type a number", {{"t", 3}, {"conversationId", "cv"}, {"personId", "pe_x"}, {"seq", 1}}, std::nullopt, {}},
             {"type under another key", {{"type", "read"}, {"conversationId", "cv"}, {"personId", "pe_x"}, {"seq", 1}},
              std::nullopt, {}},
             {"unknown type", {{"t", "weather"}}, std::nullopt, {}}}) {
        b->incoming.clear();
        awaitTask(b->backend.handle(c.frame));
        if (!c.signal) {
            EXPECT_TRUE(b->incoming.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(b->incoming.size(), 1u) << c.what;
        const auto* signal = b->incoming[0].asSignal();
        ASSERT_TRUE(signal) << c.what;
        EXPECT_EQ(signal->signal, *c.signal) << c.what;
        EXPECT_EQ(signal->conversation, "cv");
        EXPECT_EQ(signal->from, *c.from);
    }
    EXPECT_EQ(b->backend.ownReadSeq("cv"), 9) << "only the person's own read moves its read sequence";

    // Access: the lane comes from the frame, never from inside the access object; an open access reads
    // the people again (its own batch starts with the devices), a closed one does not.
    const auto kinds = [&] {
        std::vector<std::string> out;
        for (const auto& item : b->incoming) {
            if (const auto* access = std::get_if<Incoming::Access>(&item.item))
                out.push_back(std::string("access ") + (access->access.unlocked ? "open " : "closed ") +
                              access->access.lane.value_or("-"));
            else if (std::holds_alternative<Incoming::Devices>(item.item))
                out.push_back("people");
        }
        return out;
    };
    b->incoming.clear();
    awaitTask(b->backend.handle({{"t", "access"}, {"access", {{"unlocked", true}, {"lane", "inner"}}}, {"lane", "fast"}}));
    EXPECT_EQ(kinds(), (std::vector<std::string>{"access open fast", "people", "access open -"}))
        << "the frame's value, then the refresh's own batch with the server's access";
    b->incoming.clear();
    awaitTask(b->backend.handle({{"t", "access"}, {"access", {{"unlocked", false}}}}));
    awaitTask(b->backend.handle({{"t", "access"}, {"access", {{"unlocked", "true"}}}}));
    EXPECT_EQ(kinds(), std::vector<std::string>{"access closed -"});

    // Pong: only the bare one says the server pushes device changes.
    awaitTask(b->backend.handle({{"t", "pong"}, {"x", 1}}));
    EXPECT_FALSE(b->backend.liveState().serverTellsDevices);
    awaitTask(b->backend.handle({{"t", "pong"}}));
    EXPECT_TRUE(b->backend.liveState().serverTellsDevices);

    awaitTask(b->backend.handle({{"t", "error"}, {"code", "bad_ack"}}));
    awaitTask(b->backend.handle({{"t", "error"}, {"code", 4}}));
    EXPECT_EQ(trace.linesStartingWith("messages: the socket refused a frame: "),
              (std::vector<std::string>{"messages: the socket refused a frame: bad_ack",
                                        "messages: the socket refused a frame: ?"}));
}

// Frames whose taker is not built are traced by type; an unknown type has its own line. None of them
// delivers anything.
TEST_F(LiveSocketTest, FramesNobodyTakesAreTracedByType) {
    struct Case {
        json frame;
        std::string line;
    };
    for (const auto& c : std::vector<Case>{
             {{{"t", "todos"}, {"conversationId", "cv"}, {"version", 3}},
              R"(messages: a live "todos" frame was skipped: nothing here takes it yet)"},
             {{{"t", "todos"}}, R"(messages: a live "todos" frame was skipped: nothing here takes it yet)"},
             {{{"t", "referral"}, {"referral", {{"joined", "Ana"}, {"invites", 2}}}},
              R"(messages: a live "referral" frame was skipped: nothing here takes it yet)"},
             {{{"t", "broadcast"}, {"broadcastId", "bc_1"}, {"version", 2}, {"change", "state"}, {"state", "live"}},
              R"(messages: a live "broadcast" frame was skipped: nothing here takes it yet)"},
             {{{"t", "weather"}}, "messages: a live frame of unknown kind was skipped"}}) {
        TraceCapture trace;
        b->incoming.clear();
        awaitTask(b->backend.handle(c.frame));
        EXPECT_EQ(trace.linesStartingWith("messages: a live"), std::vector<std::string>{c.line}) << c.frame.dump();
        EXPECT_TRUE(b->incoming.empty()) << c.frame.dump();
    }
}

TEST_F(LiveSocketTest, SendingBeforeHelloSendsNothing) {
    EXPECT_FALSE(awaitTask(b->backend.socketSend(R"({"t":"ping"})")));
}

TEST_F(LiveSocketTest, AMessageArrivesLiveAndIsAcknowledgedOverTheSocket) {
    goLive(*a);
    goLive(*b);
    a->say(chat, "hello live", "msg-ref-1");
    ASSERT_TRUE(waitUntil([&] { return !b->texts().empty(); })) << "B takes it without a poll or a sync";
    EXPECT_EQ(b->texts(), std::vector<std::string>{"hello live"});
    const auto& arrived = b->incoming.back().asMessage()->message;
    EXPECT_EQ(arrived.conversation, chat);
    EXPECT_EQ(arrived.from, a->person());
    EXPECT_TRUE(waitUntil([&] { return relay().pending(b->device()).empty(); })) << "acknowledged by the socket's frame";
}

TEST_F(LiveSocketTest, ReadMarksTravelOverTheSocketToTheSender) {
    goLive(*a);
    goLive(*b);
    // The syncs after hello deliver the people; the read mark is what comes after them.
    ASSERT_TRUE(waitUntil([&] { return !a->backend.liveState().syncing && !b->backend.liveState().syncing; }));
    a->incoming.clear();
    EXPECT_TRUE(awaitTask(b->backend.socketSend(FramePatch::readFrame(chat, 12).dump())));
    ASSERT_TRUE(waitUntil([&] { return !a->incoming.empty(); }));
    ASSERT_EQ(a->incoming.size(), 1u);
    const auto* read = a->incoming.back().asSignal();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->signal, MessageSignal(MessageSignals::ReadUpTo{12}));
    EXPECT_EQ(read->from, b->person());
    EXPECT_EQ(read->conversation, chat);
}

TEST_F(LiveSocketTest, AnOfflineDeviceTakesWhatWaitedInOrderOnceEach) {
    goLive(*a);
    for (const auto* text : {"one", "two", "three"}) a->say(chat, text, std::string("msg-ref-") + text);
    ASSERT_EQ(relay().pending(b->device()).size(), 3u);
    goLive(*b);
    ASSERT_TRUE(waitUntil([&] { return b->texts().size() >= 3; }));
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(b->texts(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(relay().pending(b->device()).empty());
}

TEST_F(LiveSocketTest, BothReconnectAfterAServerRestartAndNothingIsLost) {
    goLive(*a);
    goLive(*b);
    a->say(chat, "before", "msg-ref-1");
    ASSERT_TRUE(waitUntil([&] { return b->texts().size() == 1; }));

    const auto restarted = restartServer();
    ASSERT_TRUE(waitUntil([&] { return !a->backend.liveState().socketOpen && !b->backend.liveState().socketOpen; }));
    // Sent while B's socket is still down: it waits in the restarted relay's pending list.
    a->say(chat, "while down", "msg-ref-2");
    for (auto* c : {a.get(), b.get()}) c->clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return ready(*a) && ready(*b) && restarted->live().openDevices().size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return b->texts().size() == 2; }));
    a->say(chat, "after", "msg-ref-3");
    ASSERT_TRUE(waitUntil([&] { return b->texts().size() == 3; }));
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(b->texts(), (std::vector<std::string>{"before", "while down", "after"}));
    EXPECT_TRUE(restarted->messaging().store().pending(b->device()).empty());
}

// ---- Lifecycle

namespace {
// Runs prepare() without waiting and counts how it ended.
struct PrepareOutcomes {
    int done = 0, failed = 0;
    std::vector<std::string> codes;
};
QCoro::Task<void> prepareInto(HTTPBackend& backend, PrepareOutcomes& outcomes) {
    try {
        co_await backend.prepare();
        ++outcomes.done;
    } catch (const ApiError& e) {
        ++outcomes.failed;
        outcomes.codes.push_back(e.code);
    }
}
}  // namespace

TEST_F(LiveSocketTest, ConcurrentPreparesShareOnePublishingAndAFailureIsTriedAgain) {
    Computer c(server);
    PrepareOutcomes outcomes;
    // Without access the relay refuses the keys: every waiting caller gets that one refusal.
    for (int i = 0; i < 10; ++i) prepareInto(c.backend, outcomes);
    ASSERT_TRUE(waitUntil([&] { return outcomes.done + outcomes.failed == 10; }));
    EXPECT_EQ(outcomes.failed, 10);
    EXPECT_EQ(outcomes.codes, std::vector<std::string>(10, outcomes.codes.front()));

    awaitTask(c.backend.redeemAccessCode(relay().mintCode()));
    const auto before = relay().person(c.person())->devicesVersion;
    outcomes = {};
    for (int i = 0; i < 10; ++i) prepareInto(c.backend, outcomes);
    ASSERT_TRUE(waitUntil([&] { return outcomes.done + outcomes.failed == 10; }));
    EXPECT_EQ(outcomes.done, 10);
    EXPECT_EQ(relay().person(c.person())->devicesVersion, before + 1) << "one publication for ten callers";
}

TEST_F(LiveSocketTest, ASyncRotatesADueSignedKeyBeforeAnythingElse) {
    goLive(*a);
    ASSERT_TRUE(waitUntil([&] { return !a->backend.liveState().syncing; })) << "the sync after hello";
    const auto first = a->backend.ring()->newest()->id;
    a->clock.advance(std::chrono::hours(24 * 7) + std::chrono::seconds(1));
    awaitTask(a->backend.syncNow());
    EXPECT_EQ(a->backend.ring()->newest()->id, first + 1);
    const auto published = relay().device(a->device())->signedKey;
    ASSERT_TRUE(published);
    EXPECT_EQ(published->id, first + 1) << "the relay holds the new key";
    EXPECT_EQ(E2EKeyChain::load(a->api.keychain)->newest()->id, first + 1);
}

TEST_F(LiveSocketTest, AFailedStartIsTriedAgainAfterAMinuteUntilStopped) {
    Computer c(server);
    TraceCapture trace;
    c.backend.start();
    ASSERT_TRUE(waitUntil([&] { return trace.linesStartingWith("messages: could not start: ").size() == 1; }));
    EXPECT_FALSE(c.backend.liveState().socketOpen);
    c.clock.advance(std::chrono::seconds(59));
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(trace.linesStartingWith("messages: could not start: ").size(), 1u);
    c.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return trace.linesStartingWith("messages: could not start: ").size() == 2; }));
    c.backend.stop();
    c.clock.advance(std::chrono::seconds(120));
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(trace.linesStartingWith("messages: could not start: ").size(), 2u);
}

// ---- Sending through the outbox

namespace {
OutgoingMessage textMessage(std::string id, std::string conversation, std::string text) {
    OutgoingMessage m;
    m.id = std::move(id);
    m.conversation = std::move(conversation);
    m.text = std::move(text);
    return m;
}
}  // namespace

TEST_F(LiveSocketTest, AMessageSentWhileTheLineIsDownWaitsInTheOutboxAndGoesOnceAfterHello) {
    goLive(*a);
    goLive(*b);
    a->store->edit([&](MessageState& s) {
        s.messages.push_back(StoreFixture::text("msg-m-down", chat, std::chrono::system_clock::now(), true));
    });
    server.stop();
    ASSERT_TRUE(waitUntil([&] { return !a->backend.liveState().socketOpen && !b->backend.liveState().socketOpen; }));
    std::vector<std::string> failed;
    a->backend.setSendFailedHandler([&](const std::string& id, const std::string&) { failed.push_back(id); });
    a->backend.enqueue(textMessage("msg-m-down", chat, "sent while down"));
    ASSERT_TRUE(waitUntil([&] { return a->backend.liveState().running && !a->backend.liveState().syncing &&
                                        a->backend.outbox() == std::vector<std::string>{"msg-m-down"}; }));
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(a->backend.outbox(), std::vector<std::string>{"msg-m-down"}) << "kept, not dropped";

    server.start();
    for (auto* c : {a.get(), b.get()}) c->clock.advance(std::chrono::seconds(1));
    // B may hear of the message before A has read the relay's answer, which empties the outbox.
    ASSERT_TRUE(waitUntil([&] { return b->texts().size() == 1 && a->backend.outbox().empty(); }));
    EXPECT_TRUE(failed.empty());
    // A second send of the same message (an answer lost on the way) gives the same envelope, not another.
    awaitTask(a->backend.send(textMessage("msg-m-down", chat, "sent while down")));
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(b->texts(), std::vector<std::string>{"sent while down"});
    const auto* stored = a->store->message("msg-m-down");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->serverId && stored->commitment) << "the relay's answer is written into the kept message";
}

// ---- Two people, live, with a picture

namespace {
QByteArray pngOf(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
}  // namespace

TEST_F(LiveSocketTest, TextAndPictureArriveLiveAndTheReadMarkComesBack) {
    goLive(*a);
    goLive(*b);
    a->backend.enqueue(textMessage("msg-m-text", chat, "look"));
    const auto png = pngOf(800, 600);
    auto picture = textMessage("msg-m-pic", chat, "");
    picture.kind = ChatMessage::Kind::file;
    picture.file = OutgoingMessage::File{Bytes(png.begin(), png.end()), "cat.png", "image/png", "photo", {}, {}, 800, 600};
    a->backend.enqueue(picture);
    ASSERT_TRUE(waitUntil([&] { return b->texts().size() == 2; }));

    std::vector<const Incoming::Message*> arrived;
    for (const auto& item : b->incoming)
        if (const auto* m = item.asMessage()) arrived.push_back(m);
    // B took the picture from the relay with the message, opened under the message's ref, and reads it
    // within limits.
    const auto& file = *arrived[1]->message.file;
    EXPECT_EQ(file.media, "photo");
    EXPECT_EQ(file.bytes, png.size());
    EXPECT_EQ(file.w, 800);
    ASSERT_TRUE(arrived[1]->file);
    const auto& plain = *arrived[1]->file;
    EXPECT_EQ(plain, Bytes(png.begin(), png.end()));
    const auto image = InboundImage::decode(QByteArray(reinterpret_cast<const char*>(plain.data()), static_cast<qsizetype>(plain.size())), 480);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(480, 360));

    const auto seq = arrived[1]->message.seq;
    ASSERT_TRUE(seq);
    awaitTask(b->backend.sendRead(chat, *seq));
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(a->incoming.begin(), a->incoming.end(), [](const Incoming& i) { return i.asSignal(); });
    }));
    const auto it = std::find_if(a->incoming.begin(), a->incoming.end(), [](const Incoming& i) { return i.asSignal(); });
    EXPECT_EQ(it->asSignal()->signal, MessageSignal(MessageSignals::ReadUpTo{*seq}));
    EXPECT_EQ(it->asSignal()->from, b->person());
    EXPECT_EQ(a->store->message("msg-m-pic"), nullptr) << "the test kept no copy; nothing else is written";
}

TEST_F(LiveSocketTest, FramesThatAreNotJsonTooLargeOrUnknownAreSkippedAndTheSocketStaysUp) {
    goLive(*b);
    TraceCapture trace;
    // The relay's own socket to B, as the server holds it.
    for (const auto& frame : {std::string("not json"), std::string("[1,2]"), std::string(R"({"t":"weather"})"),
                              std::string(HTTPBackend::kMaxFrameBytes + 1, ' ')})
        EXPECT_TRUE(server.live().pushText(b->device(), QString::fromStdString(frame)));
    ASSERT_TRUE(waitUntil([&] { return trace.linesStartingWith("messages: a live frame").size() == 4; }));
    EXPECT_EQ(trace.linesStartingWith("messages: a live frame that is not a JSON object").size(), 2u);
    EXPECT_EQ(trace.linesStartingWith("messages: a live frame of unknown kind").size(), 1u);
    EXPECT_EQ(trace.linesStartingWith("messages: a live frame of 16777217 characters was too large").size(), 1u);
    // Still up: the next message arrives live.
    goLive(*a);
    a->say(chat, "still here", "msg-ref-s");
    ASSERT_TRUE(waitUntil([&] { return b->texts().size() == 1; }));
    EXPECT_TRUE(b->backend.liveState().socketReady);
}

TEST_F(LiveSocketTest, AMessageTakenBackReachesTheOtherSideLiveOrFromPending) {
    goLive(*a);
    goLive(*b);
    const auto now = std::chrono::system_clock::now();
    a->store->edit([&](MessageState& s) { s.messages.push_back(StoreFixture::text("msg-m-oops", chat, now, true)); });
    a->backend.enqueue(textMessage("msg-m-oops", chat, "oops"));
    ASSERT_TRUE(waitUntil([&] { return b->texts().size() == 1; }));
    // B may hear the message live before A has read the relay's answer; a taking back before A knows
    // the message's server id is a silent no-op, so A's id comes first.
    ASSERT_TRUE(waitUntil([&] { return a->store->message("msg-m-oops")->serverId.has_value(); }));
    // B's messages service keeps what it was handed, under its own id.
    const auto serverId = *b->incoming.back().asMessage()->message.serverId;
    b->store->edit([&](MessageState& s) {
        s.messages.push_back(StoreFixture::text("b-local", chat, now, false, {{"serverId", serverId}}));
    });
    awaitTask(a->backend.sendSignal(MessageSignals::Unsend{"msg-m-oops"}, chat));
    ASSERT_TRUE(waitUntil([&] { return b->incoming.back().asSignal() != nullptr; }));
    EXPECT_EQ(b->incoming.back().asSignal()->signal, MessageSignal(MessageSignals::Unsend{"b-local"}));

    // While B is away: the message and its taking back wait as one marker, which B takes and acknowledges.
    b->backend.stop();
    TraceCapture trace;
    a->store->edit([&](MessageState& s) { s.messages.push_back(StoreFixture::text("msg-m-gone", chat, now, true)); });
    a->backend.enqueue(textMessage("msg-m-gone", chat, "never mind"));
    ASSERT_TRUE(waitUntil([&] { return a->backend.outbox().empty() && a->store->message("msg-m-gone")->serverId; }));
    const auto gone = *a->store->message("msg-m-gone")->serverId;
    awaitTask(a->backend.sendSignal(MessageSignals::Unsend{"msg-m-gone"}, chat));
    // B also finds the marker of the first message, which it heard of live: a taking back is told
    // until acknowledged, and telling it twice changes nothing.
    const auto waiting = relay().pending(b->device());
    const auto marker = std::find_if(waiting.begin(), waiting.end(), [&](const json& e) { return e["id"] == gone; });
    ASSERT_NE(marker, waiting.end());
    for (const auto& e : waiting) {
        EXPECT_EQ(e["unsent"], true);
        EXPECT_FALSE(e.contains("ciphertext")) << "nothing sealed of it is kept";
    }
    awaitTask(b->backend.takePending());
    EXPECT_EQ(trace.linesStartingWith("messages: " + gone + " was taken back, and this computer never had it").size(), 1u);
    EXPECT_TRUE(relay().pending(b->device()).empty());
    EXPECT_EQ(b->texts(), std::vector<std::string>{"oops"}) << "the taken-back text never arrives";
    // Only the sender may take a message back.
    EXPECT_EQ(failureOf(b->http.messageSend("DELETE", QString::fromStdString("/v1/messages/" + serverId), std::nullopt,
                                           "application/json")).status,
              404);
}

TEST_F(LiveSocketTest, TheRelaySurvivesAClientThatDropsInTheMiddleOfAFrame) {
    goLive(*a);
    // A socket of B's that goes away while a large frame is still on its way out.
    for (int round = 0; round < 3; ++round) {
        QWebSocket raw;
        raw.setSslConfiguration(LiveComputer::testTls());
        raw.open(b->http.messageRequest("GET", "/v1/live", std::nullopt, "application/json", true));
        ASSERT_TRUE(waitUntil([&] { return raw.state() == QAbstractSocket::ConnectedState; }));
        raw.sendTextMessage(QString(200'000, QLatin1Char('x')));
        raw.abort();
    }
    ASSERT_TRUE(waitUntil([&] { return server.live().openDevices() == std::vector<std::string>{a->device()}; }))
        << "the dropped sockets are let go";
    goLive(*b);
    a->say(chat, "after the drops", "msg-ref-d");
    ASSERT_TRUE(waitUntil([&] { return b->texts().size() == 1; }));
    EXPECT_EQ(b->texts(), std::vector<std::string>{"after the drops"});
}

TEST_F(LiveSocketTest, TheKeepAliveGoesEveryTwentyFiveSecondsOnTheCurrentSocket) {
    goLive(*a);
    ASSERT_EQ(server.live().keepAlives(), 0u);
    a->clock.advance(std::chrono::seconds(24));
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(server.live().keepAlives(), 0u);
    a->clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return server.live().keepAlives() == 1; }));
    a->clock.advance(std::chrono::seconds(50));
    ASSERT_TRUE(waitUntil([&] { return server.live().keepAlives() == 3; }));
    a->backend.stop();
    a->clock.advance(std::chrono::seconds(100));
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(server.live().keepAlives(), 3u) << "no keep-alive outlives the socket";
}

TEST_F(LiveSocketTest, ConnectionFramesEndFriendshipsAndKeepTheRequestListWhole) {
    auto held = StoreFixture::friendContact("cv_friend", "pe_gone", "Gone");
    held.connectionId = "cn_gone";
    b->store->upsert(held);
    const FriendRequest older{"cn_new", "pe_new", "Old name", "#000000", 0, std::nullopt, std::nullopt};
    const FriendRequest other{"cn_other", "pe_other", "Other", "#111111", 0, std::nullopt, std::nullopt};
    std::vector<FriendRequest> waiting;
    b->backend.setRequestsSource([&] { return waiting; });
    const auto ended = [](const std::string& id) {
        return json{{"t", "connection"}, {"connection", {{"id", id}, {"status", "ended"}}}};
    };
    const auto pending = [](json person) {
        return json{{"t", "connection"},
                    {"connection", {{"id", "cn_new"}, {"status", "pending"}, {"awaiting", "you"}, {"person", person}}}};
    };
    const FriendRequest made{"cn_new", "pe_new", "Nia", "#FF4F9A", 0, std::nullopt, std::nullopt};
    auto placeholder = made;
    placeholder.selfieVersion = 4;
    placeholder.labelled = true;
    auto missingPicture = made;
    missingPicture.selfieVersion = 2;
    struct Case {
        std::string what;
        std::vector<FriendRequest> waiting;
        json frame;
        std::optional<std::string> removed;                  // the conversation that left the contacts
        std::optional<std::vector<FriendRequest>> requests;  // the whole list delivered, if any
        bool refreshes = false;                              // the people are read again instead
    };
    const json nia = {{"id", "pe_new"}, {"name", "Nia"}, {"placeholderColor", "#FF4F9A"}};
    const auto niaWith = [&](json selfie) {
        auto person = nia;
        person["selfie"] = std::move(selfie);
        return person;
    };
    for (const auto& c : std::vector<Case>{
             {"ended with the friend and its request", {other, FriendRequest{"cn_gone", "pe_gone", "G", "#222222", 0, {}, {}}},
              ended("cn_gone"), "cv_friend", std::vector<FriendRequest>{other}},
             {"ended, friend only", {other}, ended("cn_gone"), "cv_friend", std::nullopt},
             {"ended, request only", {older, other}, ended("cn_new"), std::nullopt, std::vector<FriendRequest>{other}},
             {"ended, nothing matches", {other}, ended("cn_none"), std::nullopt, std::nullopt},
             {"new request goes last", {other}, pending(nia), std::nullopt, std::vector<FriendRequest>{other, made}},
             {"new request takes the older one's place", {older, other}, pending(nia), std::nullopt,
              std::vector<FriendRequest>{made, other}},
             {"placeholder selfie: version and label, no picture", {},
              pending(niaWith({{"version", 4}, {"labelled", true}, {"kind", "placeholder"}, {"artUrl", "/x.png"}})),
              std::nullopt, std::vector<FriendRequest>{placeholder}},
             {"picture that does not come", {},
              pending(niaWith({{"version", 2}, {"artUrl", "/v1/no-such-picture.png"}})),
              std::nullopt, std::vector<FriendRequest>{missingPicture}},
             {"pending, awaiting the other", {other},
              json{{"t", "connection"}, {"connection", {{"id", "cn_new"}, {"status", "pending"}, {"awaiting", "them"}}}},
              std::nullopt, std::nullopt, true},
             {"connection without an id", {other}, json{{"t", "connection"}, {"connection", {{"status", "ended"}}}},
              std::nullopt, std::nullopt, true}}) {
        waiting = c.waiting;
        b->incoming.clear();
        awaitTask(b->backend.handle(c.frame));
        if (c.refreshes) {
            ASSERT_FALSE(b->incoming.empty()) << c.what;
            EXPECT_TRUE(std::holds_alternative<Incoming::Devices>(b->incoming.front().item)) << c.what;
            continue;
        }
        std::vector<Incoming> expected;
        if (c.removed) expected.push_back(Incoming{Incoming::ContactRemoved{*c.removed}});
        if (c.requests) expected.push_back(Incoming{Incoming::Requests{*c.requests}});
        ASSERT_EQ(b->incoming.size(), expected.size()) << c.what;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (const auto* removed = std::get_if<Incoming::ContactRemoved>(&expected[i].item)) {
                const auto* got = std::get_if<Incoming::ContactRemoved>(&b->incoming[i].item);
                ASSERT_TRUE(got) << c.what;
                EXPECT_EQ(got->conversation, removed->conversation) << c.what;
            } else {
                const auto* got = std::get_if<Incoming::Requests>(&b->incoming[i].item);
                ASSERT_TRUE(got) << c.what;
                EXPECT_EQ(got->list, std::get<Incoming::Requests>(expected[i].item).list) << c.what;
            }
        }
    }
}

namespace {
// One delivered item as a line: a contact with its selfie version, label, member versions, whether it
// replaces the stored picture and carries one; a request list with each request's picture fields.
std::string describe(const Incoming& item) {
    if (const auto* c = std::get_if<Incoming::ContactItem>(&item.item)) {
        std::string line = "contact " + c->contact.id + " v" + std::to_string(c->contact.selfieVersion) + " l" +
                           (c->contact.selfieLabelled ? std::to_string(*c->contact.selfieLabelled) : "-") + " m";
        for (const auto& m : c->contact.members) line += std::to_string(m.selfieVersion) + ",";
        return line + (c->apply ? " apply" : "") + (c->art ? " art" : "");
    }
    if (const auto* r = std::get_if<Incoming::Requests>(&item.item)) {
        std::string line = "requests";
        for (const auto& q : r->list)
            line += " " + q.id + ":v" + std::to_string(q.selfieVersion) + ":l" +
                    (q.labelled ? std::to_string(*q.labelled) : "-") + (q.art ? ":art" : "");
        return line;
    }
    return "other";
}
}  // namespace

TEST_F(LiveSocketTest, SelfieFramesPatchTheFriendEveryGroupAndTheWaitingRequestInOneBatch) {
    const auto friendPerson = a->person(), me = b->person();
    auto group = StoreFixture::groupContact("cv_group");
    Contact::Member them, self;
    them.personId = friendPerson;
    them.selfieVersion = 5;
    self.personId = me;
    self.selfieVersion = 1;
    group.members = {them, self};
    b->store->upsert(group);
    auto invited = StoreFixture::friendContact("cv_invited", "pe_inv", "Inv");
    invited.invited = true;
    b->store->upsert(invited);
    const std::vector<FriendRequest> waiting = {FriendRequest{"cn_req", "pe_req", "Req", "#111111", 3, std::nullopt, true}};
    b->backend.setRequestsSource([&] { return waiting; });

    const auto frame = [](const std::string& person, json selfie) {
        return json{{"t", "selfie"}, {"personId", person}, {"selfie", std::move(selfie)}};
    };
    struct Case {
        std::string what;
        json frame;
        std::vector<std::string> delivered;
        bool refreshes = false;   // the people are read again instead
    };
    for (const auto& c : std::vector<Case>{
             {"placeholder: friend then group, no picture",
              frame(friendPerson, {{"version", 7}, {"labelled", true}, {"kind", "placeholder"}, {"artUrl", "/x.png"}}),
              {"contact " + b->store->contactOfPerson(friendPerson)->id + " v7 l1 m", "contact cv_group v0 l- m0,1, apply"}},
             {"a picture that does not come: the fields still go",
              frame(friendPerson, {{"version", 9}, {"artUrl", "/v1/no-such-picture.png"}}),
              {"contact " + b->store->contactOfPerson(friendPerson)->id + " v9 l- m", "contact cv_group v0 l- m9,1, apply"}},
             {"null selfie: the member goes back to none, the friend is left", frame(friendPerson, nullptr),
              {"contact cv_group v0 l- m0,1, apply"}},
             {"about the user: the group only", frame(me, {{"version", 4}}), {"contact cv_group v0 l- m5,4, apply"}},
             {"an invited friend is left alone", frame("pe_inv", {{"version", 3}, {"kind", "placeholder"}}), {}},
             {"null selfie empties the waiting request", frame("pe_req", nullptr), {"requests cn_req:v0:l-"}},
             {"the request's picture fields unchanged", frame("pe_req", {{"version", 3}, {"labelled", true}, {"kind", "placeholder"}}), {}},
             {"nobody held", frame("pe_nobody", {{"version", 2}}), {}},
             // A frame that cannot say whose picture changed, or to what, has the people read again.
             {"no selfie key", json{{"t", "selfie"}, {"personId", friendPerson}}, {}, true},
             {"selfie not an object", frame(friendPerson, "v7"), {}, true},
             {"person not a text", json{{"t", "selfie"}, {"personId", 5}, {"selfie", {{"version", 7}}}}, {}, true}}) {
        b->incoming.clear();
        awaitTask(b->backend.handle(c.frame));
        if (c.refreshes) {
            ASSERT_FALSE(b->incoming.empty()) << c.what;
            EXPECT_TRUE(std::holds_alternative<Incoming::Devices>(b->incoming.front().item)) << c.what;
            continue;
        }
        std::vector<std::string> got;
        for (const auto& item : b->incoming) got.push_back(describe(item));
        EXPECT_EQ(got, c.delivered) << c.what;
    }
    EXPECT_FALSE(b->store->artData("member-" + friendPerson + "-9")) << "a failed member picture stores nothing";
}

TEST_F(LiveSocketTest, AMembersFrameRebuildsAHeldGroupFromTheFrameAndItsChain) {
    const auto ann = a->person(), me = b->person();
    RelayStore::Conversation after;
    after.group = true;
    after.members = {ann, me};
    const auto change = [&](std::string kind, std::int64_t epoch, std::string who, std::string at) {
        return json{{"change", kind}, {"epoch", epoch}, {"actor", {{"personId", ann}, {"deviceId", a->device()}}},
                    {"member", who}, {"sig", "AAAA"}, {"at", at}};
    };
    after.epoch = 1;
    relay().recordChange("cv_hikers", after, change("create", 1, ann, "2026-10-01T09:00:00.250Z"));
    after.epoch = 2;
    relay().recordChange("cv_hikers", after, change("join", 2, me, "2026-10-02T09:00:00.500Z"));

    for (const auto* id : {"cv_hikers", "cv_nochain"}) {
        auto held = StoreFixture::groupContact(id, GroupTitle::placeholder());
        held.touchOn = false;
        held.muted = true;
        b->store->upsert(held);
    }
    const json members = json::array({{{"personId", ann}, {"name", "Ann"}, {"status", "active"}, {"role", "owner"}},
                                       {{"personId", me}, {"name", "Bea"}, {"status", "active"}, {"role", "admin"}},
                                       {{"personId", "pe_cid"}, {"name", "Cid"}, {"status", "invited"}}});
    const auto frame = [&](const std::string& id) {
        return json{{"t", "conversation"}, {"change", "members"}, {"conversationId", id}, {"epoch", 2}, {"members", members}};
    };

    for (const auto& [id, joinedAnn, joinedMe] : std::vector<std::tuple<std::string, std::optional<std::string>, std::optional<std::string>>>{
             {"cv_hikers", "2026-10-01T09:00:00.250Z", "2026-10-02T09:00:00.500Z"},
             {"cv_nochain", std::nullopt, std::nullopt}}) {
        b->incoming.clear();
        awaitTask(b->backend.handle(frame(id)));
        ASSERT_EQ(b->incoming.size(), 1u) << id;
        const auto& item = std::get<Incoming::ContactItem>(b->incoming[0].item);
        EXPECT_TRUE(item.apply);
        EXPECT_FALSE(item.art);
        const auto& g = item.contact;
        ASSERT_EQ(g.members.size(), 2u) << id;
        EXPECT_EQ(g.members[0].personId, ann);
        EXPECT_TRUE(g.members[0].owner);
        EXPECT_EQ(g.members[0].joinedAt, joinedAnn) << id;
        EXPECT_EQ(g.members[1].admin, true);
        EXPECT_EQ(g.members[1].joinedAt, joinedMe) << id;
        ASSERT_EQ(g.invitedMembers.size(), 1u);
        EXPECT_EQ(g.invitedMembers[0].name, "Cid");
        EXPECT_EQ(g.ownerId, ann);
        EXPECT_EQ(g.colour, FramePatch::paletteColour(id));
        EXPECT_TRUE(g.touchOn) << "a frame without touchOn turns it on";
        EXPECT_TRUE(g.muted) << "muted stays as held";
        EXPECT_EQ(g.sealedName, "");
        EXPECT_EQ(g.name, GroupTitle::fallback(g.members, g.invitedMembers, me));
        EXPECT_NE(g.name, GroupTitle::placeholder());
    }

    b->incoming.clear();
    awaitTask(b->backend.patchMembers("cv_not_held", frame("cv_not_held")));
    EXPECT_TRUE(b->incoming.empty()) << "a group no longer held is left alone";
    awaitTask(b->backend.handle(frame("cv_not_held")));
    ASSERT_FALSE(b->incoming.empty());
    EXPECT_TRUE(std::holds_alternative<Incoming::Devices>(b->incoming.front().item))
        << "a frame about a group not held has the people read again";
}

TEST_F(LiveSocketTest, GroupInfoGoesSealedToTheMembersAndTheRecordedEpochOnlyGrows) {
    // The two people's conversation stands in for a group: the poster seals for every device of the
    // conversation either way, and the recorded epoch is the one it sealed at.
    awaitTask(a->backend.sendGroupInfo(chat, "Hikers", std::nullopt));
    const auto posted = a->store->contact(chat)->groupInfoEpoch;
    ASSERT_TRUE(posted) << "a contact without one takes the posted epoch";

    for (const auto& [held, after] : std::vector<std::pair<std::int64_t, std::int64_t>>{{*posted + 5, *posted + 5}, {*posted - 1, *posted}}) {
        auto contact = *a->store->contact(chat);
        contact.groupInfoEpoch = held;
        a->store->upsert(contact);
        awaitTask(a->backend.sendGroupInfo(chat, "Hikers", std::nullopt));
        EXPECT_EQ(a->store->contact(chat)->groupInfoEpoch, after) << held;
    }

    std::size_t controls = 0;
    for (const auto& e : relay().pending(b->device())) controls += e.value("class", "") == "control";
    EXPECT_EQ(controls, 3u);
    // Not a group: no verified chain names its owner, so B takes the envelopes and hands on no name.
    awaitTask(b->backend.takePending());
    EXPECT_TRUE(relay().pending(b->device()).empty());
    EXPECT_TRUE(std::none_of(b->incoming.begin(), b->incoming.end(),
                             [](const Incoming& i) { return std::holds_alternative<Incoming::GroupName>(i.item); }));
}

namespace {
// A selfie upload as the app sends it.
json selfieUpload(const QByteArray& png, const std::string& name, const std::string& ref,
                  std::optional<QByteArray> bare = std::nullopt) {
    json body = {{"png", Base64::encode(Bytes(png.begin(), png.end()))}, {"name", name}, {"thisIsMe", true},
                 {"ref", ref}, {"labelled", true}};
    if (bare) body["bareArt"] = Base64::encode(Bytes(bare->begin(), bare->end()));
    return body;
}

Bytes bytesOf(const QByteArray& data) { return Bytes(data.begin(), data.end()); }

// The last contact item delivered for a conversation, if any.
std::optional<Incoming::ContactItem> lastContact(const std::vector<Incoming>& items, const std::string& id) {
    std::optional<Incoming::ContactItem> out;
    for (const auto& item : items)
        if (const auto* c = std::get_if<Incoming::ContactItem>(&item.item); c && c->contact.id == id) out = *c;
    return out;
}

QString path(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

TEST_F(LiveSocketTest, AFriendRequestItsYesAndItsEndReachTheOtherSideLive) {
    Computer c(server);
    c.join(relay().mintCode());
    const auto png = pngOf(40, 30);
    awaitTask(c.http.messageJSON("PUT", "/v1/selfie", selfieUpload(png, "Cleo", "ref-c1")));
    std::vector<FriendRequest> waiting;
    b->backend.setRequestsSource([&] { return waiting; });
    goLive(*b);
    b->incoming.clear();

    awaitTask(c.http.messageJSON("POST", path("/v1/people/" + b->person() + "/friend-request"), json::object()));
    ASSERT_TRUE(waitUntil([&] { return !b->incoming.empty(); }));
    ASSERT_EQ(b->incoming.size(), 1u);
    const auto* asked = std::get_if<Incoming::Requests>(&b->incoming[0].item);
    ASSERT_TRUE(asked);
    ASSERT_EQ(asked->list.size(), 1u);
    const auto request = asked->list[0];
    EXPECT_EQ(request.personId, c.person());
    EXPECT_EQ(request.name, "Cleo");
    EXPECT_EQ(request.selfieVersion, 1);
    EXPECT_EQ(request.labelled, true);
    EXPECT_EQ(request.art, bytesOf(png)) << "the picture came from the relay's signed address";
    waiting = asked->list;

    // Only the one asked answers, and asking back is a yes.
    EXPECT_EQ(failureOf(c.http.messageJSON("POST", path("/v1/connections/" + request.id + "/approve"), json::object())).code,
              "not_allowed");
    EXPECT_EQ(failureOf(c.http.messageJSON("POST", path("/v1/people/" + c.person() + "/friend-request"), json::object())).code,
              "not_found");
    const auto yes = awaitTask(b->http.messageJSON("POST", path("/v1/people/" + c.person() + "/friend-request"), json::object()));
    EXPECT_EQ(yes["connection"]["id"], request.id);
    EXPECT_EQ(yes["connection"]["status"], "active");
    const auto made = relay().connection(request.id);
    ASSERT_TRUE(made && made->conversationId);
    const auto conversation = *made->conversationId;
    auto held = StoreFixture::friendContact(conversation, c.person(), "Cleo");
    held.connectionId = request.id;
    b->store->upsert(held);
    c.store->upsert(StoreFixture::friendContact(conversation, b->person(), "B"));
    c.say(conversation, "hello B", "ref-hello");
    ASSERT_TRUE(waitUntil([&] { return b->texts() == std::vector<std::string>{"hello B"}; }));

    // C ends it: B's friend leaves with the request still listed, and neither may post there again.
    b->incoming.clear();
    awaitTask(c.http.messageJSON("DELETE", path("/v1/connections/" + request.id)));
    ASSERT_TRUE(waitUntil([&] { return b->incoming.size() >= 2; }));
    ASSERT_EQ(b->incoming.size(), 2u);
    const auto* removed = std::get_if<Incoming::ContactRemoved>(&b->incoming[0].item);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->conversation, conversation);
    const auto* left = std::get_if<Incoming::Requests>(&b->incoming[1].item);
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->list.empty());
    waiting = left->list;   // as the messages service takes it
    EXPECT_EQ(failureOf(b->backend.recipientsAnswer(conversation, true)).code, "not_found");
    EXPECT_EQ(failureOf(c.http.messageJSON("DELETE", path("/v1/connections/" + request.id))).code, "not_found")
        << "an ended connection ends once";

    // Asked again, B declines: a new request, and its end leaves B's list.
    b->incoming.clear();
    awaitTask(c.http.messageJSON("POST", path("/v1/people/" + b->person() + "/friend-request"), json::object()));
    ASSERT_TRUE(waitUntil([&] { return !b->incoming.empty(); }));
    const auto again = std::get<Incoming::Requests>(b->incoming.at(0).item).list;
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(again[0].id, request.id);
    waiting = again;
    b->incoming.clear();
    awaitTask(b->http.messageJSON("POST", path("/v1/connections/" + again[0].id + "/decline"), json::object()));
    ASSERT_TRUE(waitUntil([&] { return !b->incoming.empty(); }));
    const auto* declined = std::get_if<Incoming::Requests>(&b->incoming.at(0).item);
    ASSERT_TRUE(declined);
    EXPECT_TRUE(declined->list.empty());
    EXPECT_EQ(relay().connection(again[0].id)->status, "ended");
}

TEST_F(LiveSocketTest, ASelfieReachesFriendsAndFellowMembersWithItsPicturesFromTheRelay) {
    // C shares a signed group with A without being A's friend; B is A's friend.
    Computer c(server);
    c.join(relay().mintCode());
    const auto ann = a->person();
    postGroupChange(*a, "gr_faces", "create", ann, 1);
    postGroupChange(*a, "gr_faces", "add", c.person(), 2);
    postGroupChange(c, "gr_faces", "join", c.person(), 3);
    auto group = StoreFixture::groupContact("gr_faces");
    Contact::Member annMember, cleo;
    annMember.personId = ann;
    cleo.personId = c.person();
    group.members = {annMember, cleo};
    c.store->upsert(group);
    goLive(*b);
    goLive(c);
    b->incoming.clear();
    c.incoming.clear();

    const auto png = pngOf(32, 32), bare = pngOf(16, 16);
    // A body that names someone else still sets the caller's own selfie.
    auto upload = selfieUpload(png, "Ann", "ref-s1", bare);
    upload["personId"] = b->person();
    const auto answer = awaitTask(a->http.messageJSON("PUT", "/v1/selfie", upload));
    EXPECT_EQ(answer["selfie"]["state"], "passed");
    EXPECT_EQ(answer["selfie"]["version"], 1);
    EXPECT_FALSE(relay().selfie(b->person()));
    // Only a PNG, and at most 8 MiB of it.
    QByteArray oversize(static_cast<qsizetype>(MessagingRoutes::kMaxSelfieBytes) + 1, '\0');
    oversize.replace(0, 8, QByteArray("\x89PNG\r\n\x1a\n", 8));
    for (const auto& [picture, status] : std::vector<std::pair<QByteArray, int>>{{"GIF89a", 400}, {oversize, 413}})
        EXPECT_EQ(failureOf(a->http.messageJSON("PUT", "/v1/selfie", selfieUpload(picture, "Ann", "ref-bad"))).status, status);
    EXPECT_EQ(relay().selfie(ann)->version, 1) << "a refused upload keeps the last selfie";

    ASSERT_TRUE(waitUntil([&] { return lastContact(b->incoming, chat).has_value(); }));
    const auto friendItem = *lastContact(b->incoming, chat);
    EXPECT_FALSE(friendItem.apply);
    EXPECT_EQ(friendItem.contact.selfieVersion, 1);
    EXPECT_EQ(friendItem.contact.selfieLabelled, true);
    EXPECT_EQ(friendItem.art, bytesOf(png));

    ASSERT_TRUE(waitUntil([&] { return lastContact(c.incoming, "gr_faces").has_value(); }));
    const auto groupItem = *lastContact(c.incoming, "gr_faces");
    EXPECT_TRUE(groupItem.apply);
    EXPECT_EQ(groupItem.contact.members.at(0).selfieVersion, 1);
    EXPECT_EQ(c.store->artData("member-" + ann + "-1"), png.toStdString());
    EXPECT_EQ(c.store->artData("memberbare-" + ann + "-1"), bare.toStdString());

    // The same upload again (its answer lost) keeps the version and tells nobody twice.
    const auto heard = b->incoming.size();
    EXPECT_EQ(awaitTask(a->http.messageJSON("PUT", "/v1/selfie", upload))["selfie"]["version"], 1);
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(b->incoming.size(), heard);

    // The picture goes only to a signed, unexpired address, and only for the current version.
    const auto address = server.messaging().selfieObject(ann)["artUrl"].get<std::string>();
    const auto download = [&](const std::string& at) {
        return a->api.api().download(ApiClient::base().resolved(QUrl(path(at))), ApiClient::kUsualDownloadCap);
    };
    EXPECT_EQ(bytesOf(awaitTask(download(address))), bytesOf(png));
    auto tampered = address;
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    auto older = address;
    older.replace(older.find("/1.png"), 6, "/0.png");
    for (const auto& refused : {tampered, address.substr(0, address.find('?')), older})
        EXPECT_EQ(failureOf(download(refused)).status, 404) << refused;
    const auto now = server.signatures().now();
    server.signatures().setNow([now] { return now + MessagingRoutes::kArtAddressLifeSeconds + 1; });
    EXPECT_EQ(failureOf(download(address)).status, 404) << "run out";
    server.signatures().setNow(SignedRequestVerifier::systemNow);
}

TEST_F(LiveSocketTest, AMembersChangeReachesEveryMemberLiveAndWhoeverLeftIsToldWithoutTheList) {
    const std::string group = "gr_live";
    Computer c(server);
    c.join(relay().mintCode());
    for (auto* computer : {b.get(), &c}) {
        computer->store->upsert(StoreFixture::groupContact(group, GroupTitle::placeholder()));
        goLive(*computer);
    }
    postGroupChange(*a, group, "create", a->person(), 1);
    postGroupChange(*a, group, "add", b->person(), 2);
    postGroupChange(*a, group, "add", c.person(), 3);
    postGroupChange(*b, group, "join", b->person(), 4);
    postGroupChange(c, group, "join", c.person(), 5);

    const auto members = [&](const Computer& who) {
        std::vector<std::string> out;
        if (const auto item = lastContact(who.incoming, group))
            for (const auto& m : item->contact.members) out.push_back(m.personId + (m.joinedAt ? " joined" : ""));
        return out;
    };
    std::vector<std::string> all = {a->person() + " joined", b->person() + " joined", c.person() + " joined"};
    std::sort(all.begin(), all.end());
    for (auto* who : {b.get(), &c}) {
        ASSERT_TRUE(waitUntil([&] {
            auto got = members(*who);
            std::sort(got.begin(), got.end());
            return got == all;
        })) << "the last members frame lists all three with their join times";
        const auto item = *lastContact(who->incoming, group);
        EXPECT_TRUE(item.apply);
        EXPECT_EQ(item.contact.ownerId, a->person());
        EXPECT_TRUE(item.contact.invitedMembers.empty());
    }

    const auto heardByC = c.incoming.size();
    postGroupChange(*a, group, "remove", c.person(), 6);
    ASSERT_TRUE(waitUntil([&] { return members(*b).size() == 2; }));
    std::vector<std::string> two = {a->person() + " joined", b->person() + " joined"};
    std::sort(two.begin(), two.end());
    auto left = members(*b);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, two);
    // Without the list, C reads its lists again: the group it left is gone from them, so it leaves C's
    // contacts, and nothing rebuilds it from the frame.
    const auto heardAfter = [&] { return std::vector<Incoming>(c.incoming.begin() + static_cast<long>(heardByC), c.incoming.end()); };
    ASSERT_TRUE(waitUntil([&] {
        const auto heard = heardAfter();
        return std::any_of(heard.begin(), heard.end(), [&](const Incoming& item) {
            const auto* removed = std::get_if<Incoming::ContactRemoved>(&item.item);
            return removed && removed->conversation == group;
        });
    })) << "C's refresh drops the group it was taken out of";
    EXPECT_FALSE(lastContact(heardAfter(), group)) << "C's group is not rebuilt from a frame without the list";
    c.backend.stop();
}

TEST_F(LiveSocketTest, ThePersonsDevicesHearOfEachDeviceThatJoinsOrPublishes) {
    QWebSocket raw;
    raw.setSslConfiguration(LiveComputer::testTls());
    std::vector<json> frames;
    QObject::connect(&raw, &QWebSocket::textMessageReceived, [&](const QString& text) {
        auto frame = json::parse(text.toStdString());
        if (frame["t"] == "devices") frames.push_back(std::move(frame));
    });
    raw.open(b->http.messageRequest("GET", "/v1/live", std::nullopt, "application/json", true));
    ASSERT_TRUE(waitUntil([&] { return raw.state() == QAbstractSocket::ConnectedState; }));

    Computer b2(server);
    awaitTask(b2.backend.redeemAccessCode(relay().mintCode(b->person())));
    ASSERT_TRUE(waitUntil([&] { return frames.size() == 1; }));
    awaitTask(b2.backend.prepare());
    ASSERT_TRUE(waitUntil([&] { return frames.size() == 2; }));
    const json expected = {{"t", "devices"},
                           {"personId", b->person()},
                           {"devices", {{{"deviceId", b->device()}, {"status", "active"}},
                                        {{"deviceId", b2.device()}, {"status", "pending"}}}}};
    EXPECT_EQ(frames[0], expected);
    EXPECT_EQ(frames[1], expected);
    EXPECT_TRUE(server.messaging().selfieObject(b->person()).is_null());
    raw.close();
}
