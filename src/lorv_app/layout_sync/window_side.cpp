// A window's side of the tree sync: rebuilding its tabs from the machine's
// tree and applying deltas made elsewhere, reusing the views of panes it
// already shows (a rebuild brings back those whose link died) and
// attaching views to the others.

#include <algorithm>

#include "lorv_app/layout_sync/desired.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::layout_sync {

namespace {

namespace log = lorv_core::base::log;
namespace d = machine::delta;

std::optional<std::size_t> index_of(const SyncedWindow& w, const TabId& id) {
    for (std::size_t i = 0; i < w.tabs.size(); ++i)
        if (w.tabs[i].id == id) return i;
    return std::nullopt;
}

// The slots are copies, so the tree stays whole if a rebuild from them fails. If a pane occurs
// twice, its first slot is kept.
std::map<PaneId, PaneSlot> reusable_of(App& app, const Pane& tree) {
    std::map<PaneId, PaneSlot> out;
    for (const auto& slot : tree.leaves())
        if (auto p = slot.pane_id(app)) out.emplace(*p, slot);
    return out;
}

// What the workspace's machine tree remembers of the pane.
const machine::PaneRecord* record_of(App& app, const WorkspaceId& ws, PaneId pane) {
    // Null when the machine has no tree here or the tree has no record of the pane. The result
    // points into that tree's pane list and must not outlive a change to it.
    const auto* tree = MachineMirrors::machine(app, host_of(app, ws));
    if (!tree) return nullptr;
    for (const auto& r : tree->panes)
        if (r.id == pane) return &r;
    return nullptr;
}

}  // namespace

std::optional<Pane> SyncedWindow::build_pane_from_tree(App& app, const machine::PaneNode& node,
                                                       std::map<PaneId, PaneSlot>& reusable) {
    if (const auto* s = node.as_split()) {
        auto a = build_pane_from_tree(app, *s->a, reusable);
        auto b = build_pane_from_tree(app, *s->b, reusable);
        // A split that loses one side becomes its other side, so a pane that cannot be attached
        // costs only itself: 1 | (2 | 3) without 2 gives 1 | 3. The result is empty only when no
        // pane below the node could be built.
        if (a && b) return Pane::split_node(from_machine(s->axis), std::move(*a), std::move(*b), s->ratio);
        if (a) return a;
        return b;
    }
    const PaneId p = node.as_leaf()->pane;
    if (auto it = reusable.find(p); it != reusable.end()) {
        // Taking the view out of the map keeps it from being placed twice, and lets adopt tell
        // afterwards which views were used.
        Pane leaf(std::move(it->second));
        reusable.erase(it);
        return leaf;
    }
    auto slot = attach(app, p, record_of(app, workspace, p));
    if (!slot) {
        log::warn(kLog, "could not attach pane {} from a delta: {}", p, slot.error().to_string());
        return std::nullopt;
    }
    return Pane(std::move(*slot));
}

std::vector<TabId> SyncedWindow::adopt(App& app, const WsMirror& mirror, const std::vector<TabId>& keep) {
    const std::optional<TabId> was_active = active < tabs.size() ? std::optional(tabs[active].id) : std::nullopt;
    // Tabs to keep are set aside before the views are collected; otherwise the rebuild could take
    // the views of their panes.
    std::vector<WindowTab> kept;
    for (auto it = tabs.begin(); it != tabs.end();) {
        const bool in_tree = mirror.index_of(it->id).has_value();
        if (!in_tree && std::find(keep.begin(), keep.end(), it->id) != keep.end()) {
            kept.push_back(std::move(*it));
            it = tabs.erase(it);
        } else {
            ++it;
        }
    }
    std::map<PaneId, PaneSlot> reusable;
    // Views are pooled across the remaining tabs, so a pane that changed tabs on the machine keeps
    // its view.
    for (const auto& t : tabs)
        for (auto& [p, slot] : reusable_of(app, t.tree)) reusable.emplace(p, slot);
    // Copied before building, which empties `reusable` as it goes; what is here and no longer
    // there was reused.
    const auto shown = reusable;
    std::vector<WindowTab> rebuilt;
    std::vector<TabId> ids;
    for (const auto& t : mirror.tabs) {
        auto tree = build_pane_from_tree(app, t.root, reusable);
        // A tab with no pane that could be built is left out of both the window and the returned
        // ids.
        if (!tree) continue;
        rebuilt.push_back(WindowTab{t.id, t.name, t.sidebar_group, std::move(*tree)});
        ids.push_back(t.id);
    }
    tabs = std::move(rebuilt);
    // The views kept: the window is rebuilt after its server became a new
    // process, or took its workspace back from another client, and a kept
    // view's link may have died with the process or the client's takeover.
    for (const auto& [p, slot] : shown)
        if (!reusable.contains(p)) reused(app, slot);
    // Looked up before the kept tabs are moved out of `kept` below.
    const bool kept_active =
        was_active && std::any_of(kept.begin(), kept.end(), [&](const WindowTab& t) { return t.id == *was_active; });
    for (auto& t : kept) tabs.push_back(std::move(t));
    // The user's active tab wins only if it was one of the kept tabs. Otherwise the machine's
    // choice applies, and the first tab when there is none or it could not be rebuilt.
    active = 0;
    if (kept_active) {
        active = *index_of(*this, *was_active);
    } else if (mirror.active_tab) {
        if (auto i = index_of(*this, *mirror.active_tab)) active = *i;
    }
    zoomed.reset();
    refresh(app);
    return ids;
}

