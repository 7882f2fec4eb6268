// Desk panels and the surroundings on a real X server with a real window manager: the hints must
// make openbox keep a panel below ordinary windows, raise it when floating, and let clicks through
// the holes of its input shape. Run through with-x11; elsewhere every test skips.
#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

#include <xcb/shape.h>

#include "platform/linux/QtScreens.h"
#include "platform/linux/X11DeskPanels.h"
#include "platform/linux/X11DesktopSurroundings.h"
#include "platform/linux/X11Ewmh.h"

namespace {

// A bound, not a pause: a loaded machine may take seconds to have openbox take on the first window.
constexpr int kWaitMs = 20000;
using Ids = std::vector<std::uint32_t>;

class PressCounter : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

DesktopSurroundings::WindowNumber numberOf(const QWidget& widget) {
    return static_cast<DesktopSurroundings::WindowNumber>(widget.winId());
}

// A widget-local point as the desk's global point, and as the X root pixel xdotool wants.
Point globalPoint(const QWidget& widget, QPoint local) { return QtScreens::fromQt(QPointF(widget.mapToGlobal(local))); }

bool clickAt(const QWidget& widget, QPoint local) {
    const QPoint root = widget.mapToGlobal(local) * widget.devicePixelRatio();
    return QProcess::execute("xdotool", {"mousemove", QString::number(root.x()), QString::number(root.y()), "click",
                                         "1"}) == 0;
}

class X11Desk : public ::testing::Test {
protected:
    static constexpr Qt::WindowFlags kStickerFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;

    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs an X display (run through tests/platform/with-x11)";
        x11 = X11Ewmh::connect();
        ASSERT_TRUE(x11);
        panels = std::make_unique<X11DeskPanels>();
        surroundings = std::make_unique<X11DesktopSurroundings>();
    }

    // A sticker-like window: frameless, a tool, never focused, made a desk panel before it is mapped.
    std::unique_ptr<PressCounter> showPanel(QRect geometry, Qt::WindowFlags flags = kStickerFlags) {
        auto panel = std::make_unique<PressCounter>(nullptr, flags);
        panel->setAttribute(Qt::WA_ShowWithoutActivating);
        panel->setGeometry(geometry);
        panels->makeDeskPanel(panel->winId());
        panel->show();
        waitUntilListed(*panel);
        return panel;
    }

    std::unique_ptr<PressCounter> showOrdinary(QRect geometry) {
        auto window = std::make_unique<PressCounter>();
        window->setGeometry(geometry);
        window->show();
        waitUntilListed(*window);
        return window;
    }

    // Mapped by the window manager and in its stacking list: from here on the window is on screen.
    void waitUntilListed(const QWidget& widget) {
        const auto number = numberOf(widget);
        EXPECT_TRUE(QTest::qWaitFor([&] { return listed(number) && viewable(number); }, kWaitMs));
    }

