#include "lorv_app/servers/remote_links.hpp"

#include <algorithm>
#include <limits>

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/terminal/link/route.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/wire/control_frames.hpp"

namespace lorv_app::servers {

namespace {

namespace log = lorv_core::base::log;
using lorv_app::workspaces::WorkspaceStore;
using namespace std::chrono_literals;

constexpr std::string_view kLog = "lorv_app::servers";
constexpr auto kTick = 250ms;
constexpr auto kRefusedPause = 300s;

// The task lives beside the tables; dropping it stops the ticks.
struct SupervisorTask {
    std::shared_ptr<lorv::ui::Task> task = std::make_shared<lorv::ui::Task>();
};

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
    if (auto* t = app.try_global<SupervisorTask>()) t->task->cancel();
    return false;
}

// The link is live: the record says so, and a link that was not up
// before makes the machine's windows re-sync.
bool connected_pass(App& app, RemoteLinks& r, HostId h, const RemoteTarget& t) {
    MachineLink& link = link_of(r, h);
    const LinkState before = link.state;
    link.state = LinkState::Up;
    link.state_text.clear();
    link.attempt = 0;
    link.retry_at.reset();
    link.last_failure.reset();
    if (before == LinkState::Up) return false;
    log::info(kLog, "link to {} is attached", t.display());
    if (auto& up = LinkHooks::of(app).link_up) up(app, h);
    return true;
}

bool not_connected_pass(App& app, RemoteLinks& r, HostId h, const RemoteTarget& t, Instant now) {
    LinkHooks& hooks = LinkHooks::of(app);
    const bool resolvable = !hooks.resolvable || hooks.resolvable(app, t);
    if (hooks.has_link && hooks.has_link(app, h)) {
        if (hooks.drop_link) hooks.drop_link(app, h);
        if (!resolvable) return false;
        log::info(kLog, "lost the control connection to {}; reconnecting", t.display());
    } else if (!resolvable) {
        // A machine whose name no longer resolves is left alone.
        return false;
    }
    bool changed = false;
    MachineLink& link = link_of(r, h);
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
        link.attached.clear();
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
    link.in_flight = true;
    if (hooks.launch) hooks.launch(app, LaunchRequest{t, t.display(), store_keys_on(app, h), h});
    return true;
}

}  // namespace

