// Sending a workspace's queued tree operations: one batch per workspace at a
// time, in order, on the background pool. A missing link, a server without
// the tree or a refused operation drops the mirror and the queue and pulls
// the tree again; the window's edits stay in the window and are decided
// again against the fresh mirror.

#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::layout_sync {

namespace {

namespace log = lorv_core::base::log;

struct BatchFailure {
    control::ControlRequest op;
    std::string error;
};
using BatchResult = std::optional<BatchFailure>;

BatchResult send_batch(const std::shared_ptr<ControlClient>& client, const std::vector<control::ControlRequest>& batch) {
    for (const auto& op : batch) {
        auto reply = client->call_full(op);
        if (!reply) return BatchFailure{op, reply.error().to_string()};
    }
    return std::nullopt;
}

}  // namespace

void pump(App& app, const WorkspaceId& ws) {
    const TreeControl control = tree_control_for(app, host_of(app, ws));
    WsState& st = get_or_insert(app, ws);
    if (st.in_flight || st.unsent.empty()) return;
    switch (control.kind) {
        case TreeControl::Kind::NoTree: return desync(app, ws, "the server does not serve the machine tree");
        case TreeControl::Kind::NoLink: return desync(app, ws, "the control link is down");
        case TreeControl::Kind::Ready: break;
    }
    std::vector<control::ControlRequest> batch(std::make_move_iterator(st.unsent.begin()),
                                               std::make_move_iterator(st.unsent.end()));
    st.unsent.clear();
    st.in_flight = true;
    app.spawn_background<BatchResult>([client = control.client, batch = std::move(batch)] { return send_batch(client, batch); },
                                      [ws](BatchResult failure, App& a) {
                                          if (WsState* s = find_state(a, ws)) s->in_flight = false;
                                          if (!failure) {
                                              if (auto& sent = lorv_app::hooks::Seams::of(a).remote.layout_sent) sent(a, host_of(a, ws));
                                              return pump(a, ws);
                                          }
                                          log::warn(kLog, "tree operation {} failed: {}; re-pulling the tree",
                                                    control::debug(failure->op), failure->error);
                                          desync(a, ws, "an operation was refused");
                                      })
        .detach();
}

void desync(App& app, const WorkspaceId& ws, std::string_view reason) {
    log::info(kLog, "resynchronizing workspace {} with its machine ({})", ws.to_string(), reason);
    WsState* st = find_state(app, ws);
    if (!st) return;
    st->unsent.clear();
    st->in_flight = false;
    st->drop_mirror(true, true);
    ++st->generation;
    start_prime(app, ws);
}

void on_link_up(App& app, HostId host) {
    for (auto& w : live_windows(app))
        if (host_of(app, w->workspace) == host) sync_window(app, *w);
}

bool note_instance(App& app, HostId host, const std::string& instance, std::string_view machine) {
    if (instance.empty()) return false;
    std::string& slot = SyncEnv::of(app).instances[host];
    const std::string old = std::exchange(slot, instance);
    if (old.empty() || old == instance) return false;
    // A server restarted in place hands its panes on, so which of them
    // survived is the new tree's to say, not this line's.
    const std::string where = host.is_local()   ? std::string("this machine")
                              : machine.empty() ? host.debug()
                                                : std::string(machine);
    log::info(kLog, "the lorv-server on {} is a new process ({} → {}); its windows now show the tabs and panes its tree holds",
              where, old, instance);
    return true;
}

void link_came_up(App& app, HostId host, std::shared_ptr<ControlClient> client) {
    const std::string instance = client ? client->hello_ok().instance : std::string();
    set_link(app, host, std::move(client));
    MachineMirrors::refresh(app, host);
    if (!note_instance(app, host, instance)) return on_link_up(app, host);
    for (auto& w : live_windows(app))
        if (host_of(app, w->workspace) == host) resync_window_from_tree(app, w->workspace);
}

}  // namespace lorv_app::layout_sync
