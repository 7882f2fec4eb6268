#pragma once
// Desk panels on an X11 desktop, through the window manager's EWMH hints and the shape extension's
// input shapes. Under any other Qt platform every call does nothing.
#include <memory>

#include "platform/DeskPanels.h"

class X11Ewmh;

class X11DeskPanels final : public DeskPanels {
public:
    // Takes the application's own X connection; make it after the QGuiApplication.
    X11DeskPanels();
    ~X11DeskPanels() override;

    void makeDeskPanel(NativeWindow window) override;
    void setFloating(NativeWindow window, bool floating) override;
    void setInputShape(NativeWindow window, const std::vector<Span>& spans) override;
    void clearInputShape(NativeWindow window) override;

private:
    bool isManaged(unsigned window) const;
    void setStates(unsigned window, bool managed, const std::vector<unsigned>& add,
                   const std::vector<unsigned>& remove);
    void refuseFocus(unsigned window);

    std::unique_ptr<X11Ewmh> x11_;
};
