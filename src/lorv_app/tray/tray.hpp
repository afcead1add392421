#pragma once
// The status icon in the desktop's tray, kept while `show_tray_icon` is on:
// the glyph, a tooltip counting the agents that wait, work or are done, and
// the status menu. Its commands (and clicks on desktop notices of a pane)
// reach the interface thread as TrayAction values, delivered to the window
// that holds the pane, else the most recent window, else a restored one.
// Quitting never takes a shell: the server runs in a process of its own.

#include <utility>

#include "lorv_app/tray/menu.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::tray {

using lorv::ui::App;

// Starts the refresh (every second) once per application.
void init(App& app);
// One pass of the refresh: the item made or dropped, its menu and tooltip
// rebuilt when the snapshot changed.
void refresh_pass(App& app);
// Whether the status icon exists now.
bool tray_present();
// The icon was refused and no tray host has appeared since: closing the
// last window quits.
bool tray_given_up(App& app);
// The last window has closed.
void last_window_closed(App& app);

// `show_tray_icon` and the agents of every window.
std::pair<bool, TraySnapshot> app_snapshot(App& app);
// Sends an action to the interface thread from any thread; dropped before
// `init`.
void send(TrayAction action);
void dispatch(App& app, TrayAction action);
void deliver(App& app, TrayAction action, lorv::ui::WindowId window);

}  // namespace lorv_app::tray
