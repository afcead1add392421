#include "lorv_app/window/model/pane_relink.hpp"

#include <algorithm>
#include <cmath>

#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/servers/local_link.hpp"
#include "lorv_app/servers/pane_relink.hpp"
#include "lorv_app/servers/pane_respawn.hpp"
#include "lorv_app/window/model/registry.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::window::model {

namespace {

namespace log = lorv_core::base::log;
namespace pt = lorv_app::terminal::link;
namespace protocol = lorv_core::wire::protocol;
using lorv::ui::App;
using lorv::ui::Context;
using lorv::ui::Entity;
using lorv::ui::WeakEntity;
using terminal::view::TerminalView;

constexpr std::string_view kPaneRelinkLog = "lorv_app::window::model";

using Opened = std::shared_ptr<pt::LinkResult<std::pair<pt::UnixStream, pt::Bytes>>>;

// The view moves onto a fresh shell in its place; should that fail, the
// window holding it puts a fresh pane there that says why and offers to try
// again. The view says that its session ended only when no window holds it.
void respawn_in_place(App& app, const Entity<TerminalView>& view) {
    servers::respawn_pane(app, view, [view](App& a, bool placed) {
        if (placed) return;
        for (const auto& entry : WindowRegistry::entries(a)) {
            bool replaced = false;
            entry.app.update(a, [&](LorvApp& s, Context<LorvApp>& cx) { replaced = s.respawn_gone_pane(view, cx); });
            if (replaced) return;
        }
        view.update(a, [](TerminalView& v, Context<TerminalView>& cx) { v.mark_gone(cx); });
    });
}

void land(App& app, const WeakEntity<TerminalView>& weak, const pt::PaneRoute& route, std::uint64_t pane, Opened opened) {
    auto view = weak.upgrade();
    // A view closed meanwhile: the new link goes with `opened`.
    if (!view) return;
    enum class Next { Nothing,
                      Again,
                      Later,
                      Respawn } next = Next::Nothing;
    std::uint32_t failures = 0;
    view->update(app, [&](TerminalView& v, Context<TerminalView>& cx) {
        v.relinking = false;
        auto& link = *opened;
        if (!link) {
            if (pt::attach_refused(link.error())) {
                log::warn(kPaneRelinkLog, "pane {} is gone on its server ({}); a fresh shell takes its place", pane,
                          link.error().to_string());
                next = Next::Respawn;
                return;
            }
            failures = ++v.relink_failures;
            log::info(kPaneRelinkLog, "could not relink pane {} yet: {}", pane, link.error().to_string());
            next = std::exchange(v.relink_again, false) ? Next::Again : Next::Later;
            return;
        }
        v.relink_again = false;
        // Another relink brought it back first; this link is let go.
        if (!v.link_lost()) return;
        // The size the pane has now, which may have changed while the attach ran.
        auto adopted = v.adopt_relink(std::move(link->first), std::move(link->second), route, servers::relink_size(v), cx);
        if (!adopted) {
            failures = ++v.relink_failures;
            log::warn(kPaneRelinkLog, "pane {} re-attached but could not be adopted: {}", pane, adopted.error().to_string());
            next = Next::Later;
            return;
        }
        note_linked(app, v);
        log::info(kPaneRelinkLog, "pane {} is back on a new link", pane);
    });
    if (next == Next::Respawn) return respawn_in_place(app, *view);
    if (next == Next::Again) return relink_if_lost(app, *view);
    if (next == Next::Later)
        // The links to other machines' servers keep the same schedule: 1, 2,
        // 4, 8, 16, then 30 s after the n-th failure in a row.
        app.spawn_after(lorv_app::servers::reconnect_delay(failures > 0 ? failures - 1 : 0), [weak, failures](App& a) {
               auto v = weak.upgrade();
               // Only the latest failure's timer asks again.
               if (v && v->read(a) && v->read(a)->relink_failures == failures) relink_if_lost(a, *v);
           })
            .detach();
}

}  // namespace

void relink_if_lost(App& app, const Entity<TerminalView>& view) {
    const TerminalView* v = view.read(app);
    if (!v || v->gone || !v->link_lost() || !v->terminal.route.is_local()) return;
    if (v->relinking) {
        view.update(app, [](TerminalView& t, Context<TerminalView>&) { t.relink_again = true; });
        return;
    }
    const pt::PaneRoute route = v->terminal.route;
    const std::uint64_t pane = v->pane_id;
    const protocol::WinSize size = servers::relink_size(*v);
    const std::uint64_t writer = v->terminal.input_writer();
    view.update(app, [](TerminalView& t, Context<TerminalView>&) {
        t.relinking = true;
        t.relink_again = false;
    });
    auto weak = view.downgrade();
    app.spawn_background<Opened>(
           [route, pane, size, writer] {
               return std::make_shared<Opened::element_type>(pt::RemoteTerminal::open_relink(route, pane, size, writer));
           },
           [weak, route, pane](Opened opened, App& a) { land(a, weak, route, pane, std::move(opened)); })
        .detach();
}

void note_linked(App& app, TerminalView& view) { view.linked_at_up = servers::LocalLink::of(app).ups; }

void relink_if_server_changed(App& app, const Entity<TerminalView>& view) {
    const auto& link = servers::LocalLink::of(app);
    const TerminalView* v = view.read(app);
    if (v && link.client && link.ups > v->linked_at_up) relink_if_lost(app, view);
}

void relink_lost_local_panes(App& app) {
    for (const auto& w : layout_sync::live_windows(app)) {
        if (!layout_sync::host_of(app, w->workspace).is_local()) continue;
        w->read_window(app);
        for (const auto& tab : w->tabs)
            for (const auto& view : tab.tree.terminals()) {
                // The control link is back: a server answers now.
                if (const auto* v = view.read(app); v && v->relink_failures > 0)
                    view.update(app, [](TerminalView& t, Context<TerminalView>&) { t.relink_failures = 0; });
                relink_if_lost(app, view);
            }
    }
}

}  // namespace lorv_app::window::model
