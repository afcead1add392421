/*
 * Finds the neighbour of a pane by geometry, then prefers a remembered pane when it borders the
 * same edge no farther away. Each successful move records its own way back, which a later move in
 * the opposite direction reads. Distances are fractions of the tab, as the panes are laid out in a
 * unit square.
 */
#include "lorv_app/window/model/focus_dir.hpp"

#include <algorithm>
#include <set>

namespace lorv_app::window::model {

namespace {

constexpr float kTolerance = 0.0001f;

using pane_tree::Rect;

// Signed distance between the facing edges, negative when `r` reaches past that edge of `f`. With
// `f.x` 0.5 and `r` spanning 0 to 0.5, Left gives 0.
float gap_of(const Rect& f, const Rect& r, Dir d) {
    switch (d) {
        case Dir::Left: return f.x - (r.x + r.w);
        case Dir::Right: return r.x - (f.x + f.w);
        case Dir::Up: return f.y - (r.y + r.h);
        case Dir::Down: return r.y - (f.y + f.h);
    }
    return 0;
}

float overlap_of(const Rect& f, const Rect& r, Dir d) {
    float o = 0;
    if (d == Dir::Left || d == Dir::Right)
        o = std::min(f.y + f.h, r.y + r.h) - std::max(f.y, r.y);
    else
        o = std::min(f.x + f.w, r.x + r.w) - std::max(f.x, r.x);
    return std::max(o, 0.0f);
}

}  // namespace

std::optional<PaneSlot> directional_target(Tab& tab, EntityId from, Dir d) {
    std::vector<std::pair<PaneSlot, Rect>> rects;
    tab.pane.collect_rects(Rect{0, 0, 1, 1}, rects);
    std::optional<std::size_t> j;
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (rects[i].first.id() == from) j = i;
    if (!j) return std::nullopt;
    const auto nearest = Pane::ranked_neighbor(rects, *j, d);
    if (!nearest) return std::nullopt;

    std::optional<std::size_t> target;
    if (auto it = tab.focus_memory.find({from, d}); it != tab.focus_memory.end()) {
        for (std::size_t i = 0; i < rects.size(); ++i) {
            if (i == *j || rects[i].first.id() != it->second) continue;
            const Rect& f = rects[*j].second;
            const Rect& r = rects[i].second;
            const float gap = gap_of(f, r, d);
            // The layout may have changed since the entry was written, so the remembered pane must
            // still share part of the edge and lie no farther than the nearest one.
            if (overlap_of(f, r, d) > kTolerance && gap >= -kTolerance && gap <= nearest->second + kTolerance)
                target = i;
            break;
        }
    }
    if (!target) target = nearest->first;

    std::set<EntityId> present;
    for (const auto& [slot, _] : rects) present.insert(slot.id());
    std::erase_if(tab.focus_memory, [&](const auto& entry) {
        return !present.contains(entry.first.first) || !present.contains(entry.second);
    });
    const PaneSlot& landed = rects[*target].first;
    // Right from A to B stores {B, Left} -> A, so Left from B can return to A.
    tab.focus_memory[{landed.id(), pane_tree::opposite(d)}] = from;
    return landed;
}

}  // namespace lorv_app::window::model
