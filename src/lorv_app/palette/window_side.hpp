#pragma once
// The window's side of the palette: opening it with this window's
// commands, closing it (which ends a theme preview and gives the focus
// back to the active pane), counting the use of a chosen command in the
// configuration and running it on this window.

#include <optional>

#include "lorv_app/palette/view.hpp"
#include "lorv_app/window/view/root_view.hpp"

namespace lorv_app::palette {

// The open palette of a window, if any.
std::optional<lorv::ui::Entity<PaletteView>> palette_of(lorv::ui::App& app, lorv::ui::WindowId window);

void open_palette(lorv_app::window::view::RootView& root, lorv::ui::Window& window, lorv::ui::Context<lorv_app::window::view::RootView>& cx);
void close_palette(lorv_app::window::view::RootView& root, lorv::ui::Window& window, lorv::ui::Context<lorv_app::window::view::RootView>& cx);
void on_palette_event(const PaletteEvent& event, lorv_app::window::view::RootView& root, lorv::ui::Window& window,
                      lorv::ui::Context<lorv_app::window::view::RootView>& cx);
// Runs one command on the window; stale indices and ids do nothing.
void run_command(const CommandKind& kind, lorv_app::window::view::RootView& root, lorv::ui::Window& window,
                 lorv::ui::Context<lorv_app::window::view::RootView>& cx);

// The theme at that index of the theme list shown for the moment, and
// the configured one again.
void preview_theme(std::uint64_t index, lorv::ui::App& app);
void end_theme_preview(lorv::ui::App& app);

// Fills the window's palette hooks and its overlay slot.
void install_palette(lorv::ui::App& app);

}  // namespace lorv_app::palette
