#include "lorv_app/pane_tree/drop_zone.hpp"

#include <algorithm>

namespace lorv_app::pane_tree {

namespace {

// The outer band along a side of the area: 15 % of the touching leaf's
// extent, at least 32 and at most 120 pixels deep.
constexpr float kBandShare = 0.15f, kBandMin = 32, kBandMax = 120;
constexpr float kCentreLow = 0.33f, kCentreHigh = 0.67f;

std::optional<std::size_t> index_of(const Pane& tree, EntityId id) {
    auto leaves = tree.leaves();
    for (std::size_t i = 0; i < leaves.size(); ++i)
        if (leaves[i].id() == id) return i;
    return std::nullopt;
}

// The share a new full-length slice takes beside k slices along an axis.
float slice_share(std::size_t k) { return k >= 2 ? 1.0f / float(k + 1) : 0.5f; }

Pane outer_split(Axis axis, Dir side, Pane newcomer, Pane rest, float g) {
    return is_before(side) ? Pane::split_node(axis, std::move(newcomer), std::move(rest), g)
                           : Pane::split_node(axis, std::move(rest), std::move(newcomer), 1 - g);
}

}  // namespace

bool Quad::is_flush(const Quad& leaf, const Quad& area, Dir side) {
    switch (side) {
        case Dir::Left: return leaf.x <= area.x + 1;
        case Dir::Right: return leaf.x + leaf.w >= area.x + area.w - 1;
        case Dir::Up: return leaf.y <= area.y + 1;
        case Dir::Down: return leaf.y + leaf.h >= area.y + area.h - 1;
    }
    return false;
}

std::optional<IndexZone> zone_at(const Quad& a, const std::vector<Quad>& leaves, float px, float py) {
    if (!(a.w > 0 && a.h > 0)) return std::nullopt;
    if (px < a.x || px > a.x + a.w || py < a.y || py > a.y + a.h) return std::nullopt;
    if (leaves.empty()) return std::nullopt;
    const float x = std::max(std::min(px, a.x + a.w - 0.5f), a.x);
    const float y = std::max(std::min(py, a.y + a.h - 0.5f), a.y);
    std::optional<std::size_t> hit;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const Quad& r = leaves[i];
        if (r.x <= x && x < r.x + r.w && r.y <= y && y < r.y + r.h) {
            hit = i;
            break;
        }
    }
    if (!hit) return std::nullopt;
    const Quad& r = leaves[*hit];
    if (!(r.w > 0 && r.h > 0)) return std::nullopt;
    const float fx = (x - r.x) / r.w, fy = (y - r.y) / r.h;
    if (fx > kCentreLow && fx < kCentreHigh && fy > kCentreLow && fy < kCentreHigh)
        return IndexZone{typename IndexZone::Centre{*hit}};
    const float dists[4] = {fx, 1 - fx, fy, 1 - fy};
    int side = 0;
    for (int i = 1; i < 4; ++i)
        if (dists[i] < dists[side]) side = i;
    const Dir dir = static_cast<Dir>(side);
    float d = 0, extent = 0;
    switch (dir) {
        case Dir::Left:
            d = x - r.x;
            extent = r.w;
            break;
        case Dir::Right:
            d = r.x + r.w - x;
            extent = r.w;
            break;
        case Dir::Up:
            d = y - r.y;
            extent = r.h;
            break;
        case Dir::Down:
            d = r.y + r.h - y;
            extent = r.h;
            break;
    }
    if (Quad::is_flush(r, a, dir) && d <= std::min(kBandMax, std::max(kBandMin, kBandShare * extent)))
        return IndexZone{typename IndexZone::Outer{dir}};
    return IndexZone{typename IndexZone::Beside{*hit, dir}};
}

std::vector<Quad> leaf_bounds(const Pane& pane, const Quad& area) {
    std::vector<std::pair<PaneSlot, Rect>> rects;
    pane.collect_rects({0, 0, 1, 1}, rects);
    std::vector<Quad> out;
    out.reserve(rects.size());
    for (const auto& [slot, r] : rects)
        out.push_back({area.x + r.x * area.w, area.y + r.y * area.h, r.w * area.w, r.h * area.h});
    return out;
}

