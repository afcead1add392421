/*
 * Opens the control link to another machine, attaches its open workspaces and applies the result
 * to the windows. `launch_attempt` works out the route on the calling thread, runs
 * `launch_blocking` in the background and passes the outcome to `RemoteLinks::land_launch`;
 * `land_connected` then applies a successful one to the app's shared state. `pump_attachments`
 * takes the same two steps for one workspace on a link that is already up. The blocking functions
 * get no `App`, so all changes to app state stay in the landing callbacks.
 */
#include "lorv_app/servers/launch.hpp"

#include <algorithm>

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/servers/connect.hpp"
#include "lorv_app/servers/pane_relink.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/servers/drain.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/host/remote_host.hpp"

namespace lorv_app::servers {

namespace {

namespace log = lorv_core::base::log;
namespace control = lorv_core::wire::control;
namespace remote = lorv_app::servers;
using lorv_app::workspaces::WorkspaceStore;
using terminal::view::TerminalView;

constexpr std::string_view kLaunchLog = "lorv_app::servers";

// One `workspace_attach`: the client it took the workspace from (empty when
// none), or the error's text.
struct AttachAnswer {
    bool ok = false;
    std::string took_over_from;
    std::string error;
};

// Only a failed call gives `ok` false. A successful reply of another kind than `Attached` still
// counts as attached, with nobody named as the former holder.
AttachAnswer attach_blocking(lorv_core::client::control::ControlClient& client, const std::string& key) {
    auto reply = client.call_full(control::req::WorkspaceAttach{key});
    if (!reply) return {false, {}, reply.error().to_string()};
    AttachAnswer a{true, {}, {}};
    if (const auto* at = std::get_if<control::reply::Attached>(&reply->reply); at && at->took_over_from)
        a.took_over_from = *at->took_over_from;
    return a;
}

// The background part of a launch attempt.
remote::LaunchOutcome launch_blocking(const LaunchRequest& req, const lorv_core::wire::router::RouteHeader& header) {
    ConnectResult c = connect_blocking(req.target, header, req.label);
    // Without a link nothing is attached: the outcome carries the error and a null `connected`.
    if (!c.connected) return remote::LaunchOutcome{std::move(c.error), {}, nullptr, {}};
    auto connected = std::make_shared<Connected>(std::move(*c.connected));
    std::vector<std::string> attached;
    for (const auto& key : req.store_keys) {
        AttachAnswer a = attach_blocking(*connected->host->client(), key);
        if (!a.ok) {
            log::warn(kLaunchLog, "could not attach to workspace {}: {}", key, a.error);
            // One refused workspace does not fail the launch. Its key is just left out of
            // `attached`: with keys a, b, c and b refused, the outcome lists a and c.
            continue;
        }
        if (!a.took_over_from.empty()) log::info(kLaunchLog, "took workspace {} back from {}", key, a.took_over_from);
        attached.push_back(key);
    }
    // Read before `connected` is moved into the outcome, which leaves the local pointer null.
    std::string instance = connected->host->client()->hello_ok().instance;
    return remote::LaunchOutcome{std::nullopt, std::move(instance), std::move(connected), std::move(attached)};
}

}  // namespace

// Matches on the host id alone, whereas `still_wanted` compares the whole target. Empty too when
// there is no workspace store.
std::vector<std::pair<WorkspaceId, std::string>> workspaces_on(App& app, HostId h) {
    std::vector<std::pair<WorkspaceId, std::string>> out;
    if (h.is_local()) return out;
    if (const auto* views = WorkspaceStore::read(app))
        for (const auto& v : views->views)
            if (v.open && v.host && v.host->target.host_id() == h) out.emplace_back(v.id, v.host->store_key());
    return out;
}

std::vector<lorv::ui::Entity<TerminalView>> panes_of(App& app, const WorkspaceId& ws) {
    std::vector<lorv::ui::Entity<TerminalView>> out;
    auto w = layout_sync::window_for(app, ws);
    if (!w) return out;
    for (const auto& tab : w->tabs)
        for (auto& view : tab.tree.terminals()) out.push_back(std::move(view));
    return out;
}

bool still_wanted(App& app, HostId host, const RemoteTarget& target) {
    // A target that no longer leads to this host id makes the result stale, whatever the windows
    // show.
    if (target.host_id() != host) return false;
    const auto* views = WorkspaceStore::read(app);
    return views && std::ranges::any_of(views->views, [&](const auto& v) {
               return v.open && v.host && v.host->target == target;
           });
}

void launch_attempt(App& app, LaunchRequest request) {
    auto header = lorv_app::hosts::control_route(request.target);
    if (!header) {
        // Deferred so that the failure lands after this function has returned, as a background
        // result does; a caller need not expect its state to change during the call.
        app.defer([request = std::move(request), why = header.error().to_string()](App& a) {
            remote::RemoteLinks::land_launch(a, request, remote::LaunchOutcome{why, {}, nullptr, {}});
        });
        return;
    }
    // One request shared by both closures: the background part reads it and the landing passes it
    // on, so neither may change it.
    auto req = std::make_shared<LaunchRequest>(std::move(request));
    app.spawn_background<std::shared_ptr<remote::LaunchOutcome>>(
           [req, header = std::move(*header)] { return std::make_shared<remote::LaunchOutcome>(launch_blocking(*req, header)); },
           [req](std::shared_ptr<remote::LaunchOutcome> outcome, App& a) {
               remote::RemoteLinks::land_launch(a, *req, *outcome);
           })
        .detach();
}

void pump_attachments(App& app, std::shared_ptr<lorv_core::host::remote::RemoteHost> host, const WorkspaceId& ws,
                      std::string store_key, HostId h) {
    app.spawn_background<std::shared_ptr<AttachAnswer>>(
           [host, key = std::move(store_key)] { return std::make_shared<AttachAnswer>(attach_blocking(*host->client(), key)); },
           [ws, h](std::shared_ptr<AttachAnswer> a, App& app2) {
               remote::AttachOutcome o;
               if (!a->ok) o.error = a->error;
               o.took_over_from = a->took_over_from;
               remote::RemoteLinks::land_attach(app2, h, ws, o);
           })
        .detach();
}

// Needs an outcome whose `connected` is set, as it is dereferenced unchecked. The order matters:
// the link and the machine's lists are stored first, then each open workspace is brought in line.
void land_connected(App& app, const LaunchRequest& req, const remote::LaunchOutcome& outcome) {
    remote::RemoteLinks& r = remote::RemoteLinks::get(app);
    const HostId h = req.host;
    const bool new_process = layout_sync::note_instance(app, h, outcome.instance, req.label);
    const Connected& c = *outcome.connected;
    lorv_app::hosts::HostLinks::insert(app, h, c.host, c.home);
    // The machine's workspaces push and pull their layout over this link.
    layout_sync::set_link(app, h, c.host->client());
    layout_sync::MachineMirrors::store(app, h, c.tree);
    std::vector<lorv_app::workspaces::RemoteWorkspace> listed;
    for (const auto& row : c.rows) listed.push_back({row.name, row.id, row.last_active});
    // Must come before the loop below, which reads the store again through `workspaces_on` and so
    // sees the views as this sync left them.
    WorkspaceStore::sync_remote(app, req.target, listed);
    remote::MachineLink& link = r.links[h];
    for (const auto& [ws, key] : workspaces_on(app, h)) {
        // Both erasures are statements of their own: inside the `||` below, a hit on the first
        // would skip the second and leave its mark behind.
        const bool was_preempted = r.preempted.erase(ws) > 0;
        const bool was_taking_back = r.taking_back.erase(ws) > 0;
        // A new server process forces every workspace of the machine; otherwise only those that
        // were preempted or being taken back are forced.
        const bool forced = was_preempted || was_taking_back || new_process;
        // A workspace whose attach failed is not recorded as attached, yet it is still hydrated,
        // and relinked if not forced.
        if (std::ranges::find(outcome.attached, key) != outcome.attached.end()) link.attached.insert(ws);
        if (forced) {
            layout_sync::hydrate_with(app, ws, true, layout_sync::tabs_on_screen(app, ws));
        } else {
            // Same process and no change of holder: the existing panes are kept and given the new
            // route, and then the layout is pulled unforced.
            const auto route = lorv_app::terminal::link::PaneRoute::for_workspace(pane_workspace_for(app, ws));
            auto views = panes_of(app, ws);
            if (!route.is_local() && !views.empty()) {
                log::info(kLaunchLog, "relinking {} pane(s) of workspace {}", views.size(), ws.to_string());
                for (const auto& v : views) relink_pane(app, v, route);
            }
            layout_sync::hydrate_with(app, ws, false, layout_sync::tabs_on_screen(app, ws));
        }
        // Cleared on both paths, so retries counted against the old link do not carry over to this
        // one.
        r.pane_retries.erase(ws);
    }
    log::info(kLaunchLog, "reconnected to {}", req.label);
}

}  // namespace lorv_app::servers
