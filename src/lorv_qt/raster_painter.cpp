/*
 * Paints a scene's primitives onto a canvas, each by the cheapest route that gives the right
 * pixels: straight writes where the canvas allows them, a QPainter otherwise. paint_scene()
 * replays the whole scene, paint_scene_area() repaints one rectangle and skips what cannot show in
 * it, and render_scene() paints into a new image. The scene is cleared first and then replayed
 * into RasterPainter, which takes its images from the cache and its clips from the canvas. Scene
 * geometry is in logical pixels and glyph positions are in device pixels, so the scale is applied
 * in different places. Clip pushes and pops must balance, and the painter enforces this down to
 * the depth it started at.
 */
#include "lorv_qt/raster_painter.hpp"

#include "lorv_qt/blur.hpp"
#include "lorv_qt/convert.hpp"
#include "lorv_ui/log.hpp"
#include "lorv_qt/shapes.hpp"
#include "lorv_text/atlas.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <cstring>

namespace lorv::qt {

namespace {

qreal unit(float opacity) { return std::clamp(double(opacity), 0.0, 1.0); }

// SourceIn replaces the mask's colour but keeps its shape, multiplying the mask's alpha by the
// colour's. Painting detaches the copy, so the cached mask keeps its own pixels.
QImage tinted(const QImage& mask, const QColor& color) {
    QImage out = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), color);
    return out;
}

// Where an image of `natural` size lands in `box`, and which part of it is
// shown, for each fit.
struct Placement {
    // In logical pixels; it may reach outside the box, and the caller clips it.
    QRectF target;
    // In the image's own pixels.
    QRectF source;
};

// `natural` must not be empty, as it divides; image() turns away images without pixels first. For
// a 200x200 image in a 100x50 box, sx is 0.5 and sy 0.25, which the cases below use.
Placement place(ui::ObjectFit fit, const QRectF& box, QSizeF natural) {
    QRectF whole(QPointF(0, 0), natural);
    double sx = box.width() / natural.width(), sy = box.height() / natural.height();
    switch (fit) {
        case ui::ObjectFit::Fill: return {box, whole};
        case ui::ObjectFit::Contain: {
            // The smaller scale lets the whole image fit: 0.25 gives 50x50, centred with 25 free
            // on the left and right.
            double s = std::min(sx, sy);
            QSizeF size = natural * s;
            QRectF target(QPointF(0, 0), size);
            target.moveCenter(box.center());
            return {target, whole};
        }
        case ui::ObjectFit::Cover: {
            // The larger scale fills the box and the image is cropped instead: 0.5 shows a 200x100
            // part of it, rows 50 to 150.
            double s = std::max(sx, sy);
            QRectF source(QPointF(0, 0), QSizeF(box.width() / s, box.height() / s));
            source.moveCenter(whole.center());
            return {box, source};
        }
        case ui::ObjectFit::None: {
            QRectF target(QPointF(0, 0), natural);
            target.moveCenter(box.center());
            return {target, whole};
        }
    }
    return {box, whole};
}

// Whether all of a quad that `clip` (logical pixels) shows is a plain
// rectangle of its background: no rounded corner and no border reaches into
// it (a key's echo in a window with rounded corners, inside a bordered pane).
bool plain_within(const ui::Quad& q, const QRectF& clip) {
    // A pixel's margin for the edges' antialiasing.
    const QRectF near = clip.adjusted(-1, -1, 1, 1);
    // Each rounded corner is tested as the square its radius spans. With a radius of 8 at (0, 0),
    // a clip starting at (8, 8) grows to start at (7, 7) and touches the square, so the quad is
    // not plain there; one starting at (20, 20) is clear of it.
    const QRectF b = to_qrect(q.bounds);
    const auto& r = q.corner_radii;
    const std::array<QRectF, 4> corners{QRectF(b.left(), b.top(), r.top_left, r.top_left),
                                        QRectF(b.right() - r.top_right, b.top(), r.top_right, r.top_right),
                                        QRectF(b.right() - r.bottom_right, b.bottom() - r.bottom_right,
                                               r.bottom_right, r.bottom_right),
                                        QRectF(b.left(), b.bottom() - r.bottom_left, r.bottom_left, r.bottom_left)};
    for (const QRectF& corner : corners)
        if (corner.width() > 0 && corner.intersects(near)) return false;
    // The grown clip must lie wholly inside the border. A clip that reaches past the quad's edge
    // therefore counts as not plain, which costs the slower route but not a wrong pixel.
    if (ui::any_nonzero(q.border_widths) && !q.border_color.transparent()) {
        const auto& w = q.border_widths;
        const QRectF inner = b.adjusted(w.left, w.top, -w.right, -w.bottom);
        if (!inner.contains(near)) return false;
    }
    return true;
}

}  // namespace

