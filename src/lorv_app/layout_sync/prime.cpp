// Priming: fetching one workspace's tree into the mirror without touching
// the window, creating the workspace on its machine when (and only when)
// the machine answers that it does not know it.

#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::layout_sync {

namespace {

namespace log = lorv_core::base::log;
namespace req = control::req;
using lorv_core::base::Result;

struct Primed {
    WsMirror mirror;
    std::optional<std::string> name;
    Arrival arrival = Arrival::Found;
};

// Both requests must be answered with a tree; any other successful reply becomes InvalidData, with
// `what` naming the request in the message.
Result<Primed> from_reply(const control::ReplyOk& reply, Arrival arrival, std::string_view what) {
    if (const auto* t = std::get_if<control::reply::WorkspaceTree>(&reply))
        return Primed{WsMirror{t->tree->tabs, t->tree->active_tab}, t->tree->name, arrival};
    return lorv_core::base::fail(lorv_core::base::ErrorKind::InvalidData,
                                 fmt::format("{} answered {}", what, control::debug(reply)));
}

// Runs on the background pool, so it works from its arguments alone and leaves App and WsState to
// the completion callback.
Result<Primed> prime_pull(const std::shared_ptr<ControlClient>& client, const WorkspaceId& tree_ws,
                          const std::string& name) {
    auto reply = LORV_TRY(client->call_reply(req::WorkspaceTree{tree_ws}));
    if (auto* ok = std::get_if<control::ReplyOkBody>(&reply)) return from_reply(ok->value, Arrival::Found, "WorkspaceTree");
    auto& err = std::get<control::ReplyErrBody>(reply).value;
    // Only a workspace the machine does not know is created; any other
    // refusal (a machine without git, say) is an error, never a new
    // workspace.
    if (err.kind != control::WireErrorKind::NotFound) return std::unexpected(std::move(err).into_io());
    // Created under the id just asked for, so later operations addressed to tree_ws find it.
    // Arrival::Created is what lets settle_chosen_name apply a parked name.
    auto created = LORV_TRY(client->call_full(req::WorkspaceCreate{name, tree_ws}));
    return from_reply(created.reply, Arrival::Created, "WorkspaceCreate");
}

}  // namespace

void start_prime(App& app, const WorkspaceId& ws) {
    const HostId host = host_of(app, ws);
    const WorkspaceId tree_ws = tree_workspace_id(app, ws);
    const TreeControl control = tree_control_for(app, host);
    if (control.kind != TreeControl::Kind::Ready) {
        if (control.kind == TreeControl::Kind::NoTree)
            log::warn(kLog, "workspace {}: its machine's server does not serve the tree; the layout will not be synced",
                      ws.to_string());
        // No pull starts here, so the pulling mark is taken back; left set, it would claim a pull
        // that never ends.
        if (WsState* st = find_state(app, ws); st && !st->mirror) st->pulling = false;
        return;
    }
    WsState* st = find_state(app, ws);
    // desync raises the generation before it primes again, so a pull begun at generation 4 finds 5
    // when it lands and is dropped.
    const std::uint64_t generation = st ? st->generation : 0;
    // A parked name counts only when it was chosen for this same tree id. The name is sent only if
    // prime_pull has to create the workspace.
    std::string name = st && st->chosen_name && st->chosen_name->for_tree == tree_ws ? st->chosen_name->name
                                                                                     : fresh_workspace_name(app, host);
    app.spawn_background<Result<Primed>>(
           [client = control.client, tree_ws, name] { return prime_pull(client, tree_ws, name); },
           [ws, host, tree_ws, generation](Result<Primed> result, App& a) {
               // The state is looked up again by id because it may have gone while the pull ran. A
               // mirror stored meanwhile or a cleared pulling mark also makes the answer void.
               WsState* s = find_state(a, ws);
               if (!s || s->generation != generation || s->mirror || !s->pulling) {
                   log::debug(kLog, "workspace {}: dropping a superseded tree pull", ws.to_string());
                   return;
               }
               if (!result) {
                   log::warn(kLog, "could not pull the tree for workspace {}: {}", ws.to_string(),
                             result.error().to_string());
                   s->pulling = false;
                   return;
               }
               const bool finish = s->finish_after_pull;
               // An empty tree that the machine itself reported sets `informed`, without which
               // workspace_is_disposable does not let a workspace go.
               if (result->mirror.tabs.empty()) s->informed = true;
               s->attempts = 0;
               // Must come before store_mirror: this call copies the tabs, the next one moves them
               // out of the result.
               MachineMirrors::note_synced_workspace(a, host, tree_ws, result->mirror.tabs, result->mirror.active_tab);
               s->store_mirror(std::move(result->mirror));
               MachineMirrors::note_workspace_name(a, host, tree_ws,
                                                   settle_chosen_name(a, ws, result->name, result->arrival));
               if (finish) finish_prime(a, ws);
           })
        .detach();
}

// With no window on the workspace this does nothing, and the stored mirror simply waits.
void finish_prime(App& app, const WorkspaceId& ws) {
    if (auto w = window_for(app, ws)) sync_window(app, *w);
}

}  // namespace lorv_app::layout_sync
