/*
 * Walks the split tree recursively, first child before second, to list leaves, find the focused
 * one, turn ratios into rectangles and measure runs. Because the walks share that order, a
 * position from one of them names the same leaf in another. A run is a chain of directly nested
 * splits along one axis, in which anything else, such as a leaf or a split of the other axis,
 * counts as one member. run_index finds a member, run_shares reads what part of the run each one
 * holds, and set_run_shares_from turns such parts back into ratios.
 */
#include "lorv_app/pane_tree/tree.hpp"

#include <algorithm>
#include <cmath>

#include "lorv_app/pane_tree/pending_pane.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::pane_tree {

namespace {
// Rectangle edges come from repeated float products, so two that should meet can differ by a
// rounding error. Comparisons in ranked_neighbor allow this much slack.
constexpr float kEps = 0.0001f;
}

float clamp_ratio(float ratio) {
    // Must come before the clamp: std::clamp hands a NaN back unchanged, and an infinity would end
    // up at one of the limits instead of in the middle.
    if (!std::isfinite(ratio)) return 0.5f;
    return std::clamp(ratio, kMinRatio, kMaxRatio);
}

Dir opposite(Dir d) {
    switch (d) {
        case Dir::Left: return Dir::Right;
        case Dir::Right: return Dir::Left;
        case Dir::Up: return Dir::Down;
        case Dir::Down: return Dir::Up;
    }
    return d;
}

Axis axis_of(Dir d) { return d == Dir::Left || d == Dir::Right ? Axis::Horizontal : Axis::Vertical; }
bool is_before(Dir d) { return d == Dir::Left || d == Dir::Up; }

EntityId PaneSlot::id() const {
    return std::visit([](const auto& e) { return e.id(); }, view);
}

std::optional<lorv::ui::FocusHandle> PaneSlot::focus(lorv::ui::App& app) const {
    return std::visit(
        [&](const auto& e) -> std::optional<lorv::ui::FocusHandle> {
            if (const auto* v = e.read(app)) return v->focus_handle;
            return std::nullopt;
        },
        view);
}

std::optional<std::uint64_t> PaneSlot::pane_id(lorv::ui::App& app) const {
    if (const auto* t = as_terminal()) {
        if (const auto* v = t->read(app)) return v->pane_id;
        return std::nullopt;
    }
    if (const auto* p = as_pending()) {
        if (const auto* v = p->read(app)) return v->spawn.pane_id;
    }
    return std::nullopt;
}

// Compares view ids, not positions, so the same test still finds the leaf after the tree around it
// has been edited or copied.
LeafTest same_leaf(EntityId id) {
    return [id](const PaneSlot& s) { return s.id() == id; };
}

// Takes both subtrees over and gives the split fresh cells, so its ratio and drag flag are shared
// with no other tree until shallow_clone is called.
Pane Pane::split_node(Axis axis, Pane first, Pane second, float ratio) {
    Pane p;
    p.node = Split{axis, std::make_unique<Pane>(std::move(first)), std::make_unique<Pane>(std::move(second)),
                   std::make_shared<float>(clamp_ratio(ratio)), std::make_shared<bool>(false)};
    return p;
}

Pane even_split(Axis axis, std::vector<Pane> panes) {
    const std::size_t n = panes.size();
    if (n == 0) return Pane();
    if (n == 1) return std::move(panes.front());
    // Weighting the ratio by the count keeps the shares equal. Five panes split 2 and 3 at 0.4,
    // then the three split at 1/3, so each pane gets 0.2. Halving also keeps the nesting near
    // log2(n) rather than n - 1.
    const std::size_t k = n / 2;
    std::vector<Pane> first, second;
    for (std::size_t i = 0; i < n; ++i) (i < k ? first : second).push_back(std::move(panes[i]));
    return Pane::split_node(axis, even_split(axis, std::move(first)), even_split(axis, std::move(second)),
                            float(k) / float(n));
}

// The copy gets its own ratio cells, holding the clamped values, and no drag in progress. The
// slots still refer to the same views.
Pane Pane::deep_clone() const {
    if (const auto* l = as_leaf()) return Pane(l->slot);
    if (const auto* s = as_split())
        return split_node(s->axis, s->first->deep_clone(), s->second->deep_clone(), *s->ratio);
    return Pane();
}

