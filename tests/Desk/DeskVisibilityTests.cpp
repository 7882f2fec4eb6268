// The hover watch: the covering rule on made-up window stacks, the watch's timer, and the desk-hover
// self-test run offscreen.
#include <sstream>

#include <QFontDatabase>
#include <QTest>

#include "Desk/ui/DeskVisibility.h"
#include "Desk/app/DeskVisibilitySelfTest.h"
#include "StickerViewSupport.h"

namespace {
using WindowNumber = DeskVisibility::WindowNumber;

// Made-up window-system answers: `top` lies on top at every point, at `level`.
class DeskVisibilityTest : public StickerViewFixture {
protected:
    void stack(WindowNumber top, std::optional<int> level) {
        surroundings.onWindowAt = [top](Point, WindowNumber) { return top; };
        surroundings.onLevelOf = [level](WindowNumber) { return level; };
    }
};

struct Rule {
    const char* what;
    bool visible;
    WindowNumber window, top;
    std::optional<int> level;
    bool uncovered;
};

TEST_F(DeskVisibilityTest, APointIsUncoveredOnlyBelowTheDeskLevel) {
    const Rule rules[] = {
        {"the sticker itself", true, 7, 7, WindowLevel::desk, true},
        {"nothing under the point", true, 7, 0, std::nullopt, true},
        {"no window (negative)", true, 7, -1, std::nullopt, true},
        {"an ordinary window", true, 7, 9, WindowLevel::normal, false},
        {"a floating panel", true, 7, 9, WindowLevel::floating, false},
        {"another sticker", true, 7, 9, WindowLevel::desk, false},
        {"the desktop icons", true, 7, 9, WindowLevel::desktopIcons, true},
        {"the wallpaper", true, 7, 9, WindowLevel::wallpaper, true},
        {"an unreadable level", true, 7, 9, std::nullopt, false},
        {"an overlay", true, 7, 9, WindowLevel::overlay, false},
        {"no window of its own yet", true, 0, 9, WindowLevel::desktopIcons, false},
        {"a hidden sticker", false, 7, 7, WindowLevel::desk, false},
    };
    for (const auto& r : rules) {
        stack(r.top, r.level);
        EXPECT_EQ(visibility.uncovered(r.visible, r.window, {1, 1}, 0), r.uncovered) << r.what;
    }
}

TEST_F(DeskVisibilityTest, ACarriedWindowIsLookedThroughOnlyOnceFoundOnTop) {
    auto asked = [&] {
        std::vector<WindowNumber> below;
        for (const auto& call : surroundings.calls)
            if (call.what == "windowAt") below.push_back(call.window);
        surroundings.calls.clear();
        return below;
    };
    WindowNumber onTop = 5;
    surroundings.onWindowAt = [&](Point, WindowNumber below) { return below == 0 ? onTop : 7; };
    surroundings.onLevelOf = [](WindowNumber w) { return std::optional<int>(w == 7 ? WindowLevel::desk : WindowLevel::normal); };
    EXPECT_TRUE(visibility.uncovered(true, 7, {}, 5));
    EXPECT_EQ(asked(), (std::vector<WindowNumber>{0, 5}));
    onTop = 6;
    EXPECT_FALSE(visibility.uncovered(true, 7, {}, 5));
    EXPECT_EQ(asked(), (std::vector<WindowNumber>{0}));
}

TEST_F(DeskVisibilityTest, TheTimerRunsOnlyWhileAViewIsWatched) {
    auto& first = panel().view();
    auto& second = panel().view();
    ASSERT_FALSE(visibility.timerRunning());
    first.mouseEntered();
    second.mouseEntered();
    EXPECT_TRUE(visibility.timerRunning());
    first.mouseExited();
    EXPECT_TRUE(visibility.timerRunning());
    second.mouseExited();
    EXPECT_FALSE(visibility.timerRunning());

    first.mouseEntered();
    EXPECT_TRUE(visibility.timerRunning());
    closeAll();
    visibility.refresh();
    EXPECT_FALSE(visibility.timerRunning()) << "a closed sticker leaves the watch";
    EXPECT_EQ(clock.pendingTimers(), 0u) << "and nothing is left on the clock";
}

TEST_F(DeskVisibilityTest, TheWatchNoticesAWindowComingOverTheSticker) {
    auto& window = panel();
    window.orderFront();
    auto& view = window.view();
    stack(DeskVisibility::windowNumber(window), WindowLevel::desk);
    view.mouseEntered();
    ASSERT_TRUE(view.pointerNear());
    EXPECT_EQ(view.motion().liftTarget, 0.12);
    stack(99, WindowLevel::normal);
    clock.advance(Clock::Duration(99));
    EXPECT_TRUE(view.pointerNear()) << "the next check is a tenth of a second away";
    clock.advance(Clock::Duration(1));
    EXPECT_FALSE(view.pointerNear());
    EXPECT_EQ(view.motion().liftTarget, 0);
    view.press(mouse, 10);
    visibility.refresh();
    EXPECT_TRUE(view.pointerNear()) << "a sticker being handled always counts as uncovered";
    EXPECT_EQ(view.motion().liftTarget, 0.3) << "but it does not lift for the hover";
}

// Where the window system tells of changes, a resting pointer polls nothing: one check follows each
// change, and none follows when nothing changes.
TEST_F(DeskVisibilityTest, ToldChangesReplaceThePolling) {
    surroundings.tells = true;
    auto& window = panel();
    window.orderFront();
    auto& view = window.view();
    stack(DeskVisibility::windowNumber(window), WindowLevel::desk);
    view.mouseEntered();
    ASSERT_TRUE(view.pointerNear());
    EXPECT_FALSE(visibility.timerRunning()) << "nothing runs while the pointer rests";
    surroundings.calls.clear();
    clock.advance(Clock::Duration(5000));
    EXPECT_TRUE(surroundings.calls.empty()) << "the window system was not asked again";

    stack(99, WindowLevel::normal);   // a window comes over the sticker
    surroundings.change();
    surroundings.change();
    EXPECT_TRUE(visibility.timerRunning());
    EXPECT_EQ(clock.pendingTimers(), 1u) << "a burst of changes is checked once";
    clock.advance(Clock::Duration(100));
    EXPECT_FALSE(view.pointerNear());
    EXPECT_FALSE(visibility.timerRunning());

    view.mouseExited();
    surroundings.change();
    EXPECT_FALSE(visibility.timerRunning()) << "no watched sticker, nothing to check";
}

// The real sticker is the test tube emoji; without an emoji font it is drawn as an empty box, whose
// middle is clear, so only that case may fail here.
bool hasEmojiFont() {
    return QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji"));
}

TEST(DeskHoverSelfTest, AllCasesHoldOffscreen) {
    std::ostringstream out;
    const bool passed = SelfTest::deskHover(out);
    const std::string text = out.str();
    EXPECT_NE(text.find("· the real hit test under the pointer now: window "), std::string::npos);
    if (hasEmojiFont()) {
        EXPECT_TRUE(passed) << text;
        EXPECT_EQ(text.find("✗"), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with("✓ all good\n")) << text;
        return;
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("✗")) continue;
        EXPECT_TRUE(line.starts_with("✗ the sticker's middle is on its art") || line == "✗ something above is wrong")
            << line;
    }
}
}
