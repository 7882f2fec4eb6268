// Lists the viewable windows the window manager manages (its _NET_CLIENT_LIST) whose WM_CLASS
// instance is NAME, one decimal id a line, for bench/measure-desk. It answers what `xdotool search
// --onlyvisible --classname` answers for managed windows, but asks about all of them at once: with
// hundreds of sticker windows xdotool takes seconds a call (a few round trips per window in the
// whole tree), which both blurs the times it is meant to take and keeps busy the X server the
// measured app is waiting on.
//   desk-windows NAME
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <xcb/xcb.h>

namespace {
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: desk-windows NAME\n");
        return 2;
    }
    const std::string wanted = argv[1];
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "desk-windows: cannot open the display\n");
        return 1;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);

    static constexpr char kClientList[] = "_NET_CLIENT_LIST";
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, sizeof kClientList - 1, kClientList), nullptr));
    if (!atom || atom->atom == XCB_NONE) return 0;   // no window manager: nothing managed yet
    Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, screens.data->root, atom->atom, XCB_ATOM_WINDOW, 0, 1 << 16),
        nullptr));
    if (!list || list->format != 32) return 0;
    const auto* clients = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
    const std::vector<xcb_window_t> windows(
        clients, clients + static_cast<std::size_t>(xcb_get_property_value_length(list.get())) / sizeof(xcb_window_t));

    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_property_cookie_t> classes;
    for (auto window : windows) {
        attributes.push_back(xcb_get_window_attributes(connection, window));
        classes.push_back(xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64));
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        Reply<xcb_get_window_attributes_reply_t> attribute(
            xcb_get_window_attributes_reply(connection, attributes[i], nullptr));
        Reply<xcb_get_property_reply_t> name(xcb_get_property_reply(connection, classes[i], nullptr));
        if (!attribute || attribute->map_state != XCB_MAP_STATE_VIEWABLE || !name) continue;
        // WM_CLASS is the instance name, a NUL, then the class name.
        const auto* text = static_cast<const char*>(xcb_get_property_value(name.get()));
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(name.get()));
        if (std::string(text, strnlen(text, length)) == wanted) std::printf("%u\n", windows[i]);
    }
    xcb_disconnect(connection);
    return 0;
}
