// The whole messaging state is written and read as one JSON document on every save and load, so its
// cost grows with the history kept. 50,000 messages across 200 conversations is a heavy user's state.
// The store's load and save are set beside their floor: opening the sealed bytes and parsing the JSON.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"
#include "Base/core/AtomicFile.h"
#include "Messages/E2E/core/ChaChaPoly.h"
#include "Messages/Store/core/MessageNotifier.h"
#include "Messages/Store/core/MessageStore.h"
#include "Messages/Store/core/MessagingState.h"
#include "Messages/Store/core/TouchOverrides.h"
#include "Base/core/UserDefaults.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/MemoryKeychain.h"

namespace {
constexpr int kConversations = 200;
constexpr int kMessages = 50'000;
constexpr double kStartMs = 1767225600000;

Contact contactNumber(int i) {
    Contact contact = Contact::fresh("cv_" + std::to_string(i), MessageDates::fromMs(kStartMs));
    contact.personId = "p_" + std::to_string(i);
    contact.name = "Friend " + std::to_string(i);
    return contact;
}

// Mostly texts, with a reply, a reaction and a voice note sprinkled in, as conversations go.
ChatMessage messageNumber(int i) {
    const std::string id = "m_" + std::to_string(i);
    ChatMessage m{.id = id, .serverId = "ms_" + std::to_string(i), .seq = i,
                  .conversation = "cv_" + std::to_string(i % kConversations),
                  .kind = ChatMessage::Kind::text, .mine = i % 2 == 0,
                  .from = i % 2 == 0 ? std::nullopt : std::optional<std::string>("p_" + std::to_string(i % kConversations)),
                  .sentAt = MessageDates::fromMs(kStartMs + i * 1000.0),
                  .text = "A line of an ordinary conversation, number " + std::to_string(i),
                  .mentions = {}, .replyTo = {}, .replyQuote = {}, .edited = {}, .editedAt = {},
                  .editHighlighted = {}, .epoch = {}, .voice = {}, .file = {}, .stickerRef = {},
                  .stickerThumb = {}, .stickerKind = {}, .stickerClaim = {}, .stickerPrivate = {}, .taps = {},
                  .reactions = {}, .readAt = MessageDates::fromMs(kStartMs + i * 1000.0 + 500), .kept = false,
                  .keptAt = {}, .keptMedia = {}, .keptMediaKey = {}, .fromKeep = {}, .keptByOther = false,
                  .todoItem = {}, .todoChange = {}, .ts = {}, .fk = {}, .commitment = {}, .keptMediaHash = {},
                  .preparing = {}, .sourcePath = {}, .state = ChatMessage::State::delivered};
    if (i % 10 == 0) {
        m.replyTo = "m_" + std::to_string(i - 1);
        m.replyQuote = ReplyQuote{.text = "the line before", .label = {}, .thumb = {}};
    }
    if (i % 7 == 0) m.reactions.push_back({.from = "p_1", .emoji = "👍"});
    if (i % 50 == 0) {
        m.kind = ChatMessage::Kind::voice;
        m.voice = ChatMessage::Voice{.durationMs = 4200, .words = {{"hello", 0, 400}, {"there", 400, 900}},
                                     .language = "en", .timing = "exact", .audio = "voice-" + id};
    }
    return m;
}

MessageState heavyState() {
    MessageState state;
    for (int i = 0; i < kConversations; ++i) state.contacts.push_back(contactNumber(i));
    state.messages.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) state.messages.push_back(messageNumber(i));
    return state;
}

const MessageState& shared() {
    static const MessageState state = heavyState();
    return state;
}

void BM_EncodeState(benchmark::State& run) {
    const auto& state = shared();
    for (auto _ : run) {
        std::string text = nlohmann::json(state).dump();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_EncodeState)->Unit(benchmark::kMillisecond);

void BM_DecodeState(benchmark::State& run) {
    const std::string text = nlohmann::json(shared()).dump();
    run.counters["bytes"] = double(text.size());
    for (auto _ : run) {
        auto state = Decode::value<MessageState>(nlohmann::json::parse(text));
        benchmark::DoNotOptimize(state);
    }
}
BENCHMARK(BM_DecodeState)->Unit(benchmark::kMillisecond);
}

namespace {
// A store on a scratch folder holding the heavy state, sealed once on disk.
struct SealedStore {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quillory-bench-" + std::to_string(::getpid()));
    FakeClock clock{FakeClock::WallTime{std::chrono::milliseconds{static_cast<std::int64_t>(kStartMs)}}};
    MemoryKeychain keychain;
    MessageNotifier notifier{nullptr};
    UserDefaults defaults{folder / "config", "bench"};
    TouchOverrides overrides{defaults};
    Bytes key = Bytes(32, 7);

    SealedStore() {
        auto store = make();
        store->setState(shared());
        store->saveNow();
    }
    ~SealedStore() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::unique_ptr<MessageStore> make() {
        return std::make_unique<MessageStore>(MessageStore::Services{clock, keychain, notifier, overrides, folder / "tmp"},
                                              folder / "messages", key);
    }
    std::string sealedBytes() const { return AtomicFile::read(folder / "messages" / "state.sealed").value_or(""); }
};

SealedStore& sealedStore() {
    static SealedStore store;
    return store;
}

void BM_StoreSave(benchmark::State& run) {
    auto& fixture = sealedStore();
    auto store = fixture.make();
    store->setState(shared());
    for (auto _ : run) store->saveNow();
    run.counters["sealed bytes"] = double(fixture.sealedBytes().size());
}
BENCHMARK(BM_StoreSave)->Unit(benchmark::kMillisecond);

void BM_StoreLoad(benchmark::State& run) {
    auto& fixture = sealedStore();
    for (auto _ : run) {
        auto store = fixture.make();
        store->load();
        benchmark::DoNotOptimize(store->state().messages.size());
    }
}
BENCHMARK(BM_StoreLoad)->Unit(benchmark::kMillisecond);

// The floor of a load: read the file, open the box and parse the JSON, without making records of it.
void BM_OpenAndParseFloor(benchmark::State& run) {
    auto& fixture = sealedStore();
    for (auto _ : run) {
        const auto sealed = fixture.sealedBytes();
        const auto plain = ChaChaPoly::openCombined(
            fixture.key, {}, {reinterpret_cast<const std::uint8_t*>(sealed.data()), sealed.size()});
        auto json = nlohmann::json::parse(plain.begin(), plain.end());
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_OpenAndParseFloor)->Unit(benchmark::kMillisecond);
}
