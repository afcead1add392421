/*
 * Turns a window's pane tree into the tree its machine should hold, and offers lookups over the
 * result. desired_node recurses through the window's splits, asks seed_of_slot for a seed at each
 * leaf, and drops leaves that have none, closing up the splits around them. The lookups return
 * pointers and references into the DesiredNode, so these last only as long as it does.
 */
#include "lorv_app/layout_sync/desired.hpp"

#include "lorv_app/pane_tree/pending_pane.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::layout_sync {

machine::Axis to_machine(pane_tree::Axis a) {
    return a == pane_tree::Axis::Horizontal ? machine::Axis::Horizontal : machine::Axis::Vertical;
}
pane_tree::Axis from_machine(machine::Axis a) {
    return a == machine::Axis::Horizontal ? pane_tree::Axis::Horizontal : pane_tree::Axis::Vertical;
}

machine::PaneNode DesiredNode::to_pane_node() const {
    if (const auto* l = std::get_if<Leaf>(&v)) return machine::PaneNode::leaf(l->seed.pane);
    const auto& s = std::get<Split>(v);
    return machine::PaneNode::split(s.axis, s.ratio, s.first->to_pane_node(), s.second->to_pane_node());
}

const machine::PaneSeed* DesiredNode::seed_of(PaneId pane) const {
    if (const auto* l = std::get_if<Leaf>(&v)) return l->seed.pane == pane ? &l->seed : nullptr;
    const auto& s = std::get<Split>(v);
    if (const auto* found = s.first->seed_of(pane)) return found;
    return s.second->seed_of(pane);
}

const machine::PaneSeed& DesiredNode::leftmost() const {
    if (const auto* l = std::get_if<Leaf>(&v)) return l->seed;
    return std::get<Split>(v).first->leftmost();
}

void DesiredNode::leaves(std::vector<const machine::PaneSeed*>& out) const {
    if (const auto* l = std::get_if<Leaf>(&v)) {
        out.push_back(&l->seed);
        return;
    }
    // First child before second, so the seeds come out in left-to-right order.
    const auto& s = std::get<Split>(v);
    s.first->leaves(out);
    s.second->leaves(out);
}

namespace {

// Gives none for a terminal whose view cannot be read, and for a pending pane that has no pane id
// yet. The caller then leaves the pane out of the tree.
std::optional<machine::PaneSeed> seed_of_slot(const pane_tree::PaneSlot& slot, App& app) {
    if (const auto* t = slot.as_terminal()) {
        const auto* view = t->read(app);
        if (!view) return std::nullopt;
        machine::PaneSeed seed;
        seed.pane = view->pane_id;
        if (auto cwd = view->spawnable_cwd()) seed.cwd = lorv_core::base::text::lossy(cwd->string());
        seed.shell = view->shell;
        return seed;
    }
    const auto* pending = slot.as_pending()->read(app);
    if (!pending || !pending->spawn.pane_id) return std::nullopt;
    return machine::PaneSeed{*pending->spawn.pane_id, pending->spawn.cwd, pending->spawn.agent, pending->spawn.shell};
}

}  // namespace

std::optional<DesiredNode> desired_node(const pane_tree::Pane& pane, App& app) {
    if (const auto* l = pane.as_leaf()) {
        auto seed = seed_of_slot(l->slot, app);
        if (!seed) return std::nullopt;
        return DesiredNode{DesiredNode::Leaf{std::move(*seed)}};
    }
    const auto* s = pane.as_split();
    if (!s) return std::nullopt;
    auto a = desired_node(*s->first, app);
    auto b = desired_node(*s->second, app);
    if (a && b)
        return DesiredNode{DesiredNode::Split{to_machine(s->axis), *s->ratio, machine::Box<DesiredNode>(std::move(*a)),
                                              machine::Box<DesiredNode>(std::move(*b))}};
    // A split with one usable child collapses into that child, and its axis and ratio are dropped.
    // For a split of X and a nested split of Y and Z where Z has no seed, the result is a split of
    // X and Y. With neither child usable, the result is none.
    if (a) return a;
    return b;
}

}  // namespace lorv_app::layout_sync
