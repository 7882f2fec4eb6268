// What the canonical text of a typical manifest costs: every sticker the server hands out is
// re-encoded once when it arrives, and every kept manifest once per self-check.
#include "Base/core/CanonicalJSON.h"

#include <benchmark/benchmark.h>
#include <string_view>

namespace {
// A made living sticker's manifest as the server sends it: nested object, lists, doubles, non-ASCII.
constexpr std::string_view kManifest =
    R"({"createdAt":"2025-05-01T09:30:00.123Z","cutout":"subject","edition":{"n":3,"of":100},"finish":"holo",)"
    R"("id":"st_0123456789abcdef0123456789abcdef","kind":"pet","link":"https://quillory.app/pets/boo?from=sticker",)"
    R"("linkDomain":"quillory.app","living":{"behaviour":"pet","frameInner":0.875,"frameSide":1024,)"
    R"("frames":["idle-1","idle-2","walk-1","walk-2","sleep-1","sleep-2"],"moods":["calm","glad","sly"],)"
    R"("name":"Boo","personal":true},"maker":"Quillory","paid":true,"seller":{"domain":"acme.example",)"
    R"("name":"Acme Öl"},"style":"vinyl","title":"“Boo” the ghost 👻 café","v":1})";

void EncodeManifest(benchmark::State& state) {
    const auto manifest = CanonicalJSON::parse(kManifest);
    for (auto _ : state) benchmark::DoNotOptimize(CanonicalJSON::string(manifest));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kManifest.size()));
}
BENCHMARK(EncodeManifest);

// As a received sticker goes: read the text, then write it canonically.
void ParseAndEncodeManifest(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(CanonicalJSON::string(CanonicalJSON::parse(kManifest)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kManifest.size()));
}
BENCHMARK(ParseAndEncodeManifest);

void DoubleText(benchmark::State& state) {
    double value = 0.875;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CanonicalJSON::doubleText(value));
        value += 1e-7;
    }
}
BENCHMARK(DoubleText);
}
