// Lists the viewable windows whose WM_CLASS instance is NAME, one decimal id a line, for
// bench/measure-desk. It answers what `xdotool search --onlyvisible --classname` answers, but asks
// about every window of one level of the tree at once: with hundreds of sticker windows xdotool
// takes seconds a call (a few round trips per window), which both blurs the times it is meant to
// take and slows the X server the measured app is waiting on.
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

    std::vector<xcb_window_t> level{screens.data->root};
    while (!level.empty()) {
        std::vector<xcb_query_tree_cookie_t> trees;
        std::vector<xcb_get_window_attributes_cookie_t> attributes;
        std::vector<xcb_get_property_cookie_t> classes;
        for (auto window : level) {
            trees.push_back(xcb_query_tree(connection, window));
            attributes.push_back(xcb_get_window_attributes(connection, window));
            classes.push_back(xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64));
        }
        std::vector<xcb_window_t> next;
        for (std::size_t i = 0; i < level.size(); ++i) {
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, trees[i], nullptr));
            Reply<xcb_get_window_attributes_reply_t> attribute(
                xcb_get_window_attributes_reply(connection, attributes[i], nullptr));
            Reply<xcb_get_property_reply_t> name(xcb_get_property_reply(connection, classes[i], nullptr));
            if (tree) {
                const auto* children = xcb_query_tree_children(tree.get());
                next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
            }
            if (!attribute || attribute->map_state != XCB_MAP_STATE_VIEWABLE || !name) continue;
            // WM_CLASS is the instance name, a NUL, then the class name.
            const auto* text = static_cast<const char*>(xcb_get_property_value(name.get()));
            const auto length = static_cast<std::size_t>(xcb_get_property_value_length(name.get()));
            if (std::string(text, strnlen(text, length)) == wanted) std::printf("%u\n", level[i]);
        }
        level = std::move(next);
    }
    xcb_disconnect(connection);
    return 0;
}
