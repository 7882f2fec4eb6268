#pragma once
// What the window system tells about the windows around the desk: which window is on top at a
// point and at which level each window sits. Answers "nothing known" where the desktop cannot say.
#include <cstdint>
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
};
