#pragma once
// Coverage glyphs composed straight into the pixels of an image: a glyph
// run's few visible glyphs (an echoed key, a blinking cursor's cell) cost a
// pass over their tiles, not a layer image, a second painter and three
// compositions.

#include <QImage>
#include <QPainter>
#include <QRect>

#include <cstdint>
#include <optional>

#include "lorv_text/atlas.hpp"

namespace lorv::qt {

// Where coverage goes: premultiplied 32-bit pixels, the part of them that
// may change (device pixels), and how far the glyphs' device positions move
// to land in them.
struct BlitTarget {
    std::uint32_t* pixels = nullptr;
    qsizetype stride = 0;  // in pixels
    QRect clip;
    QPoint offset;
};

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

}  // namespace lorv::qt
