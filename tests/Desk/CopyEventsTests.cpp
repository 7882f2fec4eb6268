// The copy-event queue end to end: recorded on a fake clock, kept in a scratch file, sent to a local
// server that checks and stores them.
#include "Desk/services/CopyEvents.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>

#include "support/ApiTestClient.h"
#include "routes/CopyEventsRoutes.h"
#include "Base/core/JsonFile.h"
#include "support/LocalServerFixture.h"
#include "support/SystemLogRecorder.h"
#include "support/TraceCapture.h"
#include "platform/testing/FakeClock.h"

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {
const auto kStart = sys_days{2026y / October / 12} + 10h;

std::vector<CopyEvent> numbered(int count, const std::string& kind = CopyEvent::kPlaced) {
    std::vector<CopyEvent> events;
    for (int i = 0; i < count; ++i)
        events.push_back({"st_popular_" + std::to_string(i), kind, "2026-10-12T09:00:00.000Z", "desktop"});
    return events;
}

class CopyEventsTest : public LocalServerFixture {
protected:
    void SetUp() override {
        LocalServerFixture::SetUp();
        client = std::make_unique<ApiTestClient>(server);
        events = makeQueue();
    }
    void TearDown() override {
        events.reset();
        client.reset();
        LocalServerFixture::TearDown();
    }

    std::unique_ptr<CopyEvents> makeQueue() {
        return std::make_unique<CopyEvents>(clock, client->api(), client->defaults, queueFile());
    }
    std::filesystem::path queueFile() const { return files / "Quillory" / "copy-events.json"; }
    void storeQueue(const std::vector<CopyEvent>& queued) {
        std::filesystem::create_directories(queueFile().parent_path());
        JsonFile::write(queueFile(), nlohmann::json(queued));
    }
    nlohmann::json fileContent() const { return *JsonFile::read(queueFile()); }

    // The events the server stored, as the app sent them.
    std::vector<CopyEvent> storedOnServer() {
        std::vector<CopyEvent> out;
        for (const auto& s : server.copyEvents().stored()) out.push_back({s.stickerId, s.kind, s.at, s.place});
        return out;
    }
    void flush(bool onlyIfRegistered = false) { awaitTask(events->flush(onlyIfRegistered)); }

    FakeClock clock{kStart};
    TempDir files;
    std::unique_ptr<ApiTestClient> client;
    std::unique_ptr<CopyEvents> events;
};
}  // namespace

// ---- The record

TEST(CopyEvent, ReadsWhereAsThePlaceAndDesktopWhenMissing) {
    const auto full = nlohmann::json::parse(R"({"stickerId":"st_popular_a","kind":"peeled","at":"t","where":"dock"})");
    EXPECT_EQ(full.get<CopyEvent>(), (CopyEvent{"st_popular_a", "peeled", "t", "dock"}));
    auto older = full;
    older.erase("where");
    EXPECT_EQ(older.get<CopyEvent>().place, "desktop");
    EXPECT_EQ(nlohmann::json(older.get<CopyEvent>()).at("where"), "desktop");
    for (const auto* key : {"stickerId", "kind", "at"}) {
        auto missing = full;
        missing.erase(key);
        EXPECT_THROW(missing.get<CopyEvent>(), DecodeError) << key;
    }
}

TEST(CopyEvent, TimestampIsUtcWithMilliseconds) {
    EXPECT_EQ(CopyEvents::timestamp(kStart), "2026-10-12T10:00:00.000Z");
    EXPECT_EQ(CopyEvents::timestamp(kStart + 14h + 3min + 7s + 45ms + 900us), "2026-10-13T00:03:07.045Z");
}

// ---- Recording

TEST_F(CopyEventsTest, RecordsOnlyPopularStickersAndBoardCopies) {
    client->defaults.set("boardCopies", DefaultsValue::Array{"cp_board_7"});
    TraceCapture trace;
    struct Case { const char* id; bool counts; };
    for (auto [id, counts] : {Case{"st_starter_cat", false}, Case{"made_4f2a", false}, Case{"popular_cat", false},
                              Case{"st_popular_cat", true}, Case{"cp_board_7", true}}) {
        const auto before = events->queue().size();
        events->record(id, CopyEvent::kPlaced);
        EXPECT_EQ(events->queue().size(), before + (counts ? 1 : 0)) << id;
    }
    clock.advance(2500ms);
    events->record("st_popular_cat", CopyEvent::kPeeled);

    const std::vector<CopyEvent> expected = {{"st_popular_cat", "placed", "2026-10-12T10:00:00.000Z", "desktop"},
                                             {"cp_board_7", "placed", "2026-10-12T10:00:00.000Z", "desktop"},
                                             {"st_popular_cat", "peeled", "2026-10-12T10:00:02.500Z", "desktop"}};
    EXPECT_EQ(events->queue(), expected);
    EXPECT_EQ(fileContent(), nlohmann::json(expected));
    EXPECT_EQ(trace.linesStartingWith("copy events: "),
              (std::vector<std::string>{"copy events: placed st_popular_cat (1 queued)",
                                        "copy events: placed cp_board_7 (2 queued)",
                                        "copy events: peeled st_popular_cat (3 queued)"}));
}

