// Pushing desktop icons out from under stickers: the geometry as pure rules, and the pusher on its
// worker over an icon-layer double and fixed screens.
#include "Desk/services/IconPusher.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

#include "Desk/core/Settings.h"
#include "support/ForeignWords.h"
#include "support/TempDir.h"
#include "Market/services/Toast.h"
#include "support/TraceCapture.h"
#include "platform/testing/FixedScreens.h"
#include "platform/linux/LinuxDesktopIcons.h"
#include "platform/testing/MemoryDesktopIcons.h"

namespace {
using Icon = IconPusher::Icon;
using Moves = IconPusher::Moves;

// One 1440×900 main display: the same frame in both coordinate systems. Usable: x 40–1400, y 74–850.
const Rect kMainFrame{0, 0, 1440, 900};
const std::vector<Rect> kDisplays = {kMainFrame};

Moves planFor(const std::vector<Rect>& stickers, std::vector<Icon>& icons) {
    return IconPusher::plan(stickers, icons, kDisplays);
}

class IconPusherTest : public ::testing::Test {
protected:
    IconPusherTest() {
        Toast::setPresenter([this](const Toast::Message& message) { toasts.push_back(message); });
        Settings::setPushIcons(true, defaults);
    }
    ~IconPusherTest() override { Toast::setPresenter({}); }

    // Waits for the worker, then lets the toasts it sent to the main thread arrive.
    void settle(IconPusher& which) {
        which.waitUntilIdle();
        QCoreApplication::processEvents();
    }
    // A global (y up) rectangle from one given in the icon layer's coordinates on the main display.
    static Rect global(Rect iconLayer) { return IconPusher::toIconLayer(iconLayer, kMainFrame.maxY()); }

    TempDir dir;
    UserDefaults defaults{dir.path(), "icons"};
    FixedScreens screens{{DeskDisplay{std::nullopt, kMainFrame, 2, "Main"}}};
    MemoryDesktopIcons icons;
    std::vector<Toast::Message> toasts;
    std::unique_ptr<IconPusher> pusher = std::make_unique<IconPusher>(icons, screens, defaults);
};
}  // namespace

// ---- Geometry

TEST(IconPusherRules, ConvertsBetweenYUpAndYDown) {
    EXPECT_EQ(IconPusher::toIconLayer({100, 700, 50, 80}, 900), (Rect{100, 120, 50, 80}));
    // A display above the main one lies at negative y in the icon layer.
    EXPECT_EQ(IconPusher::toIconLayer({0, 900, 1920, 1080}, 900), (Rect{0, -1080, 1920, 1080}));
}

TEST(IconPusherRules, AnIconDeadCentreGoesRight) {
    std::vector<Icon> icons = {{"Report.pdf", {600, 400}}, {"Far away", {100, 800}}};
    // Zone: 482–718 × 282–518, centre (600, 400); the box must clear 718 by half its width.
    EXPECT_EQ(planFor({{500, 300, 200, 200}}, icons), (Moves{{"Report.pdf", {758, 400}}}));
    EXPECT_EQ(icons[1].position, (Point{100, 800}));
}

TEST(IconPusherRules, PushesAwayFromTheZoneCentreAlongTheShorterWayOut) {
    std::vector<Icon> icons = {{"a", {620, 330}}};
    // D = (20, -70): U ≈ (0.2747, -0.9615); out through the top (282 - 50) after 101.9 points.
    const auto moves = planFor({{500, 300, 200, 200}}, icons);
    EXPECT_EQ(moves, (Moves{{"a", {648, 232}}}));
}

TEST(IconPusherRules, NearTheEdgeTakesTheNearestSpotInsideOrClamps) {
    struct Case { const char* name; Rect sticker; Point icon; Point expected; };
    const Case cases[] = {
        // Straight on would be x 1448, past the usable 1400: left (1192) beats up and down (168 away).
        {"nearest inside", {1250, 300, 140, 200}, {1330, 400}, {1192, 400}},
        // The sticker covers the display: no candidate inside, so the straight push is clamped.
        {"none inside", {0, 0, 1440, 900}, {1300, 400}, {1400, 383}},
        // Straight up would leave the usable area at the top: the spot below the zone is nearest.
        {"above the usable area", {600, 60, 200, 100}, {700, 100}, {700, 228}},
    };
    for (const auto& c : cases) {
        std::vector<Icon> icons = {{"i", c.icon}};
        EXPECT_EQ(planFor({c.sticker}, icons), (Moves{{"i", c.expected}})) << c.name;
    }
}

