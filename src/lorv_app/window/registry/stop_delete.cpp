#include "lorv_app/window/registry/stop_delete.hpp"

#include <algorithm>
#include <memory>

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/terminal/link/remote_terminal.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/model/workspace_route.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_app/window/registry/host_release.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_kit/notifications.hpp"

namespace lorv_app::window::registry {

namespace log = lorv_core::base::log;
namespace i18n = lorv_app::i18n;
namespace pt = lorv_app::terminal::link;
namespace sync = lorv_app::layout_sync;
namespace control = lorv_core::wire::control;
using lorv_app::workspaces::WorkspaceStore;
using namespace lorv::ui;

namespace {

constexpr std::string_view kStopDeleteLog = "lorv_app::window::registry";
namespace msg = lorv_app::i18n::msg;

// The name the switcher and the window's title give the workspace, from
// its machine's tree; the name saved with its view while the tree is not
// known; else "this workspace".
std::string workspace_name(App& app, const WorkspaceId& ws) {
    if (const auto* views = WorkspaceStore::read(app))
        for (const auto& v : views->views) {
            if (v.id != ws) continue;
            if (const auto m = sync::mirrored(app, v)) return sync::display_name_of(*m->workspace, *m->panes);
            if (v.label && !v.label->empty()) return *v.label;
        }
    return std::string(i18n::t(msg::ThisWorkspace));
}

pt::PaneRoute route_of(App& app, const WorkspaceId& ws) {
    return pt::PaneRoute::for_workspace(lorv_app::window::model::pane_workspace_for(app, ws));
}

// The live panes of the workspace on its server: those it owns there and
// those its windows show. None when the server does not answer (blocking;
// background only).
std::optional<std::vector<std::uint64_t>> live_panes(const pt::PaneRoute& route, const std::string& owner,
                                                     const std::vector<std::uint64_t>& known) {
    auto listed = pt::RemoteTerminal::try_list_panes_on(route, std::chrono::seconds(5));
    if (!listed) {
        log::warn(kStopDeleteLog, "could not list the panes of workspace {}: {}", owner, listed.error().to_string());
        return std::nullopt;
    }
    std::vector<std::uint64_t> out;
    for (const auto& p : *listed)
        if (p.alive && (p.owner == owner || std::ranges::find(known, p.pane_id) != known.end())) out.push_back(p.pane_id);
    return out;
}

bool delete_has_no_link(App& app, const WorkspaceId& ws) {
    return sync::tree_control_for(app, sync::host_of(app, ws)).kind == sync::TreeControl::Kind::NoLink;
}

void refuse_delete(App& app, WindowId window) {
    const std::string text(i18n::t(msg::WorkspaceDeleteRefused));
    log::warn(kStopDeleteLog, "{}", text);
    if (Window* w = app.window(window)) lorv::kit::push_notification(*w, app, text);
}

}  // namespace

std::optional<std::string> end_detail(EndVerb verb, std::optional<std::size_t> count) {
    if (!count) return std::string(i18n::t(verb == EndVerb::Stop ? msg::StopWorkspaceUnreached : msg::DeleteWorkspaceUnreached));
    if (*count == 0 && verb == EndVerb::Stop) return std::nullopt;
    return i18n::t_plural(verb == EndVerb::Stop ? msg::StopWorkspaceShells : msg::DeleteWorkspaceShells, *count, {});
}

std::vector<std::uint64_t> doomed_pane_ids(App& app, const WorkspaceId& ws) {
    std::vector<std::uint64_t> out;
    for (const auto& e : WindowRegistry::entries(app)) {
        if (e.workspace != ws) continue;
        auto root = e.app.upgrade();
        const LorvApp* state = root ? root->read(app) : nullptr;
        if (!state) continue;
        for (const auto& tab : state->tabs)
            for (const auto& t : tab.pane.terminals())
                if (const auto* v = t.read(app)) out.push_back(v->pane_id);
    }
    return out;
}

void confirm_destructive(LorvApp& asker, const WorkspaceId& ws, EndVerb verb, Context<LorvApp>& cx) {
    App& app = cx.app();
    if (verb == EndVerb::Delete && delete_has_no_link(app, ws)) return refuse_delete(app, asker.window_id());
    const std::string word(i18n::t(verb == EndVerb::Stop ? msg::StopWorkspace : msg::DeleteWorkspace));
    const std::string name = workspace_name(app, ws);
    std::vector<std::uint64_t> known = doomed_pane_ids(app, ws);
    // A window of the workspace may still be building its panes; the
    // server's own list decides.
    if (const LorvApp* self = &asker; self->workspace_id == ws)
        for (const auto& tab : self->tabs)
            for (const auto& t : tab.pane.terminals())
                if (const auto* v = t.read(app)) known.push_back(v->pane_id);
    using Count = std::shared_ptr<std::optional<std::size_t>>;
    cx.template spawn_background<Count>(
          [route = route_of(app, ws), owner = ws.to_string(), known] {
              auto live = live_panes(route, owner, known);
              return std::make_shared<std::optional<std::size_t>>(live ? std::optional(live->size()) : std::nullopt);
          },
          [ws, verb, word, name](LorvApp& self, Count count, Context<LorvApp>& cx) {
              auto run = [ws, verb](App& a) { verb == EndVerb::Stop ? stop_workspace(a, ws) : delete_workspace(a, ws); };
              auto detail = end_detail(verb, *count);
              if (!detail) return cx.app().defer(run);
              lorv_app::servers::ServerPrompt prompt{i18n::t_fmt(msg::EndWorkspaceConfirm, {{"verb", word}, {"name", name}}), *detail, {std::string(i18n::t(msg::Cancel)), word}};
              self.ask_prompt(
                  std::move(prompt),
                  [run](LorvApp&, std::optional<std::size_t> answer, Context<LorvApp>& cx) {
                      if (answer == 1) cx.app().defer(run);
                  },
                  cx);
          })
        .detach();
}

namespace {

// A workspace of this computer other than `ws` that no window shows, the
// one used last; a far one is left alone, as it may need a connection.
std::optional<WorkspaceId> most_recent_unshown(App& app, const WorkspaceId& ws) {
    const auto* views = WorkspaceStore::read(app);
    if (!views) return std::nullopt;
    const lorv_core::config::session::WindowView* best = nullptr;
    for (const auto& v : views->views) {
        if (v.id == ws || v.open || v.host || WindowRegistry::window_for(app, v.id)) continue;
        if (!best || v.last_active > best->last_active) best = &v;
    }
    return best ? std::optional(best->id) : std::nullopt;
}

}  // namespace

void stop_workspace(App& app, const WorkspaceId& ws) { stop_workspace_keeping(app, ws, doomed_pane_ids(app, ws)); }

void stop_workspace_keeping(App& app, const WorkspaceId& ws, std::vector<std::uint64_t> panes) {
    app.spawn_background<bool>(
           [route = route_of(app, ws), owner = ws.to_string(), panes] {
               auto live = live_panes(route, owner, panes).value_or(panes);
               for (auto id : panes)
                   if (std::ranges::find(live, id) == live.end()) live.push_back(id);
               for (auto id : live) pt::RemoteTerminal::kill_pane_on(route, id);
               return true;
           },
           [](bool, App&) {})
        .detach();
    const auto entries = WindowRegistry::entries(app);
    for (const auto& e : entries) {
        if (e.workspace != ws) continue;
        auto root = e.app.upgrade();
        if (!root) continue;
        if (entries.size() > 1) {
            WindowRegistry::unregister(app, ws);
            if (Window* w = app.window(e.window)) w->remove_window();
        } else if (auto back = most_recent_unshown(app, ws)) {
            // The last window goes on with the workspace used last that no
            // window shows.
            root->update(app, [&](LorvApp& s, Context<LorvApp>& cx) { s.switch_workspace(*back, cx); });
        } else {
            // With none, it stays open on a new empty workspace.
            const WorkspaceId fresh = WorkspaceStore::claim(app, std::nullopt);
            WindowRegistry::retarget(app, ws, fresh);
            root->update(app, [&](LorvApp& s, Context<LorvApp>& cx) { s.adopt_workspace(fresh, lorv_app::window::model::Session{}, cx); });
        }
        break;
    }
    WorkspaceStore::close_window(app, ws);
    lorv_app::hooks::Seams::of(app).looks.set_menus(app);
}

void delete_workspace(App& app, const WorkspaceId& ws) {
    const auto entries = WindowRegistry::entries(app);
    if (delete_has_no_link(app, ws)) {
        return refuse_delete(app, entries.empty() ? WindowId{0} : entries.front().window);
    }
    auto panes = doomed_pane_ids(app, ws);
    if (WorkspaceStore::read(app))
        sync::fire_workspace_op(app, ws, control::req::WorkspaceRemove{sync::tree_workspace_id(app, ws)});
    sync::forget(app, ws);
    // No window lists it any more among what its machine reported.
    if (auto ref = WorkspaceStore::remote_ref(app, ws)) lorv_app::servers::prune_snapshot_rows(app, ref->target.host_id(), ref->workspace);
    stop_workspace_keeping(app, ws, std::move(panes));
    WorkspaceStore::remove(app, ws);
    release_unused_hosts(app);
    lorv_app::hooks::Seams::of(app).looks.set_menus(app);
}

}  // namespace lorv_app::window::registry

namespace lorv_app::window::model {

void LorvApp::stop_workspace(const WorkspaceId& id, Context<LorvApp>& cx) {
    lorv_app::window::registry::confirm_destructive(*this, id, lorv_app::window::registry::EndVerb::Stop, cx);
}
void LorvApp::delete_workspace(const WorkspaceId& id, Context<LorvApp>& cx) {
    lorv_app::window::registry::confirm_destructive(*this, id, lorv_app::window::registry::EndVerb::Delete, cx);
}

}  // namespace lorv_app::window::model
