#include "platform/linux/X11Ewmh.h"

#include <cstdlib>

#include <QGuiApplication>
#include <xcb/shape.h>

namespace {
// Longest property read at once, in 32-bit items: a stacking list of this many windows is more than
// any desktop shows.
constexpr std::uint32_t kLongestList = 4096;

bool serverHasInputShapes(xcb_connection_t* connection) {
    const auto* extension = xcb_get_extension_data(connection, &xcb_shape_id);
    if (!extension || !extension->present)
        return false;
    X11Reply<xcb_shape_query_version_reply_t> version(
        xcb_shape_query_version_reply(connection, xcb_shape_query_version(connection), nullptr));
    // Input shapes came with version 1.1 of the extension.
    return version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 1));
}
}

std::unique_ptr<X11Ewmh> X11Ewmh::connect() {
    if (!qGuiApp)
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return nullptr;
    std::unique_ptr<X11Ewmh> connected(new X11Ewmh(x11->connection()));
    if (!connected->ewmh_.screens)
        return nullptr;
    return connected;
}

X11Ewmh::X11Ewmh(xcb_connection_t* connection) : connection_(connection) {
    auto* cookies = xcb_ewmh_init_atoms(connection_, &ewmh_);
    if (!xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr)) {
        xcb_ewmh_connection_wipe(&ewmh_);
        ewmh_ = {};
        return;
    }
    inputShapes_ = serverHasInputShapes(connection_);
    static constexpr char kWmState[] = "WM_STATE";
    if (auto atom = takeReply(xcb_intern_atom_reply, xcb_intern_atom(connection_, 0, sizeof kWmState - 1, kWmState)))
        wmState_ = atom->atom;
}

X11Ewmh::~X11Ewmh() {
    if (ewmh_.screens)
        xcb_ewmh_connection_wipe(&ewmh_);
}

xcb_window_t X11Ewmh::root() const { return ewmh_.screens[0]->root; }

bool X11Ewmh::hasCompositor() const {
    const auto owner =
        takeReply(xcb_get_selection_owner_reply, xcb_get_selection_owner(connection_, ewmh_._NET_WM_CM_Sn[0]));
    return owner && owner->owner != XCB_NONE;
}

xcb_get_property_cookie_t X11Ewmh::requestList(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
    return xcb_get_property(connection_, 0, window, property, type, 0, kLongestList);
}

std::optional<std::vector<std::uint32_t>> X11Ewmh::listFromReply(xcb_get_property_reply_t* reply, xcb_atom_t type) {
    if (!reply)
        return std::nullopt;
    if (reply->type != type || reply->format != 32)
        return std::vector<std::uint32_t>{};
    const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply)) / sizeof(std::uint32_t);
    return std::vector<std::uint32_t>(items, items + count);
}

std::optional<std::vector<std::uint32_t>> X11Ewmh::listProperty(xcb_window_t window, xcb_atom_t property,
                                                                xcb_atom_t type) const {
    return listFromReply(takeReply(xcb_get_property_reply, requestList(window, property, type)).get(), type);
}
