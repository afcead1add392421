/*
 * Holds the state the layout sync shares through one App global: control links, registered windows
 * and replaceable hooks for what it asks of the rest of the program. Callers go through
 * SyncEnv::of, which creates the global on first use and supplies a default for each hook that is
 * empty. Window lookups start from live_windows, which prunes the list as it reads it.
 */
#include "lorv_app/layout_sync/sync_env.hpp"

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"

namespace lorv_app::layout_sync {

namespace {
using lorv_app::workspaces::WorkspaceStore;

// A hook that was set beforehand is kept, so a replacement may be installed before or after the
// first SyncEnv::of.
template <class F>
void fill(F& hook, F fallback) {
    if (!hook) hook = std::move(fallback);
}
}  // namespace

SyncEnv& SyncEnv::of(App& app) {
    if (!app.has_global<SyncEnv>()) app.set_global(SyncEnv{});
    SyncEnv& env = *app.try_global<SyncEnv>();
    fill(env.host_of, std::function<HostId(App&, const WorkspaceId&)>(
                          [](App& a, const WorkspaceId& ws) { return HostId{WorkspaceStore::host_of(a, ws)}; }));
    // A workspace with a remote reference goes by the id in that reference on its machine; without
    // one both ids are the same.
    fill(env.tree_workspace_id, std::function<WorkspaceId(App&, const WorkspaceId&)>([](App& a, const WorkspaceId& ws) {
             if (auto ref = WorkspaceStore::remote_ref(a, ws)) return ref->workspace;
             return ws;
         }));
    fill(env.is_preempted, std::function<bool(App&, const WorkspaceId&)>([](App&, const WorkspaceId&) { return false; }));
    // Joins the names in the mirrored tree with the labels of stored views on that host, so names
    // are known even before a tree was pulled. A name found in both appears twice.
    fill(env.names_in_use, std::function<std::vector<std::string>(App&, HostId)>([](App& a, HostId host) {
             std::vector<std::string> names;
             if (const auto* m = MachineMirrors::machine(a, host))
                 for (const auto& w : m->workspaces)
                     if (w.name) names.push_back(*w.name);
             if (const auto* views = WorkspaceStore::read(a))
                 for (const auto& v : views->views)
                     if (v.label && WorkspaceStore::host_of(a, v.id) == host.value) names.push_back(*v.label);
             return names;
         }));
    fill(env.forget_workspace, std::function<void(App&, const WorkspaceId&)>([](App& a, const WorkspaceId& ws) {
             WorkspaceStore::remove(a, ws);
             a.refresh_windows();
         }));
    return env;
}

std::vector<TabId> SyncedWindow::tab_ids() const {
    std::vector<TabId> ids;
    for (const auto& t : tabs) ids.push_back(t.id);
    return ids;
}

void set_link(App& app, HostId host, std::shared_ptr<ControlClient> client) { SyncEnv::of(app).links[host] = std::move(client); }

void register_window(App& app, std::shared_ptr<SyncedWindow> window) { SyncEnv::of(app).windows.push_back(window); }

// The list holds weak references, so registering does not keep a window alive. The result does,
// for as long as the caller loops over it, and later registrations do not alter it.
std::vector<std::shared_ptr<SyncedWindow>> live_windows(App& app) {
    auto& list = SyncEnv::of(app).windows;
    std::vector<std::shared_ptr<SyncedWindow>> out;
    std::erase_if(list, [](const auto& w) { return w.expired(); });
    for (const auto& w : list)
        if (auto s = w.lock()) out.push_back(std::move(s));
    return out;
}

std::shared_ptr<SyncedWindow> window_for(App& app, const WorkspaceId& ws) {
    for (auto& w : live_windows(app)) {
        // Read before the comparison, so that the match rests on what the window shows now.
        // Windows after the first match are not read.
        w->read_window(app);
        if (w->workspace == ws) return w;
    }
    return nullptr;
}

// An empty result means either that no window shows the workspace or that its window has no tabs.
std::vector<TabId> tabs_on_screen(App& app, const WorkspaceId& ws) {
    auto w = window_for(app, ws);
    return w ? w->tab_ids() : std::vector<TabId>{};
}

WorkspaceId tree_workspace_id(App& app, const WorkspaceId& ws) { return SyncEnv::of(app).tree_workspace_id(app, ws); }
HostId host_of(App& app, const WorkspaceId& ws) { return SyncEnv::of(app).host_of(app, ws); }

}  // namespace lorv_app::layout_sync