// Each failing path returns before the tabs are changed. A delta for a tab the window lacks counts
// as applied, except a restructuring, which returns false. Unlike adopt, this does not call
// refresh.
bool SyncedWindow::apply_delta(App& app, const machine::LayoutDelta& delta) {
    const std::optional<TabId> active_id = active < tabs.size() ? std::optional(tabs[active].id) : std::nullopt;
    auto keep_active = [&] {
        if (active_id)
            if (auto i = index_of(*this, *active_id)) active = *i;
    };
    if (const auto* x = std::get_if<d::ActiveTabChanged>(&delta)) {
        if (auto i = index_of(*this, x->tab); i && *i != active) {
            active = *i;
            zoomed.reset();
        }
        return true;
    }
    if (const auto* x = std::get_if<d::TabCreated>(&delta)) {
        // A tab already present counts as applied, so a repeated delta adds no second copy.
        if (index_of(*this, x->tab.id)) return true;
        std::map<PaneId, PaneSlot> none;
        auto tree = build_pane_from_tree(app, x->tab.root, none);
        if (!tree) return false;
        const std::size_t at = std::min(x->at, tabs.size());
        const bool had_tabs = !tabs.empty();
        tabs.insert(tabs.begin() + std::ptrdiff_t(at), WindowTab{x->tab.id, x->tab.name, x->tab.sidebar_group, std::move(*tree)});
        // A tab inserted at or before the active one pushes it right: active 1 with an insert at 1
        // becomes 2. The first tab of an empty window stays active at 0.
        if (had_tabs && active >= at) ++active;
        return true;
    }
    if (const auto* x = std::get_if<d::TabClosed>(&delta)) {
        auto i = index_of(*this, x->tab);
        if (!i) return true;
        tabs.erase(tabs.begin() + std::ptrdiff_t(*i));
        // When the active tab itself closed, the tab now in its place takes over, or the last one:
        // closing place 2 of three gives min(2, 1) = 1. Otherwise the active tab is found again by
        // id, as its place may have shifted.
        if (!active_id || *active_id == x->tab || !index_of(*this, *active_id))
            active = tabs.empty() ? 0 : std::min(*i, tabs.size() - 1);
        else
            keep_active();
        zoomed.reset();
        return true;
    }
    if (const auto* x = std::get_if<d::TabRenamed>(&delta)) {
        if (auto i = index_of(*this, x->tab)) tabs[*i].title = x->name;
        return true;
    }
    if (const auto* x = std::get_if<d::TabRegrouped>(&delta)) {
        if (auto i = index_of(*this, x->tab)) tabs[*i].group = x->group;
        return true;
    }
    if (const auto* x = std::get_if<d::TabMoved>(&delta)) {
        auto i = index_of(*this, x->tab);
        if (!i) return true;
        WindowTab tab = std::move(tabs[*i]);
        tabs.erase(tabs.begin() + std::ptrdiff_t(*i));
        // `to` is a place in the list without the moved tab: moving a to 2 in a, b, c leaves b, c
        // and then gives b, c, a.
        tabs.insert(tabs.begin() + std::ptrdiff_t(std::min(x->to, tabs.size())), std::move(tab));
        keep_active();
        return true;
    }
    if (const auto* x = std::get_if<d::TabRestructured>(&delta)) {
        auto i = index_of(*this, x->tab.id);
        if (!i) return false;
        // Only this tab's own views are offered for reuse; a pane that came from another tab is
        // attached anew.
        auto reusable = reusable_of(app, tabs[*i].tree);
        auto tree = build_pane_from_tree(app, x->tab.root, reusable);
        if (!tree) return false;
        tabs[*i].tree = std::move(*tree);
        tabs[*i].title = x->tab.name;
        tabs[*i].group = x->tab.sidebar_group;
        zoomed.reset();
        return true;
    }
    if (const auto* x = std::get_if<d::RatioChanged>(&delta)) {
        auto i = index_of(*this, x->tab);
        if (!i) return true;
        // Each step of the path enters one side of a split, and the node reached must be a split
        // too. An empty path means the root split.
        Pane* node = &tabs[*i].tree;
        for (auto side : x->path) {
            auto* s = node->as_split();
            if (!s) return false;
            node = side == machine::Side::A ? s->first.get() : s->second.get();
        }
        auto* s = node->as_split();
        if (!s) return false;
        // The one range every reader of a ratio uses.
        *s->ratio = pane_tree::clamp_ratio(x->ratio);
        return true;
    }
    // A delta of any other kind changes nothing in the window and counts as applied.
    return true;
}

}  // namespace lorv_app::layout_sync