// Remembers how many clips were already on the canvas. Those belong to the caller, and this
// painter does not pop them.
RasterPainter::RasterPainter(Canvas& canvas, RasterCache& cache, const text::AtlasView* atlas,
                             const ui::AssetSource* assets)
    : canvas_(canvas), cache_(cache), scale_(canvas.scale()), atlas_(atlas), assets_(assets), base_clips_(canvas.clip_depth()) {}

// Takes off the clips the scene left open, so a caller that pushed one of its own before this
// painter finds it on top again.
RasterPainter::~RasterPainter() {
    if (canvas_.clip_depth() > base_clips_)
        ui::log_warn("scene left {} clip(s) pushed", canvas_.clip_depth() - base_clips_);
    while (canvas_.clip_depth() > base_clips_) canvas_.pop_clip();
}

void RasterPainter::quad(const ui::Quad& q) {
    // Written as a negated comparison so that an opacity that is not a number is turned away as
    // well.
    if (q.bounds.empty() || !(q.opacity > 0)) return;
    bool border = ui::any_nonzero(q.border_widths) && !q.border_color.transparent();
    if (!q.background.visible() && !border) return;
    QRectF rect = to_qrect(q.bounds);
    bool round = ui::any_nonzero(q.corner_radii);
    if (round || border) {
        // Only what the clip shows is drawn: where that is clear of the
        // corners and the border, the quad is its background's rectangle.
        if (auto clip = canvas_.clip_box();
            clip && plain_within(q, QRectF(clip->x() / scale_, clip->y() / scale_, clip->width() / scale_,
                                           clip->height() / scale_))) {
            // The border lies outside the clip and there is no background, so nothing of this quad
            // would show.
            if (!q.background.visible()) return;
            round = border = false;
        }
    }
    // A solid plain rectangle is offered to the canvas first. If the canvas declines, or the
    // background is not a solid colour, the painter route below draws it.
    if (!border && !round && q.background.kind == ui::Fill::Kind::Solid &&
        canvas_.fill_directly(rect, to_qcolor(q.background.color), canvas_.opacity() * unit(q.opacity)))
        return;
    // Asked for only after the direct fill has been ruled out, so that plain cells do not need a
    // painter.
    QPainter& p_ = p();
    p_.save();
    p_.setOpacity(p_.opacity() * unit(q.opacity));
    if (q.background.visible()) {
        QBrush brush = fill_brush(q.background, rect);
        if (round)
            p_.fillPath(rounded_box(q.bounds, q.corner_radii), brush);
        else
            p_.fillRect(rect, brush);
    }
    // Drawn after the background so that it lies on top of it.
    if (border) p_.fillPath(border_ring(q.bounds, q.corner_radii, q.border_widths), to_qcolor(q.border_color));
    p_.restore();
}

// Draws the box's shape as coverage, blurs it and then colours it. The margin on every side gives
// the blur room to fade out within the image.
QImage RasterPainter::make_shadow(const ui::Shadow& s, float margin, QSize size) const {
    QImage alpha(size, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale_, scale_);
        p.fillPath(rounded_box(ui::Bounds{{margin, margin}, s.bounds.size}, s.corner_radii), Qt::black);
    }
    std::vector<std::uint8_t> buffer(std::size_t(size.width()) * size.height());
    // Image rows are padded to four bytes while the blur takes packed ones: a width of 10 has rows
    // of 12 bytes. Copying row by row drops the padding.
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(buffer.data() + std::size_t(y) * size.width(), alpha.constScanLine(y), size.width());
    // CSS: the blur radius is twice the standard deviation.
    gaussian_blur_alpha(buffer, size.width(), size.height(), s.blur_radius * scale_ / 2);

    QColor c = to_qcolor(s.color);
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const std::uint8_t* a = buffer.data() + std::size_t(y) * size.width();
        for (int x = 0; x < size.width(); ++x) {
            // Scales the coverage by the colour's alpha, then the channels by the result, which
            // makes the pixel premultiplied: coverage 128 with alpha 128 gives 64, and a red of
            // 255 becomes 64.
            int alpha_px = a[x] * c.alpha() / 255;
            row[x] = qRgba(c.red() * alpha_px / 255, c.green() * alpha_px / 255, c.blue() * alpha_px / 255, alpha_px);
        }
    }
    out.setDevicePixelRatio(scale_);
    return out;
}

