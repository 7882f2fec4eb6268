// The desk for real, under an X server with a window manager: a placed sticker comes back in its
// own panel at its place, below an ordinary window, and a drag with the real pointer moves it and
// saves its new place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <sys/resource.h>

#include "Desk/ui/DeskVisibility.h"
#include "Desk/services/Desktop.h"
#include "Desk/core/Placements.h"
#include "support/ScopedEnv.h"
#include "Desk/ui/StickerPanel.h"
#include "Desk/ui/StickerView.h"
#include "support/TempDir.h"
#include "Base/core/UserDefaults.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/X11DeskPanels.h"
#include "platform/linux/X11Ewmh.h"
#include "platform/linux/X11DesktopSurroundings.h"
#include "platform/testing/RecordingSoundPlayer.h"

namespace {
Sticker starter() {
    QImage art(256, 256, QImage::Format_ARGB32_Premultiplied);
    art.fill(Qt::transparent);
    QPainter p(&art);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 140, 230));
    p.drawEllipse(QRectF(48, 48, 160, 160));
    return Sticker("st_starter_ball", "ball", "Ball", "gloss", std::nullopt, art);
}

bool xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    // The app must keep handling its events while the tool moves the pointer.
    if (!QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 10000)) return false;
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QStringList args(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* a : list) out << QString::fromLatin1(a);
    return out;
}

class DeskEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    }
    TempDir temp_;
    ScopedEnv data_{"XDG_DATA_HOME", (temp_.path() / "data").string()};
    UserDefaults defaults_{temp_.path() / "config", "test"};
    QtScreens screens_;
    X11DeskPanels panels_;
    X11DesktopSurroundings surroundings_;
    SystemClock clock_;
    ArtCache art_;
    DeskVisibility visibility_{surroundings_, clock_};
    RecordingSoundPlayer sounds_;
    LinkOpener opener_;
    StickerServices services_{clock_, screens_, opener_, sounds_, defaults_, visibility_};
};

TEST_F(DeskEndToEnd, StickerComesBackBelowWindowsAndADragSavesItsNewPlace) {
    const auto display = screens_.displays().at(0);
    ASSERT_TRUE(display.uuid);
    const std::string id = "0F0F0F0F-0000-4000-8000-000000000001";
    PlacementStore::save({{id, "st_starter_ball", *display.uuid, 400, 300, 150, 0}});

    Desktop desktop({starter()}, PopularBoard(), true,
                    {screens_, StickerPanel::factory(panels_, services_), art_, defaults_, clock_});
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.window(id) && desktop.window(id)->isVisible(); }, 10000));
    auto* panel = dynamic_cast<QWidget*>(desktop.window(id));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    const auto centredAt = [&](QPoint wanted) {
        return (panel->frameGeometry().center() - wanted).manhattanLength() <= 2;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return centredAt({400, 300}); }, 5000)) << panel->frameGeometry().center().x()
                                                                           << "," << panel->frameGeometry().center().y();

    // An ordinary window over the sticker covers it.
    QWidget ordinary;
    ordinary.setGeometry(250, 150, 300, 300);
    ordinary.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ordinary));
    const Point at = QtScreens::fromQt(QPointF(400, 300));
    const auto ordinaryId = static_cast<DesktopSurroundings::WindowNumber>(ordinary.winId());
    const auto panelId = static_cast<DesktopSurroundings::WindowNumber>(panel->winId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return surroundings_.windowAt(at, 0) == ordinaryId; }, 5000));
    EXPECT_EQ(surroundings_.windowAt(at, ordinaryId), panelId);
    ordinary.hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return surroundings_.windowAt(at, 0) == panelId; }, 5000));

    // Drag it by its middle with the real pointer.
    ASSERT_TRUE(xdotool(args({"mousemove", "400", "300"})));
    ASSERT_TRUE(xdotool(args({"mousedown", "1"})));
    ASSERT_TRUE(xdotool(args({"mousemove", "420", "310"})));
    ASSERT_TRUE(xdotool(args({"mousemove", "600", "500"})));
    ASSERT_TRUE(xdotool(args({"mouseup", "1"})));

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto saved = PlacementStore::load();
            return saved.size() == 1 && std::abs(saved[0].x - 600) <= 2 && std::abs(saved[0].y - 500) <= 2;
        },
        10000));
    EXPECT_EQ(PlacementStore::load()[0].id, id);
    EXPECT_EQ(PlacementStore::load()[0].size, 150);
}

// A window that counts the presses it receives.
class PressCounter final : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

