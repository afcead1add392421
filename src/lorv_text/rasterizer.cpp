/*
 * Turns one glyph of a face into a bitmap ready for packing, either 8-bit coverage or
 * premultiplied RGBA. The entry point that takes no FreeType face sizes the face data's own one
 * and hands it to the other, which expects a face already sized and so also serves threads with
 * faces of their own. Bitmap strikes are scaled to the requested size, while outlines are slanted,
 * emboldened and shifted before rendering. An empty result stands both for a glyph without ink and
 * for a failure.
 */
#include "lorv_text/rasterizer.hpp"

#include <algorithm>
#include <cmath>

#include FT_OUTLINE_H

namespace lorv::text {

namespace {

// A point 10 pixels above the baseline moves 2 pixels to the right.
constexpr float kSyntheticSlant = 0.2f;  // horizontal shear of a slanted face

std::optional<GlyphBitmap> coverage(const FT_Bitmap& bm, int left, int top) {
    if (bm.width == 0 || bm.rows == 0) return std::nullopt;
    GlyphBitmap out;
    out.format = AtlasFormat::Coverage8;
    out.width = static_cast<int>(bm.width);
    out.height = static_cast<int>(bm.rows);
    out.left = left;
    out.top = top;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        // Source rows are `pitch` bytes apart, which can be more than the width, while the output
        // rows are packed without gaps.
        const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        auto* dst = out.pixels.data() + static_cast<std::size_t>(y) * out.width;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            std::copy(src, src + out.width, dst);
        } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            // One bit per pixel, leftmost in the highest bit: pixel 10 is read from byte 1 with
            // mask 0x20.
            for (int x = 0; x < out.width; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// A BGRA strike bitmap (premultiplied, as FreeType delivers it) scaled by
// `scale` with a box filter into premultiplied RGBA.
std::optional<GlyphBitmap> colour(const FT_Bitmap& bm, int left, int top, float scale) {
    if (bm.pixel_mode != FT_PIXEL_MODE_BGRA || bm.width == 0 || bm.rows == 0) return std::nullopt;
    const int sw = static_cast<int>(bm.width), sh = static_cast<int>(bm.rows);
    GlyphBitmap out;
    out.format = AtlasFormat::PremultipliedRgba8;
    // A tiny scale still leaves one pixel each way, which also keeps the divisions below away from
    // zero.
    out.width = std::max(1, static_cast<int>(std::lround(sw * scale)));
    out.height = std::max(1, static_cast<int>(std::lround(sh * scale)));
    out.left = static_cast<int>(std::lround(left * scale));
    out.top = static_cast<int>(std::lround(top * scale));
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    // Taken from the rounded output size rather than from `scale`, so that the output pixels
    // together cover the source exactly.
    const float fx = static_cast<float>(sw) / out.width, fy = static_cast<float>(sh) / out.height;
    for (int y = 0; y < out.height; ++y) {
        const float y0 = y * fy, y1 = (y + 1) * fy;
        for (int x = 0; x < out.width; ++x) {
            const float x0 = x * fx, x1 = (x + 1) * fx;
            float acc[4] = {0, 0, 0, 0};
            float area = 0;
            // Each source pixel counts by the area it shares with the output pixel. Going from 5
            // columns to 2, output column 0 spans 0 to 2.5 and takes columns 0 and 1 whole and
            // half of column 2. The bounds on `sh` and `sw` stop rounding in `y1` and `x1` from
            // reading past the bitmap.
            for (int sy = static_cast<int>(y0); sy < std::min(sh, static_cast<int>(std::ceil(y1))); ++sy) {
                const float wy = std::min(y1, sy + 1.0f) - std::max(y0, static_cast<float>(sy));
                const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(sy) * bm.pitch;
                for (int sx = static_cast<int>(x0); sx < std::min(sw, static_cast<int>(std::ceil(x1))); ++sx) {
                    const float w = wy * (std::min(x1, sx + 1.0f) - std::max(x0, static_cast<float>(sx)));
                    const unsigned char* p = row + sx * 4;
                    acc[0] += p[2] * w;  // BGRA -> RGBA
                    acc[1] += p[1] * w;
                    acc[2] += p[0] * w;
                    acc[3] += p[3] * w;
                    area += w;
                }
            }
            auto* dst = out.pixels.data() + (static_cast<std::size_t>(y) * out.width + x) * 4;
            for (int c = 0; c < 4; ++c)
                dst[c] = static_cast<std::uint8_t>(std::clamp(area > 0 ? acc[c] / area + 0.5f : 0.0f, 0.0f, 255.0f));
        }
    }
    return out;
}

}  // namespace

std::optional<GlyphBitmap> rasterize(const Face& face, std::uint32_t glyph, float size, int subpixel_x) {
    if (size <= 0 || !std::isfinite(size)) return std::nullopt;
    // This changes the size of the face held by the shared data, so calls on the same data must
    // not overlap.
    if (!face.data->set_pixel_size(size)) return std::nullopt;
    return rasterize_with(face.data->ft(), face, glyph, size, subpixel_x);
}

// `ft` must be opened from the same font as `face` and already set to `size`. Each load overwrites
// its glyph slot, so the pixels are copied out before returning.
std::optional<GlyphBitmap> rasterize_with(FT_Face ft, const Face& face, std::uint32_t glyph, float size,
                                          int subpixel_x) {
    const FaceData& data = *face.data;
    if (!data.scalable()) {
        if (FT_Load_Glyph(ft, glyph, FT_LOAD_COLOR) != 0) return std::nullopt;
        // The pixel size of the selected strike: a 128-pixel strike drawn at size 32 is scaled by
        // 0.25. Slant, emboldening and subpixel offset are not applied to strikes.
        const float strike = static_cast<float>(ft->size->metrics.y_ppem);
        if (strike <= 0) return std::nullopt;
        FT_GlyphSlot slot = ft->glyph;
        return colour(slot->bitmap, slot->bitmap_left, slot->bitmap_top, size / strike);
    }

    // A glyph that yields no BGRA bitmap falls through and is loaded again as a plain outline,
    // because rendering may already have replaced the slot's outline.
    if (data.colour()) {
        // A scalable colour font (layered outlines): FreeType paints it into
        // a BGRA bitmap of the requested size.
        if (FT_Load_Glyph(ft, glyph, FT_LOAD_COLOR) == 0 && FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) == 0 &&
            ft->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_BGRA)
            return colour(ft->glyph->bitmap, ft->glyph->bitmap_left, ft->glyph->bitmap_top, 1.0f);
    }