void RasterPainter::shadow(const ui::Shadow& s) {
    if (s.bounds.empty() || s.color.transparent() || !(s.opacity > 0)) return;
    float blur = std::max(s.blur_radius, 0.f);
    float margin = blur;
    // The margin counts on both sides: a 100x40 box with a blur of 10 is 120x60 logical pixels, or
    // 180x90 device pixels at scale 1.5.
    QSizeF logical(s.bounds.size.width + 2 * margin, s.bounds.size.height + 2 * margin);
    QSize device(int(std::ceil(logical.width() * scale_)), int(std::ceil(logical.height() * scale_)));
    if (device.isEmpty()) return;
    ui::Rgba rgba = s.color.to_rgba();
    // Position and opacity are left out of the key because they are applied when drawing, so equal
    // boxes anywhere in the scene share one image. The colour is packed with red in the highest
    // byte and alpha in the lowest.
    ShadowKey key{device.width(), device.height(), s.corner_radii, blur, scale_,
                  std::uint32_t(rgba.r) << 24 | rgba.g << 16 | rgba.b << 8 | rgba.a};
    const QImage& img = cache_.shadow(key, [&] { return make_shadow(s, margin, device); });
    QPainter& p_ = p();
    p_.save();
    p_.setOpacity(p_.opacity() * unit(s.opacity));
    // The target size comes from the rounded device size, not from the logical one, so the image
    // is not squeezed: 100.3 logical pixels at scale 2 make 201 device pixels, drawn 100.5 wide.
    p_.drawImage(QRectF(s.bounds.left() - margin, s.bounds.top() - margin, device.width() / scale_,
                        device.height() / scale_),
                 img);
    p_.restore();
}

