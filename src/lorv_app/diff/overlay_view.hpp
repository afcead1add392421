#pragma once
// The diff overlay as an element: over the whole pane area, or docked in
// the document column beside the panes.

#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_app/window/view/slots.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::window::view {
class RootView;
}

namespace lorv_app::diff {

// Nothing (an empty box) when the window's active tab has no overlay.
lorv::ui::AnyElement render_diff_overlay(const lorv::ui::WeakEntity<lorv_app::window::model::LorvApp>& state,
                                         const lorv::ui::WeakEntity<lorv_app::window::view::RootView>& root,
                                         lorv_app::window::view::DocumentPlace place, lorv::ui::Window& window,
                                         lorv::ui::App& app);

// Installs the document slot, the view-mode action and the sidebar's diff.
void install_window_hooks(lorv::ui::App& app);

}  // namespace lorv_app::diff