std::chrono::seconds reconnect_delay(std::uint32_t attempt) {
    if (attempt >= 5) return 30s;
    return std::chrono::seconds(std::min<std::int64_t>(std::int64_t(1) << attempt, 30));
}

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
    h.has_link = [](App& app, HostId host) { return layout_sync::SyncEnv::of(app).links.contains(host); };
    h.drop_link = [](App& app, HostId host) { layout_sync::SyncEnv::of(app).links.erase(host); };
    h.resolvable = [](App&, const RemoteTarget&) { return true; };
    h.control_route = [](App&, const RemoteTarget& t) -> lorv_core::base::Result<void> {
        lorv_app::terminal::link::PaneWorkspace ws{std::nullopt, t, false};
        auto header = ws.route_header();
        if (!header) return std::unexpected(header.error());
        return {};
    };
    h.launch = [](App& app, LaunchRequest req) {
        // No connector is installed: the attempt ends at once, and the
        // back-off spaces the next ones.
        app.defer([req = std::move(req)](App& a) {
            RemoteLinks::land_launch(a, req, LaunchOutcome{std::string("no connector for remote machines"), {}});
        });
    };
    h.link_up = [](App& app, HostId host) { layout_sync::on_link_up(app, host); };
    h.gate_panes = [](App& app, const std::function<bool(const WorkspaceId&)>& allowed) {
        using terminal::view::TerminalView;
        for (const auto& w : layout_sync::live_windows(app)) {
            w->read_window(app);
            const bool down = !allowed(w->workspace);
            for (const auto& tab : w->tabs)
                for (const auto& view : tab.tree.terminals()) {
                    const auto* v = view.read(app);
                    if (!v || v->remote_link_down == down) continue;
                    view.update(app, [down](TerminalView& t, lorv::ui::Context<TerminalView>&) { t.remote_link_down = down; });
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
    RemoteLinks& r = get(app);
    if (r.running) return;
    r.running = true;
    if (!app.has_global<SupervisorTask>()) app.set_global(SupervisorTask{});
    // The first tick runs at once, the others every 250 ms.
    *app.try_global<SupervisorTask>()->task = app.spawn_repeating(kTick, [](App& a) { return tick(a); });
    app.defer([](App& a) { (void)tick(a); });
}

void RemoteLinks::supervise(App& app, const WorkspaceId& ws) {
    auto ref = WorkspaceStore::remote_ref(app, ws);
    if (!ref) return;
    lorv_app::hosts::register_hooks(app);
    log::info(kLog, "supervising {} for a workspace that just opened", ref->target.display());
    ensure_running(app);
}

void RemoteLinks::retry_now(App& app, const WorkspaceId& ws) {
    auto ref = WorkspaceStore::remote_ref(app, ws);
    if (!ref) return;
    RemoteLinks& r = get(app);
    if (auto it = r.preempted.find(ws); it != r.preempted.end()) {
        r.taking_back[ws] = it->second;
        r.preempted.erase(it);
    }
    const HostId h = ref->target.host_id();
    r.parked.erase(h);
    MachineLink& link = link_of(r, h, LinkState::Reconnecting);
    link.attempt = 0;
    link.retry_at = app.now();
    if (link.state == LinkState::Refused) link.last_failure.reset();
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
    RemoteLinks& r = get(app);
    const auto machines = machines_in_use(app);
    if (machines.empty()) {
        const std::size_t dropped = r.links.size();
        r.links.clear();
        r.preempted.clear();
        r.taking_back.clear();
        r.attaching.clear();
        r.parked.clear();
        log::info(kLog, "supervisor stopped: no open remote workspace ({} link(s) dropped)", dropped);
        gate_panes(app);
        return false;
    }
    std::erase_if(r.parked, [&](HostId h) {
        return std::ranges::none_of(machines, [&](const auto& m) { return m.first == h; });
    });
    const std::set<HostId> parked = r.parked;
    const Instant now = app.now();
    LinkHooks& hooks = LinkHooks::of(app);
    bool changed = false;
    for (const auto& [h, t] : machines) {
        if (parked.contains(h)) continue;
        const bool connected = hooks.connected && hooks.connected(app, h);
        if (!connected)
            if (auto it = r.links.find(h); it != r.links.end() && it->second.in_flight) continue;
        changed = (connected ? connected_pass(app, r, h, t) : not_connected_pass(app, r, h, t, now)) || changed;
    }
    // Every pass, so a pane made or moved since the last one follows too.
    gate_panes(app);
    if (changed) app.refresh_windows();
    return true;
}

void RemoteLinks::land_launch(App& app, const LaunchRequest& request, const LaunchOutcome& outcome) {
    const HostId host = request.host;
    RemoteLinks& r = get(app);
    MachineLink& link = link_of(r, host);
    link.in_flight = false;
    link.retry_at.reset();
    if (outcome.error) {
        // A refusal does not count as a failed attempt: it waits longer.
        if (lorv_core::wire::control::is_dialect_refusal(*outcome.error)) {
            log::warn(kLog, "{} is served by a build this one cannot speak to: {}", request.label, *outcome.error);
            link.state = LinkState::Refused;
            link.state_text = *outcome.error;
        } else {
            log::warn(kLog, "reconnect to {} failed: {}", request.label, *outcome.error);
            link.state = LinkState::Reconnecting;
            link.state_text.clear();
            if (link.attempt < std::numeric_limits<std::uint32_t>::max()) ++link.attempt;
        }
        link.last_failure = *outcome.error;
        gate_panes(app);
        app.refresh_windows();
        return;
    }
    if (!outcome.instance.empty()) r.instances[host] = outcome.instance;
    link.state = LinkState::Up;
    link.state_text.clear();
    link.attempt = 0;
    link.last_failure.reset();
    for (auto it = r.taking_back.begin(); it != r.taking_back.end();) {
        auto ref = WorkspaceStore::remote_ref(app, it->first);
        it = ref && ref->target.host_id() == host ? r.taking_back.erase(it) : std::next(it);
    }
    if (auto& up = LinkHooks::of(app).link_up) up(app, host);
    gate_panes(app);
    app.refresh_windows();
}

}  // namespace lorv_app::servers
