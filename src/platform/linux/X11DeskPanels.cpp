#include "platform/linux/X11DeskPanels.h"

#include <algorithm>
#include <limits>

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <xcb/shape.h>

#include "platform/linux/X11Ewmh.h"

namespace {
// ICCCM: the WM_HINTS property is nine 32-bit fields; the first holds flags, the second the input
// hint, which counts only when the flags' input bit is set.
constexpr std::size_t kWmHintsLength = 9;
constexpr std::uint32_t kInputHintFlag = 1;
// WM_STATE's first field: 0 withdrawn, 1 normal, 3 iconic.
constexpr std::uint32_t kWithdrawnState = 0;
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

xcb_window_t xWindow(DeskPanels::NativeWindow window) { return static_cast<xcb_window_t>(window); }

template <typename T>
T clamped(int value) {
    return static_cast<T>(std::clamp<int>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}
}

X11DeskPanels::X11DeskPanels() : x11_(X11Ewmh::connect()) {
    if (x11_ && QCoreApplication::instance()) QCoreApplication::instance()->installNativeEventFilter(this);
}

X11DeskPanels::~X11DeskPanels() {
    if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

// A window manager that takes a window on reparents it into a frame of its own and gives that frame
// the window's input shape as it reads it then; openbox, for one, keeps the frame's full rectangle
// when the shape was set before that moment, so a panel restored at start-up would take clicks on
// its whole square until its shape next changed. Setting the shape again once the window is mapped
// and whenever it is reparented tells the window manager of it at a moment it listens.
bool X11DeskPanels::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || shapes_.empty())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & ~0x80) {
    case XCB_MAP_NOTIFY:
        applyInputShape(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window);
        break;
    case XCB_REPARENT_NOTIFY:
        applyInputShape(reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window);
        break;
    default:
        break;
    }
    return false;   // Qt handles every event as it would without us
}

void X11DeskPanels::makeDeskPanel(NativeWindow window) {
    if (!x11_)
        return;
    auto& atoms = x11_->atoms();
    const auto win = xWindow(window);
    // The three properties are asked for together: a desk of many stickers waits on the server once
    // per panel, not three times.
    const auto wmState = x11_->requestList(win, x11_->wmStateAtom(), x11_->wmStateAtom());
    const auto hints = x11_->requestList(win, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
    const auto states = x11_->requestList(win, atoms._NET_WM_STATE, XCB_ATOM_ATOM);
    const bool managed = isManaged(
        X11Ewmh::listFromReply(x11_->takeReply(xcb_get_property_reply, wmState).get(), x11_->wmStateAtom()));
    auto hintList = X11Ewmh::listFromReply(x11_->takeReply(xcb_get_property_reply, hints).get(), XCB_ATOM_WM_HINTS);
    auto stateList = X11Ewmh::listFromReply(x11_->takeReply(xcb_get_property_reply, states).get(), XCB_ATOM_ATOM);
    xcb_ewmh_set_wm_window_type(&atoms, win, 1, &atoms._NET_WM_WINDOW_TYPE_UTILITY);
    refuseFocus(win, std::move(hintList));
    setStates(win, managed,
              {atoms._NET_WM_STATE_BELOW, atoms._NET_WM_STATE_STICKY, atoms._NET_WM_STATE_SKIP_TASKBAR,
               atoms._NET_WM_STATE_SKIP_PAGER},
              {atoms._NET_WM_STATE_ABOVE}, std::move(stateList));
    if (managed)
        xcb_ewmh_request_change_wm_desktop(&atoms, 0, win, kAllDesktops, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    else
        xcb_ewmh_set_wm_desktop(&atoms, win, kAllDesktops);
    xcb_flush(x11_->connection());
}

void X11DeskPanels::setFloating(NativeWindow window, bool floating) {
    if (!x11_)
        return;
    const auto& atoms = x11_->atoms();
    const auto win = xWindow(window);
    const auto above = atoms._NET_WM_STATE_ABOVE, below = atoms._NET_WM_STATE_BELOW;
    if (floating)
        setStates(win, isManaged(win), {above}, {below});
    else
        setStates(win, isManaged(win), {below}, {above});
    xcb_flush(x11_->connection());
}

void X11DeskPanels::setInputShape(NativeWindow window, const std::vector<Span>& spans) {
    if (!x11_ || !x11_->hasInputShapes())
        return;
    remember(xWindow(window), spans);
    applyInputShape(xWindow(window));
}

void X11DeskPanels::clearInputShape(NativeWindow window) {
    if (!x11_ || !x11_->hasInputShapes())
        return;
    remember(xWindow(window), std::nullopt);
    applyInputShape(xWindow(window));
}

// Qt takes its windows off the X connection's events before it destroys them, so the shape of a
// window is forgotten with the toolkit's window rather than on the server's word.
void X11DeskPanels::remember(unsigned window, std::optional<std::vector<Span>> spans) {
    const auto [shape, added] = shapes_.insert_or_assign(window, std::move(spans));
    if (!added)
        return;
    for (QWindow* qtWindow : QGuiApplication::allWindows()) {
        if (qtWindow->handle() && qtWindow->winId() == window) {
            QObject::connect(qtWindow, &QObject::destroyed, &lifetime_, [this, window] { shapes_.erase(window); });
            return;
        }
    }
}

// Without a compositor the X server ignores a window's alpha and paints its clear margins black, so
// there the visible (bounding) shape follows the input shape too: a sticker at rest shows its cut
// shape, and only a carried sticker, which takes its whole square, shows its margins. Under a
// compositor the bounding shape stays whole, so soft edges and shadows blend.
void X11DeskPanels::applyInputShape(unsigned window) const {
    const auto shape = shapes_.find(window);
    if (shape == shapes_.end())
        return;
    auto* connection = x11_->connection();
    if (!shape->second) {
        // No mask: the shapes go back to the window's whole area.
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window, 0, 0, XCB_NONE);
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_NONE);
        xcb_flush(connection);
        return;
    }
    std::vector<xcb_rectangle_t> rectangles;
    rectangles.reserve(shape->second->size());
    for (const auto& span : *shape->second) {
        if (span.width > 0 && span.height > 0)
            rectangles.push_back({clamped<std::int16_t>(span.x), clamped<std::int16_t>(span.y),
                                  clamped<std::uint16_t>(span.width), clamped<std::uint16_t>(span.height)});
    }
    const auto count = static_cast<std::uint32_t>(rectangles.size());
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                         count, rectangles.data());
    if (!x11_->hasCompositor())
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window,
                             0, 0, count, rectangles.data());
    else
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_NONE);
    xcb_flush(connection);
}

