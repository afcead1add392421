/*
 * Composes text-atlas tiles, rectangles and waves into an RGBA buffer in memory and saves it as a
 * PNG. Coverage from fill, wave and plain glyph tiles goes through blend, which clips and mixes
 * over what is already there, so the order of the drawing calls decides what lies on top. Colour
 * tiles are mixed in glyphs itself, since their pixels already carry their alpha. Nothing after
 * the constructor writes the alpha byte, so the picture stays opaque.
 */
#include "png_canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <png.h>

namespace lorv_text_testing {

using namespace lorv::text;

Canvas::Canvas(int width, int height, Rgba bg) : width_(width), height_(height) {
    px_.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < px_.size(); i += 4) {
        px_[i] = bg.r;
        px_[i + 1] = bg.g;
        px_[i + 2] = bg.b;
        px_[i + 3] = 255;
    }
}

Rgba Canvas::at(int x, int y) const {
    // No bounds check here, unlike blend: x and y must lie inside the canvas.
    const auto* p = px_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void Canvas::blend(int x, int y, Rgba c, float coverage) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // Clamping lets callers pass raw distances: wave hands in values below 0 and above 1.
    const float a = std::clamp(coverage, 0.0f, 1.0f) * (c.a / 255.0f);
    auto* p = px_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
    const std::uint8_t src[3] = {c.r, c.g, c.b};
    for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(std::lround(src[k] * a + p[k] * (1 - a)));
}

void Canvas::fill(float x, float y, float w, float h, Rgba c) {
    // Rounding outwards takes in each pixel the rectangle touches: x 1.25 and w 1.5 give columns 1
    // and 2, each covered by 0.75 (2 - 1.25 and 2.75 - 2).
    const int x0 = static_cast<int>(std::floor(x)), x1 = static_cast<int>(std::ceil(x + w));
    const int y0 = static_cast<int>(std::floor(y)), y1 = static_cast<int>(std::ceil(y + h));
    for (int py = y0; py < y1; ++py) {
        const float cy = std::min(y + h, py + 1.0f) - std::max(y, static_cast<float>(py));
        for (int px = x0; px < x1; ++px) {
            const float cx = std::min(x + w, px + 1.0f) - std::max(x, static_cast<float>(px));
            blend(px, py, c, cx * cy);
        }
    }
}

void Canvas::wave(float x0, float x1, float y, float thickness, float amplitude, float period, Rgba c) {
    for (int px = static_cast<int>(std::floor(x0)); px < static_cast<int>(std::ceil(x1)); ++px) {
        const float t = (px + 0.5f - x0) / period * 6.2831853f;
        const float yc = y + amplitude * std::sin(t);
        // Thicken by the slope so that the stroke keeps its width.
        const float slope = amplitude * 6.2831853f / period * std::cos(t);
        // At slope 1 the upright half height grows by a factor of 1.41. Row coverage then falls
        // from 1 to 0 across the one pixel around that edge.
        const float half = thickness / 2 * std::sqrt(1 + slope * slope);
        for (int py = static_cast<int>(std::floor(yc - half - 1)); py <= static_cast<int>(std::ceil(yc + half + 1)); ++py)
            blend(px, py, c, half + 0.5f - std::fabs(py + 0.5f - yc));
    }
}

void Canvas::glyphs(TextSystem& ts, const ShapedLine& line, float x, float baseline, float scale,
                    const std::vector<Rgba>& colours) {
    std::vector<GlyphQuad> quads;
    ts.place_glyphs(line, x, baseline, scale, quads);
    for (const auto& q : quads) {
        const auto* tex = ts.atlas().texture(q.tile.texture);
        if (!tex) continue;
        // q.run picks the shaped run, whose own run field is the TextRun index that colours
        // follow. With too few colours the last one is repeated; with none the glyphs are opaque
        // black.
        const std::size_t run = line.runs[q.run].run;
        const Rgba colour = colours.empty() ? Rgba{} : colours[std::min(run, colours.size() - 1)];
        for (int ty = 0; ty < q.tile.height; ++ty)
            for (int tx = 0; tx < q.tile.width; ++tx) {
                const auto* s = tex->pixels.data() + static_cast<std::size_t>(q.tile.y + ty) * tex->stride() +
                                static_cast<std::size_t>(q.tile.x + tx) * tex->bytes_per_pixel();
                const int dx = q.x + tx, dy = q.y + ty;
                if (dx < 0 || dy < 0 || dx >= width_ || dy >= height_) continue;
                if (!q.tile.colour) {
                    blend(dx, dy, colour, s[0] / 255.0f);
                } else {
                    // blend would multiply by alpha a second time and darken the edges. A
                    // premultiplied 100 with alpha 128 over 200 gives 100 + 200 * 0.498, rounded
                    // to 200.
                    auto* p = px_.data() + (static_cast<std::size_t>(dy) * width_ + dx) * 4;
                    const float inv = 1 - s[3] / 255.0f;
                    for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(std::lround(s[k] + p[k] * inv));
                }
            }
    }
}

bool Canvas::write_png(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The null tests come first so that png_jmpbuf never sees a null png. A libpng error in a
    // later call jumps back to this condition, which then cleans up and returns false.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height_; ++y)
        png_write_row(png, const_cast<png_bytep>(px_.data() + static_cast<std::size_t>(y) * width_ * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may be written only at close, so a full disk can first show up here.
    return std::fclose(f) == 0;
}

}  // namespace lorv_text_testing
