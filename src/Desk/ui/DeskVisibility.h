#pragma once
// Whether the pointer over a sticker window really sees the sticker. Sticker windows sit just above
// the desktop icons and below every ordinary window, so a sticker that another window covers at the
// pointer must not lift or show its tag. The views the pointer is inside are checked again ten times
// a second on the clock, and at once when the front application or the screens change. Where the
// window system tells of changing windows (X11), nothing is polled: a change is checked once, a
// tenth of a second later, so a pointer resting on a sticker costs nothing.
#include <cstddef>
#include <map>
#include <optional>

#include <QObject>
#include <QPointer>

#include "Base/core/Geometry.h"
#include "platform/Clock.h"
#include "platform/DesktopSurroundings.h"

class QWidget;
class StickerView;

class DeskVisibility final : public QObject {
    Q_OBJECT
public:
    using WindowNumber = DesktopSurroundings::WindowNumber;

    // Both must outlive the watch. Make it after the QGuiApplication.
    DeskVisibility(const DesktopSurroundings& surroundings, Clock& clock, QObject* parent = nullptr);
    ~DeskVisibility() override;
    DeskVisibility(const DeskVisibility&) = delete;
    DeskVisibility& operator=(const DeskVisibility&) = delete;

    // The native number of a top-level window, 0 while it has none.
    static WindowNumber windowNumber(const QWidget& window);

    // Whether `point` (global) over `window` is not covered by another window, looking through the
    // window `ignoring` (0 for none) when it is found on top.
    bool uncovered(const QWidget& window, Point point, WindowNumber ignoring) const;
    // The rule itself, for a window known by its visibility and number.
    bool uncovered(bool visible, WindowNumber window, Point point, WindowNumber ignoring) const;
    // A window's level: our own sticker windows answer for themselves, others as the window system
    // says; nothing when it cannot be read.
    std::optional<int> levelOf(WindowNumber window) const;

    // Starts checking a view the pointer entered; the check runs while any view is watched.
    void watch(StickerView& view);
    // Stops checking a view; the check stops with the last one.
    void unwatch(StickerView& view);
    // Checks every watched view once and tells each whose state changed.
    void refresh();

    bool isWatching(const StickerView& view) const;
    bool timerRunning() const { return timer_ != 0; }

Q_SIGNALS:
    // The front application changed; sent before the watched views are checked (hover writing).
    void contextChanged();

private:
    void observe();
    void schedule();
    void checkSoon();
    void stopWhenIdle();
    bool shouldReact(StickerView& view) const;

    const DesktopSurroundings& surroundings_;
    Clock& clock_;
    std::map<const StickerView*, QPointer<StickerView>> watched_;
    Clock::TimerId timer_ = 0;
    bool observing_ = false;
};
