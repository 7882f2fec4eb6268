// The whole messaging state is written and read as one JSON document on every save and load, so its
// cost grows with the history kept. 50,000 messages across 200 conversations is a heavy user's state.
// The store's load and save are set beside their floor: opening the sealed bytes and parsing the JSON.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>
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
#include "MessageHistory.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/MemoryKeychain.h"

namespace {
constexpr int kMessages = 50'000;
constexpr double kStartMs = MessageHistory::kStartMs;

const MessageState& shared() {
    static const MessageState state = MessageHistory::state(kMessages);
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
// Stores on a scratch folder under a fake clock that never moves, so no delayed save runs while timed.
struct ScratchStores {
    std::filesystem::path folder;
    FakeClock clock{FakeClock::WallTime{std::chrono::milliseconds{static_cast<std::int64_t>(kStartMs)}}};
    MemoryKeychain keychain;
    MessageNotifier notifier{nullptr};
    UserDefaults defaults;
    TouchOverrides overrides{defaults};
    Bytes key = Bytes(32, 7);

    explicit ScratchStores(const std::string& name)
        : folder(std::filesystem::temp_directory_path() / ("quillory-bench-" + name + "-" + std::to_string(::getpid()))),
          defaults(folder / "config", "bench") {}
    ~ScratchStores() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    ScratchStores(const ScratchStores&) = delete;
    ScratchStores& operator=(const ScratchStores&) = delete;
    // Opened copies are looked for in the scratch folder too, never in the user's.
    std::unique_ptr<MessageStore> make() {
        auto store = std::make_unique<MessageStore>(
            MessageStore::Services{clock, keychain, notifier, overrides, folder / "tmp"}, folder / "messages", key);
        store->setOpenedRoot(folder / "support");
        return store;
    }
};

// A store on a scratch folder holding the heavy state, sealed once on disk.
struct SealedStore : ScratchStores {
    SealedStore() : ScratchStores("sealed") {
        auto store = make();
        store->setState(shared());
        store->saveNow();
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

namespace {
// Messages arrive one at a time, each looked for by id before it is kept; a long history must not make
// every arrival slower. 20,000 is a year of a busy conversation.
constexpr int kArrivals = 20'000;
constexpr int kBatch = 1'000;

ScratchStores& scratchStores() {
    static ScratchStores stores("scratch");
    return stores;
}

std::vector<ChatMessage> arrivals() {
    std::vector<ChatMessage> messages;
    messages.reserve(kArrivals);
    for (int i = 0; i < kArrivals; ++i) messages.push_back(MessageHistory::message(i));
    return messages;
}

void BM_StoreAddOneByOne(benchmark::State& run) {
    const auto all = arrivals();
    std::unique_ptr<MessageStore> store;
    for (auto _ : run) {
        run.PauseTiming();
        store = scratchStores().make();
        auto batch = all;
        run.ResumeTiming();
        for (auto& message : batch) store->add(std::move(message));
    }
    run.counters["messages"] = double(store->state().messages.size());
}
BENCHMARK(BM_StoreAddOneByOne)->Unit(benchmark::kMillisecond);

// 20,000 stored messages, every one unread: the friend's waiting to be read, the own waiting for the
// friend's receipt.
MessageState unreadHistory() {
    MessageState state;
    for (int i = 0; i < MessageHistory::kConversations; ++i) state.contacts.push_back(MessageHistory::contact(i));
    state.messages = arrivals();
    for (auto& message : state.messages) {
        message.readAt.reset();
        if (message.mine) message.state = ChatMessage::State::sent;
    }
    return state;
}

// Marks a batch of the history read while the tray's badge, as in the app, counts the unread on every
// change it hears of. "notices" is how often it was told per batch.
template <class Mark>
void readBatch(benchmark::State& run, bool mine, Mark mark) {
    const auto history = unreadHistory();
    std::vector<std::string> ids;
    for (const auto& message : history.messages)
        if (message.mine == mine && ids.size() < std::size_t{kBatch}) ids.push_back(message.id);
    auto store = scratchStores().make();
    std::size_t badge = 0;
    std::int64_t notices = 0;
    store->observe([&] {
        ++notices;
        badge = store->totalUnread();
    });
    for (auto _ : run) {
        run.PauseTiming();
        store->setState(history);
        store->message(ids.front());   // the store finds by id once a state is taken, as after a load
        notices = 0;
        run.ResumeTiming();
        mark(*store, ids);
    }
    benchmark::DoNotOptimize(badge);
    run.counters["notices"] = double(notices);
}

void BM_StoreMarkRead(benchmark::State& run) {
    readBatch(run, false, [](MessageStore& store, const std::vector<std::string>& ids) { store.markRead(ids); });
}
BENCHMARK(BM_StoreMarkRead)->Unit(benchmark::kMillisecond);

void BM_StorePeerRead(benchmark::State& run) {
    readBatch(run, true, [](MessageStore& store, const std::vector<std::string>& ids) {
        store.peerRead(ids, store.now());
    });
}
BENCHMARK(BM_StorePeerRead)->Unit(benchmark::kMillisecond);

// Deleting one message at a time out of a long history, as the user clears a conversation by hand.
void BM_StoreDeleteOneByOne(benchmark::State& run) {
    const auto history = unreadHistory();
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < history.messages.size() && ids.size() < std::size_t{kBatch}; i += 20)
        ids.push_back(history.messages[i].id);
    auto store = scratchStores().make();
    for (auto _ : run) {
        run.PauseTiming();
        store->setState(history);
        store->message(ids.front());
        run.ResumeTiming();
        for (const auto& id : ids) store->deleteMessage(id);
    }
    run.counters["messages"] = double(store->state().messages.size());
}
BENCHMARK(BM_StoreDeleteOneByOne)->Unit(benchmark::kMillisecond);
}
