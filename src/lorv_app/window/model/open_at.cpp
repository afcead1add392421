// Opening a window at a workspace: claimed in the workspace store, then
// either fresh with a first terminal (its tab becomes the workspace's
// content) or empty while the workspace's tree is pulled, a requested
// directory parked until the tabs have landed. The window then asks about
// servers of another version, the local one and those of other machines.

#include "lorv_app/window/model/open_at.hpp"

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_app/window/model/workspace_route.hpp"

namespace lorv_app::window::model {

namespace sync = lorv_app::layout_sync;
namespace remote_connect = lorv_app::hosts;
using lorv_app::workspaces::WorkspaceStore;
using namespace lorv::ui;

bool starts_hydrated(bool requested, bool known, bool elsewhere, bool tree_mirrored,
                     std::optional<std::size_t> mirrored_tabs) {
    if (!requested) return false;
    if (mirrored_tabs) return (known && elsewhere) || *mirrored_tabs > 0;
    return known && (elsewhere || !tree_mirrored);
}

Entity<LorvApp> LorvApp::for_workspace_at(App& app, Window& window, std::optional<WorkspaceId> requested,
                                          std::optional<std::string> cwd) {
    bool known = false;
    if (const auto* views = WorkspaceStore::read(app); views && requested)
        for (const auto& v : views->views) known = known || v.id == *requested;
    // Without a store nothing is recorded; the window still shows what it
    // was asked to.
    const WorkspaceId ws = WorkspaceStore::read(app) ? WorkspaceStore::claim(app, requested)
                                                     : requested.value_or(WorkspaceId::new_v4());
    const bool elsewhere = WorkspaceStore::remote_ref(app, ws).has_value();
    const auto* mirrored = sync::MachineMirrors::machine(app, sync::HostId::local());
    std::optional<std::size_t> mirrored_tabs;
    if (mirrored && requested)
        for (const auto& w : mirrored->workspaces)
            if (w.id == *requested) mirrored_tabs = w.tabs.size();
    Entity<LorvApp> root;
    if (!starts_hydrated(requested.has_value(), known, elsewhere, mirrored != nullptr, mirrored_tabs)) {
        root = with_session_at(app, window, ws, std::nullopt, std::move(cwd), pane_workspace_for(app, ws));
        // Its first tab is what the workspace holds from now on.
        if (!elsewhere) sync::mark_window_informed(app, ws);
        root.update(app, [](LorvApp& s, Context<LorvApp>& cx) { s.save_session(cx); });
    } else {
        root = with_session_at(app, window, ws, Session{}, std::nullopt, pane_workspace_for(app, ws));
        if (cwd) sync::parked_for(app, ws).push_back(sync::ParkedOpen{sync::ParkedOpen::Open{*cwd}});
        sync::hydrate_with(app, ws, false, sync::tabs_on_screen(app, ws));
    }
    root.update(app, [](LorvApp& s, Context<LorvApp>& cx) {
        // A local server of another version asks once per process.
        s.ask_about_local_server(cx);
        // Servers of other machines found speaking another dialect.
        remote_connect::register_hooks(cx.app());
        s.ask_next_daemon_mismatch(lorv_core::wire::install::take_mismatched_remote_daemons(), cx);
    });
    // A workspace on another machine has its link watched while it shows.
    lorv_app::servers::RemoteLinks::supervise(app, ws);
    return root;
}

}  // namespace lorv_app::window::model
