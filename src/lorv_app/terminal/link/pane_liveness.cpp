/*
 * Keeps each host's last list of live panes and refreshes it in the background. probe_host skips a
 * host whose answer is fresh or already being fetched, marks it as probing, and runs
 * list_live_panes on a worker; the completion stores the result through finish_probe. liveness
 * only reads what is stored, so a verdict can lag behind the server. sweep_due is a separate
 * throttle that callers consult themselves.
 */
#include "lorv_app/terminal/link/pane_liveness.hpp"

#include "lorv_app/terminal/link/remote_terminal.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::terminal::link {

namespace ui = lorv::ui;

namespace {

constexpr std::string_view kPaneLivenessLog = "lorv_app::terminal::link";

// One value per thread, empty until that thread's first sweep, which is therefore due at once.
thread_local std::optional<ui::Instant> g_last_sweep;

}  // namespace

void PaneLivenessCache::finish_probe(HostId host, std::optional<PaneIdSet> live_panes, ui::Instant now) {
    // The mark must go on failure too, or the host would never be asked again. An absent list
    // replaces an earlier good one.
    probing.erase(host);
    answers[host] = LivenessAnswer{std::move(live_panes), now};
}

PaneLiveness PaneLivenessCache::liveness(HostId host, std::span<const std::uint64_t> pane_ids) const {
    if (pane_ids.empty()) return PaneLiveness::Gone;
    auto it = answers.find(host);
    // Without a usable list, a local host's panes count as gone, while another machine's may still
    // be running.
    if (it == answers.end() || !it->second.live_panes) return host.is_local() ? PaneLiveness::Gone : PaneLiveness::Unknown;
    const PaneIdSet& live = *it->second.live_panes;
    for (auto id : pane_ids)
        if (live.contains(id)) return PaneLiveness::Alive;
    return PaneLiveness::Gone;
}

// Leaves the probing mark alone: a request already running will still store its answer afterwards.
void PaneLivenessCache::forget(HostId host) { answers.erase(host); }

bool PaneLivenessCache::is_fresh(HostId host, ui::Instant now) const {
    auto it = answers.find(host);
    if (it == answers.end()) return false;
    const auto& a = it->second;
    if (now < a.answered_at) return true;  // a clock that went back
    // Failure is looked at before locality, so a failed local answer lasts 6 s where a successful
    // one lasts 2 s.
    ui::Duration life = !a.live_panes     ? ui::Duration(kFailedAnswerLife)
                        : host.is_local() ? ui::Duration(kLocalAnswerLife)
                                          : ui::Duration(kRemoteAnswerLife);
    return now - a.answered_at < life;
}

bool sweep_due(ui::Instant now) {
    if (g_last_sweep && now < *g_last_sweep + kSweepInterval) return false;
    // Refusals don't move the mark: after a sweep at 0 ms, a call at 200 ms is refused and one at
    // 250 ms passes.
    g_last_sweep = now;
    return true;
}

std::optional<PaneIdSet> list_live_panes(const PaneRoute& route, std::chrono::milliseconds wait) {
    auto panes = RemoteTerminal::try_list_panes_on(route, wait);
    if (!panes) {
        lorv_core::base::log::debug(kPaneLivenessLog, "pane liveness query failed: {}", panes.error().to_string());
        return std::nullopt;
    }
    PaneIdSet live;
    for (const auto& p : *panes)
        if (p.alive) live.insert(p.pane_id);
    return live;
}

void probe_host(ui::App& app, HostId host, const WorkspaceId& workspace, const LivenessHosts& hosts) {
    auto* cache = app.try_global<PaneLivenessCache>();
    if (!cache || cache->probing.contains(host) || cache->is_fresh(host, app.now())) return;
    // Captures the host by value because it can run after this function has returned.
    auto finish = [host](std::optional<PaneIdSet> live, ui::App& a) {
        a.update_global<PaneLivenessCache>(
            [&](PaneLivenessCache& c, ui::App& at) { c.finish_probe(host, std::move(live), at.now()); });
    };
    if (!host.is_local() && !hosts.has_link(host)) {
        // A host that is not connected is not asked.
        finish(std::nullopt, app);
        return;
    }
    // Resolved before the work is handed over, so the worker owns its route and never touches the
    // hosts reference.
    PaneRoute route = PaneRoute::for_workspace(hosts.pane_workspace_for(host, workspace));
    bool started = false;
    // Marked before the worker starts, so later calls find the request running; a failed insert
    // means one already is.
    app.update_global<PaneLivenessCache>([&](PaneLivenessCache& c, ui::App&) { started = c.probing.insert(host).second; });
    if (!started) return;
    app.spawn_background<std::optional<PaneIdSet>>([route = std::move(route)] { return list_live_panes(route); },
                                                   std::move(finish))
        .detach();
}

}  // namespace lorv_app::terminal::link