Pane Pane::shallow_clone() const {
    if (const auto* l = as_leaf()) return Pane(l->slot);
    if (const auto* s = as_split()) {
        Pane p;
        // Built by hand rather than with split_node, which would make new cells. The nodes are
        // new, so the copy's structure can change freely, but a ratio written in either tree shows
        // in both.
        p.node = Split{s->axis, std::make_unique<Pane>(s->first->shallow_clone()),
                       std::make_unique<Pane>(s->second->shallow_clone()), s->ratio, s->dragging};
        return p;
    }
    return Pane();
}

void Pane::collect_leaves(std::vector<PaneSlot>& out) const {
    if (const auto* l = as_leaf()) out.push_back(l->slot);
    if (const auto* s = as_split()) {
        s->first->collect_leaves(out);
        s->second->collect_leaves(out);
    }
}

// The pointers lead into the nodes themselves, so they hold only until the tree's structure is
// next edited.
void Pane::collect_leaves_mut(std::vector<PaneSlot*>& out) {
    if (auto* l = as_leaf()) out.push_back(&l->slot);
    if (auto* s = as_split()) {
        s->first->collect_leaves_mut(out);
        s->second->collect_leaves_mut(out);
    }
}

std::vector<PaneSlot> Pane::leaves() const {
    std::vector<PaneSlot> out;
    collect_leaves(out);
    return out;
}

std::optional<PaneSlot> Pane::first_leaf() const {
    if (const auto* l = as_leaf()) return l->slot;
    if (const auto* s = as_split()) {
        if (auto f = s->first->first_leaf()) return f;
        return s->second->first_leaf();
    }
    return std::nullopt;
}

std::vector<lorv::ui::Entity<TerminalView>> Pane::terminals() const {
    std::vector<lorv::ui::Entity<TerminalView>> out;
    for_each_terminal([&](const lorv::ui::Entity<TerminalView>& t) { out.push_back(t); });
    return out;
}

std::size_t Pane::depth() const {
    if (const auto* s = as_split()) return 1 + std::max(s->first->depth(), s->second->depth());
    return 0;
}

bool Pane::holds(const LeafTest& test) const {
    if (const auto* l = as_leaf()) return test(l->slot);
    if (const auto* s = as_split()) return s->first->holds(test) || s->second->holds(test);
    return false;
}

std::optional<PaneSlot> Pane::focused_leaf(lorv::ui::Window& window, lorv::ui::App& app) const {
    for (const auto& slot : leaves()) {
        auto f = slot.focus(app);
        if (f && f->contains_focused(window)) return slot;
    }
    return std::nullopt;
}

std::optional<lorv::ui::Entity<TerminalView>> Pane::focused_or_first(lorv::ui::Window& window,
                                                                     lorv::ui::App& app) const {
    auto chosen = focused_leaf(window, app);
    // The fallback applies only when no leaf has the focus. A focused placeholder is still the
    // chosen leaf, and then the result is empty rather than some other terminal.
    if (!chosen) chosen = first_leaf();
    if (!chosen) return std::nullopt;
    if (const auto* t = chosen->as_terminal()) return *t;
    return std::nullopt;
}

// Compares axes, nesting and view ids but not ratios, so two trees that differ only in divider
// positions count as the same.
bool Pane::same_layout(const Pane& other) const {
    if (const auto* l = as_leaf()) {
        const auto* o = other.as_leaf();
        return o && o->slot.id() == l->slot.id();
    }
    if (const auto* s = as_split()) {
        const auto* o = other.as_split();
        return o && o->axis == s->axis && s->first->same_layout(*o->first) && s->second->same_layout(*o->second);
    }
    return other.is_empty();
}

std::size_t Pane::slices_along(Axis axis) const {
    if (as_leaf()) return 1;
    if (const auto* s = as_split()) {
        const std::size_t a = s->first->slices_along(axis), b = s->second->slices_along(axis);
        // Slices add up along the split's own axis and overlap across it. A beside a stack of B
        // and C gives 2 horizontally (1 + 1) and 2 vertically (the larger of 1 and 2).
        return s->axis == axis ? a + b : std::max(a, b);
    }
    return 0;
}

void Pane::collect_rects(Rect r, std::vector<std::pair<PaneSlot, Rect>>& out) const {
    if (const auto* l = as_leaf()) {
        out.emplace_back(l->slot, r);
        return;
    }
    const auto* s = as_split();
    if (!s) return;
    const float k = s->read_ratio();
    if (s->axis == Axis::Horizontal) {
        const float w1 = r.w * k;
        s->first->collect_rects({r.x, r.y, w1, r.h}, out);
        // The second child gets what is left over instead of its own product, so the two halves
        // meet at one edge and fill the parent.
        s->second->collect_rects({r.x + w1, r.y, r.w - w1, r.h}, out);
    } else {
        const float h1 = r.h * k;
        s->first->collect_rects({r.x, r.y, r.w, h1}, out);
        s->second->collect_rects({r.x, r.y + h1, r.w, r.h - h1}, out);
    }
}

