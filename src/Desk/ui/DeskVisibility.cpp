#include "Desk/ui/DeskVisibility.h"

#include <map>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "Desk/ui/StickerPanel.h"
#include "Desk/ui/StickerView.h"

namespace DeskVisibility {
namespace {
constexpr int kCheckMilliseconds = 100;

struct State {
    std::shared_ptr<DesktopSurroundings> surroundings;
    std::map<const StickerView*, QPointer<StickerView>> watched;
    QPointer<QTimer> timer;   // belongs to the application object
    bool observing = false;
};

State& state() {
    static State instance;
    return instance;
}

// Our own windows answer for themselves: a sticker panel knows whether it is carried.
std::optional<int> ownLevel(WindowNumber window) {
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (windowNumber(*widget) != window) continue;
        if (auto* panel = dynamic_cast<const StickerPanel*>(widget)) return panel->level();
    }
    return std::nullopt;
}

void observe() {
    auto& s = state();
    if (s.observing || !qGuiApp) return;
    s.observing = true;
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, qGuiApp, [] {
        if (contextChanged) contextChanged();
        refresh();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, qGuiApp, [] { refresh(); });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, qGuiApp, [] { refresh(); });
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, qGuiApp, [] { refresh(); });
}

void startTimer() {
    auto& s = state();
    if (s.timer) return;
    s.timer = new QTimer(QCoreApplication::instance());
    s.timer->setInterval(kCheckMilliseconds);
    QObject::connect(s.timer, &QTimer::timeout, [] { refresh(); });
    s.timer->start();
    observe();
}

void stopTimerWhenIdle() {
    auto& s = state();
    if (s.watched.empty()) delete s.timer.data();
}

// Whether a watched view should react to the pointer now. A sticker being handled always counts as
// uncovered; a window whose level cannot be read counts as covering.
bool shouldReact(StickerView& view) {
    if (!view.pointerInside()) return false;
    if (view.mode() != StickerMode::stuck) return true;
    const QWidget& window = *view.window();
    if (!window.isVisible()) return false;
    const WindowNumber own = windowNumber(window);
    const WindowNumber top = windowAt(StickerView::mouseLocation(), 0);
    if (top == own || top <= 0) return true;
    if (own >= 1) {
        if (auto level = levelOf(top)) return *level < WindowLevel::desk;
    }
    return false;
}
}

WindowAt windowAt = defaultWindowAt();
LevelOf levelOf = defaultLevelOf();
std::function<void()> contextChanged;

WindowAt defaultWindowAt() {
    return [](Point global, WindowNumber below) -> WindowNumber {
        const auto& surroundings = state().surroundings;
        return surroundings ? surroundings->windowAt(global, below) : 0;
    };
}

LevelOf defaultLevelOf() {
    return [](WindowNumber window) -> std::optional<int> {
        if (auto own = ownLevel(window)) return own;
        const auto& surroundings = state().surroundings;
        return surroundings ? surroundings->levelOf(window) : std::nullopt;
    };
}

void install(std::shared_ptr<DesktopSurroundings> surroundings) { state().surroundings = std::move(surroundings); }

WindowNumber windowNumber(const QWidget& window) { return static_cast<WindowNumber>(window.internalWinId()); }

bool uncovered(const QWidget& window, Point point, WindowNumber ignoring) {
    return uncovered(window.isVisible(), windowNumber(window), point, ignoring);
}

bool uncovered(bool visible, WindowNumber window, Point point, WindowNumber ignoring) {
    if (!visible) return false;
    WindowNumber top = windowAt(point, 0);
    // A carried window is looked through only once it was found on top.
    if (ignoring > 0 && top == ignoring) top = windowAt(point, ignoring);
    if (top == window || top <= 0) return true;
    if (window <= 0) return false;
    auto level = levelOf(top);
    return level && *level < WindowLevel::desk;
}

void watch(StickerView& view) {
    state().watched.insert_or_assign(&view, QPointer<StickerView>(&view));
    startTimer();
}

void unwatch(StickerView& view) {
    state().watched.erase(&view);
    stopTimerWhenIdle();
}

void refresh() {
    auto& s = state();
    std::vector<QPointer<StickerView>> views;
    for (auto it = s.watched.begin(); it != s.watched.end();) {
        if (!it->second) {
            it = s.watched.erase(it);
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
    stopTimerWhenIdle();
}

bool isWatching(const StickerView& view) { return state().watched.count(&view) > 0; }
bool timerRunning() { return !state().timer.isNull(); }
}
