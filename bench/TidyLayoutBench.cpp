// Tidy Up's arithmetic for a crowded desk: the main-thread work before the windows glide.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Desk/core/TidyLayout.h"

namespace {
void BM_TidyUp200Stickers(benchmark::State& state) {
    std::vector<TidyLayout::Item> items;
    for (int i = 0; i < 200; ++i)
        items.push_back({"AAAAAAAA-0000-4000-8000-" + std::to_string(100000000000 + i),
                         {static_cast<double>((i * 37) % 1920), static_cast<double>((i * 91) % 1080)}, 150});
    for (auto _ : state) benchmark::DoNotOptimize(TidyLayout::layout(items, {0, 0, 1920, 1080}));
}
BENCHMARK(BM_TidyUp200Stickers);
}