std::optional<std::pair<std::size_t, float>> Pane::ranked_neighbor(const std::vector<std::pair<PaneSlot, Rect>>& rects,
                                                                   std::size_t from, Dir dir) {
    if (from >= rects.size()) return std::nullopt;
    const Rect f = rects[from].second;
    std::optional<std::pair<std::size_t, float>> best;
    float best_overlap = 0;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (i == from) continue;
        const Rect c = rects[i].second;
        float gap = 0, overlap = 0;
        // The gap runs from the edge of the starting pane to the facing edge of the candidate. It
        // is negative when the candidate lies on the other side.
        switch (dir) {
            case Dir::Left: gap = f.x - (c.x + c.w); break;
            case Dir::Right: gap = c.x - (f.x + f.w); break;
            case Dir::Up: gap = f.y - (c.y + c.h); break;
            case Dir::Down: gap = c.y - (f.y + f.h); break;
        }
        if (axis_of(dir) == Axis::Horizontal)
            overlap = std::min(f.y + f.h, c.y + c.h) - std::max(f.y, c.y);
        else
            overlap = std::min(f.x + f.w, c.x + c.w) - std::max(f.x, c.x);
        overlap = std::max(overlap, 0.f);
        // Panes that merely touch at a corner have no overlap and are passed over.
        if (!(overlap > kEps && gap >= -kEps)) continue;
        // The nearest pane wins, and at equal distance the one sharing more of the edge. Moving
        // right from a full-height pane to a stack of heights 0.3 and 0.7, both gaps are 0 and the
        // 0.7 pane is taken. On a full tie the earlier one stays.
        const bool better = !best || gap < best->second - kEps ||
                            (gap >= best->second - kEps && gap <= best->second + kEps && overlap > best_overlap + kEps);
        if (better) {
            best = std::pair{i, gap};
            best_overlap = overlap;
        }
    }
    return best;
}

bool Pane::focus_path(const LeafTest& test, FocusPath& path) {
    if (auto* l = as_leaf()) return test(l->slot);
    auto* s = as_split();
    if (!s) return false;
    path.emplace_back(this, true);
    if (s->first->focus_path(test, path)) return true;
    // The failed search below has removed its own entries, so the last one is this split's again
    // and can be turned to the second child.
    path.back().second = false;
    const std::size_t mark = path.size();
    if (s->second->focus_path(test, path)) return true;
    // Drops this split's entry too, leaving the path as the caller passed it.
    path.resize(mark - 1);
    return false;
}

std::optional<std::size_t> Pane::run_index(Axis axis, const LeafTest& test, std::size_t& counter) const {
    if (const auto* s = as_split(); s && s->axis == axis) {
        if (auto i = s->first->run_index(axis, test, counter)) return i;
        return s->second->run_index(axis, test, counter);
    }
    if (const auto* l = as_leaf(); l && test(l->slot)) return counter;
    // A whole subtree across the axis counts as one member and is not searched, even if the wanted
    // leaf lies inside it.
    ++counter;
    return std::nullopt;
}

void Pane::run_shares(Axis axis, std::vector<float>& out, float share) const {
    if (const auto* s = as_split(); s && s->axis == axis) {
        const float f = s->read_ratio();
        // Multiplies the parts on the way down. A at 0.5 beside an even split of B and C yields
        // 0.5, 0.25, 0.25, and starting from a share of 1 they add up to 1.
        s->first->run_shares(axis, out, share * f);
        s->second->run_shares(axis, out, share * (1 - f));
        return;
    }
    out.push_back(share);
}

float Pane::set_run_shares_from(Axis axis, const std::vector<float>& shares, std::size_t& next) {
    if (auto* s = as_split(); s && s->axis == axis) {
        const float a = s->first->set_run_shares_from(axis, shares, next);
        const float b = s->second->set_run_shares_from(axis, shares, next);
        // The ratio is the first child's part of both sums: shares 0.5, 0.25, 0.25 give 0.5 at
        // each split. Clamping can bend extreme values, as 0.05 against 0.95 is stored as 0.1.
        // When both sums are zero the old ratio stays.
        if (a + b > 0) *s->ratio = clamp_ratio(a / (a + b));
        return a + b;
    }
    // Members beyond the end of the list count as zero.
    return next < shares.size() ? shares[next++] : (++next, 0.f);
}

}  // namespace lorv_app::pane_tree