    bool viewable(DesktopSurroundings::WindowNumber number) const {
        const auto window = static_cast<xcb_window_t>(number);
        auto attributes =
            x11->takeReply(xcb_get_window_attributes_reply, xcb_get_window_attributes(x11->connection(), window));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    bool listed(DesktopSurroundings::WindowNumber number) const {
        auto stacking =
            x11->listProperty(x11->root(), x11->atoms()._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW).value_or(Ids{});
        return std::ranges::find(stacking, static_cast<std::uint32_t>(number)) != stacking.end();
    }

    std::vector<std::uint32_t> states(const QWidget& widget) const {
        return x11->listProperty(static_cast<xcb_window_t>(widget.winId()), x11->atoms()._NET_WM_STATE, XCB_ATOM_ATOM)
            .value_or(Ids{});
    }

    Ids supported() const {
        return x11->listProperty(x11->root(), x11->atoms()._NET_SUPPORTED, XCB_ATOM_ATOM).value_or(Ids{});
    }

    void switchToDesktop(std::uint32_t desktop) {
        xcb_ewmh_request_change_current_desktop(&x11->atoms(), 0, desktop, XCB_CURRENT_TIME);
        xcb_flush(x11->connection());
    }

    static bool has(const std::vector<std::uint32_t>& list, std::uint32_t item) {
        return std::ranges::find(list, item) != list.end();
    }

    std::unique_ptr<X11Ewmh> x11;
    std::unique_ptr<X11DeskPanels> panels;
    std::unique_ptr<X11DesktopSurroundings> surroundings;
};

TEST_F(X11Desk, PanelIsBelowAndOutOfTheTaskBar) {
    auto panel = showPanel({200, 200, 160, 160});
    const auto& atoms = x11->atoms();
    const auto wmStates = states(*panel);
    for (auto state : {atoms._NET_WM_STATE_BELOW, atoms._NET_WM_STATE_SKIP_TASKBAR, atoms._NET_WM_STATE_SKIP_PAGER})
        EXPECT_TRUE(has(wmStates, state)) << "state atom " << state;
    EXPECT_FALSE(has(wmStates, atoms._NET_WM_STATE_ABOVE));
    // Window managers without a sticky state (openbox) keep the state list to what they know.
    if (has(supported(), atoms._NET_WM_STATE_STICKY)) {
        EXPECT_TRUE(has(wmStates, atoms._NET_WM_STATE_STICKY));
    }
}

// The panel refuses the keyboard even when the toolkit was not told so.
TEST_F(X11Desk, PanelNeverTakesTheKeyboard) {
    for (auto flags : {kStickerFlags, Qt::WindowFlags(Qt::Tool | Qt::FramelessWindowHint)}) {
        auto panel = showPanel({200, 200, 160, 160}, flags);
        const auto window = static_cast<xcb_window_t>(panel->winId());
        const auto hints = x11->listProperty(window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS).value_or(Ids{});
        ASSERT_GE(hints.size(), 2u);
        EXPECT_TRUE(hints[0] & 1) << "the input hint is set, flags " << flags;
        EXPECT_EQ(hints[1], 0u) << "and says no keyboard input, flags " << flags;
    }
}

TEST_F(X11Desk, PanelStaysOnScreenOnEveryDesktop) {
    auto panel = showPanel({200, 200, 160, 160});
    auto ordinary = showOrdinary({500, 200, 160, 160});
    const auto& atoms = x11->atoms();
    EXPECT_EQ(x11->listProperty(static_cast<xcb_window_t>(panel->winId()), atoms._NET_WM_DESKTOP, XCB_ATOM_CARDINAL)
                  .value_or(Ids{}),
              Ids{0xFFFFFFFF});
    const auto desktops = x11->listProperty(x11->root(), atoms._NET_NUMBER_OF_DESKTOPS, XCB_ATOM_CARDINAL).value_or(Ids{});
    if (desktops.empty() || desktops.front() < 2)
        GTEST_SKIP() << "the window manager keeps a single desktop";

    switchToDesktop(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !viewable(numberOf(*ordinary)); }, kWaitMs));
    EXPECT_TRUE(viewable(numberOf(*panel)));
    switchToDesktop(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewable(numberOf(*ordinary)); }, kWaitMs));
}

TEST_F(X11Desk, OrdinaryWindowCoversThePanelWhichFloatsAboveAndSettlesBack) {
    auto panel = showPanel({300, 300, 160, 160});
    auto ordinary = showOrdinary({200, 200, 400, 400});
    const auto inside = globalPoint(*panel, {80, 80});
    const auto beside = globalPoint(*ordinary, {10, 10});   // on the ordinary window, off the panel
    ASSERT_TRUE(ordinary->geometry().contains(panel->geometry())) << "the ordinary window must cover the panel";

    EXPECT_TRUE(QTest::qWaitFor([&] { return surroundings->windowAt(inside, 0) == numberOf(*ordinary); }, kWaitMs));
    EXPECT_EQ(surroundings->windowAt(inside, numberOf(*ordinary)), numberOf(*panel));
    EXPECT_EQ(surroundings->windowAt(inside, numberOf(*panel)), 0) << "nothing but the root lies under the panel";
    EXPECT_EQ(surroundings->windowAt(beside, numberOf(*ordinary)), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return surroundings->levelOf(numberOf(*panel)) == WindowLevel::desk; }, kWaitMs));
    EXPECT_EQ(surroundings->levelOf(numberOf(*ordinary)), WindowLevel::normal);

    panels->setFloating(panel->winId(), true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return surroundings->windowAt(inside, 0) == numberOf(*panel); }, kWaitMs));
    EXPECT_EQ(surroundings->windowAt(inside, numberOf(*panel)), numberOf(*ordinary));
    EXPECT_TRUE(QTest::qWaitFor([&] { return surroundings->levelOf(numberOf(*panel)) == WindowLevel::floating; }, kWaitMs));
    EXPECT_FALSE(has(states(*panel), x11->atoms()._NET_WM_STATE_BELOW));

    panels->setFloating(panel->winId(), false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return surroundings->windowAt(inside, 0) == numberOf(*ordinary); }, kWaitMs));
    // The window manager may restack before it writes the new state.
    EXPECT_TRUE(QTest::qWaitFor([&] { return surroundings->levelOf(numberOf(*panel)) == WindowLevel::desk; }, kWaitMs));
    EXPECT_FALSE(has(states(*panel), x11->atoms()._NET_WM_STATE_ABOVE));
}

