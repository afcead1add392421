#include "lorv_app/terminal/element/frame_hooks.hpp"

namespace lorv_app::terminal::element {

// Pictures are not drawn in the grid yet; the pane's own listeners handle
// the pointer.
ImageFrame collect_images(view::TerminalView&) { return {}; }
void paint_images(lorv::ui::Window&, ImageFrame&, const GridGeometry&, const GridSnapshot&, float) {}
void register_pointer_handlers(lorv::ui::Window&, view::TerminalView&, const GridGeometry&, lorv::ui::HitboxId,
                               lorv::ui::Bounds) {}

}  // namespace lorv_app::terminal::element
