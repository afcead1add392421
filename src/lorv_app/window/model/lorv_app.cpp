/*
 * Sets up a window's state, draws its active tab, and carries its focus and layout out to the
 * stores. Rendering walks the pane tree recursively, while `save_session` copies bounds, focus and
 * labels into the workspace's view and then emits `SessionSaved`. The `Window` is looked up by id
 * at each use and may be gone, so the methods that need it skip that part of their work.
 */
#include "lorv_app/window/model/lorv_app.hpp"

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/workspaces/views_writer.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/model/focus_memory.hpp"
#include "lorv_app/window/model/tree_link.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::window::model {

namespace log = lorv_core::base::log;
using namespace lorv::ui;
using lorv_app::workspaces::WorkspaceStore;

namespace {

constexpr std::string_view kLorvAppLog = "lorv_app::window::model";

// The active tab's tree as nested rows and columns sized by the splits'
// ratios; it stands in until the pane tree draws itself.
AnyElement draw_tree(const Pane& pane) {
    // A slot that holds no terminal is taken to hold a placeholder, which is dereferenced
    // unchecked.
    if (const auto* leaf = pane.as_leaf()) {
        if (const auto* t = leaf->slot.as_terminal()) return AnyElement(AnyView(*t));
        return AnyElement(AnyView(*leaf->slot.as_pending()));
    }
    if (const auto* s = pane.as_split()) {
        const float r = s->read_ratio();
        auto box = div().size_full().flex();
        if (s->axis == pane_tree::Axis::Vertical) box.flex_col();
        auto part = [&](const Pane& child, float share) {
            // Growing and shrinking are off so that the ratio alone sets the size, whatever the
            // content: a ratio of 0.3 gives the children 30% and 70% of the box.
            auto d = div().flex_basis(relative(share)).flex_grow(0).flex_shrink(0).overflow_hidden();
            d.child(draw_tree(child));
            return d;
        };
        box.child(part(*s->first, r)).child(part(*s->second, 1 - r));
        return AnyElement(std::move(box));
    }
    return AnyElement(div());
}

}  // namespace

LorvApp::LorvApp(Context<LorvApp>& cx, WindowId window, WorkspaceId workspace,
                 std::optional<lorv_app::terminal::link::PaneWorkspace> remote_part, float size)
    : workspace_id(workspace), remote(std::move(remote_part)), font_size(size), window_(window) {
    // Without a configuration global the defaults of the member initializers stand.
    if (const auto* c = cx.app().try_global<lorv_app::config::Config>()) {
        restore_agent_sessions = c->restore_agent_sessions;
        ssh_warn_on_close = c->ssh_warn_on_close;
        new_tab_at_end = c->new_tab_position == lorv_core::config::NewTabPosition::End;
    }
    register_root(window, workspace, cx.weak_entity(), cx.app());
    tree_link = link_tree_sync(cx, workspace_id);
}

AnyElement LorvApp::render(Window&, Context<LorvApp>& cx) {
    auto root = div().size_full().track_focus(focus_handle).bg(lorv::kit::Theme::of(cx.app()).color(lorv::kit::Slot::Background));
    // A zoomed terminal replaces the whole tree, so its neighbours are not drawn.
    if (zoomed) return AnyElement(std::move(root.child(AnyView(*zoomed))));
    if (const Tab* tab = active_tab()) root.child(draw_tree(tab->pane));
    return AnyElement(std::move(root));
}

// `active` is an index into `tabs`, so the tabs are recorded in the same order and none is
// skipped.
Session LorvApp::session_now(App& app) const {
    Session s;
    s.active = active;
    for (const auto& t : tabs) s.tabs.push_back(SessionTab{pane_to_session(t.pane, app), t.group, t.name, t.id});
    return s;
}

void LorvApp::save_session(Context<LorvApp>& cx) {
    if (auto* views = WorkspaceStore::try_store(cx.app())) {
        for (auto& view : views->views) {
            if (view.id != workspace_id) continue;
            // With the window gone, the view keeps the bounds it had.
            if (Window* w = window(cx.app())) {
                const Bounds b = w->window_bounds();
                view.window = lorv_core::config::window_state::WindowState{b.origin.x, b.origin.y, b.size.width, b.size.height};
            }
            // This is the map `FocusMemory::restore` falls back on. When no pane has the focus,
            // the active tab contributes its own focus target instead.
            view.focused_panes = FocusMemory::of(cx.app(), tabs, active, focused_leaf_id(cx)).pane_of_tab;
            // The label and subject change only when the hook is set and returns a hint; otherwise
            // the stored ones stay.
            if (auto* store = cx.app().try_global<WorkspaceStore>(); store && store->display_hint)
                if (auto hint = store->display_hint(cx.app(), view)) {
                    view.label = hint->name;
                    view.subject = hint->subject;
                }
            lorv_app::workspaces::ViewsWriter::soon(cx.app());
            break;
        }
    }
    // Emitted even when there is no store or no view matches, so listeners hear of the change
    // regardless of whether a view was updated.
    cx.emit(SessionSaved{});
}

void LorvApp::notify_window(std::string text, Context<LorvApp>& cx) {
    // Logged before the window is looked up, so the text is kept even when nobody can be shown it;
    // the move below must also come after this use.
    log::info(kLorvAppLog, "{}", text);
    if (Window* w = window(cx.app())) lorv::kit::push_notification(*w, cx.app(), std::move(text));
}

void LorvApp::notify_window_error(std::string text, Context<LorvApp>& cx) {
    log::warn(kLorvAppLog, "{}", text);
    if (Window* w = window(cx.app())) lorv::kit::push_notification(*w, cx.app(), lorv::kit::Notification::error(std::move(text)));
}

// Empty when the window is gone, there is no active tab, or the focus is outside the active tab's
// panes.
std::optional<EntityId> LorvApp::focused_leaf_id(Context<LorvApp>& cx) {
    Window* w = window(cx.app());
    Tab* tab = active_tab();
    if (!w || !tab) return std::nullopt;
    if (auto f = tab->pane.focused_leaf(*w, cx.app())) return f->id();
    return std::nullopt;
}

void LorvApp::focus_leaf(const PaneSlot& slot, Context<LorvApp>& cx) {
    Window* w = window(cx.app());
    if (!w) return;
    // A slot that offers no focus handle leaves the focus where it is.
    if (auto handle = slot.focus(cx.app())) w->focus(*handle);
}

// The order of the checks is the priority: an overlay that wants to keep the focus, then the
// window's own handle when there are no tabs, then the tab's document, and last its pane.
void LorvApp::focus_active(Context<LorvApp>& cx) {
    Window* w = window(cx.app());
    if (!w) return;
    if (auto& keep = hooks::Seams::of(cx.app()).windows.keep_overlay_focus; keep && keep(cx.app(), window_)) return;
    Tab* tab = active_tab();
    // `render` tracks this handle on the root element, so a window without tabs still has
    // something to focus.
    if (!tab) return w->focus(focus_handle);
    if (tab->document_focus) return w->focus(*tab->document_focus);
    if (auto slot = tab->focus_target()) focus_leaf(*slot, cx);
}

}  // namespace lorv_app::window::model
