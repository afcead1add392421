/*
 * Keeps one sync record per workspace in an application-wide map, which the first call that needs
 * a record to write to creates. Plain lookups return null for an unknown workspace, while the
 * calls that set a flag or hand out the parked requests create the record on demand. From the
 * records it answers whether a layout is still awaited, and from the control links whether a
 * machine can take tree operations. It also logs operations that could not be sent and fetches a
 * machine's whole tree.
 */
#include "lorv_app/layout_sync/sync_state.hpp"

#include <algorithm>

#include "lorv_app/layout_sync/sync_env.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::layout_sync {

namespace log = lorv_core::base::log;

machine::Tab* WsMirror::find(const TabId& id) {
    for (auto& t : tabs)
        if (t.id == id) return &t;
    return nullptr;
}

std::optional<std::size_t> WsMirror::index_of(const TabId& id) const {
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].id == id) return i;
    return std::nullopt;
}

void WsMirror::fix_active(std::size_t removed_at) {
    if (active_tab && index_of(*active_tab)) return;
    if (tabs.empty()) {
        active_tab.reset();
        return;
    }
    // With tabs a, b, c and c removed at 2, min(2, 1) picks b; with a removed at 0, place 0 now
    // holds b.
    active_tab = tabs[std::min(removed_at, tabs.size() - 1)].id;
}

WsState& get_or_insert(App& app, const WorkspaceId& ws) {
    if (!app.has_global<TreeSync>()) app.set_global(TreeSync{});
    // Records added later leave this reference valid; forgetting this workspace does not.
    return app.try_global<TreeSync>()->workspaces[ws];
}

WsState* find_state(App& app, const WorkspaceId& ws) {
    auto* sync = app.try_global<TreeSync>();
    if (!sync) return nullptr;
    auto it = sync->workspaces.find(ws);
    return it == sync->workspaces.end() ? nullptr : &it->second;
}

bool layout_is_pending(App& app, const WorkspaceId& ws) {
    const WsState* st = find_state(app, ws);
    if (!st) return false;
    // A missing mirror counts only while a pull runs; owed hydration or a parked request counts
    // even with a mirror present.
    return (!st->mirror && st->pulling) || st->rehydration_owed.has_value() || !st->parked.empty();
}

void mark_window_informed(App& app, const WorkspaceId& ws) { get_or_insert(app, ws).informed = true; }

std::vector<ParkedOpen>& parked_for(App& app, const WorkspaceId& ws) { return get_or_insert(app, ws).parked; }

void forget(App& app, const WorkspaceId& ws) {
    if (auto* sync = app.try_global<TreeSync>()) sync->workspaces.erase(ws);
}

TreeControl tree_control_for(App& app, HostId host) {
    auto& links = SyncEnv::of(app).links;
    auto it = links.find(host);
    // A null or dead entry gives the default NoLink, so the features are read from a live link
    // only.
    if (it == links.end() || !it->second || !it->second->is_alive()) return {};
    const auto& features = it->second->hello_ok().features;
    if (std::find(features.begin(), features.end(), "machine-tree") == features.end())
        return {TreeControl::Kind::NoTree, nullptr};
    return {TreeControl::Kind::Ready, it->second};
}

void unsendable(const control::ControlRequest& op, std::string_view reason) {
    if (const auto* rm = std::get_if<control::req::WorkspaceRemove>(&op)) {
        log::warn(kLog,
                  "workspace {} was deleted here but not on its machine ({}); its entry stays in that machine's tree, "
                  "where another client will still see it — delete it again from a client that can reach the machine",
                  rm->workspace.to_string(), reason);
        return;
    }
    log::debug(kLog, "{} not sent ({}); the next edit carries it", control::debug(op), reason);
}

lorv_core::base::Result<machine::Machine> machine_get(ControlClient& client) {
    // A failed call returns its error here; an answer of another kind becomes InvalidData below.
    auto reply = LORV_TRY(client.call_full(control::req::MachineGet{}));
    if (auto* tree = std::get_if<control::reply::MachineTree>(&reply.reply)) return *tree->tree;
    return lorv_core::base::fail(lorv_core::base::ErrorKind::InvalidData,
                                 fmt::format("MachineGet answered {}", control::debug(reply.reply)));
}

}  // namespace lorv_app::layout_sync
