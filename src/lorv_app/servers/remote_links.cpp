/*
 * Supervises the control links to the machines that open windows use. A repeating tick calls
 * pump_tick, which drains events, lists the machines from the stored views and gives each to
 * connected_pass or not_connected_pass. These start attachments, dead-pane requests and launches
 * through LinkHooks, and the results return later through land_attach, land_launch and
 * note_pane_relink_outcome. They share the RemoteLinks global, where the attaching and in_flight
 * marks keep a job from starting twice and the retry times space the attempts. gate_panes then
 * tells the panes whether their link is down.
 */
#include "lorv_app/servers/remote_links.hpp"

#include <algorithm>
#include <limits>

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/servers/connect.hpp"
#include "lorv_app/servers/drain.hpp"
#include "lorv_app/servers/host_choices.hpp"
#include "lorv_app/servers/launch.hpp"
#include "lorv_app/servers/pane_relink.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_app/terminal/link/route.hpp"
#include "lorv_core/host/remote_host.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/wire/control_frames.hpp"

namespace lorv_app::servers {

namespace {

namespace log = lorv_core::base::log;
using lorv_app::workspaces::WorkspaceStore;
using namespace std::chrono_literals;

constexpr std::string_view kRemoteLinksLog = "lorv_app::servers";
constexpr auto kRemoteTick = 250ms;
constexpr auto kRefusedPause = 300s;

// The task lives beside the tables; dropping it stops the ticks.
struct SupervisorTask {
    std::shared_ptr<lorv::ui::Task> task = std::make_shared<lorv::ui::Task>();
};

// fresh applies only to a record made by this call; an existing one keeps its state.
MachineLink& link_of(RemoteLinks& r, HostId h, LinkState fresh = LinkState::Connecting) {
    auto [it, made] = r.links.try_emplace(h);
    if (made) it->second.state = fresh;
    return it->second;
}

// The machines the open windows use, each with the first view's target,
// in the order of the stored views.
std::vector<std::pair<HostId, RemoteTarget>> machines_in_use(App& app) {
    std::vector<std::pair<HostId, RemoteTarget>> out;
    const auto* views = WorkspaceStore::read(app);
    if (!views) return out;
    for (const auto& v : views->views) {
        if (!v.open || !v.host) continue;
        const HostId h = v.host->target.host_id();
        // Two windows on one machine yield one entry, so the machine gets one pass per tick and
        // one launch at a time.
        if (std::ranges::none_of(out, [&](const auto& m) { return m.first == h; })) out.emplace_back(h, v.host->target);
    }
    return out;
}

// The store keys of the open workspaces on a machine, in the stored order.
std::vector<std::string> store_keys_on(App& app, HostId h) {
    std::vector<std::string> out;
    if (const auto* views = WorkspaceStore::read(app))
        for (const auto& v : views->views)
            if (v.open && v.host && v.host->target.host_id() == h) out.push_back(v.host->store_key());
    return out;
}

bool tick(App& app) {
    if (RemoteLinks::pump_tick(app)) return true;
    if (auto* r = RemoteLinks::try_get(app)) r->running = false;
    // The tick that ensure_running defers has its result thrown away, so returning false would not
    // end the repeating task from there; the cancel does. With running cleared, ensure_running can
    // start the ticks again.
    if (auto* t = app.try_global<SupervisorTask>()) t->task->cancel();
    return false;
}

// The link is live: the record says so, each workspace not attached on
// it yet is attached, dead panes are asked for, and a link that was not up
// before makes the machine's windows re-sync.
bool connected_pass(App& app, RemoteLinks& r, HostId h, const RemoteTarget& t, Instant now) {
    LinkHooks& hooks = LinkHooks::of(app);
    MachineLink& link = link_of(r, h);
    const LinkState before = link.state;
    link.state = LinkState::Up;
    link.state_text.clear();
    link.attempt = 0;
    link.retry_at.reset();
    link.last_failure.reset();
    const auto on_machine = servers::workspaces_on(app, h);
    std::vector<std::pair<WorkspaceId, std::string>> to_attach;
    for (const auto& [ws, key] : on_machine) {
        if (r.attaching.contains(ws) || r.preempted.contains(ws)) continue;
        // A workspace being taken back goes through even if it is still listed as attached, and
        // below even if its back-off has not run out.
        if (!r.taking_back.contains(ws) && link.attached.contains(ws)) continue;
        // A refused attachment waits out its back-off.
        if (auto it = r.attach_retries.find(ws); it != r.attach_retries.end() && it->second.next_at &&
                                                 *it->second.next_at > now && !r.taking_back.contains(ws))
            continue;
        to_attach.emplace_back(ws, key);
    }
    // Marked before the hook runs, because the hook clears the mark at once when it finds no
    // remote host. Marking afterwards would leave the workspace skipped by every later pass.
    for (const auto& [ws, key] : to_attach) r.attaching.insert(ws);
    if (hooks.attach)
        for (const auto& [ws, key] : to_attach) hooks.attach(app, h, ws, key);
    for (const auto& [ws, key] : on_machine) {
        if (r.preempted.contains(ws) || r.taking_back.contains(ws) || r.attaching.contains(ws)) continue;
        auto dead = hooks.dead_panes ? hooks.dead_panes(app, ws) : std::vector<lorv::ui::Entity<terminal::view::TerminalView>>{};
        if (dead.empty()) {
            // Panes being relinked are not dead by is_dead, so the list is also empty while a
            // request runs. Erasing the entry then would lose the attempt count that the outcome
            // needs for its next wait.
            if (auto it = r.pane_retries.find(ws); it != r.pane_retries.end() && !it->second.in_flight) r.pane_retries.erase(it);
            continue;
        }
        PaneRetry& retry = r.pane_retries[ws];
        if (retry.in_flight || (retry.next_at && *retry.next_at > now)) continue;
        // Set before the hook, since a workspace without a routed path has its outcome noted
        // inside that call, and that clears the mark again.
        retry.in_flight = true;
        log::info(kRemoteLinksLog, "asking for {} dead pane(s) of workspace {} back (attempt {})", dead.size(), ws.to_string(),
                  std::uint64_t(retry.attempts) + 1);
        if (hooks.relink_dead) hooks.relink_dead(app, ws, std::move(dead));
    }
    // A link that land_launch brought up is already Up here, so link_up does not run on top of the
    // landing's own re-pull.
    if (before == LinkState::Up) return false;
    log::info(kRemoteLinksLog, "link to {} is attached", t.display());
    // The machine answers: the windows forget their failures to reach it.
    clear_window_failures_for(app, t);
    if (auto& up = hooks.link_up) up(app, h);
    return true;
}

bool not_connected_pass(App& app, RemoteLinks& r, HostId h, const RemoteTarget& t, Instant now) {
    LinkHooks& hooks = LinkHooks::of(app);
    const bool resolvable = !hooks.resolvable || hooks.resolvable(app, t);
    // The machine is not connected, yet something of the old link is still held. It is dropped
    // first, even when the name no longer resolves, so the loss is logged once and not on each
    // tick.
    if (hooks.has_link && hooks.has_link(app, h)) {
        if (hooks.drop_link) hooks.drop_link(app, h);
        if (!resolvable) return false;
        log::info(kRemoteLinksLog, "lost the control connection to {}; reconnecting", t.display());
    } else if (!resolvable) {
        // A machine whose name no longer resolves is left alone.
        return false;
    }
    bool changed = false;
    MachineLink& link = link_of(r, h);
    // A refused machine keeps its state and text while it waits. The first pass after the refusal
    // sets the time 300 s ahead and later passes return until then, unless retry_now moves it on
    // earlier.
    if (link.state == LinkState::Refused) {
        if (!link.retry_at) {
            link.retry_at = now + kRefusedPause;
            return false;
        }
        if (now < *link.retry_at) return false;
    } else {
        if (link.state != LinkState::Reconnecting) {
            link.state = LinkState::Reconnecting;
            link.state_text.clear();
            changed = true;
        }
        // These attachments belonged to the lost link; clearing them makes connected_pass attach
        // each workspace again on the next one.
        link.attached.clear();
        // One pass sets the time and a later one acts on it. After a lost link attempt is 0, so
        // the first launch waits 1 s; each failed launch raises attempt, giving 2, 4, 8, 16 and
        // then 30 s.
        if (!link.retry_at) {
            link.retry_at = now + reconnect_delay(link.attempt);
            return changed;
        }
        if (now < *link.retry_at) return changed;
    }
    // An attempt is due.
    link.retry_at.reset();
    auto route = hooks.control_route ? hooks.control_route(app, t) : lorv_core::base::Result<void>{};
    if (!route) {
        const std::string e = route.error().to_string();
        link.last_failure = e;
        link.state = LinkState::Failed;
        link.state_text = e;
        link.in_flight = false;
        app.refresh_windows();
        return true;
    }
    // From here pump_tick leaves the machine alone while it is not connected, until land_launch
    // clears the mark. It is set before the launch so that a result landing at once is not
    // overwritten.
    link.in_flight = true;
    if (hooks.launch) hooks.launch(app, LaunchRequest{t, servers::target_label(app, t), store_keys_on(app, h), h});
    return true;
}

}  // namespace

std::chrono::seconds reconnect_delay(std::uint32_t attempt) {
    // Tested before the shift, because shifting by a large attempt count would be undefined. An
    // attempt of 4 gives 16 s, and 5 or more gives 30 s.
    if (attempt >= 5) return 30s;
    return std::chrono::seconds(std::min<std::int64_t>(std::int64_t(1) << attempt, 30));
}

// No status means the workspace is not on a remote machine, so its input is never held back.
bool input_allowed(const std::optional<RemoteStatus>& s) {
    return !s || std::holds_alternative<status::Online>(*s);
}

LinkHooks LinkHooks::defaults() {
    LinkHooks h;
    // The machines' control links are the ones tree sync keeps.
    h.connected = [](App& app, HostId host) {
        const auto& links = layout_sync::SyncEnv::of(app).links;
        auto it = links.find(host);
        return it != links.end() && it->second && it->second->is_alive();
    };
    // Wider than connected: it is also true for a client that is no longer alive and for a host
    // known only to HostLinks, so not_connected_pass can clear those away.
    h.has_link = [](App& app, HostId host) {
        return layout_sync::SyncEnv::of(app).links.contains(host) || lorv_app::hosts::HostLinks::of(app).hosts.contains(host);
    };
    h.drop_link = [](App& app, HostId host) {
        layout_sync::SyncEnv::of(app).links.erase(host);
        // Removing the host comes back here once, with nothing left to do.
        if (lorv_app::hosts::HostLinks::of(app).hosts.contains(host)) lorv_app::hosts::HostLinks::remove(app, host);
    };
    h.resolvable = [](App& app, const RemoteTarget& t) { return servers::route_resolvable(app, t); };
    // Builds the route header only to learn whether it can be built, then discards it; an error
    // stops the attempt before anything is launched.
    h.control_route = [](App&, const RemoteTarget& t) -> lorv_core::base::Result<void> {
        lorv_app::terminal::link::PaneWorkspace ws{std::nullopt, t, false};
        auto header = ws.route_header();
        if (!header) return std::unexpected(header.error());
        return {};
    };
    h.launch = [](App& app, LaunchRequest req) { servers::launch_attempt(app, std::move(req)); };
    h.attach = [](App& app, HostId host, const WorkspaceId& ws, std::string key) {
        auto it = lorv_app::hosts::HostLinks::of(app).hosts.find(host);
        auto remote = it == lorv_app::hosts::HostLinks::of(app).hosts.end()
                          ? nullptr
                          : std::dynamic_pointer_cast<lorv_core::host::remote::RemoteHost>(it->second);
        if (!remote) {
            // No control client of ours to attach over; the next pass asks again.
            RemoteLinks::get(app).attaching.erase(ws);
            return;
        }
        servers::pump_attachments(app, std::move(remote), ws, std::move(key), host);
    };
    h.dead_panes = [](App& app, const WorkspaceId& ws) {
        auto views = servers::panes_of(app, ws);
        std::erase_if(views, [&](const auto& v) { return !servers::is_dead(app, v); });
        return views;
    };
    h.relink_dead = [](App& app, const WorkspaceId& ws, std::vector<lorv::ui::Entity<terminal::view::TerminalView>> views) {
        const auto route = lorv_app::terminal::link::PaneRoute::for_workspace(servers::pane_workspace_for(app, ws));
        // Without a routed path nothing can be asked for, so every view counts as failed. This
        // clears in_flight and sets the next wait instead of leaving the request open.
        if (!std::holds_alternative<lorv_app::terminal::link::PaneRoute::Routed>(route.kind))
            return servers::note_pane_relink_outcome(app, ws, std::uint32_t(views.size()));
        servers::relink_dead_panes(app, ws, route, std::move(views));
    };
    h.link_up = [](App& app, HostId host) {
        layout_sync::MachineMirrors::refresh(app, host);
        layout_sync::on_link_up(app, host);
    };
    h.gate_panes = [](App& app, const std::function<bool(const WorkspaceId&)>& allowed) {
        using terminal::view::TerminalView;
        for (const auto& w : layout_sync::live_windows(app)) {
            w->read_window(app);
            const bool down = !allowed(w->workspace);
            for (const auto& tab : w->tabs)
                for (const auto& view : tab.tree.terminals()) {
                    const auto* v = view.read(app);
                    // The gate runs on every tick, so views already in the wanted state are
                    // skipped to avoid an update and a new layout each 250 ms.
                    if (!v || v->remote_link_down == down) continue;
                    view.update(app, [down](TerminalView& t, lorv::ui::Context<TerminalView>& cx) {
                        t.set_remote_link_down(down);
                        // The size held meanwhile goes at the next layout.
                        cx.notify();
                    });
                }
        }
    };
    return h;
}

LinkHooks& LinkHooks::of(App& app) {
    if (!app.has_global<LinkHooks>()) app.set_global(LinkHooks::defaults());
    return *app.try_global<LinkHooks>();
}

RemoteLinks* RemoteLinks::try_get(App& app) { return app.try_global<RemoteLinks>(); }

RemoteLinks& RemoteLinks::get(App& app) {
    if (!app.has_global<RemoteLinks>()) app.set_global(RemoteLinks{});
    return *app.try_global<RemoteLinks>();
}

void RemoteLinks::ensure_running(App& app) {
    // Replacing the stateless observer by itself changes nothing.
    servers::install_event_observer();
    layout_sync::SyncEnv::of(app).is_preempted = [](App& a, const WorkspaceId& ws) {
        return servers::workspace_is_preempted(a, ws);
    };
    RemoteLinks& r = get(app);
    // A second repeating task would double the ticks, so callers may call this as often as they
    // like.
    if (r.running) return;
    r.running = true;
    if (!app.has_global<SupervisorTask>()) app.set_global(SupervisorTask{});
    // The first tick runs at once, the others every 250 ms.
    *app.try_global<SupervisorTask>()->task = app.spawn_repeating(kRemoteTick, [](App& a) { return tick(a); });
    app.defer([](App& a) { (void)tick(a); });
}

void RemoteLinks::supervise(App& app, const WorkspaceId& ws) {
    auto ref = WorkspaceStore::remote_ref(app, ws);
    if (!ref) return;
    lorv_app::hosts::register_hooks(app);
    log::info(kRemoteLinksLog, "supervising {} for a workspace that just opened", ref->target.display());
    // If the ticks already run, the next one finds the new machine through machines_in_use.
    ensure_running(app);
}

void RemoteLinks::retry_now(App& app, const WorkspaceId& ws) {
    auto ref = WorkspaceStore::remote_ref(app, ws);
    if (!ref) return;
    RemoteLinks& r = get(app);
    // connected_pass skips preempted workspaces, so without this move the workspace would not be
    // attached again. The value moves along so that land_attach can put it back if the attempt
    // fails.
    if (auto it = r.preempted.find(ws); it != r.preempted.end()) {
        r.taking_back[ws] = it->second;
        r.preempted.erase(it);
    }
    const HostId h = ref->target.host_id();
    r.parked.erase(h);
    MachineLink& link = link_of(r, h, LinkState::Reconnecting);
    link.attempt = 0;
    // Set to now and not left empty: an empty time would make not_connected_pass begin a new 1 s
    // wait, while this one is due at the next tick.
    link.retry_at = app.now();
    if (link.state == LinkState::Refused) link.last_failure.reset();
    // An attempt under way keeps its state, as land_launch will soon write the result.
    if (!link.in_flight) {
        link.state = LinkState::Reconnecting;
        link.state_text.clear();
    }
    ensure_running(app);
    gate_panes(app);
    app.refresh_windows();
}

void RemoteLinks::gate_panes(App& app) {
    if (auto& gate = LinkHooks::of(app).gate_panes)
        gate(app, [&app](const WorkspaceId& ws) { return input_allowed(status_of(app, ws)); });
}

// The workspace's own marks are checked before the machine's record, so one that is preempted or
// being taken back does not show as online just because the link is up. A remote workspace without
// a record is NotConnected, which holds its input.
std::optional<RemoteStatus> RemoteLinks::status_of(App& app, const WorkspaceId& ws) {
    auto ref = WorkspaceStore::remote_ref(app, ws);
    if (!ref) return std::nullopt;
    const RemoteLinks* r = try_get(app);
    if (!r) return status::NotConnected{};
    if (r->taking_back.contains(ws)) return status::Connecting{};
    if (auto it = r->preempted.find(ws); it != r->preempted.end()) return status::Preempted{it->second};
    auto it = r->links.find(ref->target.host_id());
    if (it == r->links.end()) return status::NotConnected{};
    const MachineLink& l = it->second;
    // The link is up but the workspace itself could not be attached.
    if (auto a = r->attach_retries.find(ws); l.state == LinkState::Up && a != r->attach_retries.end())
        return status::Reconnecting{a->second.error, a->second.attempts};
    switch (l.state) {
        case LinkState::Connecting: return status::Connecting{};
        case LinkState::Up: return status::Online{};
        case LinkState::Reconnecting: return status::Reconnecting{l.last_failure, l.attempt};
        case LinkState::Failed: return status::Failed{l.state_text};
        case LinkState::Refused: return status::Refused{l.state_text};
    }
    return status::NotConnected{};
}

bool RemoteLinks::pump_tick(App& app) {
    // Layout deltas, takeovers and mirror refreshes first.
    servers::drain_events(app);
    RemoteLinks& r = get(app);
    const auto machines = machines_in_use(app);
    // The waits and marks are emptied too, so a machine opened again later starts without an old
    // back-off; instances is kept.
    if (machines.empty()) {
        const std::size_t dropped = r.links.size();
        r.links.clear();
        r.pane_retries.clear();
        r.attach_retries.clear();
        r.preempted.clear();
        r.taking_back.clear();
        r.attaching.clear();
        r.parked.clear();
        log::info(kRemoteLinksLog, "supervisor stopped: no open remote workspace ({} link(s) dropped)", dropped);
        gate_panes(app);
        return false;
    }
    std::erase_if(r.parked, [&](HostId h) {
        return std::ranges::none_of(machines, [&](const auto& m) { return m.first == h; });
    });
    // The loop tests a copy, because the hooks it calls can reach RemoteLinks and change the set
    // meanwhile.
    const std::set<HostId> parked = r.parked;
    const Instant now = app.now();
    LinkHooks& hooks = LinkHooks::of(app);
    bool changed = false;
    for (const auto& [h, t] : machines) {
        if (parked.contains(h)) continue;
        const bool connected = hooks.connected && hooks.connected(app, h);
        // A launch still running must not be joined by a second one. A machine that is connected
        // gets its pass even so.
        if (!connected)
            if (auto it = r.links.find(h); it != r.links.end() && it->second.in_flight) continue;
        // The pass stands on the left of the || on purpose: with changed first, one changed
        // machine would cut off the passes of all the others after it.
        changed = (connected ? connected_pass(app, r, h, t, now) : not_connected_pass(app, r, h, t, now)) || changed;
    }
    // Every pass, so a pane made or moved since the last one follows too.
    gate_panes(app);
    if (changed) app.refresh_windows();
    return true;
}

void RemoteLinks::land_launch(App& app, const LaunchRequest& request, const LaunchOutcome& outcome) {
    const HostId host = request.host;
    RemoteLinks& r = get(app);
    lorv_app::hosts::clear_install_progress(host);
    auto found = r.links.find(host);
    // Cleared even when the result is dropped below, or the machine would be skipped as busy from
    // then on.
    if (found != r.links.end()) found->second.in_flight = false;
    // A result of a flow that no longer applies (the windows of that
    // machine closed, or the target changed meanwhile) must not write one
    // machine's link or views under another's key.
    if (found == r.links.end() || !servers::still_wanted(app, host, request.target)) {
        log::debug(kRemoteLinksLog, "dropping the result of a launch attempt for {}: no open window uses it", request.label);
        return;
    }
    MachineLink& link = found->second;
    // Left empty so that the next not_connected_pass sets the wait from the state written here:
    // 300 s after a refusal, or 2 s after a first failure has raised attempt from 0 to 1.
    link.retry_at.reset();
    const std::string label = servers::target_label(app, request.target);
    if (outcome.error) {
        const std::string& e = *outcome.error;
        // A refusal does not count as a failed attempt: it waits longer.
        if (lorv_core::wire::control::is_dialect_refusal(e)) {
            log::warn(kRemoteLinksLog, "{} is served by a build this one cannot speak to: {}", label, e);
            link.state = LinkState::Refused;
            link.state_text = e;
        } else {
            log::warn(kRemoteLinksLog, "reconnect to {} failed: {}", label, e);
            link.state = LinkState::Reconnecting;
            link.state_text.clear();
            if (link.attempt < std::numeric_limits<std::uint32_t>::max()) ++link.attempt;
        }
        link.last_failure = e;
        gate_panes(app);
        app.refresh_windows();
        return;
    }
    if (!outcome.instance.empty()) r.instances[host] = outcome.instance;
    // The landing re-pulls each window of the machine itself.
    if (outcome.connected) servers::land_connected(app, request, outcome);
    // Looked up again, because the landing may have changed the table and the earlier reference
    // may no longer be valid.
    MachineLink& up = link_of(get(app), host);
    up.state = LinkState::Up;
    up.state_text.clear();
    up.attempt = 0;
    up.in_flight = false;
    up.retry_at.reset();
    up.last_failure.reset();
    clear_window_failures_for(app, request.target);
    gate_panes(app);
    app.refresh_windows();
}

void RemoteLinks::land_attach(App& app, HostId host, const WorkspaceId& ws, const AttachOutcome& outcome) {
    RemoteLinks& r = get(app);
    // Cleared before the early return, so a workspace whose window closed can be attached again if
    // it is reopened.
    r.attaching.erase(ws);
    // The window closed, or its workspace lives elsewhere by now.
    if (std::ranges::none_of(servers::workspaces_on(app, host), [&](const auto& p) { return p.first == ws; })) return;
    bool was_taking_back = false;
    if (outcome.error) {
        // A failed take-back returns the workspace to preempted, where connected_pass leaves it
        // alone until retry_now is called again.
        if (auto it = r.taking_back.find(ws); it != r.taking_back.end()) {
            r.preempted[ws] = it->second;
            r.taking_back.erase(it);
        }
        log::warn(kRemoteLinksLog, "could not attach to workspace {}: {}", ws.to_string(), *outcome.error);
    } else {
        was_taking_back = r.taking_back.erase(ws) > 0;
        if (!outcome.took_over_from.empty())
            log::info(kRemoteLinksLog, "workspace {} taken back from {}", ws.to_string(), outcome.took_over_from);
    }
    MachineLink& link = link_of(r, host);
    if (outcome.error) {
        // Not attached: tried again after its own back-off, and the
        // window's status shows why meanwhile.
        PaneRetry& retry = r.attach_retries[ws];
        // As with dead panes, the wait comes from the count before it grows, so a count of 0 waits
        // 1 s and the next failure 2 s.
        retry.next_at = app.now() + reconnect_delay(retry.attempts);
        if (retry.attempts < std::numeric_limits<std::uint32_t>::max()) ++retry.attempts;
        retry.error = *outcome.error;
        link.last_failure = *outcome.error;
    } else {
        r.attach_retries.erase(ws);
        // Keeps connected_pass from attaching the workspace again until the link is lost.
        link.attached.insert(ws);
    }
    if (!outcome.error && was_taking_back)
        layout_sync::hydrate_with(app, ws, true, layout_sync::tabs_on_screen(app, ws));
    gate_panes(app);
    app.refresh_windows();
}

}  // namespace lorv_app::servers
