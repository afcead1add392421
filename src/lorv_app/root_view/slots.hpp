#pragma once
// The places of the window that later parts of the interface fill: the tab
// area, the right panel's body, the document column and the full-window
// overlays. Each is a hook of the application; an empty hook draws
// nothing, except the tab area, which has a plain row of tabs until the
// tab strip replaces it.

#include <functional>
#include <optional>

#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::root_view {

class RootView;

using SlotFn = std::function<std::optional<lorv::ui::AnyElement>(RootView&, lorv::ui::Window&,
                                                                 lorv::ui::Context<RootView>&)>;

struct Slots {
    // The tabs in the title area (`left` false) or in the sidebar (`left`
    // true, only when the sidebar shows).
    std::function<lorv::ui::AnyElement(RootView&, bool left, lorv::ui::Window&, lorv::ui::Context<RootView>&)> tab_area;
    SlotFn right_panel_body;
    SlotFn settings;
    SlotFn switcher;
    SlotFn worktree_prompt;
    SlotFn palette;

    // The installed slots, with the tab area filled by the plain row.
    static Slots& of(lorv::ui::App& app);
};

// The plain row of tabs: a chip per tab (the active one marked; a click
// activates it, the tab under rename shows its input) and a new-tab
// button. It records each chip's bounds for the drops.
lorv::ui::AnyElement tab_area(RootView& root, bool left, lorv::ui::Window& window, lorv::ui::Context<RootView>& cx);

}  // namespace lorv_app::root_view