    // Light hinting fits outlines vertically only, so the horizontal
    // positions (and the subpixel offsets) stay true.
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) return std::nullopt;
    FT_GlyphSlot slot = ft->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return std::nullopt;
    FT_Outline& outline = slot->outline;
    if (face.synthetic_italic) {
        // The matrix is in 16.16 fixed point, where 0x10000 is 1; x gains 0.2 of y and y is
        // unchanged.
        FT_Matrix shear{0x10000, static_cast<FT_Fixed>(kSyntheticSlant * 0x10000), 0, 0x10000};
        FT_Outline_Transform(&outline, &shear);
    }
    // The strength is in 1/64 pixel and grows with the size: 64, a full pixel, at size 24, and 32
    // at size 12.
    if (face.synthetic_bold) FT_Outline_Embolden(&outline, static_cast<FT_Pos>(std::lround(size * 64 / 24)));
    // Also in 1/64 pixel; multiplying before the integer division keeps the fraction. The shift
    // has to come before rendering, which fixes the outline to the pixel grid.
    if (subpixel_x > 0) FT_Outline_Translate(&outline, subpixel_x * 64 / kSubpixelVariants, 0);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return std::nullopt;
    return coverage(slot->bitmap, slot->bitmap_left, slot->bitmap_top);
}

}  // namespace lorv::text
