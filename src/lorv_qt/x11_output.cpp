/*
 * Turns logical areas of a window into PutImage requests on Qt's own xcb connection. open()
 * accepts a window only if its depth and visual let QImage's 32-bit pixels go out unconverted, and
 * works out how many image bytes one request may carry. put() then takes each area through
 * device_area(), strips_of() and paint_strip(), reusing one buffer for the strips of an area. A
 * single-shot timer later asks the buffers whether their memory can be given back.
 */
#include "lorv_qt/x11_output.hpp"

#include "lorv_qt/canvas.hpp"
#include "lorv_ui/log.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lorv::qt {

namespace {

constexpr std::size_t kPutHeaderBytes = 24;
// A frame larger than one request (a window of several screens, or a server
// without big requests, 256 KiB) goes out in strips.
constexpr std::size_t kMaxPutBytes = 64u << 20;
// Whether images of `depth` are 32 bits a pixel with rows padded to 32 bits.
bool pixmap_format_is_32_bit(const xcb_setup_t* setup, std::uint8_t depth) {
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth) return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    return false;
}

// Whether `visual` keeps red, green and blue where QImage's 32-bit formats do.
bool visual_is_rgb(const xcb_setup_t* setup, xcb_visualid_t visual) {
    // Visuals are listed per depth and per screen, so the search walks all three levels; an id
    // found nowhere counts as unusable.
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
    return false;
}

}  // namespace

xcb_connection_t* x11_connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

std::unique_ptr<X11Output> X11Output::open(QWindow& window) {
    xcb_connection_t* c = x11_connection();
    if (!c || xcb_connection_has_error(c)) return nullptr;
    const xcb_setup_t* setup = xcb_get_setup(c);
    // put() sends the pixels as they lie in memory, with no byte swapping, so the server has to
    // read the low byte first.
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return nullptr;
    // winId() creates the native window if there is none yet, so the queries below have a real id
    // to ask about.
    auto id = static_cast<xcb_window_t>(window.winId());
    // Both requests are sent before either reply is awaited, which costs one round trip instead of
    // two. A failed query gives a null reply, which `usable` and `depth` check for; the replies
    // are malloc'ed and are ours to free.
    auto geometry_cookie = xcb_get_geometry(c, id);
    auto attributes_cookie = xcb_get_window_attributes(c, id);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, geometry_cookie, nullptr);
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(c, attributes_cookie, nullptr);
    bool usable = geometry && attributes && (geometry->depth == 24 || geometry->depth == 32) &&
                  pixmap_format_is_32_bit(setup, geometry->depth) && visual_is_rgb(setup, attributes->visual);
    std::uint8_t depth = geometry ? geometry->depth : 0;
    std::free(geometry);
    std::free(attributes);
    if (!usable) {
        ui::log_message(ui::LogLevel::Info, "the window's X11 visual is not 32-bit RGB; painting through Qt's backing store");
        return nullptr;
    }
    std::unique_ptr<X11Output> out(new X11Output());
    out->connection_ = c;
    out->window_ = id;
    out->depth_ = depth;
    out->gc_ = xcb_generate_id(c);
    // The context has no values set (mask 0). It fits drawables of the window's own depth, which
    // is why put() has to send images at `depth_`.
    xcb_create_gc(c, out->gc_, id, 0, nullptr);
    // The limit is counted in 4-byte units: 65535 units are 262140 bytes, which leaves 262116 for
    // pixels. Should the header not fit, the result is 0, strips_of() finds no strips and put()
    // draws nothing.
    std::size_t max_request = std::size_t(xcb_get_maximum_request_length(c)) * 4;
    out->max_put_bytes_ = std::min(kMaxPutBytes, max_request > kPutHeaderBytes ? max_request - kPutHeaderBytes : 0);
    return out;
}

X11Output::~X11Output() {
    auto* c = static_cast<xcb_connection_t*>(connection_);
    // Only the graphics context is released, since the connection belongs to Qt. The flush keeps
    // the request from waiting in xcb's queue for some later one.
    if (c && gc_) {
        xcb_free_gc(c, gc_);
        xcb_flush(c);
    }
}

QRect device_area(QRect area, QSize window_size, float scale) {
    // Written as a negation so that NaN, too, falls back to 1.
    if (!(scale > 0)) scale = 1;
    const QRect window_px(QPoint(0, 0), QSize(int(std::ceil(window_size.width() * scale)),
                                              int(std::ceil(window_size.height() * scale))));
    // Rounds outwards so that partly covered pixels are repainted: at 1.5, x 1 and width 1 cover
    // 1.5 to 3 and give pixels 1 and 2. Clipping to the window can leave an empty rectangle.
    return QRectF(area.x() * scale, area.y() * scale, area.width() * scale, area.height() * scale).toAlignedRect() &
           window_px;
}

