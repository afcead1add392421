// Splitting, resizing, cycling, swapping, zooming and moving the focus
// between the panes of the active tab.

#include "lorv_app/pane_tree/clone_plan.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/model/focus_dir.hpp"
#include "lorv_app/window/model/lorv_app.hpp"

namespace lorv_app::window::model {

using namespace lorv::ui;

namespace {
// Share of a split's ratio moved per resize call, so 0.50 becomes 0.55 or 0.45 before clamping.
constexpr float kResizeStep = 0.05f;
}

// The new pane goes beside the focused leaf, or the first leaf when none has focus. Zoom, focus
// and the saved session change only once the tree has taken the new slot.
void LorvApp::split_into(pane_tree::Axis axis, std::optional<ShellSpec> shell, Context<LorvApp>& cx) {
    Window* w = window(cx.app());
    Tab* tab = active_tab();
    if (!w || !tab) return;
    auto source = tab->pane.focused_leaf(*w, cx.app());
    if (!source) source = tab->pane.first_leaf();
    if (!source) return;
    std::optional<std::string> cwd;
    std::vector<std::string> follow_up;
    if (const auto* view = source->as_terminal()) {
        const auto* v = view->read(cx.app());
        if (!v || !guard_local_spawn(cx)) return;
        if (!shell) {
            // With no shell asked for, the source pane's clone plan supplies folder, shell and
            // follow-up; an explicit shell takes only the folder from the source.
            auto plan = pane_tree::plan_for(*v);
            if (plan.cwd) cwd = plan.cwd->string();
            shell = std::move(plan.shell);
            follow_up = std::move(plan.follow_up);
        } else if (auto dir = v->spawnable_cwd()) {
            cwd = dir->string();
        }
    } else if (const auto* starting = source->as_pending()) {
        // A pane whose shell has not come yet (a far machine's can take a
        // while) is split too, beside it in the folder it asked for: the
        // split asked for the moment after it was made is not dropped.
        const auto* p = starting->read(cx.app());
        if (!p || !guard_local_spawn(cx)) return;
        cwd = p->spawn.cwd;
        if (!shell) shell = p->spawn.shell;
    }
    PaneSlot slot = new_terminal(std::move(cwd), std::nullopt, std::move(shell), cx);
    apply_clone_follow_up(slot, std::move(follow_up));
    // Looked up again because new_terminal works on the whole window through cx, so the pointer
    // from before that call is not relied on.
    tab = active_tab();
    if (!tab->pane.split_leaf(source->id(), axis, false, slot)) return;
    zoomed.reset();
    focus_leaf(slot, cx);
    save_session(cx);
    cx.notify();
}

void LorvApp::resize_pane(Dir d, Context<LorvApp>& cx) {
    Window* w = window(cx.app());
    Tab* tab = active_tab();
    if (!w || !tab || !tab->pane.focused_leaf(*w, cx.app())) return;
    auto path = tab->pane.resize_focused_pane(*w, cx.app());
    const auto want = pane_tree::axis_of(d);
    // Searched from the path's last entry back; the first split on the wanted axis takes the step
    // and ends the search. Without such a split nothing changes or is saved.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        auto* split = it->first->as_split();
        if (!split || split->axis != want) continue;
        const bool grow = d == Dir::Right || d == Dir::Down;
        // The step is positive when the direction and the path's flag agree: Right with true gives
        // +0.05, Left with true gives -0.05, and with false both signs flip.
        const float step = grow == it->second ? kResizeStep : -kResizeStep;
        *split->ratio = std::min(pane_tree::kMaxRatio, std::max(pane_tree::kMinRatio, split->read_ratio() + step));
        save_session(cx);
        cx.notify();
        return;
    }
}

namespace {

// Falls back to 0 when nothing is focused or the focused pane is not among these leaves, so
// callers with a non-empty list get a valid index.
std::size_t focused_index(const std::vector<PaneSlot>& leaves, std::optional<EntityId> focused) {
    for (std::size_t i = 0; focused && i < leaves.size(); ++i)
        if (leaves[i].id() == *focused) return i;
    return 0;
}

}  // namespace

void LorvApp::cycle_pane(bool forward, Context<LorvApp>& cx) {
    Tab* tab = active_tab();
    if (!tab) return;
    auto leaves = tab->pane.leaves();
    const std::size_t n = leaves.size();
    if (n <= 1) return;
    zoomed.reset();
    const std::size_t i = focused_index(leaves, focused_leaf_id(cx));
    // Wraps at both ends. Adding n before subtracting keeps the unsigned index from underflowing:
    // with n = 3 and i = 0, backward gives (0 + 3 - 1) % 3 = 2.
    focus_leaf(leaves[forward ? (i + 1) % n : (i + n - 1) % n], cx);
    cx.notify();
}

void LorvApp::swap_pane(bool forward, Context<LorvApp>& cx) {
    Tab* tab = active_tab();
    if (!tab) return;
    auto leaves = tab->pane.leaves();
    const std::size_t n = leaves.size();
    if (n < 2) return;
    const std::size_t i = focused_index(leaves, focused_leaf_id(cx));
    const std::size_t j = forward ? (i + 1) % n : (i + n - 1) % n;
    // A refused swap returns here, leaving zoom and the saved session as they were.
    if (!tab->pane.swap_leaf_indices(i, j)) return;
    zoomed.reset();
    save_session(cx);
    cx.notify();
}

void LorvApp::toggle_maximize(Context<LorvApp>& cx) {
    if (zoomed) {
        zoomed.reset();
        focus_active(cx);
        cx.notify();
        return;
    }
    Window* w = window(cx.app());
    Tab* tab = active_tab();
    // A tab with a single pane has nothing to hide, so it is never zoomed here.
    if (!w || !tab || tab->pane.leaves().size() < 2) return;
    auto view = tab->pane.focused_or_first(*w, cx.app());
    if (!view) return;
    zoomed = view;
    focus_leaf(PaneSlot::terminal(*view), cx);
    cx.notify();
}

// The active tab's zoom lives in `zoomed`, another tab's in its own `zoom`. A leftover zoom whose
// pane has left the tab, or whose tab is down to one pane, reads as not zoomed.
bool LorvApp::tab_is_zoomed(std::size_t index) {
    if (index >= tabs.size()) return false;
    const auto& z = index == active ? zoomed : tabs[index].zoom;
    return z && tabs[index].pane.leaves().size() >= 2 && tabs[index].holds(z->id());
}

void LorvApp::focus_pane_dir(Dir d, Context<LorvApp>& cx) {
    Tab* tab = active_tab();
    auto from = focused_leaf_id(cx);
    if (!tab || !from) return;
    // With no target in that direction, focus and zoom both stay as they are.
    auto target = directional_target(*tab, *from, d);
    if (!target) return;
    zoomed.reset();
    focus_leaf(*target, cx);
    cx.notify();
}

}  // namespace lorv_app::window::model
