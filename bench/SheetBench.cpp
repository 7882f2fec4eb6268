// Opening the sticker sheet with 500 of the user's stickers and a full Popular pack once their
// pictures are made: the first paint, one frame of layout and paint while the Mine row scrolls, and
// the memory the pictures hold.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include "Base/core/UserDefaults.h"
#include "Desk/services/ArtCache.h"
#include "Desk/services/Desktop.h"
#include "Sheet/services/SheetNav.h"
#include "Sheet/services/SheetThumbs.h"
#include "Sheet/ui/SheetCell.h"
#include "Sheet/ui/SheetView.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/FixedScreens.h"

namespace {
QApplication& application() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

QImage art(int i) {
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor::fromHsv((i * 37) % 360, 180, 230));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(8 + i % 7, 8, 80 - i % 7, 80));
    return image;
}

std::vector<Sticker> stickers(const std::string& prefix, int n) {
    std::vector<Sticker> list;
    for (int i = 0; i < n; ++i)
        list.emplace_back(prefix + std::to_string(i), prefix, "Sticker " + std::to_string(i), "gloss", std::nullopt, art(i));
    return list;
}

// The sheet's world: a desk store with 500 stickers, a 24-entry Popular pack, every picture made.
struct World {
    QTemporaryDir dir;
    FakeClock clock{std::chrono::system_clock::now()};
    FixedScreens screens{{DeskDisplay{"11111111-1111-4111-8111-111111111111", {0, 0, 1440, 900}, 1, "Built-in Display"}}, {0, 0}};
    ArtCache art;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<SheetThumbs> thumbs;
    SheetNav nav;
    SheetRoom room{{}, 1052};

    World() {
        application();
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        defaults = std::make_unique<UserDefaults>(dir.filePath("config").toStdString(), "bench");
        Desktop::Services services{screens, [](auto&&...) { return std::unique_ptr<StickerWindow>(); }, art, *defaults, clock};
        desktop = std::make_unique<Desktop>(stickers("st_", 500), PopularBoard(stickers("st_popular_", 24)), false, services);
        thumbs = std::make_unique<SheetThumbs>(clock, desktop->popular());
        for (const auto& s : desktop->stickers()) (void)thumbs->sticker(s);
        for (const auto& e : desktop->popular().entries()) (void)thumbs->popular(e);
        thumbs->finish();
    }

    std::unique_ptr<SheetView> sheet() {
        return std::make_unique<SheetView>(SheetView::Models{*desktop, *thumbs, nav, room, *defaults, clock}, SheetActions{});
    }
};

World& world() {
    static World w;
    return w;
}

QImage paint(QWidget& view) {
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    view.render(&image);
    return image;
}
}

static void BM_SheetFirstPaint(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        auto view = w.sheet();
        view->show();
        benchmark::DoNotOptimize(paint(*view));
    }
    state.counters["thumbnailMB"] = static_cast<double>(w.thumbs->bytes()) / (1 << 20);
    state.counters["thumbnails"] = static_cast<double>(w.thumbs->count());
}
BENCHMARK(BM_SheetFirstPaint)->Unit(benchmark::kMillisecond);

static void BM_SheetScrollFrame(benchmark::State& state) {
    World& w = world();
    auto view = w.sheet();
    view->show();
    paint(*view);
    // The Mine row: the widest horizontal row of the sheet.
    QScrollArea* row = nullptr;
    for (auto* area : view->body()->widget()->findChildren<QScrollArea*>())
        if (!row || area->widget()->width() > row->widget()->width()) row = area;
    int x = 0;
    for (auto _ : state) {
        x = (x + 40) % std::max(1, row->horizontalScrollBar()->maximum());
        row->horizontalScrollBar()->setValue(x);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(paint(*view));
    }
}
BENCHMARK(BM_SheetScrollFrame)->Unit(benchmark::kMillisecond);
