#pragma once
// What the tree sync needs of the rest of the interface: which machine a
// workspace lives on and under which id that machine knows it, the control
// links to machines, and the windows that show workspaces. Each hook has a
// default built on the workspace store; the parts of the interface that own
// these things replace or feed them.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lorv_app/layout_sync/sync_state.hpp"
#include "lorv_app/pane_tree/tree.hpp"

namespace lorv_app::layout_sync {

using pane_tree::Pane;
using pane_tree::PaneSlot;

// One tab of a window as the sync reads it.
struct WindowTab {
    TabId id;
    std::optional<std::string> title;  // set by the user
    std::optional<std::string> group;  // the sidebar group, encoded
    Pane tree;
};

// A window showing one workspace: its tabs, their trees and the active tab.
class SyncedWindow {
public:
    explicit SyncedWindow(WorkspaceId ws) : workspace(std::move(ws)) {}
    virtual ~SyncedWindow() = default;

    WorkspaceId workspace;
    std::vector<WindowTab> tabs;
    std::size_t active = 0;
    std::optional<lorv::ui::EntityId> zoomed;
    // Notices shown to the user, oldest first.
    std::vector<std::string> notices;

    std::vector<TabId> tab_ids() const;
    // Brings the tabs above up to date with the window they stand for; the
    // sync calls it before it reads them.
    virtual void read_window(App&) {}
    // A view attached to an existing pane of the machine. `record` is what
    // the machine's tree remembers of the pane (null when nothing): a pane
    // gone with its server (stopped, restarted) comes back as a fresh shell
    // in the pane's last directory, with its shell.
    virtual lorv_core::base::Result<PaneSlot> attach(App& app, PaneId pane, const machine::PaneRecord* record) = 0;
    // A rebuild from the machine's tree kept a view the window already
    // showed: its link may have died with the server process it was made
    // to, or with another client's takeover of the workspace.
    virtual void reused(App&, const PaneSlot&) {}
    // The tabs above changed (a delta, a rebuild, a tab taking back its
    // machine's id): the window takes them over and is drawn again.
    virtual void refresh(App&) {}
    virtual void notify(App&, std::string text) { notices.push_back(std::move(text)); }
    // Carries out an open request parked while the layout was pending.
    virtual void open_parked(App&, ParkedOpen) {}

    // Applies a delta made elsewhere; false when it did not apply cleanly.
    bool apply_delta(App& app, const machine::LayoutDelta& delta);
    // Replaces the tabs by the workspace's tabs on its machine; the ids of
    // the tabs that could be rebuilt. The tabs named in `keep` that the
    // machine does not hold stay, after the machine's, with their panes.
    std::vector<TabId> adopt(App& app, const WsMirror& mirror, const std::vector<TabId>& keep = {});
    // The window's tree for a machine tree node, reusing the given views.
    std::optional<Pane> build_pane_from_tree(App& app, const machine::PaneNode& node,
                                             std::map<PaneId, PaneSlot>& reusable);
};

struct SyncEnv {
    std::function<HostId(App&, const WorkspaceId&)> host_of;
    std::function<WorkspaceId(App&, const WorkspaceId&)> tree_workspace_id;
    std::function<bool(App&, const WorkspaceId&)> is_preempted;
    // Names of the machine's workspaces known here, for fresh names.
    std::function<std::vector<std::string>(App&, HostId)> names_in_use;
    // A workspace deleted on its machine that no window shows: its views
    // leave the workspace store and the menus are rebuilt.
    std::function<void(App&, const WorkspaceId&)> forget_workspace;
    // The control link of each machine that has one.
    std::map<HostId, std::shared_ptr<ControlClient>> links;
    // The windows, in the order they registered.
    std::vector<std::weak_ptr<SyncedWindow>> windows;
    // The instance id each machine's server announced last.
    std::map<HostId, std::string> instances;

    // The installed hooks, each missing one filled by its default.
    static SyncEnv& of(App& app);
};

void set_link(App& app, HostId host, std::shared_ptr<ControlClient> client);
void register_window(App& app, std::shared_ptr<SyncedWindow> window);
// The first live window that shows the workspace, its tabs read afresh.
std::shared_ptr<SyncedWindow> window_for(App& app, const WorkspaceId& ws);
// Every live window, dead entries dropped.
std::vector<std::shared_ptr<SyncedWindow>> live_windows(App& app);
std::vector<TabId> tabs_on_screen(App& app, const WorkspaceId& ws);
WorkspaceId tree_workspace_id(App& app, const WorkspaceId& ws);
HostId host_of(App& app, const WorkspaceId& ws);

}  // namespace lorv_app::layout_sync
