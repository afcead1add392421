#pragma once
// The right panel's frame: its tab buttons in the panel's title strip and
// the body of the tab it shows. `install` fills the window's slots.

#include <optional>

#include "lorv_app/right_panel/panel_state.hpp"
#include "lorv_app/window/view/root_view.hpp"

namespace lorv_app::right_panel {

// The Info, Changes and Files buttons; a click on the shown tab's button
// hides the panel and gives the keyboard back to the pane.
lorv::ui::AnyElement panel_tab_buttons(lorv_app::window::view::RootView& root, lorv::ui::Window& window,
                                       lorv::ui::Context<lorv_app::window::view::RootView>& cx);
// The shown tab's body; the Changes tab's is the source control's.
std::optional<lorv::ui::AnyElement> panel_body(lorv_app::window::view::RootView& root, lorv::ui::Window& window,
                                               lorv::ui::Context<lorv_app::window::view::RootView>& cx);

void install(lorv::ui::App& app, PanelFeeds feeds = {});

}  // namespace lorv_app::right_panel
