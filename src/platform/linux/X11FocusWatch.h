#pragma once
// The focus watch on X11: the FocusOut events of Qt's own connection, and the server's answer of
// where the focus went. Qt's idea of the active window can lag behind the server (a window shown
// again at once after hiding may never be told it has the focus), so this asks the server itself.
// Under other platforms (offscreen tests) it watches nothing.
#include <QAbstractNativeEventFilter>

#include <memory>

#include "platform/FocusWatch.h"

class X11Ewmh;

class X11FocusWatch final : public FocusWatch, public QAbstractNativeEventFilter {
public:
    // Make it after the QGuiApplication.
    X11FocusWatch();
    ~X11FocusWatch() override;
    X11FocusWatch(const X11FocusWatch&) = delete;
    X11FocusWatch& operator=(const X11FocusWatch&) = delete;

    void watch(WindowNumber window, std::function<void()> left) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void checkWhereTheFocusWent();

    std::unique_ptr<X11Ewmh> x11_;
    WindowNumber window_ = 0;
    std::function<void()> left_;
    bool checkQueued_ = false;
};
