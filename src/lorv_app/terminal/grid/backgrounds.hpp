#pragma once
// The passes under and over the glyphs that need no font: cell
// backgrounds, the selection and search tints, and the underline kinds the
// glyph pass leaves out (double, dotted, dashed). Neighbouring cells of one
// colour are merged into one quad per run.

#include <span>

#include "lorv_app/terminal/grid/render_cell.hpp"
#include "lorv_ui/window.hpp"

namespace lorv_app::terminal::grid {

void paint_backgrounds(lorv::ui::Window& window, const GridGeometry& g, std::span<const RenderCell> cells);

enum class Highlight : std::uint8_t { Selection,
                                      Match,
                                      CurrentMatch };
// Runs that start at a cell of the layer and go on over such cells and
// spacers, filled with `tint`.
void paint_highlight(lorv::ui::Window& window, const GridGeometry& g, std::span<const RenderCell> cells,
                     Highlight layer, Hsla tint);

void paint_special_underlines(lorv::ui::Window& window, const GridGeometry& g, std::span<const RenderCell> cells,
                              float scale);

}  // namespace lorv_app::terminal::grid
