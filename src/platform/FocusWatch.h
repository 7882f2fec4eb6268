#pragma once
// Whether the keyboard left one of the application's windows for another application's (or for no
// window at all): the form a click elsewhere takes on desktops that give no global click monitor.
#include <cstdint>
#include <functional>

class FocusWatch {
public:
    using WindowNumber = std::uint64_t;   // 0: no window

    virtual ~FocusWatch() = default;
    // Calls `left` each time the focus leaves `window` for a window that is not the application's;
    // one window at a time. 0 stops the watch.
    virtual void watch(WindowNumber window, std::function<void()> left) = 0;
};
