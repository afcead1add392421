// Which workspace a window shows: switching to another one (the old one
// keeps running on its server unless it is empty and disposable), adopting
// a workspace's tabs, bringing forward the window that already shows one,
// choosing one by its slot, and stopping or deleting one after a question.

#include <algorithm>

#include "lorv_app/core/session/workspace_store.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/pane_transport/remote_terminal.hpp"
#include "lorv_app/startup/seams.hpp"
#include "lorv_app/window/lorv_app.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::window {

namespace log = lorv_core::base::log;
namespace i18n = lorv_app::ui::i18n;
namespace pt = lorv_app::pane_transport;
namespace sync = lorv_app::layout_sync;
namespace control = lorv_core::wire::control;
using core::session::WorkspaceStore;
using namespace lorv::ui;

namespace {

constexpr std::string_view kLog = "lorv_app::ui::app";
constexpr i18n::L10nKey kCancel = 50;
constexpr i18n::L10nKey kStop = 880;
constexpr i18n::L10nKey kDelete = 881;
constexpr i18n::L10nKey kThisWorkspace = 882;
constexpr i18n::L10nKey kTitle = 883;
constexpr i18n::L10nKey kShellsEnded = 886;
constexpr i18n::L10nKey kTabsNotReopened = 1279;
constexpr std::size_t kSlots = 9;

// Every window's root view, in the order they were made.
struct OpenRoots {
    // The references are weak, so being on this list does not keep a closed window's view alive.
    std::vector<WeakEntity<LorvApp>> roots;
};

// Dead entries are pruned here, on each look, so nothing has to unregister a closing window. The
// result is a separate list of strong handles: a caller can update the windows it walks without
// holding on to the global list. Before the first register_root there is no global and the result
// is empty.
std::vector<Entity<LorvApp>> live_roots(App& app) {
    std::vector<Entity<LorvApp>> out;
    auto* open = app.try_global<OpenRoots>();
    if (!open) return out;
    std::erase_if(open->roots, [](const auto& w) { return w.expired(); });
    for (const auto& w : open->roots)
        if (auto e = w.upgrade()) out.push_back(*e);
    return out;
}

// Falls back to the translated generic wording when there is no store, no record with this id, or
// a label that is missing or empty, so the question always has something to call the workspace.
std::string workspace_name(App& app, const WorkspaceId& ws) {
    if (const auto* views = WorkspaceStore::try_store(app))
        for (const auto& v : views->views)
            if (v.id == ws && v.label && !v.label->empty()) return *v.label;
    return std::string(i18n::t(kThisWorkspace));
}

// The live panes the server holds for a workspace (blocking; background only).
std::vector<std::uint64_t> panes_owned_by(const pt::PaneRoute& route, const std::string& owner) {
    std::vector<std::uint64_t> out;
    auto listed = pt::RemoteTerminal::try_list_panes_on(route, std::chrono::seconds(5));
    // A failed listing is logged and comes back as an empty list, which a caller cannot tell from
    // a workspace without panes.
    if (!listed) {
        log::warn(kLog, "could not list the panes of workspace {}: {}", owner, listed.error().to_string());
        return out;
    }
    for (const auto& p : *listed)
        if (p.alive && p.owner == owner) out.push_back(p.pane_id);
    return out;
}

}  // namespace

// Nothing is returned when the store has no remote reference for the id. Callers pass the result
// on as it is, to PaneRoute::for_workspace or into the window's remote field, so the empty case
// has to keep its meaning there.
std::optional<pt::PaneWorkspace> pane_workspace_for(App& app, const WorkspaceId& ws) {
    auto ref = WorkspaceStore::remote_ref(app, ws);
    if (!ref) return std::nullopt;
    pt::PaneWorkspace out{std::nullopt, ref->target, false};
    if (const auto* views = WorkspaceStore::try_store(app))
        for (const auto& v : views->views)
            if (v.id == ws && v.label) out.label = *v.label;
    return out;
}

// The first window to register creates the global list; later ones append, which gives live_roots
// its order of creation.
void register_root(const WeakEntity<LorvApp>& root, App& app) {
    if (!app.has_global<OpenRoots>()) app.set_global(OpenRoots{});
    app.try_global<OpenRoots>()->roots.push_back(root);
}

