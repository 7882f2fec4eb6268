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
        {{0, 0.1}, kMainId},          // just above the lower-left corner
        {{1439.9, 900}, kMainId},     // the top edge belongs to the display
        {{1440, 450}, kSideId},       // the shared edge goes to the display on the right
        {{1500, 880}, kSideId},
        {{3000, 879}, kSideId},
        {{-1, 10}, std::nullopt},
        {{-800, 600}, std::nullopt},  // the anonymous display's top-left corner
        {{5000, 5000}, kMainId},      // outside every display: the main one
        {{1500, -200}, kMainId},      // the side display's bottom edge is outside, so falls back to main
        {{-1, 0}, kMainId},           // so is the anonymous display's
    };
    for (const auto& c : cases) {
        auto found = Displays::containing(displays, c.point);
        ASSERT_TRUE(found) << c.point.x << "," << c.point.y;
        EXPECT_EQ(found->uuid, c.uuid) << c.point.x << "," << c.point.y;
    }
    EXPECT_FALSE(Displays::containing({}, {0, 0}));
}

TEST(Displays, ContainingGivesEachEdgeOfStackedScreensToOneScreen) {
    // Two screens stacked right of the main one. y grows upward, so a screen's top pixel row sits at
    // its maxY and must stay with it rather than go to the screen above.
    const std::string lowerId = "A0000000-0000-4000-8000-000000000001";
    const std::string upperId = "A0000000-0000-4000-8000-000000000002";
    const DeskDisplay lower{lowerId, {1440, 0, 1920, 1080}, 1, "Lower"};
    const DeskDisplay upper{upperId, {1440, 1080, 1920, 1080}, 1, "Upper"};
    const std::vector<DeskDisplay> displays = {mainDisplay(), upper, lower};
    struct Case {
        const char* edge;
        Point point;
        std::string uuid;
    };
    const Case cases[] = {
        {"lower screen, left edge", {1440, 500}, lowerId},
        {"lower screen, right edge", {3360, 500}, kMainId},
        {"lower screen, bottom edge", {2000, 0}, kMainId},
        {"lower screen, just above its bottom edge", {2000, 0.5}, lowerId},
        {"lower screen, top edge (the shared one)", {2000, 1080}, lowerId},
        {"lower screen, its top pixel row", {2000, 1079.5}, lowerId},
        {"upper screen, just above its bottom edge", {2000, 1080.5}, upperId},
        {"upper screen, left edge", {1440, 1500}, upperId},
        {"upper screen, right edge", {3360, 1500}, kMainId},
        {"upper screen, top edge", {2000, 2160}, upperId},
        {"upper screen, above its top edge", {2000, 2160.5}, kMainId},
        {"upper screen, top-left corner", {1440, 2160}, upperId},
        {"lower screen, bottom-left corner", {1440, 0}, kMainId},
    };
    for (const auto& c : cases) {
        auto found = Displays::containing(displays, c.point);
        ASSERT_TRUE(found) << c.edge;
        EXPECT_EQ(found->uuid, c.uuid) << c.edge;
    }
}

TEST(Displays, ContainingKeepsTheTopPixelRowOfAQtScreenOnThatScreen) {
    if (!hasGuiApp()) GTEST_SKIP() << "screens need a QGuiApplication";
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    // A screen stacked on top of the primary one in Qt's coordinates, listed first so that the
    // fallback to the main display cannot hide a wrong answer.
    const DeskDisplay above{kSideId, QtScreens::fromQt(QRectF(primary.translated(0, -primary.height()))), 1, "Above"};
    const DeskDisplay primaryDisplay{kMainId, QtScreens::fromQt(QRectF(primary)), 1, "Primary"};
    const std::vector<DeskDisplay> displays = {above, primaryDisplay};
    const Point topRow = QtScreens::fromQt(QPointF(primary.x() + 5, primary.y()));
    const Point bottomRowAbove = QtScreens::fromQt(QPointF(primary.x() + 5, primary.y() - 1));
    EXPECT_EQ(Displays::containing(displays, topRow)->uuid, kMainId);
    EXPECT_EQ(Displays::containing(displays, bottomRowAbove)->uuid, kSideId);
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
