#pragma once
// A small RGBA canvas for looking at what the text system draws: it composes
// atlas tiles the way a backend does (coverage tinted by the run's colour,
// colour tiles premultiplied over the background), fills rectangles for
// decorations, and writes a PNG.

#include <cstdint>
#include <string>
#include <vector>

#include "lorv_text/text_system.hpp"

namespace lorv_text_testing {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

class Canvas {
public:
    Canvas(int width, int height, Rgba background);

    int width() const { return width_; }
    int height() const { return height_; }
    Rgba at(int x, int y) const;

    // Device-pixel rectangle, clipped to the canvas; fractional edges are
    // blended by their coverage.
    void fill(float x, float y, float w, float h, Rgba c);
    // A wave along [x0, x1) centred on y: amplitude and period in device pixels.
    void wave(float x0, float x1, float y, float thickness, float amplitude, float period, Rgba c);
    // Draws a shaped line's glyphs; `colours` per shaped run's TextRun index.
    void glyphs(lorv::text::TextSystem& ts, const lorv::text::ShapedLine& line, float x, float baseline,
                float scale, const std::vector<Rgba>& colours);

    bool write_png(const std::string& path) const;

private:
    void blend(int x, int y, Rgba c, float coverage);

    int width_;
    int height_;
    std::vector<std::uint8_t> px_;  // RGBA, opaque
};

}  // namespace lorv_text_testing