TEST_F(X11Desk, NothingIsKnownOfAPointOffEveryWindowOrOfAWindowThatIsGone) {
    auto panel = showPanel({100, 100, 100, 100});
    EXPECT_EQ(surroundings->windowAt(globalPoint(*panel, {300, 300}), 0), 0);

    DesktopSurroundings::WindowNumber gone = 0;
    {
        auto closed = showOrdinary({400, 400, 100, 100});
        gone = numberOf(*closed);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !listed(gone); }, kWaitMs));
    EXPECT_EQ(surroundings->levelOf(gone), std::nullopt);
    EXPECT_EQ(surroundings->levelOf(0), std::nullopt);
    // A window that is not on screen hides nothing: under it lies whatever is on top.
    EXPECT_EQ(surroundings->windowAt(globalPoint(*panel, {50, 50}), gone), numberOf(*panel));
}

// The panel floats above the ordinary window so that every click would reach it without a shape.
TEST_F(X11Desk, ClicksReachThePanelOnlyInsideItsInputShape) {
    auto ordinary = showOrdinary({200, 200, 400, 400});
    auto panel = showPanel({300, 300, 160, 160});
    panels->setFloating(panel->winId(), true);
    const auto inside = globalPoint(*panel, {80, 80});
    ASSERT_TRUE(QTest::qWaitFor([&] { return surroundings->windowAt(inside, 0) == numberOf(*panel); }, kWaitMs));

    panels->setInputShape(panel->winId(), {{40, 40, 80, 80}});
    const QPoint inSpan{60, 60}, inHole{10, 10};
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return surroundings->windowAt(globalPoint(*panel, inHole), 0) == numberOf(*ordinary); }, kWaitMs))
        << "the hole shows the window below";
    EXPECT_EQ(surroundings->windowAt(globalPoint(*panel, inSpan), 0), numberOf(*panel));

    ASSERT_TRUE(clickAt(*panel, inHole));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ordinary->presses == 1; }, kWaitMs)) << "the hole passes the click on";
    ASSERT_TRUE(clickAt(*panel, inSpan));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->presses == 1; }, kWaitMs)) << "the span takes the click";
    EXPECT_EQ(ordinary->presses, 1);

    panels->setInputShape(panel->winId(), {});
    ASSERT_TRUE(clickAt(*panel, inSpan));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ordinary->presses == 2; }, kWaitMs)) << "no spans, no input";
    EXPECT_EQ(panel->presses, 1);

    panels->clearInputShape(panel->winId());
    ASSERT_TRUE(clickAt(*panel, inHole));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->presses == 2; }, kWaitMs)) << "the whole window takes input again";
    EXPECT_EQ(ordinary->presses, 2);
}


// A panel restored at start-up gets its shape before the window manager takes it on (reparents it
// into a frame of its own); the shape must hold from the first click, not only after a change.
TEST_F(X11Desk, AnInputShapeSetBeforeTheWindowIsMappedHoldsOnceItIsManaged) {
    auto ordinary = showOrdinary({200, 200, 400, 400});
    auto panel = std::make_unique<PressCounter>(nullptr, kStickerFlags);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setGeometry({300, 300, 160, 160});
    panels->makeDeskPanel(panel->winId());
    panels->setFloating(panel->winId(), true);
    panels->setInputShape(panel->winId(), {{40, 40, 80, 80}});
    panel->show();
    waitUntilListed(*panel);
    const QPoint inSpan{60, 60}, inHole{10, 10};
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return surroundings->windowAt(globalPoint(*panel, inSpan), 0) == numberOf(*panel); }, kWaitMs))
        << "the panel floats above the ordinary window";
    // The window manager may still be framing the panel; once it has, the hole must show through.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return surroundings->windowAt(globalPoint(*panel, inHole), 0) == numberOf(*ordinary); }, kWaitMs))
        << "the hole shows the window below once the panel is framed";

    ASSERT_TRUE(clickAt(*panel, inHole));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ordinary->presses == 1; }, kWaitMs)) << "the hole passes the click on";
    ASSERT_TRUE(clickAt(*panel, inSpan));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->presses == 1; }, kWaitMs)) << "the span takes the click";
    EXPECT_EQ(ordinary->presses, 1);
}

}

