/*
 * Asks an X11 window manager to blur what lies behind a window, by setting a property on that
 * window. Each request first looks for the hint in the root window's list of supported ones, so
 * nothing is set where it is not offered. Without a working X11 connection the answer is false.
 */
#include "lorv_qt/x11_blur.hpp"

#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "lorv_qt/x11_output.hpp"

namespace lorv::qt {

namespace {

constexpr const char* kBlurAtom = "_KDE_NET_WM_BLUR_BEHIND_REGION";

// Gives XCB_ATOM_NONE when the reply fails or, with only_if_exists, when the server does not know
// the name.
xcb_atom_t atom(xcb_connection_t* c, const char* name, bool only_if_exists) {
    auto cookie = xcb_intern_atom(c, only_if_exists ? 1 : 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

bool offered(xcb_connection_t* c) {
    const xcb_atom_t blur = atom(c, kBlurAtom, true);
    const xcb_atom_t supported = atom(c, "_NET_SUPPORTED", true);
    if (blur == XCB_ATOM_NONE || supported == XCB_ATOM_NONE) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return false;
    auto cookie = xcb_get_property(c, 0, screen->root, supported, XCB_ATOM_ATOM, 0, 4096);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The length is in bytes and an atom takes four: 240 bytes are 60 atoms.
        const int n = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < n && !found; ++i) found = atoms[i] == blur;
    }
    std::free(reply);
    return found;
}

}  // namespace

bool x11_blur_offered() {
    xcb_connection_t* c = x11_connection();
    return c && !xcb_connection_has_error(c) && offered(c);
}

bool x11_set_blur_behind(QWindow& window, bool on) {
    xcb_connection_t* c = x11_connection();
    if (!c || xcb_connection_has_error(c) || !offered(c)) return false;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t blur = atom(c, kBlurAtom, false);
    // By KDE's convention an empty region means the whole window.
    if (on)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, blur, XCB_ATOM_CARDINAL, 32, 0, nullptr);
    else
        xcb_delete_property(c, id, blur);
    xcb_flush(c);
    // A removal returns false too: the result is the state to remember, not a sign of success.
    return on;
}

}  // namespace lorv::qt