// Coverage glyphs are written straight into the target when the canvas offers one, and otherwise
// through a tinted layer. Colour glyphs are drawn by the painter in both cases.
void RasterPainter::glyph_run(const ui::GlyphRun& g) {
    if (g.glyphs.empty() || !(g.opacity > 0)) return;
    if (!atlas_) {
        ui::log_warn("glyph run without an atlas skipped");
        return;
    }
    // Only glyphs inside the clip are drawn: a frame that repaints a cell or
    // two of a long line stamps those cells' glyphs, not the whole line's.
    const std::optional<QRect> limit = canvas_.clip_box();
    // Without a clip box every glyph counts as visible. The same test is used in each pass below,
    // so the layer's box and the glyphs stamped into it agree.
    const auto visible = [&](const text::GlyphQuad& q) {
        return !limit || limit->intersects(QRect(q.x, q.y, q.tile.width, q.tile.height));
    };
    // Grows to hold the visible coverage tiles. Colour tiles stay out of it, since they do not go
    // through the layer.
    QRect box;
    bool colour_glyphs = false;
    for (const auto& q : g.glyphs) {
        if (!visible(q)) continue;
        if (q.tile.colour)
            colour_glyphs = true;
        else
            box |= QRect(q.x, q.y, q.tile.width, q.tile.height);
    }

    const qreal opacity = canvas_.opacity() * unit(g.opacity);
    if (!box.isEmpty()) {
        if (auto direct = canvas_.direct()) {
            const std::uint32_t colour = premultiplied(to_qcolor(g.color), opacity);
            const text::AtlasTexture* texture = nullptr;
            // Optional, so that the first glyph looks its texture up whatever its id is. After
            // that, neighbours on the same texture reuse the pointer.
            std::optional<std::uint32_t> texture_id;
            for (const auto& q : g.glyphs) {
                if (q.tile.colour || !visible(q)) continue;
                if (texture_id != q.tile.texture) {
                    texture_id = q.tile.texture;
                    texture = atlas_->texture(q.tile.texture);
                }
                if (texture) blit_coverage(*direct, *texture, q.tile, q.x, q.y, colour);
            }
            // An empty box marks the coverage glyphs as done, so the painter part below handles
            // just the colour ones.
            box = QRect();
        }
    }
    // Leaves before asking for the painter when the direct route has drawn everything or nothing
    // was visible.
    if (box.isEmpty() && !colour_glyphs) return;

    QPainter& p_ = p();
    p_.save();
    // Set outright and not multiplied into the painter's opacity, because the value already
    // includes the canvas's.
    p_.setOpacity(opacity);
    // Device pixels from here on (relative to where the painter was moved:
    // a strip of the window is painted with its origin moved to the strip's).
    p_.setWorldTransform(QTransform::fromScale(1 / scale_, 1 / scale_), true);
    // Tiles map one to one onto device pixels, and smoothing could only soften them.
    p_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!box.isEmpty()) {
        // Coverage tiles are stamped into a layer (black with their
        // coverage as alpha), which is then filled with the run's colour
        // where it has ink.
        QImage layer(box.size(), QImage::Format_ARGB32_Premultiplied);
        // A new image's memory is uninitialised, and whatever it held would be tinted as ink.
        layer.fill(Qt::transparent);
        QPainter lp(&layer);
        for (const auto& q : g.glyphs) {
            if (q.tile.colour || !visible(q)) continue;
            const QImage* tex = cache_.atlas_texture(*atlas_, q.tile.texture);
            if (!tex) continue;
            lp.drawImage(QPoint(q.x - box.x(), q.y - box.y()), *tex,
                         QRect(q.tile.x, q.tile.y, q.tile.width, q.tile.height));
        }
        // The colour is applied once to the finished layer, so where tiles overlap a translucent
        // colour is not laid down twice. SourceIn keeps the coverage as the shape.
        lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        lp.fillRect(layer.rect(), to_qcolor(g.color));
        lp.end();
        p_.drawImage(box.topLeft(), layer);
    }
    // Colour glyphs bring their own colours: they take the run's opacity but not its colour, and
    // they are drawn over the coverage glyphs.
    for (const auto& q : g.glyphs) {
        if (!q.tile.colour || !visible(q)) continue;
        const QImage* tex = cache_.atlas_texture(*atlas_, q.tile.texture);
        if (tex) p_.drawImage(QPoint(q.x, q.y), *tex, QRect(q.tile.x, q.tile.y, q.tile.width, q.tile.height));
    }
    p_.restore();
}

