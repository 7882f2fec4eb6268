#include "platform/linux/X11DesktopSurroundings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <xcb/shape.h>

#include "platform/linux/X11Ewmh.h"
#include "platform/linux/QtScreens.h"

namespace {
struct RootPixel {
    int x, y;
};

// Qt keeps each screen's origin in device pixels and scales only its extent; X counts device pixels.
RootPixel rootPixel(Point global) {
    const QPointF logical = QtScreens::toQt(global);
    const QScreen* screen = QGuiApplication::screenAt(logical.toPoint());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QPointF pixel = logical;
    if (screen) {
        const QPointF origin = screen->geometry().topLeft();
        pixel = origin + (logical - origin) * screen->devicePixelRatio();
    }
    return {static_cast<int>(std::floor(pixel.x())), static_cast<int>(std::floor(pixel.y()))};
}

bool contains(const std::vector<std::uint32_t>& list, xcb_atom_t atom) {
    return std::ranges::find(list, atom) != list.end();
}

// Where one managed window lies in root pixels and whether it is on screen at all.
struct Placement {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
};
}

// Reads the events of the root window as they pass through Qt's event handling, and lets them go on.
class X11DesktopSurroundings::Listener final : public QAbstractNativeEventFilter {
public:
    Listener(const X11Ewmh& x11, std::function<void()> changed) : x11_(x11), changed_(std::move(changed)) {
        // Qt selects its own events on the root window over the same connection: add to its mask.
        auto* connection = x11_.connection();
        auto attributes =
            x11_.takeReply(xcb_get_window_attributes_reply, xcb_get_window_attributes(connection, x11_.root()));
        const std::uint32_t mask = (attributes ? attributes->your_event_mask : 0) |
                                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection, x11_.root(), XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~Listener() override {
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || !message) return false;
        if (concerns(*static_cast<const xcb_generic_event_t*>(message))) changed_();
        return false;
    }

private:
    // Only events about the root's own children (the managed windows' frames) and its stacking list.
    bool concerns(const xcb_generic_event_t& event) const {
        const auto root = x11_.root();
        switch (event.response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY: return reinterpret_cast<const xcb_configure_notify_event_t&>(event).event == root;
        case XCB_MAP_NOTIFY: return reinterpret_cast<const xcb_map_notify_event_t&>(event).event == root;
        case XCB_UNMAP_NOTIFY: return reinterpret_cast<const xcb_unmap_notify_event_t&>(event).event == root;
        case XCB_DESTROY_NOTIFY: return reinterpret_cast<const xcb_destroy_notify_event_t&>(event).event == root;
        case XCB_PROPERTY_NOTIFY: {
            const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            return property.window == root && property.atom == x11_.atoms()._NET_CLIENT_LIST_STACKING;
        }
        default: return false;
        }
    }

    const X11Ewmh& x11_;
    std::function<void()> changed_;
};

X11DesktopSurroundings::X11DesktopSurroundings() : x11_(X11Ewmh::connect()) {}

X11DesktopSurroundings::~X11DesktopSurroundings() = default;

void X11DesktopSurroundings::onChange(std::function<void()> changed) const {
    listener_.reset();
    if (x11_ && changed && QCoreApplication::instance()) listener_ = std::make_unique<Listener>(*x11_, std::move(changed));
}

