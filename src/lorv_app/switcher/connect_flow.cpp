// A window's connection to another machine: the route is built here, the
// blocking connection runs on the background pool, and its result lands
// on the window, unless the window has gone or started another attempt
// meanwhile (each attempt carries its generation). A success records what
// the machine reported and creates the workspace a form asked for.

#include "lorv_app/switcher/switcher.hpp"
#include "lorv_app/switcher/parts.hpp"

#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/layout_sync/sync_env.hpp"
#include "lorv_app/servers/install_watch.hpp"
#include "lorv_app/servers/msg_ids.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/host/remote_host.hpp"
#include "lorv_core/wire/install.hpp"

namespace lorv_app::switcher {

namespace {

using namespace lorv::ui;
using lorv_app::servers::ConnectFlow;
using lorv_app::servers::ConnectResult;
using lorv_app::servers::PendingCreate;
using lorv_app::servers::WindowRemote;
using lorv_app::window::model::LorvApp;
using lorv_app::workspaces::WorkspaceStore;
namespace log = lorv_core::base::log;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
constexpr std::string_view kConnectFlowLog = "lorv_app::switcher";

}  // namespace

// Takes the result of connect_blocking back in the app. It is applied only if the window still has
// an attempt with the same generation; then a failure is recorded, or a success registers the
// link, the tree and the workspaces.
void land_connect(App& app, WindowId window, std::uint64_t generation, HostId host, ConnectResult result) {
    // Done before the checks below, so the progress is cleared even when the result itself is then
    // dropped.
    lorv_app::hosts::clear_install_progress(host);
    WindowRemote* w = app.window(window) ? WindowRemote::find(app, window) : nullptr;
    // The window closed or dismissed the attempt: the link is let go.
    if (!w || !w->flow) return;
    // If attempt 3 is still running when a retry starts attempt 4, the result of 3 stops here and
    // 4 stays in place.
    if (w->flow->generation != generation) {
        log::debug(kConnectFlowLog, "dropping the result of an earlier connection attempt to {}", w->flow->choice.label);
        return;
    }
    // Copied, because the flow that holds it is replaced or reset further down.
    const HostChoice choice = w->flow->choice;
    if (!result.connected) {
        log::warn(kConnectFlowLog, "connect to {} failed: {}", choice.label, result.error);
        // What the form asked for waits for the machine: a server installed
        // or replaced, a password saved, another try. Dismissing the
        // machine's error forgets it.
        if (w->pending_create && w->pending_create->target == choice.target)
            w->parked_create = std::exchange(w->pending_create, std::nullopt);
        // The error is kept twice, under the machine's key and in the failed flow; the banners'
        // dismiss clears both.
        w->connect_errors[lorv_app::servers::machine_key(choice.target)] = result.error;
        w->flow = ConnectFlow{choice, result.error, generation};
        return repaint(app, window);
    }
    auto& c = *result.connected;
    w->host_snapshots[host] = lorv_app::servers::HostSnapshot{c.rows, choice.target};
    w->connect_errors.erase(lorv_app::servers::machine_key(choice.target));
    // The link and the mirrored tree are stored before the workspaces are listed and perhaps
    // entered below, so they are in place when a workspace of this host is shown.
    lorv_app::hosts::HostLinks::insert(app, host, c.host, c.home);
    lorv_app::layout_sync::set_link(app, host, c.host->client());
    lorv_app::layout_sync::MachineMirrors::store(app, host, c.tree);
    std::vector<lorv_app::workspaces::RemoteWorkspace> listed;
    for (const auto& row : c.rows) listed.push_back({row.name, row.id, row.last_active});
    WorkspaceStore::sync_remote(app, choice.target, listed);
    app.defer([window](App& a) {
        with_window(a, window, [](LorvApp& l, Context<LorvApp>& cx) {
            l.ask_next_daemon_mismatch(lorv_core::wire::install::take_mismatched_remote_daemons(), cx);
        });
    });
    w->flow.reset();
    // A workspace asked for with this attempt goes before one parked by an earlier failure. The
    // exchange empties the slot, so the request is carried out once; a request for another machine
    // stays where it is.
    std::optional<PendingCreate> create;
    if (w->pending_create && w->pending_create->target == choice.target)
        create = std::exchange(w->pending_create, std::nullopt);
    else if (w->parked_create && w->parked_create->target == choice.target)
        create = std::exchange(w->parked_create, std::nullopt);
    if (create) {
        // The switcher closes first, then the workspace is created and entered, and only then is
        // it named, since the naming acts on this window.
        close_switcher(app, window);
        create_remote_workspace(app, window, create->target, c.home);
        name_fresh_workspace(app, window, create->name);
    }
    repaint(app, window);
}

void connect_to_host(App& app, WindowId window, HostChoice choice) {
    lorv_app::hosts::register_hooks(app);
    WindowRemote& w = WindowRemote::of(app, window);
    w.connect_errors.erase(lorv_app::servers::machine_key(choice.target));
    // Taken before the route is built, so even an attempt that fails at the route replaces the
    // earlier one, whose late result no longer matches.
    const std::uint64_t generation = w.next_generation++;
    auto header = lorv_app::hosts::control_route(choice.target);
    // Without a route nothing is started: the failed flow holds the message, and no background
    // task runs.
    if (!header) {
        w.flow = ConnectFlow{std::move(choice), header.error().message(), generation};
        return repaint(app, window);
    }
    const HostId host = choice.target.host_id();
    if (auto* links = lorv_app::servers::RemoteLinks::try_get(app)) links->parked.erase(host);
    // Must be set before the task starts, since land_connect drops a result that finds no flow.
    w.flow = ConnectFlow{choice, std::nullopt, generation};
    repaint(app, window);
    // Old progress is cleared before the watch for install consent begins, so what is left from an
    // earlier attempt is not taken for this one.
    lorv_app::hosts::clear_install_progress(host);
    lorv_app::servers::watch_for_install_consent(app, window, host, generation);
    app.spawn_background<std::shared_ptr<ConnectResult>>(
           [target = choice.target, header = std::move(*header), label = choice.label] {
               return std::make_shared<ConnectResult>(lorv_app::servers::connect_blocking(target, header, label));
           },
           [window, generation, host](std::shared_ptr<ConnectResult> r, App& a) {
               land_connect(a, window, generation, host, std::move(*r));
           })
        .detach();
}

// Resetting the flow also abandons an attempt still under way: its result finds no flow and is
// dropped.
void enter_remote_workspace(App& app, WindowId window, const WorkspaceId& ws) {
    if (auto* w = WindowRemote::find(app, window)) w->flow.reset();
    lorv_app::servers::RemoteLinks::ensure_running(app);
    with_window(app, window, [&](LorvApp& l, Context<LorvApp>& cx) {
        // The host is read before the switch and compared after it. Moving between two workspaces
        // of one machine keeps the closed tabs; moving to another machine clears them.
        const auto before = WorkspaceStore::host_of(cx.app(), l.workspace_id);
        if (l.workspace_id != ws) l.switch_workspace(ws, cx);
        // Tabs of another machine cannot be reopened here.
        if (WorkspaceStore::host_of(cx.app(), l.workspace_id) != before) l.closed_tabs.clear();
    });
    lorv_app::servers::RemoteLinks::supervise(app, ws);
    repaint(app, window);
}

void create_remote_workspace(App& app, WindowId window, RemoteTarget target, std::string home) {
    const WorkspaceId fresh = WorkspaceId::new_v4();
    // The window enters the id that the store returns, not the fresh one proposed to it.
    const WorkspaceId claimed = WorkspaceStore::claim_remote(app, lorv_core::config::session::RemoteRef{target, fresh, std::nullopt});
    log::info(kConnectFlowLog, "new remote workspace on {} rooted at {}", target.display(), home);
    enter_remote_workspace(app, window, claimed);
}

}  // namespace lorv_app::switcher
