#pragma once
// The places of the window that later parts of the interface fill: the tab
// area, the right panel's body, the document column and the full-window
// overlays. Each is a hook of the application; an empty hook draws
// nothing. The tab area is the tab strip's, unless a test installs its own.

#include <functional>
#include <optional>

#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::window::view {

class RootView;

using SlotFn = std::function<std::optional<lorv::ui::AnyElement>(RootView&, lorv::ui::Window&,
                                                                 lorv::ui::Context<RootView>&)>;

// Where the active tab's document is drawn: docked beside the panes in a
// column, or over the whole pane area; `width` is the room it has.
struct DocumentPlace {
    bool docked = false;
    float width = 0;
};

// The active tab's document (its diff or its editor) drawn in its place.
using DocumentFn = std::function<lorv::ui::AnyElement(lorv::ui::Window&, lorv::ui::App&, DocumentPlace place)>;

struct Slots {
    // The tabs in the title area (`left` false) or in the sidebar (`left`
    // true, only when the sidebar shows).
    std::function<lorv::ui::AnyElement(RootView&, bool left, lorv::ui::Window&, lorv::ui::Context<RootView>&)> tab_area;
    // The right panel's tab buttons in its title strip, and the body of its tab.
    SlotFn right_panel_tabs;
    SlotFn right_panel_body;
    // The Source Control tab's body inside the right panel.
    SlotFn scm_panel;
    // The panel's width in a window `viewport` wide beside the tab sidebar
    // (`sidebar`) and a docked document (`document`), and the resize handle
    // on its edge; without them the panel keeps a fixed width.
    std::function<float(RootView&, float viewport, bool sidebar, bool document, lorv::ui::App&)> right_panel_width;
    SlotFn right_panel_edge;
    // The active tab's document; empty when the tab shows none.
    std::function<DocumentFn(RootView&, lorv::ui::Window&, lorv::ui::Context<RootView>&)> document;
    SlotFn settings;
    // The update's status and its controls on the settings' About page.
    std::function<std::optional<lorv::ui::AnyElement>(lorv::ui::Window&, lorv::ui::App&)> about_updates;
    // The running copy's version as its update reckons it (an installed
    // copy's VERSION), so About names the version the update question does.
    std::function<std::string(lorv::ui::App&)> running_version;
    SlotFn switcher;
    SlotFn worktree_prompt;
    SlotFn palette;

    // The installed slots, with the tab area filled by the tab strip.
    static Slots& of(lorv::ui::App& app);
};

// The tab strip (`left` false) or the tab sidebar (`left` true); records
// the chips' and rows' bounds of the last paint for the drops.
lorv::ui::AnyElement tab_area(RootView& root, bool left, lorv::ui::Window& window, lorv::ui::Context<RootView>& cx);
// Copies the chips' and rows' places of the tab area's last paint into the
// window's drop records, for a pane dragged onto the tab bar or the sidebar.
void record_tab_bounds(RootView& root, lorv::ui::Window& window, lorv::ui::App& app);

}  // namespace lorv_app::window::view
