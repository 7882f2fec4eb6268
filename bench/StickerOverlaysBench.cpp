// What a sticker's decorations cost when one of them changes: they are drawn once per change, never
// per frame, but the connection ring grows the face's silhouette twice and must stay quick. (The
// badges' text needs a GUI application, which the bench does not make.)
#include "Desk/render/StickerOverlays.h"

#include <benchmark/benchmark.h>

#include <QPainter>

namespace {
// A face of a 150-point sticker at scale 2, a disc with clear margins.
QImage face() {
    QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 120, 40));
    p.drawEllipse(QPointF(150, 150), 120, 120);
    return image;
}

void BM_ConnectionRing(benchmark::State& state) {
    const QImage art = face();
    for (auto _ : state) benchmark::DoNotOptimize(Overlays::connectionRing(art));
}
BENCHMARK(BM_ConnectionRing)->Unit(benchmark::kMillisecond);
}
