#include "platform/linux/X11FocusWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include "platform/linux/X11Ewmh.h"

X11FocusWatch::X11FocusWatch() : x11_(X11Ewmh::connect()) {
    if (x11_ && QCoreApplication::instance()) QCoreApplication::instance()->installNativeEventFilter(this);
}

X11FocusWatch::~X11FocusWatch() {
    if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

void X11FocusWatch::watch(WindowNumber window, std::function<void()> left) {
    window_ = window;
    left_ = window ? std::move(left) : std::function<void()>();
}

bool X11FocusWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!window_ || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_FOCUS_OUT) return false;
    const auto* out = reinterpret_cast<const xcb_focus_out_event_t*>(event);
    // Grabs (a menu, a drag) and moves into a child window are not the focus going elsewhere.
    if (out->event != window_ || out->mode == XCB_NOTIFY_MODE_GRAB || out->mode == XCB_NOTIFY_MODE_UNGRAB ||
        out->detail == XCB_NOTIFY_DETAIL_INFERIOR || out->detail == XCB_NOTIFY_DETAIL_POINTER)
        return false;
    // The new owner has the focus once the window manager has finished; ask after this event.
    if (!checkQueued_) {
        checkQueued_ = true;
        QTimer::singleShot(0, QCoreApplication::instance(), [this] { checkWhereTheFocusWent(); });
    }
    return false;
}

void X11FocusWatch::checkWhereTheFocusWent() {
    checkQueued_ = false;
    if (!window_ || !x11_) return;
    X11Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(x11_->connection(), xcb_get_input_focus(x11_->connection()), nullptr));
    if (!focus) return;
    if (focus->focus != XCB_NONE && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT) {
        for (const QWindow* window : QGuiApplication::allWindows())
            if (window->handle() && window->winId() == focus->focus) return;   // still ours
    }
    if (left_) left_();
}