int rows_per_logical_step(float scale) {
    if (!(scale > 0)) return 1;
    // At 1.25 the first match is 5 rows, which make 4 logical pixels; at 2 it is 2 rows, which
    // make 1. The tolerance absorbs float rounding in the division.
    for (int rows = 1; rows <= 64; ++rows) {
        float logical = float(rows) / scale;
        if (std::abs(logical - std::round(logical)) < 1e-4f) return rows;
    }
    return 1;  // no short period: seams may differ by a pixel
}

std::vector<QRect> strips_of(QRect px, std::size_t max_bytes, int row_step) {
    std::vector<QRect> strips;
    row_step = std::max(row_step, 1);
    // Also keeps a zero width from making the stride, the divisor below, zero.
    if (px.isEmpty()) return strips;
    const std::size_t stride = std::size_t(px.width()) * 4;
    const std::size_t rows_fit = max_bytes / stride;
    if (rows_fit < std::size_t(row_step)) return strips;
    // Rounded down to whole steps: 1000 pixels wide with 262116 bytes, 65 rows fit, and a step of
    // 3 makes that 63. A height of 200 then goes out as 63, 63, 63 and 11 rows.
    const int rows_per_strip = int(rows_fit - rows_fit % std::size_t(row_step));
    // QRect's bottom() is the last row inside the rectangle, hence `<=` here and the `+ 1` in the
    // height.
    for (int y = px.top(); y <= px.bottom(); y += rows_per_strip)
        strips.emplace_back(px.x(), y, px.width(), std::min(rows_per_strip, px.bottom() + 1 - y));
    return strips;
}

void paint_strip(QImage& image, QRect strip, float scale, const PaintArea& paint) {
    if (!(scale > 0)) scale = 1;
    Canvas canvas(image, strip.topLeft(), scale);
    paint(canvas, QRectF(strip.x() / scale, strip.y() / scale, strip.width() / scale, strip.height() / scale)
                      .toAlignedRect());
}

void X11Output::put(std::span<const QRect> areas, QSize window_size, float scale, const PaintArea& paint) {
    auto* c = static_cast<xcb_connection_t*>(connection_);
    // A 32-bit deep window takes premultiplied alpha from the image; at depth 24 the top byte
    // carries no colour.
    const auto format = depth_ == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    for (const QRect& area : areas) {
        const QRect px = device_area(area, window_size, scale);
        // A frame at a fractional scale is repainted whole, from the top: its
        // strips start on rows that fall on whole logical pixels.
        const auto strips = strips_of(px, max_put_bytes_, rows_per_logical_step(scale));
        if (strips.empty()) {
            // Wider than one request carries (a window tens of thousands of
            // pixels wide): not drawn rather than sent broken.
            if (!px.isEmpty()) ui::log_warn("a window row does not fit in one X11 request; frame skipped");
            continue;
        }
        const std::size_t stride = std::size_t(px.width()) * 4;
        // The first strip is never shorter than the others, so a buffer of its size holds each of
        // them.
        unsigned char* buffer = buffers_.take(stride * std::size_t(strips.front().height()), FrameBuffers::Clock::now());
        if (!buffer) {
            ui::log_warn("no memory for a frame of {}x{} pixels; frame skipped", px.width(), px.height());
            continue;
        }
        // Each request's pixels are in xcb's queue or written out when it
        // returns: the buffer serves the next strip.
        for (const QRect& strip : strips) {
            const std::size_t bytes = stride * std::size_t(strip.height());
            {
                // The image wraps the buffer without copying or owning it. The inner scope ends
                // its use before the buffer is sent.
                QImage image(buffer, strip.width(), strip.height(), qsizetype(stride), format);
                paint_strip(image, strip, scale, paint);
            }
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, std::uint16_t(strip.width()),
                          std::uint16_t(strip.height()), std::int16_t(strip.x()), std::int16_t(strip.y()), 0, depth_,
                          std::uint32_t(bytes), buffer);
        }
    }
    // One flush after all areas; until then requests may still sit in xcb's queue.
    xcb_flush(c);
    if (buffers_.mapped()) rest_later();
}

void X11Output::rest_later() {
    if (!rest_) {
        rest_ = std::make_unique<QTimer>();
        rest_->setSingleShot(true);
        // Looked at once a rest's length while large frames come, not
        // restarted by each of them.
        rest_->callOnTimeout([this] {
            // The timer starts again only when the buffers answer with a remaining wait; otherwise
            // it stays idle until a later put() calls rest_later(). It is owned by this object, so
            // the captured `this` outlives it.
            if (auto wait = buffers_.rest_if_due(FrameBuffers::Clock::now())) rest_->start(*wait);
        });
    }
    if (!rest_->isActive()) rest_->start(FrameBuffers::kRestAfter);
}

}  // namespace lorv::qt