// Open workspaces come before closed ones, and each group runs from the latest last_active to the
// earliest. With open records at 5 and 9 and a closed one at 20, the slots are 9, 5, 20: the
// closed one stays last although it is the most recent. Equal times keep the order of the records.
// The sorting works on pointers into views, and only the id and the open state are copied out, for
// at most kSlots entries.
std::vector<WorkspaceSlot> workspace_slots(const std::vector<core::session::WindowView>& views) {
    std::vector<const core::session::WindowView*> open, closed;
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

// Lets go of the old workspace first, then claims and shows the next. No target means a workspace
// the store chooses in claim, so only a named target can match the current one and return early.
void LorvApp::switch_workspace(std::optional<WorkspaceId> target, Context<LorvApp>& cx) {
    if (target && *target == workspace_id) return;
    pending_tab.reset();
    App& app = cx.app();
    const WorkspaceId old = workspace_id;
    // A window with tabs is saved while workspace_id and tabs still describe the old workspace,
    // and only then closed. An empty one is removed from both the server and the store if it is
    // disposable; otherwise its record is merely closed and can be chosen again.
    if (!tabs.empty()) {
        save_session(cx);
        WorkspaceStore::close_window(app, old);
    } else if (sync::workspace_is_disposable(app, old)) {
        // The request is sent before the record goes, so the server's id for the workspace is
        // looked up while the store still knows the local one.
        sync::fire_workspace_op(app, old, control::req::WorkspaceRemove{sync::tree_workspace_id(app, old)});
        WorkspaceStore::remove(app, old);
    } else {
        WorkspaceStore::close_window(app, old);
    }
    sync::forget(app, old);
    const WorkspaceId next = WorkspaceStore::claim(app, target);
    sync::forget(app, next);
    // The window starts from an empty session; hydrating comes after it, when workspace_id already
    // names the new workspace.
    adopt_workspace(next, Session{}, cx);
    sync::hydrate_with(app, next, false, {});
}

void LorvApp::adopt_workspace(const WorkspaceId& id, const Session& session, Context<LorvApp>& cx) {
    App& app = cx.app();
    // Compared before workspace_id is overwritten, since the old host cannot be worked out
    // afterwards. The list of closed tabs survives a switch within one machine and is dropped when
    // the machine changes.
    const bool other_machine = WorkspaceStore::host_of(app, workspace_id) != WorkspaceStore::host_of(app, id);
    workspace_id = id;
    if (other_machine) closed_tabs.clear();
    remote = pane_workspace_for(app, id);
    // The old tabs' views let go of their panes; their shells go on.
    zoomed.reset();
    tabs.clear();
    active = 0;
    notice.reset();
    // The result counts the tabs that could not be restored and picks the plural form of the
    // notice. The notice was cleared just above, so one from the old workspace does not linger.
    const std::size_t dropped = restore_session(session, cx);
    if (dropped > 0) notify_window(i18n::t_plural(kTabsNotReopened, dropped), cx);
    // Saving waits until the id, the remote target and the tabs all belong to the new workspace;
    // earlier, it would mix the two.
    save_session(cx);
    startup::Seams::of(app).looks.set_menus(app);
    focus_active(cx);
    cx.notify();
}

// This window is among the roots searched, so asking for the workspace it already shows just
// activates it. A match ends the search even when its window cannot be reached, and only a
// workspace shown nowhere is switched to here.
void LorvApp::reveal_workspace(const WorkspaceId& id, Context<LorvApp>& cx) {
    for (const auto& root : live_roots(cx.app())) {
        const LorvApp* other = root.read(cx.app());
        if (!other || other->workspace_id != id) continue;
        if (Window* w = other->window(cx.app())) w->activate_window();
        return;
    }
    switch_workspace(id, cx);
}

// Slots count from zero and are worked out afresh at each call, so a number follows the current
// order of recency. A slot past the end, or a missing store, does nothing.
void LorvApp::select_workspace_slot(std::size_t slot, Context<LorvApp>& cx) {
    const auto* views = WorkspaceStore::try_store(cx.app());
    const auto slots = workspace_slots(views ? views->views : std::vector<core::session::WindowView>{});
    if (slot < slots.size()) reveal_workspace(slots[slot].workspace, cx);
}

void LorvApp::stop_workspace(const WorkspaceId& id, Context<LorvApp>& cx) { confirm_workspace_end(id, false, cx); }
void LorvApp::delete_workspace(const WorkspaceId& id, Context<LorvApp>& cx) { confirm_workspace_end(id, true, cx); }

void LorvApp::confirm_workspace_end(const WorkspaceId& id, bool remove, Context<LorvApp>& cx) {
    // Route, verb and name are all worked out now and copied into the callbacks, because the
    // background step has no access to the app.
    const pt::PaneRoute route = pt::PaneRoute::for_workspace(pane_workspace_for(cx.app(), id));
    const std::string verb(i18n::t(remove ? kDelete : kStop));
    const std::string name = workspace_name(cx.app(), id);
    // The count in the question comes from the server, off this thread.
    using Panes = std::shared_ptr<std::vector<std::uint64_t>>;
    auto task = cx.template spawn_background<Panes>(
        [route, owner = id.to_string()] { return std::make_shared<std::vector<std::uint64_t>>(panes_owned_by(route, owner)); },
        [id, remove, verb, name](LorvApp& self, Panes panes, Context<LorvApp>& cx) {
            ServerPrompt prompt{i18n::t_fmt(kTitle, {{"verb", verb}, {"name", name}}),
                                i18n::t_plural(kShellsEnded, panes->size()),
                                {verb, std::string(i18n::t(kCancel))}};
            self.ask_prompt(std::move(prompt), [id, remove](LorvApp& self, std::optional<std::size_t> answer, Context<LorvApp>& cx) {
                // Button 0 is the verb, as listed in the prompt. Cancel is 1, and a prompt
                // dismissed without an answer holds no value; neither equals 0, so nothing is
                // ended.
                if (answer == 0) self.end_workspace(id, remove, cx);
            }, cx);
        });
    task.detach();
}

void LorvApp::end_workspace(const WorkspaceId& id, bool remove, Context<LorvApp>& cx) {
    App& app = cx.app();
    // Taken before anything changes: the route is built from the store's record, which a deletion
    // removes further down.
    const pt::PaneRoute route = pt::PaneRoute::for_workspace(pane_workspace_for(app, id));
    // A window showing the workspace lets go of its tabs first, so nothing
    // it shows is taken for a pane that died on its own.
    for (const auto& root : live_roots(app)) {
        // This window is already being updated through cx, so it is left out of the loop and
        // handled directly after it.
        if (root.id() == cx.entity_id()) continue;
        root.update(app, [&](LorvApp& other, Context<LorvApp>& ocx) {
            if (other.workspace_id == id) other.let_go_of_workspace(id, remove, ocx);
        });
    }
    if (workspace_id == id) let_go_of_workspace(id, remove, cx);
    if (remove) {
        // The server's id is resolved and sent first, then the sync state is forgotten, and the
        // record goes last.
        sync::fire_workspace_op(app, id, control::req::WorkspaceRemove{sync::tree_workspace_id(app, id)});
        sync::forget(app, id);
        WorkspaceStore::remove(app, id);
    }
    auto task = app.spawn_background<bool>(
        [route, owner = id.to_string()] {
            // The panes are listed again and not carried over from the question, so shells opened
            // while it was on screen are ended too.
            for (auto pane : panes_owned_by(route, owner)) pt::RemoteTerminal::kill_pane_on(route, pane);
            return true;
        },
        [](bool, App&) {});
    task.detach();
    cx.notify();
}

void LorvApp::let_go_of_workspace(const WorkspaceId& id, bool removed, Context<LorvApp>& cx) {
    // A stopped workspace stays this window's, empty; a deleted one gives
    // way to a new workspace.
    if (!removed) return adopt_workspace(id, Session{}, cx);
    adopt_workspace(WorkspaceStore::claim(cx.app(), std::nullopt), Session{}, cx);
}

}  // namespace lorv_app::window
