#pragma once
// Desk panels on an X11 desktop, through the window manager's EWMH hints and the shape extension's
// input shapes. Under any other Qt platform every call does nothing.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QObject>

#include "platform/DeskPanels.h"

class X11Ewmh;

class X11DeskPanels final : public DeskPanels, private QAbstractNativeEventFilter {
public:
    // Takes the application's own X connection and listens to its events; make it after the
    // QGuiApplication.
    X11DeskPanels();
    ~X11DeskPanels() override;

    void makeDeskPanel(NativeWindow window) override;
    void setFloating(NativeWindow window, bool floating) override;
    void setInputShape(NativeWindow window, const std::vector<Span>& spans) override;
    void clearInputShape(NativeWindow window) override;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void remember(unsigned window, std::optional<std::vector<Span>> spans);
    void applyInputShape(unsigned window) const;
    bool isManaged(unsigned window) const;
    // From the window's WM_STATE as read.
    static bool isManaged(const std::optional<std::vector<std::uint32_t>>& wmState);
    void setStates(unsigned window, bool managed, const std::vector<unsigned>& add,
                   const std::vector<unsigned>& remove);
    // With the window's _NET_WM_STATE as read (needed only while it is not managed).
    void setStates(unsigned window, bool managed, const std::vector<unsigned>& add,
                   const std::vector<unsigned>& remove, std::optional<std::vector<std::uint32_t>> states);
    // With the window's WM_HINTS as read.
    void refuseFocus(unsigned window, std::optional<std::vector<std::uint32_t>> hints);

    std::unique_ptr<X11Ewmh> x11_;
    // The input shape last asked for each window: its spans, or nothing for the whole window.
    std::map<unsigned, std::optional<std::vector<Span>>> shapes_;
    QObject lifetime_;   // ends the connections that forget a window with the panels
};
