// One thousand messages from A to B through the local server, end to end: A seals and posts each (the
// relay checks the signature and wraps of every post and keeps it in its database), then B takes and
// opens them all. Reports messages per second over the whole run and the 99th percentile of one post.
// The live variant sends the same thousand while both hold the live socket, and measures each message
// from the start of its post to its arrival at B. The idle run holds one live socket for a minute and
// reports the CPU seconds the process used (the relay and both clients share it).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "Messages/Backend/services/HTTPBackend.h"
#include "Messages/Backend/services/MessagesHTTP.h"
#include "http/QuilloryServer.h"
#include "routes/MessagingRoutes.h"
#include "support/AwaitTask.h"
#include "support/MessagingComputer.h"
#include "support/TempDir.h"

namespace {
constexpr int kMessages = 1000;

void RelayThousandMessagesAToB(benchmark::State& state) {
    TempDir dir;
    ServerOptions options;
    options.dataDir = dir / "server";
    options.certFile = std::filesystem::path(QUILLORY_TEST_CERTS) / "server.pem";
    options.keyFile = std::filesystem::path(QUILLORY_TEST_CERTS) / "server.key";
    options.port = 0;
    QuilloryServer server(options);
    server.setRequestLog([](const std::string&) {});
    server.start();
    MessagingComputer a(server), b(server);
    auto& relay = server.messaging().store();
    a.join(relay.mintCode());
    b.join(relay.mintCode());
    const auto chat = befriend(relay, a, b);
    int sent = 0;
    const auto post = [&] {
        const auto ref = "msg-ref-" + std::to_string(++sent);
        return awaitTask(a.backend.postEnvelope(
            [](std::int64_t) { return nlohmann::json{{"v", 1}, {"t", "text"}, {"body", "Are we still on for Saturday?"}}; }, "message", chat, ref));
    };
    // Both sides pin each other's keys once, outside the measured runs.
    post();
    awaitTask(b.backend.takePending());

    std::vector<double> postMs;
    double totalSeconds = 0;
    for (auto _ : state) {
        postMs.clear();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kMessages; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            if (!post()) state.SkipWithError("a message was not posted");
            postMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        const auto opened = awaitTask(b.backend.takePending());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto all = std::count_if(opened.begin(), opened.end(), [](const auto& o) {
            return o.kind == HTTPBackend::EnvelopeOpen::Kind::opened;
        });
        if (all != kMessages) state.SkipWithError("B did not open every message");
        state.SetIterationTime(seconds);
        totalSeconds += seconds;
    }
    std::sort(postMs.begin(), postMs.end());
    state.counters["msgs_per_s"] = benchmark::Counter(kMessages * static_cast<double>(state.iterations()) / totalSeconds);
    state.counters["post_p50_ms"] = postMs[postMs.size() / 2];
    state.counters["post_p99_ms"] = postMs[postMs.size() * 99 / 100];
    server.stop();
}
BENCHMARK(RelayThousandMessagesAToB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

struct LiveRelay {
    TempDir dir;
    std::unique_ptr<QuilloryServer> server;
    std::unique_ptr<MessagingComputer> a, b;
    std::string chat;

    LiveRelay() {
        ServerOptions options;
        options.dataDir = dir / "server";
        options.certFile = std::filesystem::path(QUILLORY_TEST_CERTS) / "server.pem";
        options.keyFile = std::filesystem::path(QUILLORY_TEST_CERTS) / "server.key";
        options.port = 0;
        server = std::make_unique<QuilloryServer>(options);
        server->setRequestLog([](const std::string&) {});
        server->start();
        a = std::make_unique<MessagingComputer>(*server);
        b = std::make_unique<MessagingComputer>(*server);
        auto& relay = server->messaging().store();
        a->join(relay.mintCode());
        b->join(relay.mintCode());
        chat = befriend(relay, *a, *b);
    }
    ~LiveRelay() {
        a->backend.stop();
        b->backend.stop();
        server->stop();
    }
    static void runFor(std::chrono::milliseconds span) {
        QTimer done;
        done.setSingleShot(true);
        done.start(span);
        while (done.isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    static bool runUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!ready() && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return ready();
    }
    bool live() { return a->backend.liveState().socketReady && b->backend.liveState().socketReady; }
};

void LiveThousandMessagesAToB(benchmark::State& state) {
    LiveRelay relay;
    std::map<int, std::chrono::steady_clock::time_point> posted, arrived;
    relay.b->backend.setIncomingHandler([&](std::vector<Incoming> batch) {
        const auto now = std::chrono::steady_clock::now();
        for (const auto& item : batch)
            if (const auto* m = item.asMessage()) arrived.emplace(std::stoi(m->message.id.substr(9)), now);
    });
    relay.a->backend.start();
    relay.b->backend.start();
    if (!LiveRelay::runUntil([&] { return relay.live(); }, std::chrono::seconds(10))) state.SkipWithError("not live");
    int sent = 0;
    const auto post = [&] {
        const int n = ++sent;
        posted[n] = std::chrono::steady_clock::now();
        return awaitTask(relay.a->backend.postEnvelope(
            [](std::int64_t) { return nlohmann::json{{"v", 1}, {"t", "text"}, {"body", "Are we still on for Saturday?"}}; }, "message",
            relay.chat, "live-msg-" + std::to_string(n)));
    };
    post();   // pins both sides' keys outside the measured runs
    LiveRelay::runUntil([&] { return arrived.size() == 1; }, std::chrono::seconds(10));

    std::vector<double> deliveryMs;
    double totalSeconds = 0;
    for (auto _ : state) {
        const auto first = sent + 1;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kMessages; ++i)
            if (!post()) state.SkipWithError("a message was not posted");
        if (!LiveRelay::runUntil([&] { return arrived.size() == static_cast<std::size_t>(sent); }, std::chrono::seconds(60)))
            state.SkipWithError("B did not take every message live");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (int n = first; n <= sent; ++n)
            deliveryMs.push_back(std::chrono::duration<double, std::milli>(arrived[n] - posted[n]).count());
        state.SetIterationTime(seconds);
        totalSeconds += seconds;
    }
    std::sort(deliveryMs.begin(), deliveryMs.end());
    state.counters["msgs_per_s"] = benchmark::Counter(kMessages * static_cast<double>(state.iterations()) / totalSeconds);
    state.counters["delivery_p50_ms"] = deliveryMs[deliveryMs.size() / 2];
    state.counters["delivery_p99_ms"] = deliveryMs[deliveryMs.size() * 99 / 100];
}
BENCHMARK(LiveThousandMessagesAToB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One client holding an idle live socket (the relay in the same process); QUILLORY_IDLE_SECONDS
// shortens the minute for a quick look.
void IdleLiveSocketCpu(benchmark::State& state) {
    LiveRelay relay;
    relay.a->backend.start();
    if (!LiveRelay::runUntil([&] { return relay.a->backend.liveState().socketReady; }, std::chrono::seconds(10)))
        state.SkipWithError("not live");
    LiveRelay::runFor(std::chrono::seconds(2));   // the sync after hello settles
    const char* given = std::getenv("QUILLORY_IDLE_SECONDS");
    const int seconds = given ? std::atoi(given) : 60;
    double used = 0;
    for (auto _ : state) {
        const double before = cpuSeconds();
        LiveRelay::runFor(std::chrono::seconds(seconds));
        used = cpuSeconds() - before;
    }
    state.counters["idle_s"] = seconds;
    state.counters["cpu_s"] = used;
}
BENCHMARK(IdleLiveSocketCpu)->Iterations(1)->Unit(benchmark::kSecond);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
