// The menu of a workspace row: its own actions (rename, a new window,
// stop, delete) and, for a row of another machine, the machine's (a new
// workspace there, its host profile, connect or disconnect).

#include "lorv_app/switcher/switcher.hpp"

#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/layout_sync/sync_env.hpp"
#include "lorv_app/servers/launch.hpp"
#include "lorv_app/servers/drain.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_app/switcher/msg_ids.hpp"
#include "lorv_app/switcher/parts.hpp"
#include "lorv_app/window/registry/open.hpp"
#include "lorv_app/window/registry/stop_delete.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::switcher {

namespace {

using namespace lorv::ui;
using lorv::kit::MenuItem;
using lorv::kit::PopupMenu;
using lorv_app::window::model::LorvApp;
using lorv_app::window::registry::EndVerb;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
namespace log = lorv_core::base::log;

void end_workspace(App& app, WindowId window, const WorkspaceId& ws, EndVerb verb) {
    close_switcher(app, window);
    with_window(app, window, [&](LorvApp& l, Context<LorvApp>& cx) {
        lorv_app::window::registry::confirm_destructive(l, ws, verb, cx);
    });
}

void edit_host(App& app, WindowId window, const RemoteTarget& target) {
    close_switcher(app, window);
    with_root(app, window, [&](auto& r, Window& w, auto& cx) {
        if (const auto* p = std::get_if<RemoteTarget::Profile>(&target.kind)) return r.open_ssh_profile_in_settings(p->id, w, cx);
        std::string typed;
        if (const auto* a = std::get_if<RemoteTarget::Alias>(&target.kind)) typed = a->alias;
        if (const auto* d = std::get_if<RemoteTarget::Direct>(&target.kind))
            typed = lorv_app::servers::endpoint_label(d->user, d->host, d->port);
        r.open_ssh_profile_new_from_target(typed, w, cx);
    });
}

}  // namespace

PopupMenu row_menu(PopupMenu menu, const RowMenuContext& ctx, WindowId window) {
    const WorkspaceId ws = ctx.row.workspace_id;
    if (ctx.row.remote) {
        menu.heading(txt(msg::SwitcherOpenToRename));
    } else {
        // The keys the switcher's list takes for these, shown beside them.
        menu.item(MenuItem(txt(msg::SwitcherRename)).with_keys("F2").on_select([window, ws](Window&, App& a) {
            switcher_rename(a, window, ws);
        }));
        menu.entry(txt(msg::SwitcherOpenInNewWindow), [window, ws](Window&, App& a) {
            close_switcher(a, window);
            lorv_app::window::registry::open_at(a, ws, std::nullopt);
        });
        menu.separator();
        menu.item(MenuItem(txt(msg::PaletteStopWorkspace))
                      .set_disabled(!ctx.row.running)
                      .on_select([window, ws](Window&, App& a) { end_workspace(a, window, ws, EndVerb::Stop); }));
        menu.item(MenuItem(txt(msg::PaletteDeleteWorkspace)).with_keys("Delete").on_select([window, ws](Window&, App& a) {
            end_workspace(a, window, ws, EndVerb::Delete);
        }));
    }
    return host_menu(std::move(menu), ctx, window);
}

PopupMenu host_menu(PopupMenu menu, const RowMenuContext& ctx, WindowId window) {
    if (!ctx.target) return menu;
    const RemoteTarget target = *ctx.target;
    const HostChoice choice{ctx.group_label, std::string(), target};
    menu.separator();
    menu.heading(ctx.group_label);
    menu.entry(txt(msg::NewWorkspace), [window, choice](Window&, App& a) { switcher_to_form(a, window, choice); });
    if (std::holds_alternative<RemoteTarget::Profile>(target.kind)) {
        menu.entry(txt(msg::EditHost), [window, target](Window&, App& a) { edit_host(a, window, target); });
        menu.entry(txt(msg::RenameMachine), [window, target, label = ctx.group_label](Window&, App& a) {
            ask_machine_name(a, window, target, label);
        });
    } else if (!std::holds_alternative<RemoteTarget::LocalStdio>(target.kind))
        menu.entry(txt(msg::SaveAsSshHost), [window, target](Window&, App& a) { edit_host(a, window, target); });
    if (ctx.state == MachineState::Linked || ctx.state == MachineState::Reconnecting)
        menu.entry(txt(msg::SwitcherDisconnect), [window, target](Window&, App& a) { disconnect_machine(a, window, target); });
    else
        menu.item(MenuItem(txt(msg::SwitcherConnect))
                      .set_disabled(ctx.state == MachineState::Connecting)
                      .on_select([window, choice](Window&, App& a) { connect_to_host(a, window, choice); }));
    return menu;
}

void disconnect_machine(App& app, WindowId window, const RemoteTarget& target) {
    const HostId host = target.host_id();
    auto& links = lorv_app::servers::RemoteLinks::get(app);
    links.parked.insert(host);
    for (const auto& [ws, key] : lorv_app::servers::workspaces_on(app, host)) {
        lorv_app::servers::release_panes(app, ws);
        links.pane_retries.erase(ws);
        links.attach_retries.erase(ws);
        links.preempted.erase(ws);
        links.taking_back.erase(ws);
        links.attaching.erase(ws);
    }
    lorv_app::hosts::HostLinks::remove(app, host);
    links.links.erase(host);
    lorv_app::layout_sync::SyncEnv::of(app).links.erase(host);
    log::info("lorv_app::switcher", "disconnected from a machine at the user's request");
    app.refresh_windows();
    lorv_app::servers::WindowRemote& w = lorv_app::servers::WindowRemote::of(app, window);
    if (w.flow && w.flow->choice.target == target) w.flow.reset();
    if (w.pending_create && w.pending_create->target == target) w.pending_create.reset();
    if (w.parked_create && w.parked_create->target == target) w.parked_create.reset();
    if (Window* win = app.window(window)) win->refresh();
}

}  // namespace lorv_app::switcher
