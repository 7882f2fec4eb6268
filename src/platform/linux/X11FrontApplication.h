#pragma once
// The front application on X11: the window manager's _NET_ACTIVE_WINDOW and that window's WM_CLASS
// class name (the application's name, as "Firefox" or "Quillory"). Nothing under other platforms.
#include <memory>

#include "platform/FrontApplication.h"

class X11Ewmh;

class X11FrontApplication final : public FrontApplication {
public:
    // Make it after the QGuiApplication.
    X11FrontApplication();
    ~X11FrontApplication() override;
    X11FrontApplication(const X11FrontApplication&) = delete;
    X11FrontApplication& operator=(const X11FrontApplication&) = delete;

    std::optional<std::string> name() const override;

    // The name in a WM_CLASS value: its class part (the second of its two NUL-ended strings), else
    // its instance part; nothing when both are empty. Public for tests.
    static std::optional<std::string> nameInClass(std::string_view wmClass);

private:
    std::unique_ptr<X11Ewmh> x11_;
};
