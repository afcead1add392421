#pragma once
// Box-drawing, block-element and prompt-separator glyphs drawn from the
// cell's geometry instead of the font, so that they reach the cell edges
// and join from cell to cell. Rectangle edges sit on the device-pixel grid;
// arcs, diagonals and separators are paths.

#include <optional>
#include <variant>
#include <vector>

#include "lorv_ui/geometry.hpp"
#include "lorv_ui/scene.hpp"

namespace lorv_app::terminal::grid {

struct Rect {
    lorv::ui::Bounds bounds;
};
// A rectangle painted at a fraction of the foreground's alpha.
struct Shade {
    lorv::ui::Bounds bounds;
    float factor = 1;
};
using Path = lorv::ui::Path;
using Ink = std::variant<Rect, Shade, Path>;

// The shapes of one character of U+2500 to U+259F in the cell (x, y, w, h)
// at `scale` device pixels per pixel; nothing for any other character.
std::optional<std::vector<Ink>> glyph(char32_t c, lorv::ui::Bounds cell, float scale);

// The eight filled prompt separators (U+E0B0 to U+E0BE, even code points).
bool is_separator(char32_t c);
// Their shapes: with an opaque foreground first the partly covered device
// column at the flat edge, then the triangle or half disc.
std::vector<Ink> separator(char32_t c, lorv::ui::Bounds cell, float scale, float fg_alpha);

}  // namespace lorv_app::terminal::grid