void RasterPainter::underline(const ui::Underline& u) {
    if (!(u.width > 0) || !(u.thickness > 0) || u.color.transparent() || !(u.opacity > 0)) return;
    QColor color = to_qcolor(u.color);
    // A straight underline is a plain rectangle with its origin at the top left, so it can skip
    // the painter. A wavy one needs a path.
    if (!u.wavy && canvas_.fill_directly(QRectF(u.origin.x, u.origin.y, u.width, u.thickness), color,
                                         canvas_.opacity() * unit(u.opacity)))
        return;
    QPainter& p_ = p();
    p_.save();
    p_.setOpacity(p_.opacity() * unit(u.opacity));
    if (!u.wavy) {
        p_.fillRect(QRectF(u.origin.x, u.origin.y, u.width, u.thickness), color);
    } else {
        // Bounds how far the wave may stray from its origin: a thickness of 1 gives 4 + 1 = 5, so
        // the clip runs from 5 above the origin to 10 below it. The clip's sides also cut the wave
        // and its round caps at the underline's width.
        float reach = 4 * std::max(u.thickness, 1.f) + u.thickness;
        p_.setClipRect(QRectF(u.origin.x, u.origin.y - reach, u.width, 3 * reach), Qt::IntersectClip);
        p_.setPen(QPen(color, u.thickness, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p_.setBrush(Qt::NoBrush);
        p_.drawPath(wavy_line(u.origin.x, u.origin.y, u.width, u.thickness));
    }
    p_.restore();
}

void RasterPainter::image(const ui::Image& i) {
    if (i.bounds.empty() || !(i.opacity > 0)) return;
    QImage pixels;
    std::string key;
    if (const auto* path = std::get_if<std::filesystem::path>(&i.source)) {
        const QImage* decoded = cache_.file_image(*path);
        if (!decoded) return;
        // Shares the cached pixels; the copy is cheap and stays valid whatever the cache does
        // afterwards.
        pixels = *decoded;
        key = "file:" + path->native();
    } else {
        const auto& mem = std::get<std::shared_ptr<const ui::RenderImage>>(i.source);
        if (!mem || mem->width == 0 || mem->height == 0) return;
        // The wrapping below trusts the size it is given, so the buffer must hold four bytes for
        // each pixel: a 10x10 image needs 400. The multiplication is done in size_t so that large
        // images do not overflow it.
        if (mem->bgra.size() < std::size_t(mem->width) * mem->height * 4) {
            ui::log_warn("image {}: {} bytes for {}x{} pixels, skipped", mem->id, mem->bgra.size(), mem->width, mem->height);
            return;
        }
        // Wraps the scene's pixels for the time of this draw; no copy.
        pixels = QImage(mem->bgra.data(), int(mem->width), int(mem->height), qsizetype(mem->width) * 4,
                        QImage::Format_ARGB32_Premultiplied);
        key = RasterCache::memory_key(mem->id);
    }
    // The key tells the cache which picture this is, so the gray version is computed once and
    // reused in later frames.
    if (i.grayscale) pixels = cache_.grayscale(key, pixels);

    QRectF box = to_qrect(i.bounds);
    Placement at = place(i.fit, box, QSizeF(pixels.size()));
    QPainter& p_ = p();
    p_.save();
    p_.setOpacity(p_.opacity() * unit(i.opacity));
    // A clip is needed even with square corners, because ObjectFit::None keeps the natural size
    // and may reach past the box.
    if (ui::any_nonzero(i.corner_radii))
        p_.setClipPath(rounded_box(i.bounds, i.corner_radii), Qt::IntersectClip);
    else
        p_.setClipRect(box, Qt::IntersectClip);
    p_.drawImage(at.target, pixels, at.source);
    p_.restore();
}

void RasterPainter::icon(const ui::Icon& i) {
    if (i.bounds.empty() || i.color.transparent() || !(i.opacity > 0)) return;
    QSize device(int(std::ceil(i.bounds.size.width * scale_)), int(std::ceil(i.bounds.size.height * scale_)));
    const QImage* mask = cache_.icon_mask(assets_, i.asset, device);
    if (!mask) return;
    // The cached mask has no colour of its own, so one mask serves an icon in every colour and is
    // tinted at each draw.
    QImage image = tinted(*mask, to_qcolor(i.color));
    QPainter& p_ = p();
    p_.save();
    p_.setOpacity(p_.opacity() * unit(i.opacity));
    // The rotation is in radians and Qt wants degrees: pi / 2 becomes 90. Moving the centre to the
    // origin and back makes the icon turn in place. Smoothing is turned on because turned pixels
    // no longer line up with the device's.
    if (i.rotation != 0) {
        QPointF c(i.bounds.center().x, i.bounds.center().y);
        p_.translate(c);
        p_.rotate(i.rotation * 180.0 / M_PI);
        p_.translate(-c);
        p_.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    p_.drawImage(QRectF(i.bounds.left(), i.bounds.top(), device.width() / scale_, device.height() / scale_), image);
    p_.restore();
}

void RasterPainter::path(const ui::Path& path) {
    if (path.commands.empty() || path.color.transparent() || !(path.opacity > 0)) return;
    QPainter& p_ = p();
    p_.save();
    p_.setOpacity(p_.opacity() * unit(path.opacity));
    QPainterPath qp = to_qpath(path);
    QColor color = to_qcolor(path.color);
    // A positive stroke width draws the outline alone; any other value fills the shape.
    if (path.stroke_width > 0) {
        p_.setPen(QPen(color, path.stroke_width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p_.setBrush(Qt::NoBrush);
        p_.drawPath(qp);
    } else {
        p_.fillPath(qp, color);
    }
    p_.restore();
}

void RasterPainter::push_clip(const ui::ClipPush& c) { canvas_.push_clip(c); }

void RasterPainter::pop_clip() {
    // One pop too many would remove a clip the caller pushed, such as the one that confines
    // paint_scene_area() to its area.
    if (canvas_.clip_depth() <= base_clips_) {
        ui::log_warn("clip popped without a push, ignored");
        return;
    }
    canvas_.pop_clip();
}

namespace {

// Makes `rect` (logical pixels) of the canvas transparent.
void clear(Canvas& canvas, const QRectF& rect) {
    if (canvas.fill_directly(rect, Qt::transparent, 1, true)) return;
    QPainter& painter = canvas.painter();
    painter.save();
    // Transparent drawn source over would change nothing; Source mode replaces the pixels.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect, Qt::transparent);
    painter.restore();
}

}  // namespace

void paint_scene(const ui::Scene& scene, Canvas& canvas, RasterCache& cache, const ui::AssetSource* assets) {
    // Comes before any image is fetched, so the trim cannot drop one this scene is using.
    cache.begin_frame();
    clear(canvas, QRectF(0, 0, scene.viewport.width, scene.viewport.height));
    RasterPainter raster(canvas, cache, scene.atlas, assets);
    scene.replay(raster);
}

namespace {

// The index of the ClipPop that closes the ClipPush at `push`, counting in
// `marks` the drawing primitives between them (marks come one per drawing
// primitive).
std::size_t past_clip(const std::vector<ui::Primitive>& prims, std::size_t push, std::size_t& marks) {
    // Nested pushes raise the depth, so an inner pop does not end the search. For push, quad,
    // push, path, pop, pop starting at 0 it returns 5 and adds 2 to the marks. A push that is
    // never closed gives the list's size.
    std::size_t depth = 1;
    std::size_t i = push + 1;
    for (; i < prims.size(); ++i) {
        if (std::holds_alternative<ui::ClipPush>(prims[i])) {
            ++depth;
        } else if (std::holds_alternative<ui::ClipPop>(prims[i])) {
            if (--depth == 0) break;
        } else {
            ++marks;
        }
    }
    return i;
}

// Whether the quad paints every pixel of `area` (logical pixels) opaque.
bool covers(const ui::Quad& q, const QRectF& area) {
    // Errs on the side of no: a gradient, any transparency or a corner near the area rules the
    // quad out, and painting then merely starts earlier than it might.
    return q.opacity >= 1 && q.background.kind == ui::Fill::Kind::Solid && q.background.color.a >= 1 &&
           to_qrect(q.bounds).contains(area) && plain_within(q, area);
}

bool holds(const ui::ClipPush& clip, const QRectF& area) {
    // A clip with rounded corners is refused outright, without checking whether a corner reaches
    // the area.
    return !ui::any_nonzero(clip.corner_radii) && to_qrect(clip.bounds).contains(area);
}

// Where painting `area` starts: at the last quad that paints all of it
// opaque under clips that each hold all of it (a settings page over the
// window, a pane's background under its text), since nothing drawn before
// shows there. `marks` is the count of drawing primitives before it;
// `open` the clips open at it, pushed first so that their pops match.
struct Start {
    // Zero, the default, paints from the beginning of the scene.
    std::size_t at = 0;
    std::size_t marks = 0;
    // Indices of the pushes, outermost first.
    std::vector<std::size_t> open;
};

// With a small quad, a push holding the area, a quad covering it, text and a pop, the result is at
// = 2, marks = 1 and open = {1}.
Start first_shown(const std::vector<ui::Primitive>& prims, const QRectF& area) {
    Start start;
    std::size_t marks = 0;
    // Kept as a running count, so each quad is judged without going through the open clips again.
    std::size_t clips_not_holding = 0;
    std::vector<bool> open;  // whether each clip open holds all of `area`
    for (std::size_t i = 0; i < prims.size(); ++i) {
        if (const auto* clip = std::get_if<ui::ClipPush>(&prims[i])) {
            open.push_back(holds(*clip, area));
            if (!open.back()) ++clips_not_holding;
            continue;
        }
        if (std::holds_alternative<ui::ClipPop>(prims[i])) {
            // A pop without a push is ignored, as pop_clip() ignores it when painting.
            if (!open.empty()) {
                if (!open.back()) --clips_not_holding;
                open.pop_back();
            }
            continue;
        }
        if (const auto* q = std::get_if<ui::Quad>(&prims[i]); q && clips_not_holding == 0 && covers(*q, area)) {
            // Later matches overwrite earlier ones, so the last covering quad wins and the most
            // drawing is skipped.
            start.at = i;
            start.marks = marks;
        }
        ++marks;
    }
    // The open clips are worked out in a second pass, once the start is settled, instead of being
    // copied for every candidate.
    for (std::size_t i = 0; i < start.at; ++i) {
        if (std::holds_alternative<ui::ClipPush>(prims[i]))
            start.open.push_back(i);
        else if (std::holds_alternative<ui::ClipPop>(prims[i]) && !start.open.empty())
            start.open.pop_back();
    }
    return start;
}

}  // namespace

void paint_scene_area(const ui::Scene& scene, const std::vector<ui::SceneDamage::Mark>& marks, QRect area,
                      Canvas& canvas, RasterCache& cache, const ui::AssetSource* assets) {
    cache.begin_frame();
    // The area is in logical pixels, like the scene's own bounds, so the two are compared without
    // the scale.
    const ui::Bounds only{{float(area.x()), float(area.y())}, {float(area.width()), float(area.height())}};
    // Pushed before the painter below is made, so it counts among the clips the painter leaves
    // alone. It also confines the clearing to the area.
    canvas.push_clip(ui::ClipPush{only, {}});
    clear(canvas, QRectF(area));
    {
        // The enclosing block ends this painter before the final pop, so clips the scene left open
        // are gone by then and the pop removes the area's own.
        RasterPainter raster(canvas, cache, scene.atlas, assets);
        const auto& prims = scene.primitives();
        const Start start = first_shown(prims, QRectF(area));
        for (std::size_t clip : start.open) raster.push_clip(std::get<ui::ClipPush>(prims[clip]));
        // Starts past the marks of the skipped primitives, so that marks and primitives stay in
        // step.
        std::size_t next = start.marks;
        for (std::size_t i = start.at; i < prims.size(); ++i) {
            const auto& prim = prims[i];
            if (const auto* clip = std::get_if<ui::ClipPush>(&prim)) {
                // past_clip() leaves the index on the closing pop and the loop's increment steps
                // over it. Neither the push nor its pop reaches the painter, so the clips stay
                // balanced, and the skipped primitives' marks are counted.
                if (!clip->bounds.intersects(only)) {
                    // Nothing under a clip outside the area shows: passed
                    // over whole (a terminal clips each run of its text).
                    i = past_clip(prims, i, next);
                    continue;
                }
                raster.push_clip(*clip);
                continue;
            }
            if (std::holds_alternative<ui::ClipPop>(prim)) {
                raster.pop_clip();
                continue;
            }
            // Marks come one per drawing primitive, in order.
            if (next < marks.size() && !marks[next++].area.intersects(only)) continue;
            // Primitives beyond the end of the marks are painted without a test, so a short list
            // costs time but loses no drawing.
            ui::Scene::replay_one(prim, raster);
        }
    }
    canvas.pop_clip();
}

QImage render_scene(const ui::Scene& scene, RasterCache& cache, const ui::AssetSource* assets) {
    // A scale that is zero, negative or not a number falls back to 1.
    float scale = scene.scale_factor > 0 ? scene.scale_factor : 1;
    // Rounded up so that a partly covered last pixel still has room: 100.2 at scale 1.5 is 150.3
    // and gives 151. Negative sizes count as zero.
    QSize size(int(std::ceil(std::max(scene.viewport.width, 0.f) * scale)),
               int(std::ceil(std::max(scene.viewport.height, 0.f) * scale)));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // An empty viewport, or one too large to allocate, gives a null image, which is returned
    // without being painted.
    if (image.isNull()) return image;
    image.fill(Qt::transparent);
    Canvas canvas(image, QPoint(0, 0), scale);
    paint_scene(scene, canvas, cache, assets);
    return image;
}

}  // namespace lorv::qt
