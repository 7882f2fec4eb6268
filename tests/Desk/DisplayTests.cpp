// Display lookup and the placement-point geometry, and the Qt screens in the desk's coordinates.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "Desk/core/Display.h"
#include "Base/core/Uuid.h"
#include "platform/linux/QtScreens.h"

static void PrintTo(const Point& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }

namespace {
const std::string kMainId = "37D8832A-2D66-02CA-B9F7-8F30A301B230";
const std::string kSideId = "5A3F6C1E-0B7D-4E2A-9C8B-1D2E3F4A5B6C";

DeskDisplay mainDisplay() { return {kMainId, {0, 0, 1440, 900}, 2, "Built-in"}; }
DeskDisplay sideDisplay() { return {kSideId, {1440, -200, 1920, 1080}, 1, "Side"}; }
DeskDisplay anonymous() { return {std::nullopt, {-800, 0, 800, 600}, 1, "Projector"}; }

bool hasGuiApp() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }
}

TEST(Displays, GlobalClampsInsideTheDisplay) {
    struct Case {
        const char* name;
        DeskDisplay display;
        Point placement;
        double margin;
        Point global;
    };
    const Case cases[] = {
        {"near the top-left corner", mainDisplay(), {10, 10}, 75, {75, 825}},
        {"beyond the right edge", mainDisplay(), {2000, 450}, 75, {1365, 450}},
        {"below the bottom edge", mainDisplay(), {700, 5000}, 50, {700, 50}},
        {"inside, unchanged", mainDisplay(), {700, 300}, 75, {700, 600}},
        {"offset display, no margin", sideDisplay(), {100, 100}, 0, {1540, 780}},
        // Raised to the margin first, then lowered to the far bound: ends at W − m, below m.
        {"margin wider than half the width", mainDisplay(), {10, 450}, 800, {640, 800}},
    };
    for (const auto& c : cases) EXPECT_EQ(Displays::global(c.display, c.placement, c.margin), c.global) << c.name;
}

TEST(Displays, LocalIsTheUnclampedInverse) {
    const auto side = sideDisplay();
    EXPECT_EQ(Displays::local(side, {1540, 780}), (Point{100, 100}));
    EXPECT_EQ(Displays::local(side, {1400, 900}), (Point{-40, -20}));   // off the display: no clamping
    for (Point p : {Point{75, 825}, Point{1365, 450}, Point{0.5, 899.5}})
        EXPECT_EQ(Displays::global(mainDisplay(), Displays::local(mainDisplay(), p), 0), p);
}

TEST(Displays, ContainingUsesTheMouseInRectRule) {
    const std::vector<DeskDisplay> displays = {mainDisplay(), sideDisplay(), anonymous()};
    struct Case {
        Point point;
        std::optional<std::string> uuid;   // of the display expected; nullopt for the anonymous one
    };
    const Case cases[] = {
        {{0, 0}, kMainId},            // lower-left corner belongs to the display
        {{1439.9, 899.9}, kMainId},
        {{1440, 450}, kSideId},       // the shared edge goes to the display on the right
        {{1500, -200}, kSideId},
        {{3000, 879}, kSideId},
        {{-1, 10}, std::nullopt},
        {{5000, 5000}, kMainId},      // outside every display: the main one
        {{700, 900}, kMainId},        // the top edge is outside, so falls back to main
    };
    for (const auto& c : cases) {
        auto found = Displays::containing(displays, c.point);
        ASSERT_TRUE(found) << c.point.x << "," << c.point.y;
        EXPECT_EQ(found->uuid, c.uuid) << c.point.x << "," << c.point.y;
    }
    EXPECT_FALSE(Displays::containing({}, {0, 0}));
}

TEST(Displays, WithMatchesTheUuidTextExactly) {
    const std::vector<DeskDisplay> displays = {mainDisplay(), anonymous(), sideDisplay()};
    EXPECT_EQ(Displays::with(displays, kSideId), sideDisplay());
    EXPECT_FALSE(Displays::with(displays, "5a3f6c1e-0b7d-4e2a-9c8b-1d2e3f4a5b6c"));
    EXPECT_FALSE(Displays::with(displays, "00000000-0000-4000-8000-000000000000"));
    EXPECT_FALSE(Displays::with(displays, ""));
}

TEST(QtScreens, FlipsAboutThePrimaryScreensBottomEdge) {
    if (!hasGuiApp()) GTEST_SKIP() << "screens need a QGuiApplication";
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    const double bottom = primary.y() + primary.height();
    const Point p = QtScreens::fromQt(QPointF(primary.x() + 10, primary.y() + 20));
    EXPECT_EQ(p, (Point{10, primary.height() - 20.0}));
    EXPECT_EQ(QtScreens::toQt(p), QPointF(primary.x() + 10, primary.y() + 20));

    const Rect desk = QtScreens::fromQt(QRectF(primary));
    EXPECT_EQ(desk, (Rect{0, 0, double(primary.width()), double(primary.height())}));
    // A window whose bottom edge is 40 above the primary screen's bottom edge.
    const QRectF window(primary.x() + 30.5, bottom - 100, 40, 60);
    const Rect r = QtScreens::fromQt(window);
    EXPECT_EQ(r, (Rect{30.5, 40, 40, 60}));
    EXPECT_EQ(QtScreens::toQt(r), window);
}

TEST(QtScreens, ListsThePrimaryScreenFirstWithAnIdentity) {
    if (!hasGuiApp()) GTEST_SKIP() << "screens need a QGuiApplication";
    const auto displays = QtScreens().displays();
    ASSERT_FALSE(displays.empty());
    const QScreen* primary = QGuiApplication::primaryScreen();
    EXPECT_EQ(displays.front().frame.x, 0);
    EXPECT_EQ(displays.front().frame.y, 0);
    EXPECT_EQ(displays.front().frame.width, primary->geometry().width());
    EXPECT_EQ(displays.front().scale, primary->devicePixelRatio());
    EXPECT_FALSE(displays.front().name.empty());
    ASSERT_TRUE(displays.front().uuid);
    EXPECT_EQ(Uuid::canonical(*displays.front().uuid), displays.front().uuid);
    EXPECT_EQ(QtScreens().displays().front().uuid, displays.front().uuid) << "stable across calls";
    EXPECT_EQ(Displays::with(displays, *displays.front().uuid), displays.front());
}
