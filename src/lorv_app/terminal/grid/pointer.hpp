#pragma once
// Pointer input on the grid. Every paint registers three window-level
// listeners (press, move, release) that decide whether an event goes to
// the program in the pane (mouse reporting), to the selection, or to
// focus. Moves and releases are heard anywhere in the window, so a
// selection dragged above or below the pane keeps following the pointer
// and scrolls the view; presses only count over the grid. Holding Shift
// gives every event to the selection even while the program reports the
// mouse.

#include <cstdint>

#include "lorv_app/terminal/grid/render_cell.hpp"
#include "lorv_ui/entity.hpp"
#include "lorv_ui/window.hpp"
#include "lorv_vt/selection.hpp"

namespace lorv_app::terminal::view {
class TerminalView;
}

namespace lorv_app::terminal::grid {

// What the listeners of one frame know of the grid.
struct PointerGrid {
    GridGeometry geometry;
    lorv::ui::Bounds bounds;  // the element's, for the auto-scroll edges
    lorv::ui::HitboxId hitbox = 0;
};

// The cell under a window position, clamped to the grid, and the half of
// the cell it is in.
struct PointerCell {
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    lorv_vt::Side side = lorv_vt::Side::Left;
    bool operator==(const PointerCell&) const = default;
};
PointerCell pointer_cell(const GridGeometry& g, lorv::ui::Point position);

// Lines beyond the element's top (positive) or bottom (negative) edge;
// 0 inside, edges included.
float drag_overshoot(const PointerGrid& grid, float y);

// The listeners of the view's TerminalView methods that pointer events
// need; a friend of the view.
struct GridPointer {
    static void register_handlers(lorv::ui::Window& window, lorv::ui::WeakEntity<view::TerminalView> view,
                                  const PointerGrid& grid);
};

}  // namespace lorv_app::terminal::grid
