#pragma once
// What the window system tells about the windows around the desk: which window is on top at a
// point and at which level each window sits. Answers "nothing known" where the desktop cannot say.
#include <cstdint>
#include <functional>
#include <optional>

#include "Base/core/Geometry.h"

// Window levels, ordered as the desk needs them: the wallpaper and the desktop icons lie below the
// desk level where stickers sit; ordinary windows, floating panels, docks and overlays lie above.
namespace WindowLevel {
inline constexpr int wallpaper = -2000;
inline constexpr int desktopIcons = -1000;
inline constexpr int desk = desktopIcons + 1;   // every sticker window
inline constexpr int normal = 0;
inline constexpr int floating = 3;
inline constexpr int dock = 20;
inline constexpr int overlay = 1000;
}

class DesktopSurroundings {
public:
    using WindowNumber = std::int64_t;   // 0 or less: no window

    virtual ~DesktopSurroundings() = default;
    // The topmost window at a global point below the window `below` (0: from the very top).
    virtual WindowNumber windowAt(Point global, WindowNumber below) const = 0;
    // A window's level, or nothing when it cannot be read.
    virtual std::optional<int> levelOf(WindowNumber window) const = 0;

    // Whether the window system tells when the answers above may have changed; where it does not,
    // callers have to ask again from time to time.
    virtual bool tellsChanges() const { return false; }
    // `changed` runs on the main thread after a window was mapped, unmapped, moved, resized or
    // restacked, possibly in the middle of the window system's own event handling: it should only
    // note that something changed. One handler at a time; an empty one stops the telling.
    virtual void onChange(std::function<void()> changed) const { (void)changed; }
};
