#include "lorv_qt/pixel_blit.hpp"

#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// One pixel of a coverage tile source over `dst`.
inline void cover_pixel(std::uint32_t& dst, std::uint32_t k, std::uint32_t colour, std::uint32_t alpha_fill) {
    if (k == 0) return;
    const std::uint32_t src = k == 255 ? colour : byte_mul(colour, k);
    const std::uint32_t inverse = 255 - (src >> 24);
    dst = (src + byte_mul(dst, inverse)) | alpha_fill;
}

#if defined(__SSE2__)
// byte_mul's rounding on eight 16-bit channels at once.
inline __m128i div_255_16(__m128i x) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), _mm_set1_epi16(0x80)), 8);
}

// Two pixels (as eight 16-bit channels) under coverage `k` (each pixel's
// coverage in its four channels), source over.
inline __m128i cover_two(__m128i dst, __m128i k, __m128i colour) {
    const __m128i src = div_255_16(_mm_mullo_epi16(colour, k));
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
    return _mm_add_epi16(src, div_255_16(_mm_mullo_epi16(dst, inverse)));
}
#endif

// A row of `n` pixels under a row of coverage. Four pixels at a time where
// the processor has the vector unit, with the very arithmetic of
// cover_pixel: a premultiplied colour over premultiplied pixels never
// carries from one channel into the next, so the channels may be apart.
void cover_row(std::uint32_t* dst, const std::uint8_t* cover, int n, std::uint32_t colour, std::uint32_t alpha_fill) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i c8 = _mm_cvtsi32_si128(static_cast<int>(colour));
    const __m128i c16 = _mm_unpacklo_epi8(c8, zero);
    const __m128i colour2 = _mm_unpacklo_epi64(c16, c16);
    const __m128i fill = _mm_set1_epi32(static_cast<int>(alpha_fill));
    for (; i + 4 <= n; i += 4) {
        std::uint32_t k4 = 0;
        std::memcpy(&k4, cover + i, 4);
        if (k4 == 0) continue;
        const __m128i k16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(k4)), zero);
        const __m128i k_pairs = _mm_unpacklo_epi16(k16, k16);
        const __m128i k_lo = _mm_unpacklo_epi32(k_pairs, k_pairs);
        const __m128i k_hi = _mm_unpackhi_epi32(k_pairs, k_pairs);
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i lo = cover_two(_mm_unpacklo_epi8(d, zero), k_lo, colour2);
        const __m128i hi = cover_two(_mm_unpackhi_epi8(d, zero), k_hi, colour2);
        const __m128i blended = _mm_or_si128(_mm_packus_epi16(lo, hi), fill);
        // A pixel without coverage keeps what it has.
        const __m128i untouched = _mm_cmpeq_epi32(_mm_unpacklo_epi16(k16, zero), zero);
        const __m128i out = _mm_or_si128(_mm_and_si128(untouched, d), _mm_andnot_si128(untouched, blended));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
#endif
    for (; i < n; ++i) cover_pixel(dst[i], cover[i], colour, alpha_fill);
}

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
        cover_row(dst, cover, placed.width(), colour, target.alpha_fill);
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
