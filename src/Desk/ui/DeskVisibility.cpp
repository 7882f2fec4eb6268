#include "Desk/ui/DeskVisibility.h"

#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "Desk/ui/StickerPanel.h"
#include "Desk/ui/StickerView.h"

namespace {
constexpr Clock::Duration kCheckInterval{100};

// Our own windows answer for themselves: a sticker panel knows whether it is carried.
std::optional<int> ownLevel(DeskVisibility::WindowNumber window) {
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (DeskVisibility::windowNumber(*widget) != window) continue;
        if (auto* panel = dynamic_cast<const StickerPanel*>(widget)) return panel->level();
    }
    return std::nullopt;
}
}

DeskVisibility::DeskVisibility(const DesktopSurroundings& surroundings, Clock& clock, QObject* parent)
    : QObject(parent), surroundings_(surroundings), clock_(clock) {}

DeskVisibility::~DeskVisibility() {
    if (observing_) surroundings_.onChange({});
    if (timer_) clock_.cancel(timer_);
}

DeskVisibility::WindowNumber DeskVisibility::windowNumber(const QWidget& window) {
    return static_cast<WindowNumber>(window.internalWinId());
}

std::optional<int> DeskVisibility::levelOf(WindowNumber window) const {
    if (auto own = ownLevel(window)) return own;
    return surroundings_.levelOf(window);
}

bool DeskVisibility::uncovered(const QWidget& window, Point point, WindowNumber ignoring) const {
    return uncovered(window.isVisible(), windowNumber(window), point, ignoring);
}

bool DeskVisibility::uncovered(bool visible, WindowNumber window, Point point, WindowNumber ignoring) const {
    if (!visible) return false;
    WindowNumber top = surroundings_.windowAt(point, 0);
    // A carried window is looked through only once it was found on top.
    if (ignoring > 0 && top == ignoring) top = surroundings_.windowAt(point, ignoring);
    if (top == window || top <= 0) return true;
    if (window <= 0) return false;
    auto level = levelOf(top);
    return level && *level < WindowLevel::desk;
}

void DeskVisibility::observe() {
    if (observing_ || !qGuiApp) return;
    observing_ = true;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] {
        Q_EMIT contextChanged();
        refresh();
    });
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this] { refresh(); });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] { refresh(); });
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this] { refresh(); });
    // Told from inside the window system's event handling: only note it, check on the clock.
    if (surroundings_.tellsChanges()) surroundings_.onChange([this] { checkSoon(); });
}

void DeskVisibility::checkSoon() {
    if (timer_ || watched_.empty()) return;
    timer_ = clock_.after(kCheckInterval, [this] {
        timer_ = 0;
        refresh();
    });
}

void DeskVisibility::schedule() {
    if (timer_) return;
    timer_ = clock_.after(kCheckInterval, [this] {
        timer_ = 0;
        refresh();
        if (!watched_.empty()) schedule();
    });
}

void DeskVisibility::stopWhenIdle() {
    if (!watched_.empty() || !timer_) return;
    clock_.cancel(timer_);
    timer_ = 0;
}

// Whether a watched view should react to the pointer now. A sticker being handled always counts as
// uncovered; a window whose level cannot be read counts as covering.
bool DeskVisibility::shouldReact(StickerView& view) const {
    if (!view.pointerInside()) return false;
    if (view.mode() != StickerMode::stuck) return true;
    const QWidget& window = *view.window();
    if (!window.isVisible()) return false;
    const WindowNumber own = windowNumber(window);
    const WindowNumber top = surroundings_.windowAt(view.mouseLocation(), 0);
    if (top == own || top <= 0) return true;
    if (own >= 1) {
        if (auto level = levelOf(top)) return *level < WindowLevel::desk;
    }
    return false;
}

void DeskVisibility::watch(StickerView& view) {
    watched_.insert_or_assign(&view, QPointer<StickerView>(&view));
    observe();
    if (!surroundings_.tellsChanges()) schedule();
}

void DeskVisibility::unwatch(StickerView& view) {
    watched_.erase(&view);
    stopWhenIdle();
}

void DeskVisibility::refresh() {
    std::vector<QPointer<StickerView>> views;
    for (auto it = watched_.begin(); it != watched_.end();) {
        if (!it->second) {
            it = watched_.erase(it);
            continue;
        }
        views.push_back(it->second);
        ++it;
    }
    for (auto& watched : views) {
        StickerView* view = watched.data();
        if (!view) continue;
        const bool react = shouldReact(*view);
        if (react == view->pointerNear()) continue;
        if (react) view->pointerArrived();
        else view->pointerWent();
    }
    stopWhenIdle();
}

bool DeskVisibility::isWatching(const StickerView& view) const { return watched_.count(&view) > 0; }
