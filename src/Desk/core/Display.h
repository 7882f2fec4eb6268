#pragma once
// One connected display as the desk sees it, and the rules that turn placement points (from the
// display's top-left corner, y down) into global points (y up) and back.
#include <optional>
#include <string>
#include <vector>

#include "Base/core/Geometry.h"

// Not called plain "Display": Qt's GUI headers declare the X11 connection type under that name in
// the global namespace, and every file that includes QGuiApplication would stop compiling.
struct DeskDisplay {
    // The display's identity across unplugging: canonical upper-case UUID text (8-4-4-4-12), or
    // nothing when the display cannot be identified.
    std::optional<std::string> uuid;
    Rect frame;            // global, y up, points
    double scale = 1;      // backing scale factor: pixels per point
    std::string name;      // the localised name shown to the user
    // The part of the frame free of the desktop's panels (global, y up); nothing when the desktop
    // tells none, which is taken as the whole frame. Last, so that brace and designated initialisers
    // that leave it out keep compiling.
    std::optional<Rect> visibleFrame = std::nullopt;

    bool operator==(const DeskDisplay&) const = default;
    // The area stickers are lined up in.
    Rect visible() const { return visibleFrame.value_or(frame); }
};

namespace Displays {
// The first display whose frame holds the point, else the main display (the first of the list);
// nothing only when there is no display at all.
std::optional<DeskDisplay> containing(const std::vector<DeskDisplay>& displays, Point global);
// The connected display whose UUID text equals `uuid` exactly (case-sensitive), or nothing.
std::optional<DeskDisplay> with(const std::vector<DeskDisplay>& displays, const std::string& uuid);
// A placement point clamped `margin` inside the display, as a global point: the lower bound is
// applied first and the upper bound second.
Point global(const DeskDisplay& display, Point placementPoint, double margin);
// The placement point of a global point on a display, without clamping.
Point local(const DeskDisplay& display, Point global);
}
