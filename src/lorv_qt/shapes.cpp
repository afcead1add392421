/*
 * Builds Qt paths and brushes from the scene's shapes and paints nothing itself. Boxes and borders
 * share one outline routine: radii are clamped to the box, turned into a width and height per
 * corner, then traced as lines and arcs. No function keeps state between calls, and an empty box
 * or a line without width gives an empty path.
 */
#include "lorv_qt/shapes.hpp"

#include "lorv_qt/convert.hpp"

#include <QLinearGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace lorv::qt {

namespace {

// Elliptical corner radii in the order top-left, top-right, bottom-right,
// bottom-left.
using EllipseRadii = std::array<QSizeF, 4>;

// Traces the outline clockwise from the end of the top-left corner. A corner with either radius at
// zero is drawn square. The radii are not checked against the box, so callers must pass ones that
// fit.
QPainterPath elliptical_box(const QRectF& r, const EllipseRadii& c) {
    QPainterPath path;
    if (r.isEmpty()) return path;
    auto round = [](QSizeF s) { return s.width() > 0 && s.height() > 0; };
    const auto& [tl, tr, br, bl] = c;
    double left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();

    path.moveTo(left + (round(tl) ? tl.width() : 0), top);
    if (round(tr)) {
        path.lineTo(right - tr.width(), top);
        // arcTo takes the rectangle of the whole ellipse, hence twice the radii, and counts angles
        // counter-clockwise from the right. Starting at 90 and sweeping -90 goes from the top of
        // the ellipse to its right side.
        path.arcTo(QRectF(right - 2 * tr.width(), top, 2 * tr.width(), 2 * tr.height()), 90, -90);
    } else {
        path.lineTo(right, top);
    }
    if (round(br)) {
        path.lineTo(right, bottom - br.height());
        path.arcTo(QRectF(right - 2 * br.width(), bottom - 2 * br.height(), 2 * br.width(), 2 * br.height()), 0, -90);
    } else {
        path.lineTo(right, bottom);
    }
    if (round(bl)) {
        path.lineTo(left + bl.width(), bottom);
        path.arcTo(QRectF(left, bottom - 2 * bl.height(), 2 * bl.width(), 2 * bl.height()), 270, -90);
    } else {
        path.lineTo(left, bottom);
    }
    if (round(tl)) {
        path.lineTo(left, top + tl.height());
        path.arcTo(QRectF(left, top, 2 * tl.width(), 2 * tl.height()), 180, -90);
    } else {
        path.lineTo(left, top);
    }
    path.closeSubpath();
    return path;
}

EllipseRadii circular(const ui::CornerRadii& r) {
    return {QSizeF(r.top_left, r.top_left), QSizeF(r.top_right, r.top_right),
            QSizeF(r.bottom_right, r.bottom_right), QSizeF(r.bottom_left, r.bottom_left)};
}

}  // namespace

QPainterPath rounded_box(const ui::Bounds& bounds, const ui::CornerRadii& radii) {
    if (bounds.empty()) return {};
    return elliptical_box(to_qrect(bounds), circular(ui::clamp_radii(radii, bounds.size)));
}

QPainterPath border_ring(const ui::Bounds& bounds, const ui::CornerRadii& radii, const ui::EdgeWidths& widths) {
    if (bounds.empty()) return {};
    // A negative width counts as no border on that side, so the inner box never grows past the
    // outer one.
    auto w = [](float v) { return std::max(v, 0.f); };
    float top = w(widths.top), right = w(widths.right), bottom = w(widths.bottom), left = w(widths.left);
    ui::CornerRadii r = ui::clamp_radii(radii, bounds.size);

    QPainterPath ring = elliptical_box(to_qrect(bounds), circular(r));
    QRectF inner(bounds.left() + left, bounds.top() + top, bounds.size.width - left - right,
                 bounds.size.height - top - bottom);
    // When the borders use up the width or height there is no hole, and the ring is the whole box.
    if (inner.width() > 0 && inner.height() > 0) {
        // With radius 8, left width 2 and top width 4, the inner corner is an ellipse of radii 6
        // by 4. A border wider than the radius gives 0, which makes the inner corner square.
        auto shrink = [](float radius, float a, float b) {
            return QSizeF(std::max(radius - a, 0.f), std::max(radius - b, 0.f));
        };
        EllipseRadii inner_radii{shrink(r.top_left, left, top), shrink(r.top_right, right, top),
                                 shrink(r.bottom_right, right, bottom), shrink(r.bottom_left, left, bottom)};
        ring.addPath(elliptical_box(inner, inner_radii));
    }
    // Both outlines run clockwise, so a winding fill would paint the hole too.
    ring.setFillRule(Qt::OddEvenFill);
    return ring;
}

