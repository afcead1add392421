#pragma once
// Which pane of each tab had the focus when a window left a workspace, by
// the server's pane id: the tabs are rebuilt from the server's tree when
// the window comes back, and the tree does not know about focus. Kept for
// this run here, and in the workspace's view (views.json) for the next.

#include <cstdint>
#include <map>

#include "lorv_app/window/model/tab.hpp"
#include "lorv_core/config/views.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::window::model {

using lorv_core::config::session::WorkspaceId;

struct FocusMemory {
    std::map<TabId, std::uint64_t> pane_of_tab;

    // The focused pane of every tab in `tabs` (the active one's from the
    // window's focus, the others' from their last focus).
    static FocusMemory of(lorv::ui::App& app, const std::vector<Tab>& tabs, std::size_t active,
                          std::optional<lorv::ui::EntityId> focused);
    // Remembers it for this run.
    static void remember(lorv::ui::App& app, const WorkspaceId& workspace, const std::vector<Tab>& tabs,
                         std::size_t active, std::optional<lorv::ui::EntityId> focused);
    // Gives `tab` back the pane remembered for it, when it has none of its
    // own: this run's memory first, else what the workspace's view kept.
    static void restore(lorv::ui::App& app, const WorkspaceId& workspace, Tab& tab);
};

}  // namespace lorv_app::window::model
