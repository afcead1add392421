#pragma once
// The Info tab's body: the pane's session rows, its processes and its
// listening ports.

#include "lorv_app/right_panel/info_model.hpp"
#include "lorv_app/window/view/root_view.hpp"

namespace lorv_app::right_panel {

// The rows' facts read from the pane's view.
SessionFacts session_facts(const terminal::view::TerminalView& view, lorv::ui::App& app);

lorv::ui::AnyElement render_panel_info(lorv_app::window::view::RootView& root, lorv::ui::Window& window,
                                       lorv::ui::Context<lorv_app::window::view::RootView>& cx);

}  // namespace lorv_app::right_panel