DesktopSurroundings::WindowNumber X11DesktopSurroundings::windowAt(Point global, WindowNumber below) const {
    if (!x11_)
        return 0;
    auto* connection = x11_->connection();
    const auto root = x11_->root();
    auto stacking = x11_->listProperty(root, x11_->atoms()._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW);
    if (!stacking || stacking->empty())
        return 0;
    // The list runs bottom to top. A window not in it is not on screen, and under it lies everything.
    std::vector<xcb_window_t> candidates(stacking->rbegin(), stacking->rend());
    if (below > 0) {
        if (auto it = std::ranges::find(candidates, static_cast<xcb_window_t>(below)); it != candidates.end())
            candidates.erase(candidates.begin(), it + 1);
    }
    // Every window is asked at once: one round trip to the server instead of three per window.
    std::vector<Placement> asked;
    asked.reserve(candidates.size());
    for (auto window : candidates)
        asked.push_back({xcb_get_window_attributes(connection, window), xcb_get_geometry(connection, window),
                         xcb_translate_coordinates(connection, window, root, 0, 0)});
    const auto pixel = rootPixel(global);
    WindowNumber found = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (found) {
            xcb_discard_reply(connection, asked[i].attributes.sequence);
            xcb_discard_reply(connection, asked[i].geometry.sequence);
            xcb_discard_reply(connection, asked[i].origin.sequence);
            continue;
        }
        auto attributes = x11_->takeReply(xcb_get_window_attributes_reply, asked[i].attributes);
        auto geometry = x11_->takeReply(xcb_get_geometry_reply, asked[i].geometry);
        auto origin = x11_->takeReply(xcb_translate_coordinates_reply, asked[i].origin);
        if (!attributes || !geometry || !origin || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const int localX = pixel.x - origin->dst_x, localY = pixel.y - origin->dst_y;
        if (localX < 0 || localY < 0 || localX >= geometry->width || localY >= geometry->height)
            continue;
        if (takesPointerAt(candidates[i], localX, localY))
            found = candidates[i];
    }
    return found;
}

bool X11DesktopSurroundings::takesPointerAt(unsigned window, int localX, int localY) const {
    auto* connection = x11_->connection();
    const auto& atoms = x11_->atoms();
    auto states = x11_->listProperty(window, atoms._NET_WM_STATE, XCB_ATOM_ATOM);
    if (!states || contains(*states, atoms._NET_WM_STATE_HIDDEN))
        return false;
    if (!x11_->hasInputShapes())
        return true;
    auto shape = x11_->takeReply(xcb_shape_get_rectangles_reply,
                                 xcb_shape_get_rectangles(connection, window, XCB_SHAPE_SK_INPUT));
    if (!shape)
        return true;
    const auto* rectangles = xcb_shape_get_rectangles_rectangles(shape.get());
    const int count = xcb_shape_get_rectangles_rectangles_length(shape.get());
    return std::any_of(rectangles, rectangles + count, [&](const xcb_rectangle_t& r) {
        return localX >= r.x && localY >= r.y && localX < r.x + r.width && localY < r.y + r.height;
    });
}

std::optional<int> X11DesktopSurroundings::levelOf(WindowNumber window) const {
    if (!x11_ || window <= 0 || window > std::numeric_limits<xcb_window_t>::max())
        return std::nullopt;
    const auto& atoms = x11_->atoms();
    const auto xWindow = static_cast<xcb_window_t>(window);
    const auto typeAsked = x11_->requestList(xWindow, atoms._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM);
    const auto stateAsked = x11_->requestList(xWindow, atoms._NET_WM_STATE, XCB_ATOM_ATOM);
    const auto types = X11Ewmh::listFromReply(x11_->takeReply(xcb_get_property_reply, typeAsked).get(), XCB_ATOM_ATOM);
    const auto states =
        X11Ewmh::listFromReply(x11_->takeReply(xcb_get_property_reply, stateAsked).get(), XCB_ATOM_ATOM);
    if (!types || !states)
        return std::nullopt;
    if (contains(*types, atoms._NET_WM_WINDOW_TYPE_DESKTOP))
        return WindowLevel::desktopIcons;
    if (contains(*states, atoms._NET_WM_STATE_BELOW))
        return WindowLevel::desk;
    if (contains(*types, atoms._NET_WM_WINDOW_TYPE_DOCK))
        return WindowLevel::dock;
    for (auto overlay : {atoms._NET_WM_WINDOW_TYPE_NOTIFICATION, atoms._NET_WM_WINDOW_TYPE_TOOLTIP,
                         atoms._NET_WM_WINDOW_TYPE_POPUP_MENU, atoms._NET_WM_WINDOW_TYPE_DROPDOWN_MENU,
                         atoms._NET_WM_WINDOW_TYPE_COMBO, atoms._NET_WM_WINDOW_TYPE_DND})
        if (contains(*types, overlay))
            return WindowLevel::overlay;
    if (contains(*states, atoms._NET_WM_STATE_ABOVE))
        return WindowLevel::floating;
    return WindowLevel::normal;
}