bool clickAt(QPoint root) {
    return xdotool({QStringLiteral("mousemove"), QString::number(root.x()), QString::number(root.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

// The window manager takes a restored panel on after its input shape was first set; the shape must
// still hold then, not only after the sticker was first moved.
TEST_F(DeskEndToEnd, ARestoredStickerPassesClicksOnItsClearMarginToTheDesktopBelow) {
    const auto display = screens_.displays().at(0);
    ASSERT_TRUE(display.uuid);
    const std::string id = "0F0F0F0F-0000-4000-8000-000000000002";
    PlacementStore::save({{id, "st_starter_ball", *display.uuid, 400, 300, 150, 0}});

    // A desktop window over the whole screen, below every desk panel, stands for the desktop icons.
    auto x11 = X11Ewmh::connect();
    ASSERT_TRUE(x11);
    PressCounter desktopWindow;
    desktopWindow.setWindowFlags(Qt::FramelessWindowHint);
    desktopWindow.setGeometry(QGuiApplication::primaryScreen()->geometry());
    xcb_ewmh_set_wm_window_type(&x11->atoms(), static_cast<xcb_window_t>(desktopWindow.winId()), 1,
                                &x11->atoms()._NET_WM_WINDOW_TYPE_DESKTOP);
    desktopWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&desktopWindow));

    Desktop desktop({starter()}, PopularBoard(), true,
                    {screens_, StickerPanel::factory(panels_, services_), art_, defaults_, clock_});
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.window(id) && desktop.window(id)->isVisible(); }, 10000));
    auto* panel = dynamic_cast<StickerPanel*>(desktop.window(id));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    const auto panelId = static_cast<DesktopSurroundings::WindowNumber>(panel->winId());
    const Point middle = QtScreens::fromQt(QPointF(400, 300));
    ASSERT_TRUE(QTest::qWaitFor([&] { return surroundings_.windowAt(middle, 0) == panelId; }, 5000))
        << "the panel lies above the desktop window";

    // Just inside the panel's corner the art is far away: the click belongs to the desktop.
    const QPoint corner = panel->geometry().topLeft() + QPoint(6, 6);
    ASSERT_FALSE(panel->view().takesPoint(panel->view().mapFrom(panel, QPoint(6, 6))));
    ASSERT_TRUE(clickAt(corner));
    EXPECT_TRUE(QTest::qWaitFor([&] { return desktopWindow.presses == 1; }, 5000))
        << "the clear margin passes the click on";

    // The middle of the art keeps its clicks.
    ASSERT_TRUE(clickAt({400, 300}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->view().motion().wiggleStart.has_value(); }, 5000))
        << "the sticker took the click and wiggles";
    EXPECT_EQ(desktopWindow.presses, 1);
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST_F(DeskEndToEnd, FiftyPlacedStickersComeBackAndRest) {
    const auto display = screens_.displays().at(0);
    ASSERT_TRUE(display.uuid);
    std::vector<Placement> placements;
    for (int i = 0; i < 50; ++i) {
        char id[40];
        std::snprintf(id, sizeof id, "0F0F0F0F-0000-4000-8000-%012d", i);
        placements.push_back({id, "st_starter_ball", *display.uuid, 80.0 + (i % 10) * 130, 80.0 + (i / 10) * 150,
                              120, (i % 7) - 3.0});
    }
    PlacementStore::save(placements);
    // A pointer resting on a sticker keeps its shine moving; park it where no sticker is.
    ASSERT_TRUE(xdotool(args({"mousemove", "1435", "895"})));
    Desktop desktop({starter()}, PopularBoard(), true,
                    {screens_, StickerPanel::factory(panels_, services_), art_, defaults_, clock_});
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.windowCount() == 50; }, 20000));
    const auto resting = [&] {
        for (const auto& p : placements)
            if (auto* panel = dynamic_cast<StickerPanel*>(desktop.window(p.id)); !panel || panel->view().isRunning())
                return false;
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(resting, 5000));
    QTest::qWait(1000);   // the first paints of fifty windows settle

    // At rest nothing ticks: what the process spends now is the test's own waiting, reported for the
    // record rather than judged here.
    const double before = cpuSeconds();
    QTest::qWait(3000);
    const double spent = cpuSeconds() - before;
    RecordProperty("cpu_seconds_in_3s_at_rest", std::to_string(spent));
    std::fprintf(stderr, "50 resting stickers: %.3f s of CPU in 3 s\n", spent);
    EXPECT_TRUE(resting());
    EXPECT_FALSE(visibility_.timerRunning());
    // For a look at the desk: QUILLORY_DESK_SCREENSHOT=<png>.
    if (const auto path = qEnvironmentVariable("QUILLORY_DESK_SCREENSHOT"); !path.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(path);
}

// The menu with the real pointer and keyboard: Size → Small saves the new size; Peel Off takes the
// placement off the desk and out of placements.json.
TEST_F(DeskEndToEnd, TheRightClickMenuResizesAndPeelsOff) {
    const auto display = screens_.displays().at(0);
    ASSERT_TRUE(display.uuid);
    const std::string id = "0F0F0F0F-0000-4000-8000-000000000002";
    PlacementStore::save({{id, "st_starter_ball", *display.uuid, 400, 300, 150, 0}});
    Desktop desktop({starter()}, PopularBoard(), true,
                    {screens_, StickerPanel::factory(panels_, services_), art_, defaults_, clock_});
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.window(id) && desktop.window(id)->isVisible(); }, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dynamic_cast<QWidget*>(desktop.window(id))));

    ASSERT_TRUE(xdotool(args({"mousemove", "400", "300"})));
    ASSERT_TRUE(xdotool(args({"click", "3"})));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
    // Size is the first item; its submenu opens on its first size, Small.
    ASSERT_TRUE(xdotool(args({"key", "Down", "Right", "Return"})));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto saved = PlacementStore::load();
            return saved.size() == 1 && saved[0].size == 110;
        },
        10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.window(id) && desktop.window(id)->isVisible(); }, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dynamic_cast<QWidget*>(desktop.window(id))));
    QTest::qWait(300);

    ASSERT_TRUE(xdotool(args({"mousemove", "400", "300"})));
    ASSERT_TRUE(xdotool(args({"click", "3"})));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
    // Peel Off is the last item.
    ASSERT_TRUE(xdotool(args({"key", "Up", "Return"})));
    EXPECT_TRUE(QTest::qWaitFor([] { return PlacementStore::load().empty(); }, 10000));
    EXPECT_TRUE(desktop.placements().empty());
}
}
