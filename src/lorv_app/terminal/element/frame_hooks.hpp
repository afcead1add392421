#pragma once
// The steps of a grid paint that belong to inline images and pointer
// handling, called by the element at their place in the paint order.

#include "lorv_app/terminal/element/render_cell.hpp"
#include "lorv_ui/window.hpp"

namespace lorv_app::terminal::view {
class TerminalView;
}

namespace lorv_app::terminal::element {

// What the image steps carry from before the cells are painted to after.
struct ImageFrame {};

// Takes the textures to release and the placements to draw.
ImageFrame collect_images(view::TerminalView& view);
// Draws the placements over the cells, then releases retired textures.
void paint_images(lorv::ui::Window& window, ImageFrame& frame, const GridGeometry& g, const GridSnapshot& snap,
                  float dim);
// Press, move and release on the grid for this frame.
void register_pointer_handlers(lorv::ui::Window& window, view::TerminalView& view, const GridGeometry& g,
                               lorv::ui::HitboxId hitbox, lorv::ui::Bounds bounds);

}  // namespace lorv_app::terminal::element
