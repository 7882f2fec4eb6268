#include "Desk/app/DeskVisibilitySelfTest.h"
#include "Shell/app/SelfTest.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QGuiApplication>
#include <QScreen>

#include "Desk/services/ArtCache.h"
#include "Desk/ui/DeskVisibility.h"
#include "Desk/render/EmojiCatalog.h"
#include "Desk/ui/Sound.h"
#include "Desk/ui/StickerPanel.h"
#include "Desk/ui/StickerView.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/X11DeskPanels.h"
#include "platform/linux/X11DesktopSurroundings.h"

namespace SelfTest {
namespace {
using WindowNumber = DeskVisibility::WindowNumber;

constexpr WindowNumber kSticker = 100;     // the sticker window of the made-up stacks
constexpr WindowNumber kOther = 200;       // whatever lies on top in a case
constexpr WindowNumber kCarried = 300;     // a sticker being carried over the point
constexpr Point kPoint{40, 40};



// Puts made-up window-system answers in for as long as it lives, and the real ones back after.
class FakeWindows {
public:
    FakeWindows() = default;
    ~FakeWindows() {
        DeskVisibility::windowAt = DeskVisibility::defaultWindowAt();
        DeskVisibility::levelOf = DeskVisibility::defaultLevelOf();
    }
    FakeWindows(const FakeWindows&) = delete;
    FakeWindows& operator=(const FakeWindows&) = delete;

    // `top` lies on top at every point, at `level`.
    void set(WindowNumber top, std::optional<int> level) {
        DeskVisibility::windowAt = [top](Point, WindowNumber) { return top; };
        DeskVisibility::levelOf = [level](WindowNumber) { return level; };
    }
    void set(DeskVisibility::WindowAt windowAt, DeskVisibility::LevelOf levelOf) {
        DeskVisibility::windowAt = std::move(windowAt);
        DeskVisibility::levelOf = std::move(levelOf);
    }
};

struct RuleCase {
    std::string_view label;
    WindowNumber window;          // the sticker's own number
    WindowNumber top;             // what the window system finds on top
    std::optional<int> level;     // that window's level
    bool uncovered;
};

void ruleCases(Report& report) {
    const RuleCase cases[] = {
        {"the click would reach the sticker itself", kSticker, kSticker, WindowLevel::desk, true},
        {"nothing at all under the point", kSticker, 0, std::nullopt, true},
        {"another app's window over it (level 0)", kSticker, kOther, WindowLevel::normal, false},
        {"a floating panel over it (this app's or another's)", kSticker, kOther, WindowLevel::floating, false},
        {"another sticker on top of it", kSticker, kOther, WindowLevel::desk, false},
        {"the desktop's icons through the clear margin", kSticker, kOther, WindowLevel::desktopIcons, true},
        {"the wallpaper through the clear margin", kSticker, kOther, WindowLevel::wallpaper, true},
        {"a window whose level cannot be read counts as covering", kSticker, kOther, std::nullopt, false},
        {"Mission Control's or the panel's overlay (a high level)", kSticker, kOther, WindowLevel::overlay, false},
        {"a sticker with no window yet", 0, kOther, WindowLevel::desktopIcons, false},
    };
    FakeWindows fakes;
    for (const auto& c : cases) {
        fakes.set(c.top, c.level);
        report.expect(c.label, DeskVisibility::uncovered(true, c.window, kPoint, 0), c.uncovered);
    }
}

// The hover cases of a real sticker window under a made-up window system.
void hoverCases(Report& report, StickerPanel& panel) {
    StickerView& view = panel.view();
    const WindowNumber own = DeskVisibility::windowNumber(panel);
    FakeWindows fakes;

    fakes.set(kOther, WindowLevel::normal);
    view.mouseEntered();
    report.expect("pointer enters a sticker another app's window covers: no lift, no tag", view.pointerNear(), false);

    fakes.set(own, WindowLevel::desk);
    DeskVisibility::refresh();
    report.expect("that window moves away (the next check): it reacts", view.pointerNear(), true);

    fakes.set(kOther, WindowLevel::floating);
    DeskVisibility::refresh();
    report.expect("a floating window comes over it: it stops reacting", view.pointerNear(), false);

    fakes.set(kOther, WindowLevel::desktopIcons);
    DeskVisibility::refresh();
    report.expect("the point is on the clear margin over the desktop: it reacts", view.pointerNear(), true);

    view.mouseExited();
    report.expect("pointer leaves: it stops", view.pointerNear(), false);
    DeskVisibility::refresh();
    report.expect("after leaving, a later check does not bring it back", view.pointerNear(), false);
}

void carriedCases(Report& report, StickerPanel& panel) {
    const WindowNumber own = DeskVisibility::windowNumber(panel);
    const Point centre = panel.frame().center();
    FakeWindows fakes;

    std::vector<WindowNumber> asked;
    fakes.set(
        [&](Point, WindowNumber below) {
            asked.push_back(below);
            return below == 0 ? kCarried : own;
        },
        [](WindowNumber) { return std::optional<int>(WindowLevel::desk); });
    report.expect("seen through the carried sticker", DeskVisibility::uncovered(panel, centre, kCarried), true);
    std::string order;
    for (auto below : asked) order += (order.empty() ? "" : ", ") + std::to_string(below);
    report.expect("looked below the carried sticker only after finding it on top", order,
                 "0, " + std::to_string(kCarried));

    fakes.set(kOther, WindowLevel::normal);
    report.expect("a window above the carried sticker still covers", DeskVisibility::uncovered(panel, centre, kCarried),
                 false);
}

void artCases(Report& report, StickerPanel& panel) {
    const StickerView& view = panel.view();
    report.expect("the sticker's middle is on its art", view.onSticker(QPointF(view.width() / 2.0, view.height() / 2.0)),
                 true);
    report.expect("the window's corner is not", view.onSticker(QPointF(1, 1)), false);
}

void realHitTest(Report& report) {
    const Point pointer = StickerView::mouseLocation();
    const WindowNumber found = DeskVisibility::defaultWindowAt()(pointer, 0);
    report.line("· the real hit test under the pointer now: window " + std::to_string(found));
}

std::unique_ptr<StickerPanel> testTubeSticker(DeskPanels& panels) {
    const Sticker sticker = EmojiCatalog::sticker("🧪");
    const double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    auto art = ArtCache::shared().art(sticker, 150, scale);
    // Far outside every display, so nobody sees it.
    return std::make_unique<StickerPanel>(panels, sticker, "desk-hover-self-test", std::move(art), 0,
                                          Point{-30000, -30000});
}
}

bool deskHover() { return deskHover(std::cout); }

bool deskHover(std::ostream& out) {
    Report report(out);
    Sound::muted = true;
    ruleCases(report);
    if (!QGuiApplication::primaryScreen()) {
        out << "✗ no screen" << std::endl;
        return false;
    }
    X11DeskPanels panels;
    DeskVisibility::install(std::make_shared<X11DesktopSurroundings>());
    auto panel = testTubeSticker(panels);
    panel->orderFront();
    hoverCases(report, *panel);
    carriedCases(report, *panel);
    artCases(report, *panel);
    panel->close();
    panel.reset();
    realHitTest(report);
    return report.finish();
}
}
