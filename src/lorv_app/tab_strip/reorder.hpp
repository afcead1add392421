#pragma once
// One drag reorder of a window's tabs (in the strip or inside one sidebar
// section) or of the sidebar's groups. While the drag runs, every frame of
// the list asks for a preview: where the dragged item would land, the order
// to show, how far each item has just jumped (for its slide) and where the
// dragged item is drawn. Nothing changes in the window until the drop.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "lorv_core/layout/group_key.hpp"
#include "lorv_ui/geometry.hpp"
#include "lorv_app/window/model/session.hpp"

namespace lorv_app::tab_strip {

using lorv::ui::Bounds;
using lorv::ui::Point;
using lorv_core::layout::group_key::GroupKey;

// Custom keys compare by name; paths by their components, so a trailing
// "/" does not matter; no key equals only no key.
bool same_key(const std::optional<GroupKey>& a, const std::optional<GroupKey>& b);

struct StripScope {
    bool operator==(const StripScope&) const = default;
};
struct SectionScope {
    std::optional<GroupKey> key;
};
struct GroupsScope {
    bool operator==(const GroupsScope&) const = default;
};
using Scope = std::variant<StripScope, SectionScope, GroupsScope>;
bool same_scope(const Scope& a, const Scope& b);

struct Reorder {
    Scope scope = StripScope{};
    std::vector<Bounds> slots;  // the items' bounds when the drag began
    std::size_t dragged = 0;
    Point grab;   // pointer offset inside the dragged item
    Point start;  // pointer position when the drag began
    std::size_t target = 0;
    std::uint64_t generation = 0;
    float gap = 6;
    bool horizontal = true;
    bool tab_drag = true;
    lorv_app::window::model::TabId tab_id;
    bool over_pane = false;
    bool finished = false;
    std::optional<std::vector<std::size_t>> pending;
    std::optional<GroupKey> pending_group;  // a sidebar row dropped on another group
    // The slide distances of the last change of target, per item.
    std::vector<float> slide;

    float displacement(std::size_t item, std::size_t target_at) const;
};

// A drag of the item at `at` of `slots`, grabbed `grab` from its corner
// with the pointer at `start`; `tab` for tab drags.
Reorder make_reorder(Scope scope, std::vector<Bounds> slots, std::size_t at, Point grab, Point start, float gap,
                     bool horizontal, std::optional<lorv_app::window::model::TabId> tab);
// Puts the drag in the cell unless that very drag is already under way
// (its drag view is drawn every frame of the drag).
void begin_reorder(std::optional<Reorder>& cell, Reorder r);

struct Preview {
    std::vector<std::size_t> order;  // item indices in display order
    std::vector<float> offsets;      // per item index: the jump just made
    std::size_t target = 0;
    std::size_t dragged = 0;
    std::uint64_t generation = 0;
    float drag_offset = 0;
};

// None when no unfinished drag of this scope is under way, it hovers a
// pane, or the item count differs from the recorded slots. May move the
// stored target and raise the generation.
std::optional<Preview> preview(Reorder* state, const Scope& scope, std::size_t count, Point pointer);
// Replaces the pending order when the drag under way has this scope.
void set_pending(Reorder* state, const Scope& scope, std::vector<std::size_t> order);

// 0..n-1 with `from` taken out and put back at `to` (clamped).
std::vector<std::size_t> moved_order(std::size_t n, std::size_t from, std::size_t to);
bool is_identity(const std::vector<std::size_t>& order);

}  // namespace lorv_app::tab_strip
