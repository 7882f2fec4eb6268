#include "platform/linux/X11FrontApplication.h"

#include <string_view>

#include "platform/linux/X11Ewmh.h"

namespace {
// WM_CLASS is two short names; anything longer is not worth a log line.
constexpr std::uint32_t kLongestClass = 256;
}

X11FrontApplication::X11FrontApplication() : x11_(X11Ewmh::connect()) {}
X11FrontApplication::~X11FrontApplication() = default;

std::optional<std::string> X11FrontApplication::nameInClass(std::string_view wmClass) {
    const auto end = wmClass.find('\0');
    const std::string_view instance = wmClass.substr(0, end);
    std::string_view className;
    if (end != std::string_view::npos) {
        className = wmClass.substr(end + 1);
        className = className.substr(0, className.find('\0'));
    }
    if (!className.empty()) return std::string(className);
    if (!instance.empty()) return std::string(instance);
    return std::nullopt;
}

std::optional<std::string> X11FrontApplication::name() const {
    if (!x11_) return std::nullopt;
    auto* connection = x11_->connection();
    xcb_window_t active = XCB_NONE;
    if (!xcb_ewmh_get_active_window_reply(&x11_->atoms(), xcb_ewmh_get_active_window(&x11_->atoms(), 0), &active,
                                          nullptr) ||
        active == XCB_NONE)
        return std::nullopt;
    X11Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, active, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, kLongestClass / 4),
        nullptr));
    if (!reply || reply->format != 8) return std::nullopt;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return nameInClass(std::string_view(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))));
}