// A bare window manager paints a panel's clear margins black; with no compositor the panel's visible
// shape follows its input shape, and a carried panel (no input shape) shows its whole square again.
TEST_F(X11Desk, WithoutACompositorThePanelShowsOnlyItsShape) {
    ASSERT_FALSE(x11->hasCompositor()) << "with-x11 runs no compositor";
    auto panel = showPanel({300, 300, 160, 160});
    const auto window = static_cast<xcb_window_t>(panel->winId());
    auto bounding = [&] {
        std::vector<QRect> rects;
        auto reply = x11->takeReply(xcb_shape_get_rectangles_reply,
                                    xcb_shape_get_rectangles(x11->connection(), window, XCB_SHAPE_SK_BOUNDING));
        if (!reply) return rects;
        const auto* r = xcb_shape_get_rectangles_rectangles(reply.get());
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
            rects.emplace_back(r[i].x, r[i].y, r[i].width, r[i].height);
        return rects;
    };
    panels->setInputShape(panel->winId(), {{40, 40, 80, 80}, {20, 130, 30, 10}});
    EXPECT_EQ(bounding(), (std::vector<QRect>{{40, 40, 80, 80}, {20, 130, 30, 10}}));
    panels->clearInputShape(panel->winId());
    EXPECT_EQ(bounding(), (std::vector<QRect>{{0, 0, 160, 160}})) << "a carried panel shows its whole square";
}

// The window system tells when another window comes, moves or goes, and says nothing while all
// rests: the hover watch relies on both.
TEST_F(X11Desk, ChangesOfOtherWindowsAreToldAndQuietIsQuiet) {
    ASSERT_TRUE(surroundings->tellsChanges());
    auto panel = showPanel({100, 100, 100, 100});
    int told = 0;
    surroundings->onChange([&] { ++told; });
    QTest::qWait(300);   // let what the panel's own showing stirred up pass
    told = 0;
    QTest::qWait(500);
    EXPECT_EQ(told, 0) << "nothing moved";

    auto ordinary = showOrdinary({150, 150, 200, 200});
    EXPECT_TRUE(QTest::qWaitFor([&] { return told > 0; }, kWaitMs)) << "a window came";
    told = 0;
    ordinary->move(400, 300);
    EXPECT_TRUE(QTest::qWaitFor([&] { return told > 0; }, kWaitMs)) << "a window moved";
    told = 0;
    ordinary->hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return told > 0; }, kWaitMs)) << "a window went";

    surroundings->onChange({});
    told = 0;
    ordinary->show();
    QTest::qWait(300);
    EXPECT_EQ(told, 0) << "an empty handler stops the telling";
}

// A panel along the bottom edge (trayer, with its strut) takes its height off the area stickers are
// lined up in; the display's frame stays whole.
TEST_F(X11Desk, APanelsStrutIsLeftOutOfTheDisplaysFreeArea) {
    if (QStandardPaths::findExecutable("trayer").isEmpty()) GTEST_SKIP() << "trayer is not installed";
    constexpr int kHeight = 32;
    QProcess trayer;
    trayer.start("trayer", {"--edge", "bottom", "--height", QString::number(kHeight), "--SetDockType", "true",
                            "--SetPartialStrut", "true", "--widthtype", "percent", "--width", "100"});
    ASSERT_TRUE(trayer.waitForStarted(kWaitMs));
    const QRect whole = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::primaryScreen()->availableGeometry() != whole; }, kWaitMs));
    const DeskDisplay display = QtScreens().displays().front();
    EXPECT_EQ(display.frame, QtScreens::fromQt(QRectF(whole)));
    ASSERT_TRUE(display.visibleFrame);
    EXPECT_EQ(display.visible().minY(), display.frame.minY() + kHeight) << "the bottom panel's strip is left out";
    EXPECT_EQ(display.visible().maxY(), display.frame.maxY());
    EXPECT_EQ(display.visible().width, display.frame.width);
    trayer.terminate();
    trayer.waitForFinished(kWaitMs);
}

// Real windows need a QApplication, not the QCoreApplication of the shared test main.
TEST(X11DeskElsewhere, WithoutAnXDisplayEveryCallDoesNothing) {
    if (QGuiApplication::platformName() == "xcb")
        GTEST_SKIP() << "only for other platforms";
    QWidget widget;
    X11DeskPanels panels;
    panels.makeDeskPanel(widget.winId());
    panels.setFloating(widget.winId(), true);
    panels.setInputShape(widget.winId(), {{0, 0, 1, 1}});
    panels.clearInputShape(widget.winId());
    X11DesktopSurroundings surroundings;
    EXPECT_EQ(surroundings.windowAt({10, 10}, 0), 0);
    EXPECT_EQ(surroundings.levelOf(numberOf(widget)), std::nullopt);
    EXPECT_FALSE(surroundings.tellsChanges());
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
