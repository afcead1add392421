#pragma once
// The settings overlay of a window: opening it (every input built afresh
// from the configuration, the keyboard in its search field), choosing a
// page, the search moving to the page with the most hits, closing it (the
// keyboard back to the pane that had it), and drawing it each frame. What
// the window's actions, the tray and the menus call.

#include <optional>

#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/settings/state.hpp"

namespace lorv_app::settings {

using RootCx = lorv::ui::Context<lorv_app::window::view::RootView>;

void open_settings(lorv_app::window::view::RootView& root, lorv::ui::Window& window, RootCx& cx);
// Opens the overlay when closed; closes it (as `close_settings_checked`)
// when open.
void toggle_settings(lorv_app::window::view::RootView& root, lorv::ui::Window& window, RootCx& cx);
// Shows another page; does nothing but repaint while the overlay is closed.
void select_settings_section(lorv_app::window::view::RootView& root, SettingsSection section, RootCx& cx);
void open_settings_section(lorv_app::window::view::RootView& root, lorv::ui::Window& window, RootCx& cx, SettingsSection section);
// Closes the overlay; while a page has unsaved edits (its state's
// `has_unsaved_edits` says so) it asks "Discard unsaved changes?" first.
void close_settings_checked(lorv_app::window::view::RootView& root, lorv::ui::Window& window, RootCx& cx);
bool has_unsaved_edits(lorv::ui::App& app, lorv::ui::WindowId window);

// The search text changed: a query without hits on the shown page moves
// to the page with the most; the next frame scrolls to the first hit.
void on_search_changed(lorv_app::window::view::RootView& root, RootCx& cx);

// The overlay, drawn over the whole window; none while it is closed.
std::optional<lorv::ui::AnyElement> render_settings(lorv_app::window::view::RootView& root, lorv::ui::Window& window, RootCx& cx);

// Where the overlay's columns go in a window `window_width` wide.
struct FrameGeometry {
    float sidebar = 0;
    float host_list = 0;
    float docked_panel = 0;
    bool panel_docks = false;
    bool panel_floats = false;
    float content_width = 0;
};
FrameGeometry frame_geometry(float window_width, SettingsSection section, bool theme_panel_open, float ui_scale);

// The window's actions, the tray and the menus open the overlay from now
// on; every change of the configuration is reapplied in every window.
void install(lorv::ui::App& app);

}  // namespace lorv_app::settings
