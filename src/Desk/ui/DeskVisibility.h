#pragma once
// Whether the pointer over a sticker window really sees the sticker. Sticker windows sit just above
// the desktop icons and below every ordinary window, so a sticker that another window covers at the
// pointer must not lift or show its tag. The views the pointer is inside are checked again ten times
// a second, and at once when the front application or the screens change.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "Base/core/Geometry.h"
#include "platform/DesktopSurroundings.h"

class QWidget;
class StickerView;

namespace DeskVisibility {
using WindowNumber = DesktopSurroundings::WindowNumber;
using WindowAt = std::function<WindowNumber(Point global, WindowNumber below)>;
using LevelOf = std::function<std::optional<int>(WindowNumber window)>;

// The topmost window at a global point below a window (0: from the very top); 0 or less: none.
// Replaceable, so a self-test can put fakes in; defaultWindowAt() puts the real one back.
extern WindowAt windowAt;
// A window's level, or nothing when it cannot be read. Replaceable like windowAt.
extern LevelOf levelOf;
WindowAt defaultWindowAt();
LevelOf defaultLevelOf();

// The window system's answers behind the defaults; without one, nothing is known of other windows.
void install(std::shared_ptr<DesktopSurroundings> surroundings);

// Told when the front application changes, before the watched views are checked (hover writing).
extern std::function<void()> contextChanged;

// The native number of a top-level window, 0 while it has none.
WindowNumber windowNumber(const QWidget& window);

// Whether `point` (global) over `window` is not covered by another window, looking through the
// window `ignoring` (0 for none) when it is found on top.
bool uncovered(const QWidget& window, Point point, WindowNumber ignoring);
// The rule itself, for a window known by its visibility and number.
bool uncovered(bool visible, WindowNumber window, Point point, WindowNumber ignoring);

// Starts checking a view the pointer entered; the check timer runs while any view is watched.
void watch(StickerView& view);
// Stops checking a view; the timer stops with the last one.
void unwatch(StickerView& view);
// Checks every watched view once and tells each whose state changed.
void refresh();

bool isWatching(const StickerView& view);
bool timerRunning();
}
