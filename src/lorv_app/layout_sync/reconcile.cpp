/*
 * Turns the difference between a mirrored tab and the wanted one into operations for the machine,
 * changing the mirror in step so that the next decision starts from the result. reconcile_tab
 * settles name and group, then tries ratios alone, then change_in_place followed by ratios, and
 * last a close and create_tab. Candidate trees are compared by same_shape_and_panes, which leaves
 * ratios to fix_ratios. Operations must be sent in the order they are appended, as later ones name
 * panes that earlier ones put in place.
 */
#include "lorv_app/layout_sync/reconcile.hpp"

#include <algorithm>
#include <cmath>

namespace lorv_app::layout_sync {

namespace {

namespace req = control::req;
using machine::PaneNode;

bool contains(const std::vector<PaneId>& ids, PaneId p) { return std::find(ids.begin(), ids.end(), p) != ids.end(); }

// The split whose direct child is the leaf `p`, with whether p is its first.
const PaneNode::Split* parent_of(const PaneNode& node, PaneId p, bool& first) {
    const auto* s = node.as_split();
    if (!s) return nullptr;
    // Both direct children are tried before descending. In (1, (2, 3)) pane 2 gives the inner
    // split with first true, and pane 1 the outer one. `first` is written only when a parent is
    // found.
    for (bool is_first : {true, false}) {
        const PaneNode& child = is_first ? *s->a : *s->b;
        if (const auto* l = child.as_leaf(); l && l->pane == p) {
            first = is_first;
            return s;
        }
    }
    if (s->a->contains(p)) return parent_of(*s->a, p, first);
    if (s->b->contains(p)) return parent_of(*s->b, p, first);
    return nullptr;
}

// Expects the leftmost pane of `node` to be a leaf of `root` already. Outer splits go first: for
// ((1, 2), 3), leaf 1 is split with 3, giving (1, 3), and then with 2. The other order would end
// as ((1, 3), 2).
void materialize_splits(const WorkspaceId& ws, const DesiredNode& node, PaneNode& root, Ops& ops) {
    const DesiredNode* at = &node;
    while (const auto* s = std::get_if<DesiredNode::Split>(&at->v)) {
        const machine::PaneSeed& left = s->first->leftmost();
        const machine::PaneSeed& right = s->second->leftmost();
        ops.push_back(req::PaneSplit{ws, left.pane, s->axis, s->ratio, right, false});
        root.split_leaf(left.pane, right.pane, s->axis, s->ratio, false);
        materialize_splits(ws, *s->first, root, ops);
        at = &*s->second;
    }
}

}  // namespace

// Ratios are ignored, but the axis, the order of the children and the pane in each leaf must
// match.
bool same_shape_and_panes(const PaneNode& a, const PaneNode& b) {
    if (const auto* la = a.as_leaf()) {
        const auto* lb = b.as_leaf();
        return lb && lb->pane == la->pane;
    }
    const auto* sa = a.as_split();
    const auto* sb = b.as_split();
    return sb && sa->axis == sb->axis && same_shape_and_panes(*sa->a, *sb->a) && same_shape_and_panes(*sa->b, *sb->b);
}

// `path` leads from the tab's root to the node at hand and is restored before returning; an empty
// path means the root split. If only the split in the root's second child goes from 0.5 to 0.3,
// one operation with path [B] is added.
void fix_ratios(const WorkspaceId& ws, const TabId& tab, PaneNode& m, const PaneNode& d, Ops& ops,
                std::vector<machine::Side>& path) {
    auto* sm = m.as_split();
    const auto* sd = d.as_split();
    if (!sm || !sd) return;
    // The tolerance keeps float rounding from producing an operation on every pass.
    if (std::fabs(sm->ratio - sd->ratio) > 0.0001f) {
        sm->ratio = sd->ratio;
        ops.push_back(req::PaneSetRatio{ws, tab, path, sd->ratio});
    }
    path.push_back(machine::Side::A);
    fix_ratios(ws, tab, *sm->a, *sd->a, ops, path);
    path.back() = machine::Side::B;
    fix_ratios(ws, tab, *sm->b, *sd->b, ops, path);
    path.pop_back();
}

void create_tab(const WorkspaceId& ws, WsMirror& mirror, std::size_t at, const DesiredTab& d, Ops& ops) {
    const machine::PaneSeed& first = d.root.leftmost();
    ops.push_back(req::TabCreate{ws, at, first, d.id});
    PaneNode root = PaneNode::leaf(first.pane);
    materialize_splits(ws, d.root, root, ops);
    if (d.name) ops.push_back(req::TabRename{ws, d.id, d.name});
    if (d.group) ops.push_back(req::TabSetGroup{ws, d.id, d.group});
    machine::Tab tab;
    tab.id = d.id;
    tab.name = d.name;
    tab.sidebar_group = d.group;
    tab.root = std::move(root);
    // `at` may lie past the end, for instance 5 with three tabs; the mirror then appends.
    mirror.tabs.insert(mirror.tabs.begin() + std::ptrdiff_t(std::min(at, mirror.tabs.size())), std::move(tab));
    mirror.active_tab = d.id;
}

namespace {

// The in-place change that turns M into N, applied to M; false when none
// of them does.
bool change_in_place(const WorkspaceId& ws, const WsMirror& mirror, std::size_t t, const DesiredTab& d, PaneNode& m,
                     const PaneNode& n, Ops& ops) {
    const auto old_ids = m.pane_ids();
    const auto new_ids = n.pane_ids();
    std::vector<PaneId> added, removed;
    for (PaneId p : new_ids)
        if (!contains(old_ids, p)) added.push_back(p);
    for (PaneId p : old_ids)
        if (!contains(new_ids, p)) removed.push_back(p);

    if (added.size() == 1 && removed.size() == 1) {
        // A pane the mirror still shows in another tab is not taken by a replace; the caller
        // remakes this tab instead.
        for (std::size_t i = 0; i < mirror.tabs.size(); ++i)
            if (i != t && mirror.tabs[i].root.contains(added[0])) return false;
        PaneNode copy = m;
        copy.replace_leaf(removed[0], added[0]);
        if (!same_shape_and_panes(copy, n)) return false;
        m = std::move(copy);
        // seed_of finds a seed because `n` was built from d.root, so each added pane is in it.
        ops.push_back(req::PaneReplace{ws, removed[0], *d.root.seed_of(added[0])});
        return true;
    }
    if (added.size() == 1 && removed.empty()) {
        bool first = false;
        const auto* parent = parent_of(n, added[0], first);
        if (!parent) return false;
        // A split can only divide a leaf, so the new pane's sibling must be one. Going from (1, 2)
        // to (1, (2, 3)) splits 2; going to ((1, 2), 3) fails here, as the sibling is itself a
        // split.
        const PaneNode& sibling = first ? *parent->b : *parent->a;
        const auto* sl = sibling.as_leaf();
        if (!sl) return false;
        PaneNode copy = m;
        if (!copy.split_leaf(sl->pane, added[0], parent->axis, parent->ratio, first) || !same_shape_and_panes(copy, n))
            return false;
        m = std::move(copy);
        ops.push_back(req::PaneSplit{ws, sl->pane, parent->axis, parent->ratio, *d.root.seed_of(added[0]), first});
        return true;
    }
    if (added.empty() && !removed.empty()) {
        // Unlike the other cases this one edits `m` and `ops` before knowing whether the result
        // matches, so false can come back with closes already queued.
        for (PaneId p : removed) {
            m.remove_leaf(p);
            ops.push_back(req::PaneClose{ws, p});
        }
        return same_shape_and_panes(m, n);
    }
    if (added.empty() && removed.empty() && n.as_split()) {
        // Each pane is tried as the one that moved: taken out, then set beside the sibling it has
        // in `n`. For (1, 2) to (2, 1), pane 1 is removed and put back as the second child beside
        // 2.
        for (PaneId p : old_ids) {
            bool first = false;
            const auto* parent = parent_of(n, p, first);
            if (!parent) continue;
            const auto* anchor = (first ? *parent->b : *parent->a).as_leaf();
            if (!anchor) continue;
            PaneNode copy = m;
            if (copy.remove_leaf(p) != machine::LeafRemoval::Removed) continue;
            // PaneMove carries no ratio, so 0.5 stands in the mirror until the caller's fix_ratios
            // sets the wanted one.
            if (!copy.split_leaf(anchor->pane, p, parent->axis, 0.5f, first) || !same_shape_and_panes(copy, n)) continue;
            m = std::move(copy);
            ops.push_back(req::PaneMove{ws, p, anchor->pane, parent->axis, first});
            return true;
        }
    }
    return false;
}

}  // namespace

void reconcile_tab(const WorkspaceId& ws, WsMirror& mirror, std::size_t t, const DesiredTab& d, Ops& ops) {
    machine::Tab& tab = mirror.tabs[t];
    if (tab.name != d.name) {
        tab.name = d.name;
        ops.push_back(req::TabRename{ws, d.id, d.name});
    }
    if (tab.sidebar_group != d.group) {
        tab.sidebar_group = d.group;
        ops.push_back(req::TabSetGroup{ws, d.id, d.group});
    }
    const PaneNode n = d.root.to_pane_node();
    if (tab.root == n) return;
    std::vector<machine::Side> path;
    if (same_shape_and_panes(tab.root, n)) {
        fix_ratios(ws, d.id, tab.root, n, ops, path);
        return;
    }
    // Worked on as a copy, so the tab's own tree changes only once the outcome is known.
    PaneNode working = tab.root;
    const std::size_t before = ops.size();
    if (change_in_place(ws, mirror, t, d, working, n, ops)) {
        tab.root = std::move(working);
        fix_ratios(ws, d.id, tab.root, n, ops, path);
        return;
    }
    // Closes already decided stay decided; the tab is then made afresh.
    if (ops.size() > before) tab.root = working;
    mirror.tabs.erase(mirror.tabs.begin() + std::ptrdiff_t(t));
    mirror.fix_active(t);
    ops.push_back(req::TabClose{ws, d.id});
    create_tab(ws, mirror, t, d, ops);
}

}  // namespace lorv_app::layout_sync
