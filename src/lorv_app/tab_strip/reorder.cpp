// The reorder maths: the target from the dragged item's edges against the
// other items' centres, and each item's displacement for a target.

#include "lorv_app/tab_strip/reorder.hpp"

#include <algorithm>
#include <numeric>

namespace lorv_app::tab_strip {

namespace {

// Empty parts are skipped, so "/a//b/" and "a/b" both give a, b. The views point into the caller's
// bytes, which must outlive the result.
std::vector<std::string_view> components(std::string_view p) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= p.size(); ++i)
        if (i == p.size() || p[i] == '/') {
            if (i > start) out.push_back(p.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

float along(const Bounds& b, bool horizontal) { return horizontal ? b.origin.x : b.origin.y; }
float extent(const Bounds& b, bool horizontal) { return horizontal ? b.size.width : b.size.height; }

}  // namespace

bool same_key(const std::optional<GroupKey>& a, const std::optional<GroupKey>& b) {
    if (!a || !b) return !a && !b;
    if (a->as_custom() && b->as_custom()) return a->as_custom()->name == b->as_custom()->name;
    if (a->as_path() && b->as_path()) {
        const auto& pa = a->as_path()->bytes;
        const auto& pb = b->as_path()->bytes;
        if (pa == pb) return true;
        // The components carry no trace of a leading slash, so it is compared separately;
        // otherwise "/a/b" and "a/b" would count as the same group.
        return pa.starts_with('/') == pb.starts_with('/') && components(pa) == components(pb);
    }
    return false;
}

bool same_scope(const Scope& a, const Scope& b) {
    if (a.index() != b.index()) return false;
    if (const auto* sa = std::get_if<SectionScope>(&a)) return same_key(sa->key, std::get<SectionScope>(b).key);
    return true;
}

// The signed distance from item i's recorded slot to its place when the dragged item sits at t.
// With sizes 40, 60, 50, gap 6, d = 0 and t = 2, the dragged item moves 66 + 56 = 122 and the
// other two each move -46. Items of zero size add neither size nor gap to the dragged item's way.
float Reorder::displacement(std::size_t i, std::size_t t) const {
    const std::size_t d = dragged;
    const auto size = [&](std::size_t k) { return k < slots.size() ? extent(slots[k], horizontal) : 0.f; };
    if (i == d) {
        float sum = 0;
        if (t > d)
            for (std::size_t k = d + 1; k <= t && k < slots.size(); ++k)
                if (size(k) > 0) sum += size(k) + gap;
        if (t < d)
            for (std::size_t k = t; k < d && k < slots.size(); ++k)
                if (size(k) > 0) sum += size(k) + gap;
        return t > d ? sum : -sum;
    }
    if (d < i && i <= t) return -(size(d) + gap);
    if (t <= i && i < d) return size(d) + gap;
    return 0;
}

std::vector<std::size_t> moved_order(std::size_t n, std::size_t from, std::size_t to) {
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // This also catches n = 0, so n - 1 below cannot wrap.
    if (from >= n) return order;
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(from));
    // The index applies after the removal, so it is the item's final position: n = 4, from 0 to 2
    // gives 1, 2, 0, 3.
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(std::min(to, n - 1)), from);
    return order;
}

bool is_identity(const std::vector<std::size_t>& order) {
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] != i) return false;
    return true;
}

std::optional<Preview> preview(Reorder* r, const Scope& scope, std::size_t n, Point pointer) {
    if (!r || r->finished || r->over_pane || !same_scope(r->scope, scope) || r->slots.size() != n || r->dragged >= n)
        return std::nullopt;
    const bool hz = r->horizontal;
    const std::size_t d = r->dragged;
    const float lead = (hz ? pointer.x - r->grab.x : pointer.y - r->grab.y);
    const float trail = lead + extent(r->slots[d], hz);
    std::size_t target = 0;
    // The target is the number of other items the dragged one has passed. Its leading edge is
    // tested against items before it and its trailing edge against those after. With 100 wide
    // slots at 0, 106 and 212, dragging item 0 to 60 puts its trailing edge at 160, past the
    // centre 156, so the target is 1. Zero-size items before it still count, which keeps the
    // target a valid index among all n items.
    for (std::size_t i = 0; i < n; ++i) {
        if (i == d) continue;
        const float size = extent(r->slots[i], hz);
        const float centre = along(r->slots[i], hz) + size * 0.5f;
        if (i < d && (size <= 0 || lead >= centre)) ++target;
        if (i > d && size > 0 && trail > centre) ++target;
    }
    const std::size_t previous = r->target;
    if (target != previous) {
        r->target = target;
        ++r->generation;
        r->slide.assign(n, 0.f);
        // Old place minus new place, so an item drawn with this offset starts where it last stood.
        // In the example above item 1 goes from 0 to -106, giving a slide of 106.
        for (std::size_t k = 0; k < n; ++k) r->slide[k] = r->displacement(k, previous) - r->displacement(k, target);
    }
    Preview p;
    p.order = moved_order(n, d, target);
    p.offsets.assign(n, 0.f);
    // Only the call that changes the target returns the jumps; later calls return zeros with the
    // same generation, while the distances stay in the drag's slide.
    if (target != previous) p.offsets = r->slide;
    p.target = target;
    p.dragged = d;
    p.generation = r->generation;
    float clamped = lead;
    std::optional<std::size_t> first, last;
    for (std::size_t k = 0; k < n; ++k)
        if (extent(r->slots[k], hz) > 0) {
            if (!first) first = k;
            last = k;
        }
    if (first) {
        const float lo = along(r->slots[*first], hz);
        // The dragged item stays between the first and last visible slots. The max keeps hi from
        // falling below lo, which std::clamp requires.
        const float hi = std::max(lo, along(r->slots[*last], hz) + extent(r->slots[*last], hz) - extent(r->slots[d], hz));
        clamped = std::clamp(lead, lo, hi);
    }
    // The offset is measured from the item's slot in the previewed order, not from where it began:
    // at 60 with target 1 it is 60 - (0 + 106) = -46.
    p.drag_offset = clamped - (along(r->slots[d], hz) + r->displacement(d, target));
    return p;
}

Reorder make_reorder(Scope scope, std::vector<Bounds> slots, std::size_t at, Point grab, Point start, float gap,
                     bool horizontal, std::optional<lorv_app::window::model::TabId> tab) {
    Reorder r;
    r.scope = std::move(scope);
    r.slots = std::move(slots);
    // Starting the target at the item's own index means a preview without movement reports no
    // change.
    r.dragged = r.target = at;
    r.grab = grab;
    r.start = start;
    r.gap = gap;
    r.horizontal = horizontal;
    r.tab_drag = tab.has_value();
    if (tab) r.tab_id = *tab;
    return r;
}

void begin_reorder(std::optional<Reorder>& cell, Reorder r) {
    // Returning here keeps the running drag's target, generation and pending order, which
    // assigning r would reset. A finished drag is replaced even when all else matches.
    if (cell && !cell->finished && cell->tab_drag == r.tab_drag && same_scope(cell->scope, r.scope) &&
        cell->dragged == r.dragged && cell->tab_id == r.tab_id)
        return;
    cell = std::move(r);
}

void set_pending(Reorder* r, const Scope& scope, std::vector<std::size_t> order) {
    // Without a drag, or with one of another scope, the order is dropped.
    if (r && same_scope(r->scope, scope)) r->pending = std::move(order);
}

}  // namespace lorv_app::tab_strip
