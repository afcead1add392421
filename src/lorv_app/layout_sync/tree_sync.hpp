#pragma once
// Keeping every window's tabs and panes in step with its workspace's tree
// on the workspace's machine: pulling the tree (hydration and priming),
// pushing the window's edits as tree operations sent in batches on the
// background pool, and applying the layout deltas other clients cause.
// Whenever the mirror cannot be trusted it is dropped and pulled again.

#include <optional>
#include <string>
#include <vector>

#include "lorv_app/layout_sync/sync_env.hpp"
#include "lorv_app/layout_sync/sync_state.hpp"

namespace lorv_app::layout_sync {

// --- pushing (sync_window.cpp, sender.cpp) ------------------------------------
void sync_window(App& app, SyncedWindow& window);
void pump(App& app, const WorkspaceId& ws);
void desync(App& app, const WorkspaceId& ws, std::string_view reason);
void on_link_up(App& app, HostId host);
// Records the instance a machine's server announced; true when it is a new
// process (its windows are then resynchronised rather than synced).
// `machine` names it in the log.
bool note_instance(App& app, HostId host, const std::string& instance, std::string_view machine = "this machine");
// A control link came up: resynchronises or synchronises the machine's windows.
void link_came_up(App& app, HostId host, std::shared_ptr<ControlClient> client);

// --- pulling (prime.cpp, hydrate.cpp) --------------------------------------------
void start_prime(App& app, const WorkspaceId& ws);
void finish_prime(App& app, const WorkspaceId& ws);
void hydrate_with(App& app, const WorkspaceId& ws, bool resync, std::vector<TabId> on_screen);
void resync_window_from_tree(App& app, const WorkspaceId& ws);
void resync_local_windows_from_tree(App& app);
bool owe_rehydration(App& app, const WorkspaceId& ws, std::uint64_t generation, bool resync);
void settle_rebuild(App& app, const WorkspaceId& ws, std::size_t tree_tabs, const std::vector<TabId>& tree_ids,
                    const std::vector<TabId>& rebuilt);
bool park_command_while_pulling(App& app, const WorkspaceId& ws, const std::filesystem::path& path,
                                const std::string& command);
// The workspace's part of a machine tree.
std::optional<WsMirror> layout_of(const machine::Machine& tree, const WorkspaceId& tree_ws);
// The retry delay after `attempts` failed pulls: 2, 4, 8, 16, then 30 s.
std::chrono::seconds rehydrate_delay(std::uint32_t attempts);

// --- deltas (deltas.cpp) ------------------------------------------------------------
void on_layout_delta(App& app, const WorkspaceId& ws, const machine::LayoutDelta& delta);
void on_preempted(App& app, const WorkspaceId& ws);
// Applies a delta to a mirror; false when it did not apply.
bool apply_to_mirror(WsMirror& mirror, const machine::LayoutDelta& delta);

// --- names (names.cpp) ----------------------------------------------------------------
std::string fresh_workspace_name(App& app, HostId host);
std::optional<std::string> settle_chosen_name(App& app, const WorkspaceId& ws, std::optional<std::string> answered,
                                              Arrival arrival);
void rename_workspace(App& app, const WorkspaceId& ws, std::string name);
void fire_workspace_op(App& app, const WorkspaceId& ws, control::ControlRequest op);
bool workspace_is_disposable(App& app, const WorkspaceId& ws);

}  // namespace lorv_app::layout_sync
