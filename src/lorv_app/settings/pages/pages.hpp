#pragma once
// The general settings pages, each drawn afresh on every frame from the
// configuration, and the inputs they keep while the overlay is open.

#include "lorv_app/settings/rows.hpp"

namespace lorv_app::settings::pages {

lorv::ui::AnyElement render_input_page(PageScope& scope);
lorv::ui::AnyElement render_terminal_page(PageScope& scope);
lorv::ui::AnyElement render_window_tabs_page(PageScope& scope);
lorv::ui::AnyElement render_keybindings_page(PageScope& scope);
lorv::ui::AnyElement render_about_page(PageScope& scope);

// Opening the overlay: the shell, link-command and proxy inputs filled
// from the configuration, with what commits them, and the scroll-speed
// slider's place.
void build_page_inputs(SettingsState& state, lorv::ui::Context<lorv_app::window::view::RootView>& cx);

}  // namespace lorv_app::settings::pages
