/*
 * Draws on an image by writing its pixels directly, and begins a QPainter on it only once
 * painter() is called; a canvas can also be built over a painter that exists already. The clips
 * are kept in clips_ either way, so a painter begun late can be given those pushed before it. Once
 * there is a painter, fill_directly refuses and direct leaves the decision to blit_target.
 */
#include "lorv_qt/canvas.hpp"

#include "lorv_qt/convert.hpp"
#include "lorv_qt/shapes.hpp"
#include "lorv_ui/log.hpp"

#include <cmath>

namespace lorv::qt {

namespace {

void set_up(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
}

// The tolerance absorbs the rounding of a float scale: 10 times 1.1f is about 11.0000002 and still
// counts as whole.
bool whole(double v) { return std::abs(v - std::round(v)) < 1e-4; }

// A logical clip in device pixels as the painter keeps it; its edges are
// summed in double, as the painter's rectangles do.
QRect rounded_device(const ui::Bounds& b, float scale) {
    const QRectF r = to_qrect(b);
    return rounded_edges(r.left() * scale, r.top() * scale, r.right() * scale, r.bottom() * scale);
}

}  // namespace

Canvas::Canvas(QImage& image, QPoint origin, float scale)
    : image_(&image), origin_(origin), scale_(scale > 0 ? scale : 1) {
    // The ratio is the painter's, should one be begun; set before the
    // pixels are taken, as setting it may detach the image.
    image.setDevicePixelRatio(scale_);
    const auto format = image.format();
    // In other formats pixels_ is not set here, so direct gives no target and the drawing has to
    // go through the painter.
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied) {
        pixels_ = reinterpret_cast<std::uint32_t*>(image.bits());
        if (format == QImage::Format_RGB32) alpha_fill_ = 0xff000000u;
    }
}

Canvas::Canvas(QPainter& painter, float scale) : painter_(&painter), scale_(scale > 0 ? scale : 1) {
    set_up(painter);
}

void Canvas::begin_painter() {
    own_.emplace(image_);
    painter_ = &*own_;
    if (!painter_->isActive()) ui::log_warn("a painter could not begin on a {}x{} frame", image_->width(), image_->height());
    // The origin is in device pixels but the painter works in logical units: an origin of 30 at
    // scale 1.5 moves it by 20.
    if (!origin_.isNull()) painter_->translate(-origin_.x() / scale_, -origin_.y() / scale_);
    set_up(*painter_);
    // Each clip gets a save of its own, matching the restore in pop_clip. Origin and hints are set
    // before the first save, so they survive every restore.
    for (const Clip& c : clips_) {
        painter_->save();
        clip_painter(*painter_, c.push);
    }
}

QPainter& Canvas::painter() {
    if (!painter_) begin_painter();
    return *painter_;
}

qreal Canvas::opacity() const { return painter_ ? painter_->opacity() : 1.0; }

void Canvas::clip_painter(QPainter& painter, const ui::ClipPush& clip) {
    if (ui::any_nonzero(clip.corner_radii))
        painter.setClipPath(rounded_box(clip.bounds, clip.corner_radii), Qt::IntersectClip);
    else
        painter.setClipRect(to_qrect(clip.bounds), Qt::IntersectClip);
}

void Canvas::push_clip(const ui::ClipPush& clip) {
    Clip c;
    c.push = clip;
    // Each entry sums up those below it: a plain clip inside a rounded one still counts as
    // rounded, and the device box is the intersection, so only the last entry needs to be read.
    c.rounded = ui::any_nonzero(clip.corner_radii) || (!clips_.empty() && clips_.back().rounded);
    c.device = rounded_device(clip.bounds, scale_);
    if (!clips_.empty()) c.device &= clips_.back().device;
    clips_.push_back(c);
    if (painter_) {
        painter_->save();
        clip_painter(*painter_, clip);
    }
}

void Canvas::pop_clip() {
    if (clips_.empty()) {
        ui::log_warn("clip popped without a push, ignored");
        return;
    }
    clips_.pop_back();
    if (painter_) painter_->restore();
}

// No value means unclipped, while an empty rectangle means everything is clipped away. Rounded
// corners are not reflected in the box.
std::optional<QRect> Canvas::clip_box() const {
    if (clips_.empty()) return std::nullopt;
    return clips_.back().device;
}

std::optional<BlitTarget> Canvas::direct() {
    const bool rectangular = clips_.empty() || !clips_.back().rounded;
    if (painter_) return blit_target(*painter_, scale_, rectangular);
    if (!pixels_ || !rectangular) return std::nullopt;
    BlitTarget out;
    out.pixels = pixels_;
    out.stride = image_->bytesPerLine() / 4;
    out.offset = -origin_;
    out.clip = QRect(QPoint(0, 0), image_->size());
    // Clip boxes are in the canvas's device pixels. With an origin of (30, 5), one starting there
    // starts at pixel (0, 0) of the image.
    if (!clips_.empty()) out.clip &= clips_.back().device.translated(-origin_);
    out.alpha_fill = alpha_fill_;
    return out;
}

// False means nothing was drawn, and the caller has to use the painter.
bool Canvas::fill_directly(const QRectF& rect, const QColor& colour, qreal opacity, bool replace) {
    if (painter_ || !pixels_) return false;
    const double left = rect.left() * scale_, top = rect.top() * scale_;
    const double right = rect.right() * scale_, bottom = rect.bottom() * scale_;
    const bool on_pixels = whole(left) && whole(top) && whole(right) && whole(bottom);
    // Replacing what is under an edge that falls inside a pixel blends it:
    // left to the painter.
    if (replace && !on_pixels) return false;
    auto target = direct();
    if (!target) return false;
    if (!on_pixels) {
        fill_solid(*target, QRectF(left, top, right - left, bottom - top), premultiplied(colour, opacity));
        return true;
    }
    // Rounded rather than truncated, as an edge at 10.99995 passes for whole and has to become 11.
    const QRect device(int(std::lround(left)), int(std::lround(top)), int(std::lround(right - left)),
                       int(std::lround(bottom - top)));
    fill_solid(*target, device, premultiplied(colour, opacity), replace);
    return true;
}

}  // namespace lorv::qt
