// What building a sticker's art costs once, and what one animated frame of it costs on every display
// refresh (the frame must stay well inside a 120 Hz budget: under 4 ms).
#include "Desk/render/StickerArt.h"

#include <benchmark/benchmark.h>

#include "support/BadgeArt.h"

namespace {

// Uploaded art: the 1024-pixel badge a sticker maker would upload.
QImage uploadedArt() { return badgeArt(); }

void BM_StickerArtBuild(benchmark::State& state) {
    const QImage art = uploadedArt();
    for (auto _ : state) {
        StickerArt sticker(art, 150, 2, "gloss", "st_bench");
        benchmark::DoNotOptimize(sticker.face);
    }
}
BENCHMARK(BM_StickerArtBuild)->Unit(benchmark::kMillisecond);

// A sticker being peeled: half lifted, shine on, curling; the pointer moves every frame so no two
// frames are alike.
void BM_StickerArtMovingFrame(benchmark::State& state) {
    StickerArt sticker(uploadedArt(), 150, 2, "gloss", "st_bench");
    StickerFrame frame;
    frame.lift = 0.5;
    frame.curl = 0.3;
    frame.shine = Shine{0.2, -0.3, 0.9};
    int step = 0;
    for (auto _ : state) {
        frame.shine->x = -1 + (step++ % 100) * 0.02;
        QImage picture = sticker.frame(frame);
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_StickerArtMovingFrame)->Unit(benchmark::kMillisecond);

// The same sticker lying flat, as thumbnails and cells draw it.
void BM_StickerArtFlatImage(benchmark::State& state) {
    const StickerArt sticker(uploadedArt(), 150, 2, "gloss", "st_bench");
    for (auto _ : state) {
        QImage picture = sticker.flatImage();
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_StickerArtFlatImage)->Unit(benchmark::kMillisecond);

}
