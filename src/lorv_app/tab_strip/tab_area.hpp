#pragma once
// The window's tab area, for the root view: the strip for the title bar
// and, while the tabs live at the left, the sidebar. Call `tab_area` once
// per render of the window, before anything else reads the tab list: it
// first applies a finished drag (the new tab order, a tab moved into
// another group), then builds both parts from the window's tabs.
//
//   auto area = tab_strip::tab_area(*this, window, cx);
//   title_bar.child(std::move(area.strip));         // flex row of the title bar
//   if (area.sidebar) body.child(std::move(area.sidebar));  // left of the panes

#include <functional>

#include "lorv_app/tab_strip/area_model.hpp"
#include "lorv_app/window/model/lorv_app.hpp"

namespace lorv_app::tab_strip {

struct TabArea {
    lorv::ui::AnyElement strip;
    lorv::ui::AnyElement sidebar;  // null unless the tabs are at the left and shown
    // The window's tiles (the right-panel tile and the "…" menu) while the
    // right panel is shown: its title bar carries them then, not the strip.
    lorv::ui::AnyElement chrome;
};

// `window_ops` fills in the operations that belong to the window around
// the tab area (renaming a tab in place); `window_model` what the window
// shows beside the tabs (a docked document column).
TabArea tab_area(lorv_app::window::model::LorvApp& lorv, lorv::ui::Window& window, lorv::ui::Context<lorv_app::window::model::LorvApp>& cx,
                 const std::function<void(AreaOps&)>& window_ops = {},
                 const std::function<void(AreaModel&)>& window_model = {});

// --- the parts, for views that bring their own model -------------------------

// The window's cells of the tab area.
lorv::ui::Entity<AreaState> area_state(lorv::ui::Window& window, lorv::ui::App& app);

// What a drag that has ended leaves to apply; taken out of the state.
struct FinishedDrag {
    std::optional<std::vector<std::size_t>> order;  // a permutation that is not the identity
    std::optional<std::pair<lorv_app::window::model::TabId, std::optional<GroupKey>>> group;
};
std::optional<FinishedDrag> take_finished_drag(const lorv::ui::Entity<AreaState>& state, std::size_t tab_count,
                                               lorv::ui::App& app);

TabArea tab_area_of(const AreaModel& model, const AreaOps& ops, const lorv::ui::Entity<AreaState>& state,
                    lorv::ui::Window& window, lorv::ui::App& app);

AreaModel area_model_of(lorv_app::window::model::LorvApp& lorv, const lorv::ui::Entity<AreaState>& state, lorv::ui::Window& window,
                        lorv::ui::App& app);
// How many times a tab list was built for a window's tab area (the rest
// of the frames took the one kept), over all windows.
std::uint64_t tab_list_builds();
// The label the tab area shows for the tab at `index`: its own name, else
// the sidebar row's or the strip chip's label; empty outside the list.
std::string shown_label(const lorv_app::window::model::LorvApp& lorv, std::size_t index, lorv::ui::Window& window, lorv::ui::App& app);
// Every tab's `shown_label`, in order, worked out together.
std::vector<std::string> shown_labels(const lorv_app::window::model::LorvApp& lorv, lorv::ui::Window& window, lorv::ui::App& app);

// Opens the title bar's "…" menu as a click on its tile does, with the
// keyboard in it; its tiles show while it is open.
void open_more_menu(const lorv::ui::Entity<AreaState>& state, lorv::ui::Window& window, lorv::ui::App& app);

AreaOps area_ops_of(lorv::ui::WeakEntity<lorv_app::window::model::LorvApp> lorv, lorv::ui::WindowId window, lorv::ui::App& app);

}  // namespace lorv_app::tab_strip
