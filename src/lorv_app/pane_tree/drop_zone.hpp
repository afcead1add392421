#pragma once
// Where a dragged pane lands on a tab's pane area: against a side of the
// whole area, against a side of one leaf, or in a leaf's middle (the two
// swap); and the tree edits a drop makes. Every refusal is silent and leaves
// the trees as they were.

#include <optional>
#include <variant>
#include <vector>

#include "lorv_app/pane_tree/tree.hpp"

namespace lorv_app::pane_tree {

// A rectangle in window pixels.
struct Quad {
    float x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Quad&) const = default;
    // The leaf touches that side of the area, within one pixel.
    static bool is_flush(const Quad& leaf, const Quad& area, Dir side);
};

template <class T>
struct DropZone {
    struct Outer {
        Dir side;
        bool operator==(const Outer&) const = default;
    };
    struct Beside {
        T target;
        Dir side;
        bool operator==(const Beside&) const = default;
    };
    struct Centre {
        T target;
        bool operator==(const Centre&) const = default;
    };
    std::variant<Outer, Beside, Centre> v;
    bool operator==(const DropZone&) const = default;
};

using IndexZone = DropZone<std::size_t>;
using SlotZone = DropZone<PaneSlot>;

// What a pane drag carries; its preview under the pointer draws nothing
// (the pane area draws where the pane would land).
struct DragPane {
    EntityId pane = 0;
};

// The window's drag state: the pane being dragged and the zone last found
// under the pointer.
struct DragState {
    std::optional<EntityId> pane;
    std::optional<IndexZone> zone;
};

std::optional<IndexZone> zone_at(const Quad& area, const std::vector<Quad>& leaves, float px, float py);
std::vector<Quad> leaf_bounds(const Pane& pane, const Quad& area);
std::optional<SlotZone> map_zone(const IndexZone& zone, const std::vector<PaneSlot>& slots);

// Moves a pane inside its own tab; true when the tree changed.
bool apply_drop(Pane& tree, EntityId dragged, const SlotZone& zone);
// Places a whole other tree into the target; the source comes back when it
// was not placed.
std::optional<Pane> graft(Pane& target, Pane source, const SlotZone& zone);
// Where the source would land, the real trees untouched.
std::optional<Quad> graft_landing(const Pane& target, const Pane& source, const SlotZone& zone, const Quad& area);
// Where the dragged pane would land if dropped in `zone`.
std::optional<Quad> drop_landing(const Pane& tree, EntityId dragged, const SlotZone& zone, const Quad& area);

}  // namespace lorv_app::pane_tree
