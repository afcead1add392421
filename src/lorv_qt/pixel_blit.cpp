#include "lorv_qt/pixel_blit.hpp"

#include <QPaintDevice>

#include <algorithm>
#include <cmath>

namespace lorv::qt {

namespace {

// x / 255, rounded, for x up to 255 * 255 (Qt's own rounding).
inline std::uint32_t div_255(std::uint32_t x) { return (x + (x >> 8) + 0x80) >> 8; }

// Each of the four channels of `c` times `a` / 255.
inline std::uint32_t byte_mul(std::uint32_t c, std::uint32_t a) {
    std::uint32_t rb = (c & 0x00ff00ffu) * a;
    rb = ((rb + ((rb >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8) & 0x00ff00ffu;
    std::uint32_t ag = ((c >> 8) & 0x00ff00ffu) * a;
    ag = (ag + ((ag >> 8) & 0x00ff00ffu) + 0x00800080u) & 0xff00ff00u;
    return rb | ag;
}

bool whole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

}  // namespace

QRect rounded_edges(double left, double top, double right, double bottom) {
    const int l = qRound(left), t = qRound(top);
    return QRect(l, t, qRound(right) - l, qRound(bottom) - t);
}

std::optional<BlitTarget> blit_target(QPainter& painter, float scale, bool rectangular_clip) {
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image || !rectangular_clip) return std::nullopt;
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver) return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    const auto format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) return std::nullopt;
    // Glyph positions are device pixels: the painter's transform of them.
    const QTransform t = QTransform::fromScale(1 / scale, 1 / scale) * painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || !whole(t.dx()) || !whole(t.dy())) return std::nullopt;
    BlitTarget out;
    // Read through the constant accessor: the painter holds the image, which
    // must not be detached under it.
    out.pixels = reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(image->constBits()));
    out.stride = image->bytesPerLine() / 4;
    out.offset = QPoint(int(std::lround(t.dx())), int(std::lround(t.dy())));
    out.clip = QRect(QPoint(0, 0), image->size());
    if (format == QImage::Format_RGB32) out.alpha_fill = 0xff000000u;
    if (painter.hasClipping()) {
        // The transform only scales and moves (the glyphs' only moving).
        const QRectF d = painter.deviceTransform().mapRect(painter.clipBoundingRect());
        out.clip &= rounded_edges(d.left(), d.top(), d.right(), d.bottom());
    }
    return out;
}

std::uint32_t premultiplied(const QColor& color, double opacity) {
    const auto a = std::uint32_t(std::lround(std::clamp(opacity, 0.0, 1.0) * color.alpha()));
    const auto r = div_255(std::uint32_t(color.red()) * a);
    const auto g = div_255(std::uint32_t(color.green()) * a);
    const auto b = div_255(std::uint32_t(color.blue()) * a);
    return a << 24 | r << 16 | g << 8 | b;
}

void blit_coverage(const BlitTarget& target, const text::AtlasTexture& texture, const text::AtlasTile& tile, int x,
                   int y, std::uint32_t colour) {
    if (texture.format != text::AtlasFormat::Coverage8 || colour == 0) return;
    const QRect placed = QRect(x + target.offset.x(), y + target.offset.y(), tile.width, tile.height) & target.clip;
    if (placed.isEmpty()) return;
    // The tile must lie inside its texture; a bad tile draws nothing.
    if (tile.x < 0 || tile.y < 0 || tile.x + tile.width > texture.width || tile.y + tile.height > texture.height)
        return;
    const int sx = tile.x + placed.x() - (x + target.offset.x());
    const int sy = tile.y + placed.y() - (y + target.offset.y());
    const std::size_t stride = texture.stride();
    for (int row = 0; row < placed.height(); ++row) {
        const std::uint8_t* cover = texture.pixels.data() + std::size_t(sy + row) * stride + std::size_t(sx);
        std::uint32_t* dst = target.pixels + qsizetype(placed.y() + row) * target.stride + placed.x();
        for (int col = 0; col < placed.width(); ++col) {
            const std::uint32_t k = cover[col];
            if (k == 0) continue;
            const std::uint32_t src = k == 255 ? colour : byte_mul(colour, k);
            const std::uint32_t inverse = 255 - (src >> 24);
            dst[col] = (src + byte_mul(dst[col], inverse)) | target.alpha_fill;
        }
    }
}

void fill_solid(const BlitTarget& target, QRect rect, std::uint32_t colour, bool replace) {
    const QRect placed = rect.translated(target.offset) & target.clip;
    if (placed.isEmpty() || (colour == 0 && !replace)) return;
    const std::uint32_t inverse = 255 - (colour >> 24);
    const bool opaque = replace || inverse == 0;
    const std::uint32_t written = colour | target.alpha_fill;
    for (int row = 0; row < placed.height(); ++row) {
        std::uint32_t* dst = target.pixels + qsizetype(placed.y() + row) * target.stride + placed.x();
        if (opaque) {
            std::fill(dst, dst + placed.width(), written);
            continue;
        }
        for (int col = 0; col < placed.width(); ++col)
            dst[col] = (colour + byte_mul(dst[col], inverse)) | target.alpha_fill;
    }
}

void fill_solid(const BlitTarget& target, const QRectF& rect, std::uint32_t colour) {
    if (colour == 0 || rect.isEmpty()) return;
    const QRectF r = rect.translated(target.offset);
    const int x0 = int(std::floor(r.left())), x1 = int(std::ceil(r.right()));
    const int y0 = int(std::floor(r.top())), y1 = int(std::ceil(r.bottom()));
    const QRect placed = QRect(x0, y0, x1 - x0, y1 - y0) & target.clip;
    if (placed.isEmpty()) return;
    // How much of pixel `p` the span [lo, hi) covers.
    const auto cover = [](double lo, double hi, int p) {
        return std::clamp(std::min(hi, p + 1.0) - std::max(lo, double(p)), 0.0, 1.0);
    };
    const auto blend = [&](std::uint32_t& dst, std::uint32_t src) {
        dst = (src + byte_mul(dst, 255 - (src >> 24))) | target.alpha_fill;
    };
    // The edge columns, each with its own coverage; the columns between
    // are covered whole, so a row's coverage is its own there.
    const double cover_left = cover(r.left(), r.right(), x0);
    const double cover_right = x1 - 1 > x0 ? cover(r.left(), r.right(), x1 - 1) : cover_left;
    const int inner_from = std::max(placed.left(), x0 + 1), inner_to = std::min(placed.right() + 1, x1 - 1);
    for (int y = placed.top(); y <= placed.bottom(); ++y) {
        const double cy = cover(r.top(), r.bottom(), y);
        std::uint32_t* row = target.pixels + qsizetype(y) * target.stride;
        const auto edge = [&](int x, double cx) {
            const auto k = std::uint32_t(std::lround(cx * cy * 255));
            if (k != 0) blend(row[x], k == 255 ? colour : byte_mul(colour, k));
        };
        if (placed.left() <= x0) edge(x0, cover_left);
        if (x1 - 1 > x0 && placed.right() >= x1 - 1) edge(x1 - 1, cover_right);
        if (inner_from >= inner_to) continue;
        const auto k = std::uint32_t(std::lround(cy * 255));
        if (k == 0) continue;
        const std::uint32_t src = k == 255 ? colour : byte_mul(colour, k);
        if (src >> 24 == 255) {
            std::fill(row + inner_from, row + inner_to, src | target.alpha_fill);
        } else {
            for (int x = inner_from; x < inner_to; ++x) blend(row[x], src);
        }
    }
}

}  // namespace lorv::qt