TEST_F(CopyEventsTest, KeepsTheNewest2000) {
    storeQueue(numbered(2000));
    events->record("st_popular_new", CopyEvent::kPlaced);
    const auto& queued = events->queue();
    ASSERT_EQ(queued.size(), 2000u);
    EXPECT_EQ(queued.front().stickerId, "st_popular_1");
    EXPECT_EQ(queued.back().stickerId, "st_popular_new");
    EXPECT_EQ(fileContent().size(), 2000u);
}

TEST_F(CopyEventsTest, WritesOlderRecordsBackWithWhere) {
    std::filesystem::create_directories(queueFile().parent_path());
    std::ofstream(queueFile()) << R"([{"stickerId":"st_popular_old","kind":"placed","at":"2026-01-01T00:00:00.000Z"}])";
    events->record("st_popular_new", CopyEvent::kPeeled);
    const auto written = fileContent();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].at("where"), "desktop");
    EXPECT_EQ(written[0].at("stickerId"), "st_popular_old");
}

TEST_F(CopyEventsTest, KeepsADamagedQueueAsideAndStartsEmpty) {
    std::filesystem::create_directories(queueFile().parent_path());
    std::ofstream(queueFile()) << R"([{"stickerId":"st_popular_old","kind":"placed"}])";   // no "at"
    TraceCapture trace;
    EXPECT_TRUE(events->queue().empty());
    EXPECT_TRUE(std::filesystem::exists(queueFile().string() + ".bad"));
    EXPECT_EQ(trace.linesStartingWith("files: copy-events.json").size(), 1u);
    events->record("st_popular_new", CopyEvent::kPlaced);
    EXPECT_EQ(fileContent().size(), 1u);
}

TEST_F(CopyEventsTest, AQueueThatCannotBeSavedStaysInMemory) {
    std::ofstream(files / "Quillory") << "a file where the folder should be";
    SystemLogRecorder log;
    events->record("st_popular_a", CopyEvent::kPlaced);
    EXPECT_EQ(events->queue().size(), 1u);
    EXPECT_EQ(log.containing("Quillory: could not save the copy events: ").size(), 1u);
}

TEST_F(CopyEventsTest, QueueSurvivesARestart) {
    events->record("st_popular_a", CopyEvent::kPlaced);
    const auto queued = events->queue();
    events = makeQueue();
    EXPECT_EQ(events->queue(), queued);
}

// ---- Sending

TEST_F(CopyEventsTest, SendsABurstOnceFiveSecondsAfterTheLastEvent) {
    TraceCapture trace;
    events->record("st_popular_a", CopyEvent::kPlaced);
    clock.advance(2s);
    events->record("st_popular_b", CopyEvent::kPlaced);
    clock.advance(2s);
    events->record("st_popular_a", CopyEvent::kPeeled);
    clock.advance(4999ms);
    EXPECT_FALSE(events->sending());
    EXPECT_TRUE(storedOnServer().empty());

    clock.advance(1ms);
    EXPECT_TRUE(events->sending());
    ASSERT_TRUE(waitUntil([&] { return !events->sending(); }));
    EXPECT_EQ(storedOnServer().size(), 3u);
    EXPECT_EQ(trace.linesStartingWith("copy events: sent"), std::vector<std::string>{"copy events: sent 3"});
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_TRUE(events->queue().empty());
}

TEST_F(CopyEventsTest, SendsInBatchesOfAHundred) {
    const auto queued = numbered(250);
    storeQueue(queued);
    TraceCapture trace;
    flush();
    EXPECT_EQ(storedOnServer(), queued);
    EXPECT_EQ(trace.linesStartingWith("copy events: sent"),
              (std::vector<std::string>{"copy events: sent 100", "copy events: sent 100", "copy events: sent 50"}));
    EXPECT_TRUE(events->queue().empty());
    EXPECT_EQ(fileContent(), nlohmann::json::array());
    const auto device = client->defaults.string("deviceId");
    ASSERT_TRUE(device);
    for (const auto& stored : server.copyEvents().stored()) EXPECT_EQ(stored.deviceId, *device);
}

TEST_F(CopyEventsTest, WaitsForRegistrationWhenAskedTo) {
    storeQueue(numbered(3));
    flush(true);
    EXPECT_EQ(registrations(), 0);
    EXPECT_EQ(events->queue().size(), 3u);

    flush(false);
    EXPECT_EQ(registrations(), 1);
    EXPECT_EQ(storedOnServer().size(), 3u);
}

