// What the canonical text of a typical manifest costs: every sticker the server hands out is
// re-encoded once when it arrives, and every kept manifest once per self-check.
#include "Base/core/CanonicalJSON.h"
#include "Base/core/JsonReader.h"

#include <benchmark/benchmark.h>
#include <string>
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

// A long list of records, as a catalogue of manifests or a to-do log arrives: every entry an object,
// one with an unsigned number past the signed range for the reader to narrow. The lengths grow by four
// each step, so a time per item that holds still says the reading is linear in the list's length.
std::string longList(std::int64_t length) {
    std::string text = "[";
    for (std::int64_t i = 0; i < length; ++i) {
        if (i > 0) text += ',';
        text += R"({"id":"st_)" + std::to_string(i) + R"(","n":)" + std::to_string(i) +
                R"(,"big":18446744073709551615,"frames":["a","b"],"seller":{"name":"Acme"}})";
    }
    return text + "]";
}

void ParseLongList(benchmark::State& state) {
    const std::string text = longList(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(CanonicalJSON::parse(text));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ParseLongList)->Arg(16'000)->Arg(64'000)->Arg(256'000)->Unit(benchmark::kMillisecond);

// The floor: the shared reader alone over the same text.
void ReadLongList(benchmark::State& state) {
    const std::string text = longList(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(JsonReader::parse(text));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ReadLongList)->Arg(16'000)->Arg(64'000)->Arg(256'000)->Unit(benchmark::kMillisecond);

void DoubleText(benchmark::State& state) {
    double value = 0.875;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CanonicalJSON::doubleText(value));
        value += 1e-7;
    }
}
BENCHMARK(DoubleText);
}
