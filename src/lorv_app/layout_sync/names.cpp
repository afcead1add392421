// Workspace names: a generated adjective-animal name that no workspace of
// the machine uses, the name the user chose before the workspace existed on
// its machine, renames sent as single operations, and whether a workspace is
// empty enough to be removed.

#include "lorv_app/workspaces/workspace_store.hpp"
#include <set>

#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/layout_sync/named.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/layout/codename.hpp"

namespace lorv_app::layout_sync {

namespace {
namespace log = lorv_core::base::log;

// Kept apart from the workspaces' sync records, which go when a window
// leaves a workspace; the name the user gave stays.
struct NamedWorkspaces {
    std::set<WorkspaceId> ids;
};
}  // namespace

std::string fresh_workspace_name(App& app, HostId host) {
    const auto taken = SyncEnv::of(app).names_in_use(app, host);
    return lorv_core::layout::codename::fresh_name(taken);
}

std::optional<std::string> settle_chosen_name(App& app, const WorkspaceId& ws, std::optional<std::string> answered,
                                              Arrival arrival) {
    const WorkspaceId tree_ws = tree_workspace_id(app, ws);
    WsState* st = find_state(app, ws);
    if (!st || !st->chosen_name) return answered;
    if (arrival == Arrival::Created && st->chosen_name->for_tree == tree_ws) {
        std::string parked = std::move(st->chosen_name->name);
        st->chosen_name.reset();
        if (answered != parked) rename_workspace(app, ws, parked);
        return parked;
    }
    log::debug(kLog, "workspace {}: keeping the name {} answered, not the parked '{}' — nothing was created here",
               ws.to_string(), answered ? *answered : std::string("<unnamed>"), st->chosen_name->name);
    return answered;
}

void rename_workspace(App& app, const WorkspaceId& ws, std::string name) {
    if (!lorv_app::workspaces::WorkspaceStore::read(app)) return;
    mark_named(app, ws);
    fire_workspace_op(app, ws, control::req::WorkspaceRename{tree_workspace_id(app, ws), std::move(name)});
}

void fire_workspace_op(App& app, const WorkspaceId& ws, control::ControlRequest op) {
    if (!lorv_app::workspaces::WorkspaceStore::read(app)) return;
    const HostId host = host_of(app, ws);
    // What this interface shows follows the change before the machine's echo.
    MachineMirrors::note_workspace_op(app, host, op);
    const TreeControl control = tree_control_for(app, host);
    if (control.kind == TreeControl::Kind::NoTree) return unsendable(op, kNoTreeReason);
    if (control.kind == TreeControl::Kind::NoLink) return unsendable(op, kNoLinkReason);
    app.spawn_background<std::optional<std::string>>(
           [client = control.client, op]() -> std::optional<std::string> {
               auto reply = client->call_full(op);
               if (reply) return std::nullopt;
               return reply.error().to_string();
           },
           [op](std::optional<std::string> error, App&) {
               if (error) unsendable(op, fmt::format("the machine refused it: {}", *error));
           })
        .detach();
}

bool workspace_is_disposable(App& app, const WorkspaceId& ws) {
    const WsState* st = find_state(app, ws);
    if ((st && st->chosen_name) || user_named(app, ws)) return false;
    return st && st->informed && st->mirror && st->mirror->tabs.empty();
}

void mark_named(App& app, const WorkspaceId& ws) {
    if (!app.has_global<NamedWorkspaces>()) app.set_global(NamedWorkspaces{});
    app.try_global<NamedWorkspaces>()->ids.insert(ws);
}

bool user_named(App& app, const WorkspaceId& ws) {
    const auto* named = app.try_global<NamedWorkspaces>();
    return named && named->ids.contains(ws);
}

}  // namespace lorv_app::layout_sync