TEST(IconPusherRules, LaterStickersSeeMovedIconsAndTheLastPositionWins) {
    std::vector<Icon> icons = {{"Notes", {500, 400}}};
    // Out of the first zone to the right (658), which lies in the second zone: back left of it (562).
    const auto moves = planFor({{400, 300, 200, 200}, {620, 300, 200, 200}}, icons);
    EXPECT_EQ(moves, (Moves{{"Notes", {562, 400}}}));
    EXPECT_EQ(icons[0].position, (Point{562, 400}));
}

TEST(IconPusherRules, BoxesThatOnlyTouchTheZoneStay) {
    // Zone 482–718: a box reaching exactly to 482 (centre 442) does not overlap it.
    std::vector<Icon> icons = {{"touching", {442, 400}}, {"overlapping", {443, 400}}};
    const auto moves = planFor({{500, 300, 200, 200}}, icons);
    EXPECT_FALSE(moves.contains("touching"));
    EXPECT_TRUE(moves.contains("overlapping"));
}

TEST(IconPusherRules, ParsesListingLinesOfNameAndTwoNumbers) {
    const auto icons = IconPusher::parseListing("Report.pdf\t120\t80\n"
                                                "\n"
                                                "two parts\t10\n"
                                                "four\tparts\t1\t2\n"
                                                "words\tten\t20\n"
                                                "Photo 2.png\t-35.5\t1e2\n"
                                                "trailing\t5\t6x\n"
                                                "last\t7\t8");
    EXPECT_EQ(icons, (std::vector<Icon>{{"Report.pdf", {120, 80}}, {"Photo 2.png", {-35.5, 100}}, {"last", {7, 8}}}));
}

// ---- The pusher

TEST_F(IconPusherTest, APushMovesTheIconsUnderTheGluedSticker) {
    icons.setIcons({{"Report.pdf", {600, 400}}, {"Elsewhere", {100, 800}}});
    TraceCapture trace;
    pusher->push(global({500, 300, 200, 200}));
    settle(*pusher);

    ASSERT_EQ(icons.moves().size(), 1u);
    ASSERT_EQ(icons.moves()[0].size(), 1u);
    EXPECT_EQ(icons.moves()[0][0].name, "Report.pdf");
    EXPECT_EQ(icons.moves()[0][0].position, (Point{758, 400}));
    EXPECT_EQ(trace.linesStartingWith("icons: "), std::vector<std::string>{"icons: moved 1 icon(s)"});
    EXPECT_TRUE(toasts.empty());
}

TEST_F(IconPusherTest, NothingRunsWhileTheSettingIsOff) {
    Settings::setPushIcons(false, defaults);
    icons.setIcons({{"Report.pdf", {600, 400}}});
    pusher->push(global({500, 300, 200, 200}));
    settle(*pusher);
    EXPECT_EQ(icons.requests(), 0);
}

TEST_F(IconPusherTest, PushWithNoIconUnderneathSendsNoMove) {
    icons.setIcons({{"Elsewhere", {100, 800}}});
    TraceCapture trace;
    pusher->push(global({500, 300, 200, 200}));
    settle(*pusher);
    EXPECT_TRUE(icons.moves().empty());
    EXPECT_EQ(trace.linesStartingWith("icons: "), std::vector<std::string>{"icons: none under 1 sticker(s)"});
}

TEST_F(IconPusherTest, AFailedMoveIsTracedAndCountsNothing) {
    icons.setIcons({{"Report.pdf", {600, 400}}});
    icons.failMove(DesktopIcons::Error{-10004, "A privilege violation occurred."});
    TraceCapture trace;
    pusher->enable({global({500, 300, 200, 200})});
    settle(*pusher);
    EXPECT_EQ(trace.linesStartingWith("icons: "),
              (std::vector<std::string>{"icons: turned on; 1 sticker(s) on the desktop",
                                        "icons: desktop arrangement not arranged",
                                        "icons: the file manager refused (-10004): A privilege violation occurred.",
                                        "icons: could not move 1 icon(s)"}));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].title, "Icons will move out of the way");
}