QBrush fill_brush(const ui::Fill& fill, const QRectF& box) {
    switch (fill.kind) {
        case ui::Fill::Kind::None: return Qt::NoBrush;
        case ui::Fill::Kind::Solid: return QBrush(to_qcolor(fill.color));
        case ui::Fill::Kind::Gradient: break;
    }
    const auto& g = fill.gradient;
    if (g.stops.empty()) return Qt::NoBrush;
    if (g.stops.size() == 1) return QBrush(to_qcolor(g.stops.front().color));

    double angle = g.angle_deg * std::numbers::pi / 180.0;
    double dx = std::sin(angle), dy = -std::cos(angle);
    // Half the box's extent along the gradient direction. For a 100 by 50 box at 90° this is 50,
    // so the line runs from the left edge to the right one.
    double half = (std::fabs(box.width() * dx) + std::fabs(box.height() * dy)) / 2;
    QPointF c = box.center();
    QLinearGradient lg(c - QPointF(dx, dy) * half, c + QPointF(dx, dy) * half);
    // Stops must rise; an out-of-order stop takes the position of the one
    // before it, as CSS does.
    double last = 0;
    for (const auto& stop : g.stops) {
        // The last position is itself capped at 1, which keeps the clamp's bounds in order.
        // Positions 0.6 then 0.3 both land on 0.6.
        double pos = std::clamp(double(stop.position), last, 1.0);
        lg.setColorAt(pos, to_qcolor(stop.color));
        last = pos;
    }
    return QBrush(lg);
}

QPainterPath wavy_line(float x, float top, float width, float thickness) {
    QPainterPath path;
    // Written as a negation so that a NaN width also returns the empty path.
    if (!(width > 0)) return path;
    float t = std::max(thickness, 0.5f);
    float amplitude = std::max(1.5f * t, 1.5f);
    float half_wave = std::max(3 * t, 3.f);
    // Leaves room above the crest for half the stroke. With thickness 2 the amplitude is 3 and the
    // middle is top + 4, so crests reach top + 1 and their stroke touches top.
    float mid = top + amplitude + t / 2;
    path.moveTo(x, mid);
    bool up = true;
    for (float at = x; at < x + width; at += half_wave) {
        // A quadratic curve gets only halfway to its control point, so the control sits at twice
        // the amplitude.
        float peak = up ? mid - 2 * amplitude : mid + 2 * amplitude;
        path.quadTo(at + half_wave / 2, peak, at + half_wave, mid);
        up = !up;
    }
    return path;
}

QPainterPath to_qpath(const ui::Path& p) {
    QPainterPath path;
    for (const auto& c : p.commands) {
        switch (c.kind) {
            case ui::PathCommand::Kind::MoveTo: path.moveTo(to_qpoint(c.to)); break;
            case ui::PathCommand::Kind::LineTo: path.lineTo(to_qpoint(c.to)); break;
            case ui::PathCommand::Kind::QuadTo: path.quadTo(to_qpoint(c.control1), to_qpoint(c.to)); break;
            case ui::PathCommand::Kind::CubicTo:
                path.cubicTo(to_qpoint(c.control1), to_qpoint(c.control2), to_qpoint(c.to));
                break;
            case ui::PathCommand::Kind::Close: path.closeSubpath(); break;
        }
    }
    // QPainterPath defaults to odd-even, which would cut holes where a path overlaps itself in the
    // same direction.
    path.setFillRule(Qt::WindingFill);
    return path;
}

}  // namespace lorv::qt
