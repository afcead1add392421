#pragma once
// The geometry the raster backend draws with: rounded boxes with a radius
// per corner, the ring of a per-side border, gradient brushes in the CSS
// angle convention, wavy underlines and the scene's paths.

#include "lorv_ui/color.hpp"
#include "lorv_ui/geometry.hpp"
#include "lorv_ui/scene.hpp"

#include <QBrush>
#include <QPainterPath>
#include <QRectF>

namespace lorv::qt {

// A box with circular corners; radii are clamped to half the shorter side.
QPainterPath rounded_box(const ui::Bounds& bounds, const ui::CornerRadii& radii);

// The border of a box drawn inside its bounds: the outer rounded box minus
// the inner one (each inner corner an ellipse whose radii shrink by the
// widths of the two sides meeting there). Filled with the odd-even rule.
QPainterPath border_ring(const ui::Bounds& bounds, const ui::CornerRadii& radii, const ui::EdgeWidths& widths);

// A brush for a fill over `box`: a colour, or a linear gradient whose line
// runs through the box's centre at the fill's angle (0° up, 90° right) and
// is long enough for the stops at 0 and 1 to reach the box's corners.
QBrush fill_brush(const ui::Fill& fill, const QRectF& box);

// A wave along [x, x + width] whose band starts at `top`, for a line of
// `thickness` (stroke it with that width).
QPainterPath wavy_line(float x, float top, float width, float thickness);

QPainterPath to_qpath(const ui::Path& path);

}  // namespace lorv::qt