// The window manager owns the states of the windows it manages and reads a window's own properties
// only when it takes the window on, so a managed window is asked through messages to the root.
bool X11DeskPanels::isManaged(unsigned window) const {
    return isManaged(x11_->listProperty(window, x11_->wmStateAtom(), x11_->wmStateAtom()));
}

bool X11DeskPanels::isManaged(const std::optional<std::vector<std::uint32_t>>& wmState) {
    return wmState && !wmState->empty() && wmState->front() != kWithdrawnState;
}

void X11DeskPanels::setStates(unsigned window, bool managed, const std::vector<unsigned>& add,
                              const std::vector<unsigned>& remove) {
    setStates(window, managed, add, remove,
              managed ? std::nullopt : x11_->listProperty(window, x11_->atoms()._NET_WM_STATE, XCB_ATOM_ATOM));
}

void X11DeskPanels::setStates(unsigned window, bool managed, const std::vector<unsigned>& add,
                              const std::vector<unsigned>& remove, std::optional<std::vector<std::uint32_t>> states) {
    auto& atoms = x11_->atoms();
    if (managed) {
        for (auto state : remove)
            xcb_ewmh_request_change_wm_state(&atoms, 0, window, XCB_EWMH_WM_STATE_REMOVE, state, XCB_NONE,
                                             XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
        for (auto state : add)
            xcb_ewmh_request_change_wm_state(&atoms, 0, window, XCB_EWMH_WM_STATE_ADD, state, XCB_NONE,
                                             XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
        return;
    }
    if (!states)
        return;   // the window is gone
    std::erase_if(*states, [&](auto s) { return std::ranges::find(remove, s) != remove.end(); });
    for (auto state : add)
        if (std::ranges::find(*states, state) == states->end())
            states->push_back(state);
    xcb_ewmh_set_wm_state(&atoms, window, static_cast<std::uint32_t>(states->size()), states->data());
}

// A desk panel never takes the keyboard: clicking a sticker must not pull focus from the window the
// user is typing in.
void X11DeskPanels::refuseFocus(unsigned window, std::optional<std::vector<std::uint32_t>> hints) {
    if (!hints)
        return;
    hints->resize(kWmHintsLength, 0);
    (*hints)[0] |= kInputHintFlag;
    (*hints)[1] = 0;
    xcb_change_property(x11_->connection(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        static_cast<std::uint32_t>(hints->size()), hints->data());
}
