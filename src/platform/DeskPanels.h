#pragma once
// Turns a native top-level window into a desk panel: below ordinary windows and above the desktop,
// on every workspace, out of the task bar and pager, never focused, with clicks passing through
// wherever the input shape leaves a hole. Raised above ordinary windows while carried.
#include <cstdint>
#include <vector>

class DeskPanels {
public:
    using NativeWindow = std::uintptr_t;   // the X11 window id
    struct Span {
        int x, y, width, height;           // window pixels, y down
    };

    virtual ~DeskPanels() = default;
    // Sets the desk-level hints; called once the native window exists, before it is mapped.
    virtual void makeDeskPanel(NativeWindow window) = 0;
    // Floating (carried, peeling) windows rise above ordinary windows; otherwise back to the desk.
    virtual void setFloating(NativeWindow window, bool floating) = 0;
    // Only these spans take pointer input; the rest of the window lets clicks through. An empty list
    // takes no input at all.
    virtual void setInputShape(NativeWindow window, const std::vector<Span>& spans) = 0;
    // Takes input everywhere again (a carried sticker takes every point of its square).
    virtual void clearInputShape(NativeWindow window) = 0;
};
