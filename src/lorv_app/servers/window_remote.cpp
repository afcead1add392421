/*
 * Keeps one record per window in a map held as an application global, and clears recorded failures
 * or deleted workspace rows across those records. The lookups that create (all, of) build the
 * global and the entry on demand, while find, forget and the clearing functions leave a missing
 * one missing. Functions that walk the windows redraw a window after changing its record.
 */
#include "lorv_app/servers/window_remote.hpp"

#include <algorithm>

#include "lorv_ui/window.hpp"

namespace lorv_app::servers {

namespace {

struct WindowRemotes {
    std::map<lorv::ui::WindowId, WindowRemote> by_window;
};

}  // namespace

std::map<lorv::ui::WindowId, WindowRemote>& WindowRemote::all(App& app) {
    if (!app.has_global<WindowRemotes>()) app.set_global(WindowRemotes{});
    return app.try_global<WindowRemotes>()->by_window;
}

// Indexing the map inserts an empty record for an unknown window, so a caller that merely asks
// whether one exists needs find.
WindowRemote& WindowRemote::of(App& app, lorv::ui::WindowId window) { return all(app)[window]; }

WindowRemote* WindowRemote::find(App& app, lorv::ui::WindowId window) {
    auto* all = app.try_global<WindowRemotes>();
    if (!all) return nullptr;
    auto it = all->by_window.find(window);
    return it == all->by_window.end() ? nullptr : &it->second;
}

void WindowRemote::forget(App& app, lorv::ui::WindowId window) {
    if (auto* all = app.try_global<WindowRemotes>()) all->by_window.erase(window);
}

std::string machine_key(const RemoteTarget& target) { return target.display(); }

void clear_remote_host_error(App& app, lorv::ui::WindowId window, const RemoteTarget& target) {
    WindowRemote* w = WindowRemote::find(app, window);
    if (!w) return;
    w->connect_errors.erase(machine_key(target));
    // An attempt under way has no error, so failed() is false and it survives; a failed one to a
    // different target stays too.
    if (w->flow && w->flow->failed() && w->flow->choice.target == target) w->flow.reset();
}

void clear_window_failures_for(App& app, const RemoteTarget& target) {
    const std::string key = machine_key(target);
    const HostId host = target.host_id();
    auto* all = app.try_global<WindowRemotes>();
    if (!all) return;
    for (auto& [window, w] : all->by_window) {
        bool changed = w.connect_errors.erase(key) > 0;
        if (w.flow && w.flow->failed() && w.flow->choice.target.host_id() == host) {
            // Copied because the call below resets the flow that owns this target. The flow
            // matched by host id, so its display text may differ from key; the call erases the
            // error stored under that text as well.
            const RemoteTarget failed = w.flow->choice.target;
            clear_remote_host_error(app, window, failed);
            changed = true;
        }
        if (changed)
            if (auto* win = app.window(window)) win->refresh();
    }
}

void prune_snapshot_rows(App& app, HostId host, const WorkspaceId& remote_id) {
    auto* all = app.try_global<WindowRemotes>();
    if (!all) return;
    for (auto& [window, w] : all->by_window) {
        auto it = w.host_snapshots.find(host);
        if (it == w.host_snapshots.end()) continue;
        // Redraws when at least one row went, so windows that never listed the workspace are left
        // alone.
        if (std::erase_if(it->second.rows, [&](const RemoteWorkspaceRow& r) { return r.id == remote_id; }) > 0)
            if (auto* win = app.window(window)) win->refresh();
    }
}

void pump_auth_sheets(App&, lorv::ui::WindowId) {}

}  // namespace lorv_app::servers