TEST_F(IconPusherTest, EnablingReportsWhatMoved) {
    struct Case { std::vector<MemoryDesktopIcons::Icon> icons; QString title; std::optional<QString> detail; };
    const Case cases[] = {
        {{{"a", {600, 400}}, {"b", {560, 350}}}, "Moved 2 icons out of the way", std::nullopt},
        {{{"far", {100, 800}}}, "Icons will move out of the way", "When you place a sticker over them."},
    };
    for (const auto& c : cases) {
        icons.setIcons(c.icons);
        toasts.clear();
        pusher->enable({global({500, 300, 200, 200})});
        settle(*pusher);
        ASSERT_EQ(toasts.size(), 1u) << c.title.toStdString();
        EXPECT_EQ(toasts[0].title, c.title);
        EXPECT_EQ(toasts[0].detail, c.detail);
        EXPECT_EQ(toasts[0].symbol, "square.grid.3x3");
        EXPECT_DOUBLE_EQ(toasts[0].seconds, 1.8);
    }
}

TEST_F(IconPusherTest, ASortedDesktopMovesNothing) {
    struct Case { const char* arrangement; bool sorted; };
    for (auto [arrangement, sorted] : {Case{"arranged by name", true}, Case{"kind arrangement", true},
                                       Case{"narr", false}, Case{"grda", false}, Case{"not arranged", false},
                                       Case{"snap to grid", false}, Case{"", false}}) {
        icons.setIcons({{"Report.pdf", {600, 400}}});
        icons.setArrangement(arrangement);
        const auto movesBefore = icons.moves().size();
        toasts.clear();
        pusher->enable({global({500, 300, 200, 200})});
        settle(*pusher);
        ASSERT_EQ(toasts.size(), 1u) << arrangement;
        EXPECT_EQ(toasts[0].title == "Your desktop is kept sorted", sorted) << arrangement;
        EXPECT_EQ(icons.moves().size(), movesBefore + (sorted ? 0 : 1)) << arrangement;
        if (sorted) {
            EXPECT_EQ(toasts[0].detail, "In the file manager, click the desktop, then View → Sort By → None.");
            EXPECT_EQ(toasts[0].symbol, "square.grid.3x3");
        }
    }
}

// No Linux desktop lets another program move its icons: the toast says so, and sends the user
// nowhere to allow it.
TEST_F(IconPusherTest, OnLinuxEnablingSaysIconsCannotBeMoved) {
    LinuxDesktopIcons desktop;
    IconPusher onLinux(desktop, screens, defaults);
    TraceCapture trace;
    onLinux.enable({global({500, 300, 200, 200})});
    settle(onLinux);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].title, "Quillory can't move the file manager's icons");
    EXPECT_EQ(toasts[0].detail, "This desktop offers no way to move them.");
    EXPECT_EQ(ForeignWords::in(toasts[0].title + *toasts[0].detail), QString());
    EXPECT_EQ(toasts[0].symbol, "exclamationmark.triangle");
    EXPECT_DOUBLE_EQ(toasts[0].seconds, 1.8);
    EXPECT_EQ(trace.linesStartingWith("icons: "),
              (std::vector<std::string>{"icons: turned on; 1 sticker(s) on the desktop",
                                        "icons: the file manager refused (-1): icons cannot be moved on this desktop"}));
}

TEST_F(IconPusherTest, RefusedPermissionOpensTheSettingsPage) {
    icons.failCount(DesktopIcons::Error{-1743, std::string(130, 'x')});
    TraceCapture trace;
    pusher->enable({});
    settle(*pusher);
    EXPECT_EQ(icons.settingsOpened(), 1);
    EXPECT_TRUE(icons.moves().empty());
    // The icon layer's message is cut to 120 characters.
    EXPECT_EQ(trace.linesStartingWith("icons: the file manager refused"),
              std::vector<std::string>{"icons: the file manager refused (-1743): " + std::string(120, 'x')});
}

TEST_F(IconPusherTest, JobsRunInTheOrderQueued) {
    icons.setIcons({{"Notes", {500, 400}}});
    pusher->push(global({400, 300, 200, 200}));
    pusher->push(global({620, 300, 200, 200}));
    settle(*pusher);
    ASSERT_EQ(icons.moves().size(), 2u);
    EXPECT_EQ(icons.moves()[0][0].position, (Point{658, 400}));
    EXPECT_EQ(icons.moves()[1][0].position, (Point{562, 400}));
}
