#pragma once
// The application's own X connection with the window-manager atoms interned once: what the desk
// panels and the surroundings share. Exists only under the xcb platform; everywhere else (offscreen
// tests, a native Wayland session) there is nothing to connect to and callers do nothing.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

// A reply or error of the X server, freed with the C allocator as xcb asks.
struct X11Free {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using X11Reply = std::unique_ptr<T, X11Free>;

class X11Ewmh {
public:
    // Nothing when the application does not run on the xcb platform or the atoms cannot be had.
    static std::unique_ptr<X11Ewmh> connect();
    ~X11Ewmh();
    X11Ewmh(const X11Ewmh&) = delete;
    X11Ewmh& operator=(const X11Ewmh&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    xcb_ewmh_connection_t& atoms() { return ewmh_; }
    const xcb_ewmh_connection_t& atoms() const { return ewmh_; }
    xcb_window_t root() const;
    // ICCCM's WM_STATE, which the window manager sets on every window it manages.
    xcb_atom_t wmStateAtom() const { return wmState_; }
    // Whether the server has the shape extension in a version with input shapes.
    bool hasInputShapes() const { return inputShapes_; }
    // Whether a compositing manager runs on the first screen (it owns _NET_WM_CM_S0). Asked anew each
    // time, since a compositor may start or stop while the program runs.
    bool hasCompositor() const;

    // A window's list-valued property (atoms, windows, cardinals): empty when unset, nothing when the
    // window cannot be read (gone, or never existed).
    std::optional<std::vector<std::uint32_t>> listProperty(xcb_window_t window, xcb_atom_t property,
                                                           xcb_atom_t type) const;
    static std::optional<std::vector<std::uint32_t>> listFromReply(xcb_get_property_reply_t* reply,
                                                                    xcb_atom_t type);
    xcb_get_property_cookie_t requestList(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const;

    // The reply to a checked request, or nothing on an error (which is freed, not left for Qt's event
    // loop to complain about): windows of other applications may vanish between two questions.
    template <typename Answer, typename Cookie>
    auto takeReply(Answer answer, Cookie cookie) const {
        xcb_generic_error_t* error = nullptr;
        auto* reply = answer(connection_, cookie, &error);
        std::free(error);
        return X11Reply<std::remove_pointer_t<decltype(reply)>>(reply);
    }

private:
    explicit X11Ewmh(xcb_connection_t* connection);

    xcb_connection_t* connection_;
    xcb_ewmh_connection_t ewmh_{};
    xcb_atom_t wmState_ = XCB_NONE;
    bool inputShapes_ = false;
};
