#include "Desk/app/DeskVisibilitySelfTest.h"
#include "Shell/app/SelfTest.h"

#include <functional>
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
#include "Desk/ui/StickerServices.h"
#include "Desk/ui/StickerPanel.h"
#include "Desk/ui/StickerView.h"
#include "Desk/app/QuietStickerServices.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/X11DeskPanels.h"
#include "platform/linux/X11DesktopSurroundings.h"
#include "platform/linux/SystemClock.h"
#include "platform/SoundPlayer.h"
#include "Base/core/UserDefaults.h"

namespace SelfTest {
namespace {
using WindowNumber = DeskVisibility::WindowNumber;

constexpr WindowNumber kSticker = 100;     // the sticker window of the made-up stacks
constexpr WindowNumber kOther = 200;       // whatever lies on top in a case
constexpr WindowNumber kCarried = 300;     // a sticker being carried over the point
constexpr Point kPoint{40, 40};



// Made-up window-system answers: `top` lies on top at every point, at `level`, unless the functions
// say otherwise.
class MadeUpWindows final : public DesktopSurroundings {
public:
    using WindowAtFn = std::function<WindowNumber(Point, WindowNumber)>;
    using LevelOfFn = std::function<std::optional<int>(WindowNumber)>;

    void set(WindowNumber top, std::optional<int> level) {
        windowAt_ = [top](Point, WindowNumber) { return top; };
        levelOf_ = [level](WindowNumber) { return level; };
    }
    void set(WindowAtFn windowAt, LevelOfFn levelOf) {
        windowAt_ = std::move(windowAt);
        levelOf_ = std::move(levelOf);
    }

    WindowNumber windowAt(Point global, WindowNumber below) const override {
        return windowAt_ ? windowAt_(global, below) : 0;
    }
    std::optional<int> levelOf(WindowNumber window) const override {
        return levelOf_ ? levelOf_(window) : std::nullopt;
    }

private:
    WindowAtFn windowAt_;
    LevelOfFn levelOf_;
};


// The sticker world of the self-test: the real clock, pointer and desk panels, made-up windows.
struct World {
    SystemClock clock;
    QtScreens screens;
    X11DeskPanels panels;
    MadeUpWindows fakes;
    DeskVisibility visibility{fakes, clock};
    Silence sounds;
    NoOpener opener;
    StickerServices services{clock, screens, opener, sounds, UserDefaults::standard(), visibility};
};

struct RuleCase {
    std::string_view label;
    WindowNumber window;          // the sticker's own number
    WindowNumber top;             // what the window system finds on top
    std::optional<int> level;     // that window's level
    bool uncovered;
};

void ruleCases(Report& report, World& world) {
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
    for (const auto& c : cases) {
        world.fakes.set(c.top, c.level);
        report.expect(c.label, world.visibility.uncovered(true, c.window, kPoint, 0), c.uncovered);
    }
}

// The hover cases of a real sticker window under a made-up window system.
void hoverCases(Report& report, World& world, StickerPanel& panel) {
    StickerView& view = panel.view();
    const WindowNumber own = DeskVisibility::windowNumber(panel);
    auto& fakes = world.fakes;

    fakes.set(kOther, WindowLevel::normal);
    view.mouseEntered();
    report.expect("pointer enters a sticker another app's window covers: no lift, no tag", view.pointerNear(), false);

    fakes.set(own, WindowLevel::desk);
    world.visibility.refresh();
    report.expect("that window moves away (the next check): it reacts", view.pointerNear(), true);

    fakes.set(kOther, WindowLevel::floating);
    world.visibility.refresh();
    report.expect("a floating window comes over it: it stops reacting", view.pointerNear(), false);

    fakes.set(kOther, WindowLevel::desktopIcons);
    world.visibility.refresh();
    report.expect("the point is on the clear margin over the desktop: it reacts", view.pointerNear(), true);

    view.mouseExited();
    report.expect("pointer leaves: it stops", view.pointerNear(), false);
    world.visibility.refresh();
    report.expect("after leaving, a later check does not bring it back", view.pointerNear(), false);
}

void carriedCases(Report& report, World& world, StickerPanel& panel) {
    const WindowNumber own = DeskVisibility::windowNumber(panel);
    const Point centre = panel.frame().center();
    auto& fakes = world.fakes;

    std::vector<WindowNumber> asked;
    fakes.set(
        [&](Point, WindowNumber below) {
            asked.push_back(below);
            return below == 0 ? kCarried : own;
        },
        [](WindowNumber) { return std::optional<int>(WindowLevel::desk); });
    report.expect("seen through the carried sticker", world.visibility.uncovered(panel, centre, kCarried), true);
    std::string order;
    for (auto below : asked) order += (order.empty() ? "" : ", ") + std::to_string(below);
    report.expect("looked below the carried sticker only after finding it on top", order,
                 "0, " + std::to_string(kCarried));

    fakes.set(kOther, WindowLevel::normal);
    report.expect("a window above the carried sticker still covers", world.visibility.uncovered(panel, centre, kCarried),
                 false);
}

void artCases(Report& report, StickerPanel& panel) {
    const StickerView& view = panel.view();
    report.expect("the sticker's middle is on its art", view.onSticker(QPointF(view.width() / 2.0, view.height() / 2.0)),
                 true);
    report.expect("the window's corner is not", view.onSticker(QPointF(1, 1)), false);
}

void realHitTest(Report& report) {
    const Point pointer = QtScreens().mouseLocation();
    const WindowNumber found = X11DesktopSurroundings().windowAt(pointer, 0);
    report.line("· the real hit test under the pointer now: window " + std::to_string(found));
}

std::unique_ptr<StickerPanel> testTubeSticker(World& world) {
    const Sticker sticker = EmojiCatalog::sticker("🧪");
    const double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    auto art = ArtCache::shared().art(sticker, 150, scale);
    // Far outside every display, so nobody sees it.
    return std::make_unique<StickerPanel>(world.panels, world.services, sticker, "desk-hover-self-test", std::move(art), 0,
                                          Point{-30000, -30000});
}
}

bool deskHover() { return deskHover(std::cout); }

bool deskHover(std::ostream& out) {
    Report report(out);
    World world;
    ruleCases(report, world);
    if (!QGuiApplication::primaryScreen()) {
        out << "✗ no screen" << std::endl;
        return false;
    }
    auto panel = testTubeSticker(world);
    panel->orderFront();
    hoverCases(report, world, *panel);
    carriedCases(report, world, *panel);
    artCases(report, *panel);
    panel->close();
    panel.reset();
    realHitTest(report);
    return report.finish();
}
}
