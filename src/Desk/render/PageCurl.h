#pragma once
// Peeling a picture off like a vinyl sticker: the page lifts from one corner and rolls back over
// itself on a cylinder, so the rolled part shows the paper's back while the part the fold has passed
// reveals what lies underneath.
#include "Base/render/FloatImage.h"

struct PageCurlInput {
    const FloatImage* image = nullptr;      // the page
    const FloatImage* target = nullptr;     // what the peel reveals (may be empty: clear)
    const FloatImage* backside = nullptr;   // the paper's back, on the page's grid
    const FloatImage* shading = nullptr;    // laid over the back (may be empty)
    PixelRect extent;                       // the region the fold sweeps
    double time = 0;                        // 0 untouched … 1 fully peeled
    double angle = 0;                       // direction the fold travels, radians, y up
    double radius = 0;                      // of the roll, pixels
    // The share of the sweep that passes clear page before the first covered pixel (0 when not
    // known): lets the flap's search skip the clear lead.
    double clearLead = 0;
};

namespace PageCurl {
// The page at `time`, drawn on `out`. At time t the fold line has travelled t of the way across the
// extent's projection onto the direction of travel, starting at the corner it leaves behind.
FloatImage render(const PageCurlInput& input, PixelRect out);
}
