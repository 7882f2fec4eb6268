#pragma once
// The windows around the desk as an EWMH window manager lists them. Window numbers are X window ids
// of the managed (client) windows, the ids Qt gives as a window's winId(). Where there is no X
// connection or the window manager keeps no stacking list, nothing is known: windowAt answers 0.
#include <functional>
#include <memory>

#include "platform/DesktopSurroundings.h"

class X11Ewmh;

class X11DesktopSurroundings final : public DesktopSurroundings {
public:
    // Takes the application's own X connection; make it after the QGuiApplication.
    X11DesktopSurroundings();
    ~X11DesktopSurroundings() override;

    // A window counts at a point when it is viewable, not hidden, and takes pointer input there: the
    // clear margin that a desk panel's input shape leaves open shows the window below, so the
    // answer is the window below.
    WindowNumber windowAt(Point global, WindowNumber below) const override;
    // Desktop windows lie at the desktop icons' level, windows kept below at the desk level, docks,
    // menus, tooltips and notifications above everything, windows kept above at the floating level.
    std::optional<int> levelOf(WindowNumber window) const override;

    // Told through the root window: top-level windows mapped, unmapped, configured (moved, sized,
    // restacked) or destroyed, and the window manager's stacking list rewritten.
    bool tellsChanges() const override { return x11_ != nullptr; }
    void onChange(std::function<void()> changed) const override;

private:
    class Listener;

    bool takesPointerAt(unsigned window, int localX, int localY) const;

    std::unique_ptr<X11Ewmh> x11_;
    mutable std::unique_ptr<Listener> listener_;
};