TEST_F(CopyEventsTest, EventsRecordedDuringASendStayQueued) {
    storeQueue(numbered(100));
    bool recorded = false;
    server.router().setGate([&](const ServerRequest& request) {
        if (request.path() != "/v1/copies/events" || recorded) return;
        recorded = true;
        events->record("st_popular_late", CopyEvent::kPlaced);
    });
    flush();
    const auto stored = storedOnServer();
    ASSERT_EQ(stored.size(), 101u);
    EXPECT_EQ(stored.back().stickerId, "st_popular_late");
    EXPECT_TRUE(events->queue().empty());
}

TEST_F(CopyEventsTest, DropsABatchTheServerRefusesAndGoesOn) {
    auto queued = numbered(150);
    queued[7].kind = "moved";   // the server takes no such kind and refuses the whole first batch
    storeQueue(queued);
    SystemLogRecorder log;
    flush();
    EXPECT_EQ(storedOnServer(), std::vector<CopyEvent>(queued.begin() + 100, queued.end()));
    EXPECT_EQ(log.containing("Quillory: the server refused"),
              std::vector<std::string>{"Quillory: the server refused 100 copy events (bad_request); dropping them"});
    EXPECT_TRUE(events->queue().empty());
}

TEST_F(CopyEventsTest, KeepsEverythingWhenTheServerFailsOrIsGone) {
    struct Case { const char* name; std::function<void()> breakServer; };
    const Case cases[] = {
        {"500", [&] {
             server.router().setGate([](const ServerRequest& request) {
                 if (request.path() == "/v1/copies/events") throw HttpError(500, "server_error", "Down.");
             });
         }},
        {"gone", [&] { server.stop(); }},
    };
    for (const auto& c : cases) {
        storeQueue(numbered(150));
        events = makeQueue();
        c.breakServer();
        TraceCapture trace;
        flush();
        EXPECT_EQ(events->queue(), numbered(150)) << c.name;
        EXPECT_EQ(fileContent().size(), 150u) << c.name;
        const auto kept = trace.linesStartingWith("copy events: 150 kept for the next sync: ");
        EXPECT_EQ(kept.size(), 1u) << c.name;
        EXPECT_FALSE(events->sending()) << c.name;
    }
    EXPECT_TRUE(storedOnServer().empty());
}

// ---- The server's side

TEST_F(CopyEventsTest, ServerTakesOnlyWellFormedBatches) {
    const nlohmann::json good = {{"stickerId", "st_popular_a"}, {"kind", "placed"}, {"at", "2026-10-12T10:00:00.000Z"}};
    const auto with = [&](const char* key, nlohmann::json value) {
        auto event = good;
        event[key] = std::move(value);
        return nlohmann::json{{"events", {event}}};
    };
    const auto without = [&](const char* key) {
        auto event = good;
        event.erase(key);
        return nlohmann::json{{"events", {event}}};
    };
    struct Case { const char* name; nlohmann::json body; };
    const Case refused[] = {
        {"no events", nlohmann::json::object()},
        {"other member", {{"events", nlohmann::json::array()}, {"more", 1}}},
        {"events not a list", {{"events", good}}},
        {"101 events", {{"events", nlohmann::json(std::vector<nlohmann::json>(101, good))}}},
        {"event not an object", {{"events", {"st_popular_a"}}}},
        {"no stickerId", without("stickerId")},
        {"empty stickerId", with("stickerId", "")},
        {"long stickerId", with("stickerId", std::string(201, 'a'))},
        {"number stickerId", with("stickerId", 7)},
        {"other kind", with("kind", "moved")},
        {"no at", without("at")},
        {"at not a time", with("at", "yesterday")},
        {"where not text", with("where", 3)},
        {"unknown member", with("place", "desktop")},
    };
    for (const auto& c : refused) {
        const auto error = failureOf(client->api().signedRequest("POST", "/v1/copies/events",
                                                                 QByteArray::fromStdString(c.body.dump())));
        EXPECT_EQ(error.status, 400) << c.name;
        EXPECT_EQ(error.code, "bad_request") << c.name;
    }
    EXPECT_TRUE(storedOnServer().empty());

    const auto longest = with("stickerId", std::string(200, 'a'));
    awaitTask(client->api().signedRequest("POST", "/v1/copies/events", QByteArray::fromStdString(longest.dump())));
    awaitTask(client->api().signedRequest("POST", "/v1/copies/events",
                                          QByteArray::fromStdString(nlohmann::json{{"events", {good}}}.dump())));
    const auto stored = storedOnServer();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1], (CopyEvent{"st_popular_a", "placed", "2026-10-12T10:00:00.000Z", "desktop"}));
}

TEST_F(CopyEventsTest, ServerWantsASignature) {
    const auto reply = post("/v1/copies/events", {{"events", nlohmann::json::array()}});
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.json().at("code"), "unsigned_request");
}
