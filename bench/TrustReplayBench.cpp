// Replaying a long trust log: one Ed25519 check and one SHA-256 per record, plus the rate and contest
// scans over what was accepted so far. Real logs are short; a thousand records is a generous ceiling.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "support/TrustLogBuilder.h"

namespace {
using TrustTest::kHour;
using TrustTest::kStart;

// Two anchors, then a new device every six hours with every fourth record removing an older one: the
// most a log can grow by without tripping its rate limits.
struct LongLog {
    TrustTest::LogBuilder log;
    std::vector<TrustTest::TestDevice> devices;

    explicit LongLog(std::size_t count) {
        const auto first = TrustTest::TestDevice::make(1);
        log.root(first);
        log.root(TrustTest::TestDevice::make(2));
        std::size_t removed = 0;
        for (std::size_t i = 2; i < count; ++i) {
            const std::int64_t at = kStart + std::int64_t(i) * 6 * kHour;
            if (i % 4 == 3) {
                log.remove(first, devices.at(removed++), at);
            } else {
                devices.push_back(deviceNumber(i));
                log.endorse(first, devices.back(), at);
            }
        }
        const auto replayed = DeviceTrust::replay(log.personId(), log.records(), now());
        if (!replayed.voids.empty() || log.records().size() != count)
            throw std::logic_error("the benchmark log does not replay cleanly");
    }

    std::int64_t now() const { return kStart + std::int64_t(log.records().size()) * 6 * kHour; }

    static TrustTest::TestDevice deviceNumber(std::size_t i) {
        std::vector<std::uint8_t> seed(32, 0);
        seed[0] = std::uint8_t(i);
        seed[1] = std::uint8_t(i >> 8);
        seed[2] = 0xbe;
        auto key = *Ed25519::PrivateKey::fromRaw(seed);
        const auto pk = key.publicKey();
        Bytes pkBytes(pk.begin(), pk.end());
        return {key, pkBytes, E2E::deviceId(pkBytes), Base64::encode(pkBytes), Bytes(32, 5)};
    }
};

const LongLog& thousandRecords() {
    static const LongLog log(1000);
    return log;
}

void BM_ReplayThousandRecords(benchmark::State& state) {
    const LongLog& fixture = thousandRecords();
    for (auto _ : state) {
        auto replayed = DeviceTrust::replay(fixture.log.personId(), fixture.log.records(), fixture.now());
        benchmark::DoNotOptimize(replayed);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(fixture.log.records().size()));
}
BENCHMARK(BM_ReplayThousandRecords)->Unit(benchmark::kMillisecond);
}
