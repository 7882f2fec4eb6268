#pragma once
// The connected displays and the pointer, as the desk needs them. Geometry is global, y up, in
// points (see Geometry.h); the Qt implementation converts from Qt's y-down coordinates.
#include <vector>

#include "Desk/core/Display.h"

class Screens {
public:
    virtual ~Screens() = default;
    // Every connected display, the main display first.
    virtual std::vector<DeskDisplay> displays() const = 0;
    // The pointer's global location.
    virtual Point mouseLocation() const = 0;
};
