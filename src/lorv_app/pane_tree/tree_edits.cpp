// The edits of a tab's split tree: splitting, closing, replacing, swapping,
// and placing a pane (or a whole other tree) beside a leaf with the run it
// joins rebalanced so that the newcomer gets an even share.

#include "lorv_app/pane_tree/tree.hpp"

namespace lorv_app::pane_tree {

namespace {

// Gives the planted leaf 1/n of the run it joined and the anchor the rest of
// what the two held, every other member shrinking by (n-1)/n.
void rebalance(Pane& root, EntityId planted, Dir dir) {
    const Axis axis = axis_of(dir);
    const LeafTest is_planted = same_leaf(planted);
    Pane* node = &root;
    // Goes down through splits of the other axis to the first one along the axis, which is the top
    // of its run. Starting lower would rebalance only a part of that run.
    while (node->holds(is_planted)) {
        auto* s = node->as_split();
        if (!s) return;
        if (s->axis != axis) {
            node = s->first->holds(is_planted) ? s->first.get() : s->second.get();
            continue;
        }
        std::vector<float> shares;
        node->run_shares(axis, shares, 1.0f);
        const std::size_t n = shares.size();
        std::size_t counter = 0;
        auto i = node->run_index(axis, is_planted, counter);
        if (!i) return;
        const bool after_anchor = dir == Dir::Right || dir == Dir::Down;
        if (!after_anchor && *i + 1 >= n) return;
        if (after_anchor && *i == 0) return;
        // Splitting the anchor put the two side by side, so the anchor is the member just before
        // the planted leaf for Right and Down, and just after it for Left and Up.
        const std::size_t a = after_anchor ? *i - 1 : *i + 1;
        const float t = float(n - 1) / float(n);
        const float planted_old = shares[*i], anchor_old = shares[a];
        // With A at 0.6 and B at 0.4, planting P after B first gives 0.6, 0.2, 0.2. Here n is 3
        // and t is 2/3, so A becomes 0.4, P 1/3 and B 2/3 of 0.4, about 0.267. The sum stays 1.
        for (auto& share : shares) share *= t;
        shares[*i] = 1.0f / float(n);
        shares[a] = t * (planted_old + anchor_old);
        node->set_run_shares(axis, shares);
        return;
    }
}

}  // namespace

bool Pane::split_leaf_where(const LeafTest& test, Axis axis, bool before, PaneSlot slot) {
    return split_leaf_at(test, axis, before, std::move(slot), 0);
}

bool Pane::split_leaf_at(const LeafTest& test, Axis axis, bool before, PaneSlot slot, std::size_t depth) {
    if (auto* l = as_leaf()) {
        // The layout store refuses a tab nested deeper than this; so does
        // the window, so that the two never disagree about a split.
        if (!test(l->slot) || depth >= kMaxSplitDepth) return false;
        // The old slot moves into a node of its own first, since assigning to this node destroys
        // the leaf it came from.
        Pane old(std::move(l->slot));
        Pane fresh(std::move(slot));
        *this = before ? split_node(axis, std::move(fresh), std::move(old), 0.5f)
                       : split_node(axis, std::move(old), std::move(fresh), 0.5f);
        return true;
    }
    if (auto* s = as_split()) {
        // Asks which side holds the leaf before descending, because the slot is moved into the
        // call and could not be offered to the other side after a failure.
        if (s->first->holds(test)) return s->first->split_leaf_at(test, axis, before, std::move(slot), depth + 1);
        if (s->second->holds(test)) return s->second->split_leaf_at(test, axis, before, std::move(slot), depth + 1);
    }
    return false;
}

CloseResult Pane::close_leaf_where(const LeafTest& test) {
    // A leaf cannot remove itself, so WholeTree tells the parent split to do it. If the root
    // answers this, the tree is unchanged and the caller has to deal with its last leaf.
    if (const auto* l = as_leaf()) return test(l->slot) ? CloseResult::WholeTree : CloseResult::NotFound;
    auto* s = as_split();
    if (!s) return CloseResult::NotFound;
    CloseResult r = s->first->close_leaf_where(test);
    bool first = true;
    if (r == CloseResult::NotFound) {
        r = s->second->close_leaf_where(test);
        first = false;
    }
    if (r != CloseResult::WholeTree) return r;
    // The sibling takes the place of this split. It is moved out to a local first, as it is owned
    // by the very node being overwritten. In A beside a stack of B and C, closing B leaves A
    // beside C.
    Pane keep = std::move(first ? *s->second : *s->first);
    *this = std::move(keep);
    return CloseResult::Closed;
}

CloseResult Pane::close_focused(lorv::ui::Window& window, lorv::ui::App& app) {
    return close_leaf_where([&](const PaneSlot& slot) {
        auto f = slot.focus(app);
        return f && f->contains_focused(window);
    });
}

// Only the slot changes, so the splits around it keep their ratios.
bool Pane::replace_leaf_where(const LeafTest& test, PaneSlot slot) {
    std::vector<PaneSlot*> slots;
    collect_leaves_mut(slots);
    for (auto* s : slots)
        if (test(*s)) {
            *s = std::move(slot);
            return true;
        }
    return false;
}

bool Pane::replace_leaf_with(const LeafTest& test, std::optional<Pane>& replacement) {
    if (!replacement) return false;
    if (const auto* l = as_leaf()) {
        if (!test(l->slot)) return false;
        *this = std::move(*replacement);
        // Emptying the optional tells the caller, and the search in the other child, that the tree
        // has been used. If no leaf passes, it stays with the caller.
        replacement.reset();
        return true;
    }
    if (auto* s = as_split())
        return s->first->replace_leaf_with(test, replacement) || s->second->replace_leaf_with(test, replacement);
    return false;
}

// Indices follow the order of leaves(). The views trade places while the splits and ratios stay
// put.
bool Pane::swap_leaf_indices(std::size_t i, std::size_t j) {
    std::vector<PaneSlot*> slots;
    collect_leaves_mut(slots);
    if (i == j || std::max(i, j) >= slots.size()) return false;
    std::swap(*slots[i], *slots[j]);
    return true;
}

bool Pane::move_leaf_beside(EntityId moved, EntityId anchor, Dir dir) {
    if (moved == anchor) return false;
    const LeafTest is_moved = same_leaf(moved);
    std::optional<PaneSlot> slot;
    for (const auto& s : leaves())
        if (s.id() == moved) slot = s;
    if (!slot || !holds(same_leaf(anchor))) return false;
    // All steps that may refuse work on the copy, so a failure leaves this tree's structure as it
    // was.
    Pane copy = shallow_clone();
    if (copy.close_leaf_where(is_moved) != CloseResult::Closed) return false;
    if (!copy.split_leaf_where(same_leaf(anchor), axis_of(dir), is_before(dir), std::move(*slot))) return false;
    // Dropping B to the right of A when it is already there changes nothing. This has to be
    // settled before rebalance, which writes into ratio cells shared with this tree.
    if (copy.same_layout(*this)) return false;
    rebalance(copy, moved, dir);
    *this = std::move(copy);
    return true;
}

std::optional<Pane> Pane::graft_beside(EntityId anchor, Pane source, Dir dir) {
    auto planted = source.first_leaf();
    if (!planted || !holds(same_leaf(anchor))) return source;
    Pane copy = shallow_clone();
    const EntityId planted_id = planted->id();
    if (!copy.split_leaf_where(same_leaf(anchor), axis_of(dir), is_before(dir), std::move(*planted))) return source;
    rebalance(copy, planted_id, dir);
    std::optional<Pane> replacement(std::move(source));
    if (!copy.replace_leaf_with(same_leaf(planted_id), replacement)) return replacement;
    *this = std::move(copy);
    return std::nullopt;
}

// The result is empty both when no leaf has the focus and when the root is the focused leaf. The
// pointers lead into this tree and hold only until its structure is edited.
FocusPath Pane::resize_focused_pane(lorv::ui::Window& window, lorv::ui::App& app) {
    FocusPath path;
    if (!focus_path([&](const PaneSlot& slot) {
            auto f = slot.focus(app);
            return f && f->contains_focused(window);
        },
                    path))
        path.clear();
    return path;
}

}  // namespace lorv_app::pane_tree
