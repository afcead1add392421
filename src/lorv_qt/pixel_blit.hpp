#pragma once
// Pixels written straight into an image: coverage glyphs and solid
// rectangles. A glyph run's few visible glyphs (an echoed key, a blinking
// cursor's cell) cost a pass over their tiles, not a layer image, a second
// painter and three compositions; a cell's background costs a loop over its
// pixels, not a painter's state and span functions.

#include <QImage>
#include <QPainter>
#include <QRect>

#include <cstdint>
#include <optional>

#include "lorv_text/atlas.hpp"

namespace lorv::qt {

// Where pixels go: premultiplied 32-bit pixels, the part of them that
// may change (device pixels), and how far the glyphs' device positions move
// to land in them.
struct BlitTarget {
    std::uint32_t* pixels = nullptr;
    qsizetype stride = 0;  // in pixels
    QRect clip;
    QPoint offset;
    // What every written pixel is ORed with: an opaque alpha for an image
    // without one (as the painter keeps it).
    std::uint32_t alpha_fill = 0;
};

// The device rectangle with these edges, each rounded to the nearest whole
// pixel: how the raster engine keeps a rectangular clip under a transform
// that only scales and moves, so the pixels written straight are the ones
// the painter would write.
QRect rounded_edges(double left, double top, double right, double bottom);

// The target for glyphs painted with `painter` in device pixels scaled by
// `1 / scale`, when the painter draws into a 32-bit image, only moves by
// whole device pixels, composes source over and clips to a rectangle
// (`rectangular_clip`); nothing otherwise, and the painter draws them.
std::optional<BlitTarget> blit_target(QPainter& painter, float scale, bool rectangular_clip);

// The colour a run's coverage is tinted with: premultiplied ARGB with the
// run's opacity in its alpha.
std::uint32_t premultiplied(const QColor& color, double opacity);

// Composes one coverage tile, tinted with `colour` (from `premultiplied`),
// at device position (x, y) source over the target, within its clip.
void blit_coverage(const BlitTarget& target, const text::AtlasTexture& texture, const text::AtlasTile& tile, int x,
                   int y, std::uint32_t colour);

// Fills the device rectangle `rect` (moved by the target's offset) with
// `colour` (from `premultiplied`) within the target's clip: source over, or
// replacing what is there when `replace`.
void fill_solid(const BlitTarget& target, QRect rect, std::uint32_t colour, bool replace = false);
// The same for a rectangle whose edges may fall inside pixels, source over:
// an edge pixel takes the colour by how much of it the rectangle covers,
// as the painter's antialiasing gives it.
void fill_solid(const BlitTarget& target, const QRectF& rect, std::uint32_t colour);

}  // namespace lorv::qt
