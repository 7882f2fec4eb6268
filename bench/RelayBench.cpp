// One thousand messages from A to B through the local server, end to end: A seals and posts each (the
// relay checks the signature and wraps of every post and keeps it in its database), then B takes and
// opens them all. Reports messages per second over the whole run and the 99th percentile of one post.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "Messages/Backend/services/HTTPBackend.h"
#include "Messages/Backend/services/MessagesHTTP.h"
#include "http/QuilloryServer.h"
#include "routes/MessagingRoutes.h"
#include "support/ApiTestClient.h"
#include "support/AwaitTask.h"
#include "support/StoreFixture.h"
#include "support/TempDir.h"

namespace {
constexpr int kMessages = 1000;

struct Client {
    ApiTestClient api;
    MessagesHTTP http;
    StoreFixture files;
    std::unique_ptr<MessageStore> store;
    HTTPBackend backend;

    explicit Client(QuilloryServer& server)
        : api(server), http(api.api()), store(files.make()),
          backend(api.api(), http, *store, api.keychain, ApiClient::systemClock()) {}
    void join(const std::string& code) {
        awaitTask(backend.redeemAccessCode(code));
        awaitTask(backend.prepare());
    }
    std::string person() const { return *backend.myPersonId(); }
};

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
    Client a(server), b(server);
    auto& relay = server.messaging().store();
    a.join(relay.mintCode());
    b.join(relay.mintCode());
    const auto chat = relay.befriend(a.person(), b.person());
    a.store->upsert(StoreFixture::friendContact(chat, b.person(), "B"));
    b.store->upsert(StoreFixture::friendContact(chat, a.person(), "A"));
    int sent = 0;
    const auto post = [&] {
        const auto ref = "ref-" + std::to_string(++sent);
        return awaitTask(a.backend.postEnvelope(
            [](std::int64_t) { return nlohmann::json{{"text", "Are we still on for Saturday?"}}; }, "message", chat, ref));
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
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
