#pragma once
// The interface's copy of each machine's whole layout tree: pulled over the
// machine's control link, and kept current between pulls by notes of the
// interface's own edits (applied at once, and again to a pull in flight,
// which may predate them). Workspace names for titles, the switcher and the
// menus are read here instead of asking a server each time. Interface
// thread only.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lorv_app/layout_sync/sync_state.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_core/config/views.hpp"

namespace lorv_app::layout_sync {

struct MachineMirrors {
    using Note = std::function<void(machine::Machine&)>;
    std::map<HostId, machine::Machine> machines;
    // Notes recorded while a host's pull is under way; an entry exactly
    // while it is.
    std::map<HostId, std::vector<Note>> in_flight;
    std::map<HostId, std::vector<std::function<void(App&)>>> after_pull;

    // The mirrored tree of a host, when one was pulled.
    static const machine::Machine* machine(App& app, HostId host);
    // Pulls the host's tree on the background pool, one pull at a time;
    // `then` runs once that pull has ended (at once when none can start).
    static void refresh(App& app, HostId host, std::function<void(App&)> then = {});
    // Replaces the host's tree by one just pulled; windows redraw.
    static void store(App& app, HostId host, machine::Machine tree);

    static void note_workspace_op(App& app, HostId host, const control::ControlRequest& op);
    static void note_workspace_name(App& app, HostId host, const WorkspaceId& ws, std::optional<std::string> name);
    static void note_synced_workspace(App& app, HostId host, const WorkspaceId& ws, std::vector<machine::Tab> tabs,
                                      std::optional<TabId> active);
    static void note_seeded_panes(App& app, HostId host, std::vector<machine::PaneRecord> records);
    static void note(App& app, HostId host, Note note);
};

// The workspace's trimmed name, else the last component of its subject
// path, else "Untitled".
std::string display_name_of(const machine::Workspace& ws, const std::vector<machine::PaneRecord>& panes);
// The directory most of its tabs' groups name (ties: the one voted for
// last), else the first pane's working directory that is known.
std::optional<std::string> subject_path_of(const std::vector<machine::Tab>& tabs,
                                           const std::vector<machine::PaneRecord>& panes);
// The mirrored workspace a stored view shows, with its machine's pane records.
struct MirroredWorkspace {
    const machine::Workspace* workspace = nullptr;
    const std::vector<machine::PaneRecord>* panes = nullptr;
};
std::optional<MirroredWorkspace> mirrored(App& app, const lorv_core::config::session::WindowView& view);
// The title of a window showing `ws`: the workspace's display name once its
// mirrored tree holds a pane of it; none (the product name) otherwise.
std::optional<std::string> window_title_for(App& app, const WorkspaceId& ws);
// What the workspace store writes into a view when its window is saved.
std::optional<lorv_app::workspaces::DisplayHint> display_hint(App& app,
                                                              const lorv_core::config::session::WindowView& view);

}  // namespace lorv_app::layout_sync
