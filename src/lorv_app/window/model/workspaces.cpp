// Which workspace a window shows: switching to another one (the old one
// keeps running on its server unless it is empty and disposable), adopting
// a workspace's tabs, bringing forward the window that already shows one,
// choosing one by its slot, and stopping or deleting one after a question.

#include <algorithm>

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/layout_sync/sync_env.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/terminal/link/remote_terminal.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_app/window/model/focus_memory.hpp"
#include "lorv_app/window/model/parked_tabs.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_app/window/model/workspace_route.hpp"
#include "lorv_app/window/model/registry.hpp"
#include "lorv_app/servers/drain.hpp"

namespace lorv_app::window::model {

namespace i18n = lorv_app::i18n;
namespace pt = lorv_app::terminal::link;
namespace sync = lorv_app::layout_sync;
namespace control = lorv_core::wire::control;
using lorv_app::workspaces::WorkspaceStore;
using namespace lorv::ui;

namespace {

namespace msg = lorv_app::i18n::msg;
constexpr std::size_t kSlots = 9;

std::vector<Entity<LorvApp>> live_roots(App& app) {
    std::vector<Entity<LorvApp>> out;
    for (const auto& e : lorv_app::window::model::WindowRegistry::entries(app))
        if (auto root = e.app.upgrade()) out.push_back(*root);
    return out;
}

}  // namespace

std::optional<pt::PaneWorkspace> pane_workspace_for(App& app, const WorkspaceId& ws) {
    return servers::pane_workspace_for(app, ws);
}

void register_root(WindowId window, const WorkspaceId& ws, const WeakEntity<LorvApp>& root, App& app) {
    lorv_app::window::model::WindowRegistry::add(app, {window, root, ws});
}

std::vector<WorkspaceSlot> workspace_slots(const std::vector<lorv_app::workspaces::WindowView>& views) {
    std::vector<const lorv_app::workspaces::WindowView*> open, closed;
    for (const auto& v : views) (v.open ? open : closed).push_back(&v);
    auto by_recency = [](const auto* a, const auto* b) { return a->last_active > b->last_active; };
    std::ranges::stable_sort(open, by_recency);
    std::ranges::stable_sort(closed, by_recency);
    std::vector<WorkspaceSlot> out;
    for (const auto* list : {&open, &closed})
        for (const auto* v : *list)
            if (out.size() < kSlots) out.push_back({v->id, v->open});
    return out;
}

void LorvApp::remember_focus(Context<LorvApp>& cx) {
    FocusMemory::remember(cx.app(), workspace_id, tabs, active, focused_leaf_id(cx));
}

void LorvApp::switch_workspace(std::optional<WorkspaceId> target, Context<LorvApp>& cx) {
    if (target && *target == workspace_id) return;
    pending_tab.reset();
    App& app = cx.app();
    const WorkspaceId old = workspace_id;
    const std::optional<lorv::ui::EntityId> focused = focused_leaf_id(cx);
    remember_focus(cx);
    // Another machine's panes keep their links a while: coming back soon
    // finds them open, the focus where it was.
    const bool park = remote.has_value() && !tabs.empty();
    if (!tabs.empty()) {
        save_session(cx);
        WorkspaceStore::close_window(app, old);
    } else if (sync::workspace_is_disposable(app, old)) {
        sync::fire_workspace_op(app, old, control::req::WorkspaceRemove{sync::tree_workspace_id(app, old)});
        WorkspaceStore::remove(app, old);
    } else {
        WorkspaceStore::close_window(app, old);
    }
    sync::forget(app, old);
    if (park) {
        if (Tab* shown = active_tab(); shown && focused) shown->last_focused = focused;
        zoomed.reset();
        ParkedTabs::park(app, old, std::move(tabs), active);
        tabs.clear();
    }
    const WorkspaceId next = WorkspaceStore::claim(app, target);
    sync::forget(app, next);
    adopt_workspace(next, Session{}, cx);
    if (auto back = ParkedTabs::take(app, next); back && tabs.empty()) {
        tabs = std::move(back->tabs);
        active = std::min(back->active, tabs.size() - 1);
        save_session(cx);
        focus_active(cx);
        cx.notify();
        // The tree may have changed meanwhile; what is still there is reused.
        sync::hydrate_with(app, next, false, sync::tabs_on_screen(app, next));
    } else {
        sync::hydrate_with(app, next, false, {});
    }
    lorv_app::servers::RemoteLinks::supervise(app, next);
}

void LorvApp::adopt_workspace(const WorkspaceId& id, const Session& session, Context<LorvApp>& cx) {
    App& app = cx.app();
    lorv_app::window::model::WindowRegistry::retarget(app, workspace_id, id);
    const bool other_machine = WorkspaceStore::host_of(app, workspace_id) != WorkspaceStore::host_of(app, id);
    workspace_id = id;
    if (other_machine) closed_tabs.clear();
    remote = pane_workspace_for(app, id);
    // The old tabs' views let go of their panes; their shells go on.
    zoomed.reset();
    tabs.clear();
    active = 0;
    notice.reset();
    const std::size_t dropped = restore_session(session, cx);
    if (dropped > 0) notify_window(i18n::t_plural(msg::TabsNotReopened, dropped), cx);
    save_session(cx);
    lorv_app::hooks::Seams::of(app).looks.set_menus(app);
    focus_active(cx);
    cx.notify();
}

void LorvApp::reveal_workspace(const WorkspaceId& id, Context<LorvApp>& cx) {
    for (const auto& root : live_roots(cx.app())) {
        const LorvApp* other = root.read(cx.app());
        if (!other || other->workspace_id != id) continue;
        if (Window* w = other->window(cx.app())) w->activate_window();
        return;
    }
    switch_workspace(id, cx);
}

void LorvApp::select_workspace_slot(std::size_t slot, Context<LorvApp>& cx) {
    const auto* views = WorkspaceStore::read(cx.app());
    const auto slots = workspace_slots(views ? views->views : std::vector<lorv_app::workspaces::WindowView>{});
    if (slot < slots.size()) reveal_workspace(slots[slot].workspace, cx);
}

}  // namespace lorv_app::window::model