std::optional<SlotZone> map_zone(const IndexZone& zone, const std::vector<PaneSlot>& slots) {
    if (const auto* o = std::get_if<IndexZone::Outer>(&zone.v)) return SlotZone{SlotZone::Outer{o->side}};
    if (const auto* b = std::get_if<IndexZone::Beside>(&zone.v)) {
        if (b->target >= slots.size()) return std::nullopt;
        return SlotZone{SlotZone::Beside{slots[b->target], b->side}};
    }
    const auto& c = std::get<IndexZone::Centre>(zone.v);
    if (c.target >= slots.size()) return std::nullopt;
    return SlotZone{SlotZone::Centre{slots[c.target]}};
}

bool apply_drop(Pane& tree, EntityId dragged, const SlotZone& zone) {
    if (const auto* o = std::get_if<SlotZone::Outer>(&zone.v)) {
        std::optional<PaneSlot> slot;
        for (const auto& s : tree.leaves())
            if (s.id() == dragged) slot = s;
        if (!slot) return false;
        Pane rest = tree.shallow_clone();
        if (rest.close_leaf(dragged) != CloseResult::Closed) return false;
        const Axis axis = axis_of(o->side);
        const float g = slice_share(rest.slices_along(axis));
        Pane next = outer_split(axis, o->side, Pane(std::move(*slot)), std::move(rest), g);
        if (next.same_layout(tree) || next.depth() > kMaxSplitDepth) return false;
        tree = std::move(next);
        return true;
    }
    if (const auto* b = std::get_if<SlotZone::Beside>(&zone.v)) {
        if (b->target.id() == dragged) return false;
        return tree.move_leaf_beside(dragged, b->target.id(), b->side);
    }
    const auto& c = std::get<SlotZone::Centre>(zone.v);
    if (c.target.id() == dragged) return false;
    auto i = index_of(tree, dragged), j = index_of(tree, c.target.id());
    if (!i || !j) return false;
    return tree.swap_leaf_indices(*i, *j);
}

std::optional<Pane> graft(Pane& target, Pane source, const SlotZone& zone) {
    if (const auto* o = std::get_if<SlotZone::Outer>(&zone.v)) {
        if (!source.first_leaf() || target.is_empty()) return source;
        const Axis axis = axis_of(o->side);
        const float g = slice_share(target.slices_along(axis));
        if (std::max(source.depth(), target.depth()) + 1 > kMaxSplitDepth) return source;
        Pane rest = std::move(target);
        target = outer_split(axis, o->side, std::move(source), std::move(rest), g);
        return std::nullopt;
    }
    if (const auto* b = std::get_if<SlotZone::Beside>(&zone.v))
        return target.graft_beside(b->target.id(), std::move(source), b->side);
    return source;
}

namespace {
std::optional<Quad> bounding(const Pane& placed, const std::vector<PaneSlot>& wanted, const Quad& area) {
    std::vector<std::pair<PaneSlot, Rect>> rects;
    placed.collect_rects({0, 0, 1, 1}, rects);
    const auto quads = leaf_bounds(placed, area);
    std::optional<Quad> out;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const bool is_wanted = std::any_of(wanted.begin(), wanted.end(),
                                           [&](const PaneSlot& s) { return s.id() == rects[i].first.id(); });
        if (!is_wanted) continue;
        const Quad& q = quads[i];
        if (!out) {
            out = q;
            continue;
        }
        const float x0 = std::min(out->x, q.x), y0 = std::min(out->y, q.y);
        const float x1 = std::max(out->x + out->w, q.x + q.w), y1 = std::max(out->y + out->h, q.y + q.h);
        out = Quad{x0, y0, x1 - x0, y1 - y0};
    }
    return out;
}
}  // namespace

std::optional<Quad> graft_landing(const Pane& target, const Pane& source, const SlotZone& zone, const Quad& area) {
    const auto wanted = source.leaves();
    Pane copy = target.deep_clone();
    if (graft(copy, source.deep_clone(), zone)) return std::nullopt;
    return bounding(copy, wanted, area);
}

std::optional<Quad> drop_landing(const Pane& tree, EntityId dragged, const SlotZone& zone, const Quad& area) {
    Pane copy = tree.deep_clone();
    if (!apply_drop(copy, dragged, zone)) return std::nullopt;
    std::vector<PaneSlot> wanted;
    for (const auto& s : copy.leaves())
        if (s.id() == dragged) wanted.push_back(s);
    return bounding(copy, wanted, area);
}

}  // namespace lorv_app::pane_tree
