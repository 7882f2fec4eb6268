#include "Desk/core/Display.h"

#include <algorithm>

namespace Displays {
std::optional<DeskDisplay> containing(const std::vector<DeskDisplay>& displays, Point global) {
    if (displays.empty()) return std::nullopt;
    // The unflipped mouse-in-rectangle rule: the left and top edges belong to the display, the right
    // and bottom ones do not. With y up, a display's top pixel row lies at its maxY, so this keeps
    // that row on the display rather than giving it to the one stacked above.
    const auto holds = [&](const Rect& frame) {
        return global.x >= frame.minX() && global.x < frame.maxX() && global.y > frame.minY() && global.y <= frame.maxY();
    };
    for (const auto& display : displays)
        if (holds(display.frame)) return display;
    return displays.front();
}

std::optional<DeskDisplay> with(const std::vector<DeskDisplay>& displays, const std::string& uuid) {
    for (const auto& display : displays)
        if (display.uuid && *display.uuid == uuid) return display;
    return std::nullopt;
}

Point global(const DeskDisplay& display, Point placementPoint, double margin) {
    const Rect& frame = display.frame;
    // Raise first, then lower: on a display narrower than two margins the sticker ends at the far
    // bound, as it always has, rather than at the near one.
    const double x = std::min(std::max(placementPoint.x, margin), frame.width - margin);
    const double y = std::min(std::max(placementPoint.y, margin), frame.height - margin);
    return {frame.minX() + x, frame.maxY() - y};
}

Point local(const DeskDisplay& display, Point global) {
    return {global.x - display.frame.minX(), display.frame.maxY() - global.y};
}
}
