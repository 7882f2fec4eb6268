#pragma once
// The desktop's icon layer as the icon pusher drives it: how many icons there are, how the desktop
// arranges them, where each one stands, and moving some of them. Positions are in the icon layer's
// own coordinates: origin at the main display's top-left corner, y growing downwards, in points.
// Every request either answers or reports the icon layer's error, with a number and a message.
#include <optional>
#include <string>
#include <vector>

#include "Base/core/Geometry.h"

class DesktopIcons {
public:
    struct Error {
        int number = 0;        // 0 when the icon layer gave none
        std::string message;   // empty when it gave none
    };
    // The answer's text, or the error. An answer without text is the empty text.
    struct Reply {
        std::string text;
        std::optional<Error> error;
    };
    struct Move {
        std::string name;
        Point position;   // whole numbers
    };

    virtual ~DesktopIcons() = default;
    // The number of items on the desktop, as text. Fails when this application may not drive the
    // icon layer, which is what the pusher asks it for.
    virtual Reply count() = 0;
    // The desktop's arrangement: "not arranged", "snap to grid" (or their codes "narr" and "grda") let
    // icons move; anything else keeps them sorted.
    virtual Reply arrangement() = 0;
    // One line per icon, lines joined by line feeds: name, tab, x, tab, y.
    virtual Reply listing() = 0;
    // Moves the icons.
    virtual Reply move(const std::vector<Move>& moves) = 0;
    // Opens the system's page where the user lets this application drive the icon layer; false when
    // the desktop has no such page.
    virtual bool openPermissionSettings() = 0;
};
