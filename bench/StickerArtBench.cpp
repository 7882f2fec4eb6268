// What building a sticker's art costs once, and what one animated frame of it costs on every display
// refresh (the frame must stay well inside a 120 Hz budget: under 4 ms).
#include "Desk/render/StickerArt.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>

#include <QPainter>
#include <QPainterPath>

namespace {

// Uploaded art: a 1024-pixel shaded disc with a star, wide clear margins.
QImage uploadedArt() {
    QImage image(1024, 1024, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 120, 40));
    p.drawEllipse(QPointF(512, 512), 300, 300);
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? 90 : 220, a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const QPointF point(512 + r * std::cos(a), 512 + r * std::sin(a));
        i ? star.lineTo(point) : star.moveTo(point);
    }
    star.closeSubpath();
    p.setBrush(QColor(40, 48, 120));
    p.drawPath(star);
    return image;
}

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
