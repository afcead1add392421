/*
 * Paints the rectangles of a terminal grid that need no glyphs, row by row. Each pass scans a row
 * for a cell it cares about, extends the run to the right while the cells match, fills the run and
 * goes on from its end. Spacer cells join a run that has begun, so a wide character is covered
 * across its full width. Nothing is kept between calls.
 */
#include "lorv_app/terminal/grid/backgrounds.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lorv_app::terminal::grid {

namespace {

// Compares bytes, not values: a NaN component matches an identical one, while 0 and -0 count as
// different.
bool same_bits(const Hsla& a, const Hsla& b) {
    return std::memcmp(&a, &b, sizeof(Hsla)) == 0;
}

void fill(lorv::ui::Window& window, float x, float y, float w, float h, Hsla colour) {
    lorv::ui::Quad q;
    q.bounds = {{x, y}, {w, h}};
    q.background = lorv::ui::Fill(colour);
    window.paint_quad(q);
}

bool in_layer(const RenderCell& c, Highlight layer) {
    switch (layer) {
        case Highlight::Selection: return c.selected;
        // The current match is left out here, so the two search tints never land on the same cell.
        case Highlight::Match: return c.search_match && !c.current_match;
        case Highlight::CurrentMatch: return c.current_match;
    }
    return false;
}

bool special_underline(std::uint8_t kind) {
    return kind == kUnderlineDouble || kind == kUnderlineDotted || kind == kUnderlineDashed;
}

Hsla underline_colour(const RenderCell& c) { return c.underline_color ? *c.underline_color : c.fg; }

// Rounds to a whole device pixel: 10.3 at 2 pixels per unit becomes 21 / 2 = 10.5.
float snap(float v, float d) { return std::round(v * d) / d; }

}  // namespace

void paint_backgrounds(lorv::ui::Window& window, const GridGeometry& g, std::span<const RenderCell> cells) {
    const std::size_t cols = g.columns;
    // Stops before a row the span does not hold in full: 200 cells at 80 columns paint two rows.
    for (std::size_t row = 0; row < g.rows && (row + 1) * cols <= cells.size(); ++row) {
        const RenderCell* r = cells.data() + row * cols;
        const float y = g.y_of(row);
        std::size_t col = 0;
        while (col < cols) {
            if (!r[col].own_bg) {
                ++col;
                continue;
            }
            const Hsla colour = r[col].bg;
            std::size_t end = col + 1;
            while (end < cols && (r[end].spacer || (r[end].own_bg && same_bits(r[end].bg, colour)))) ++end;
            fill(window, g.x_of(col), y, g.cell_width * float(end - col), g.line_height, colour);
            col = end;
        }
    }
}

void paint_highlight(lorv::ui::Window& window, const GridGeometry& g, std::span<const RenderCell> cells,
                     Highlight layer, Hsla tint) {
    const std::size_t cols = g.columns;
    for (std::size_t row = 0; row < g.rows && (row + 1) * cols <= cells.size(); ++row) {
        const RenderCell* r = cells.data() + row * cols;
        std::size_t col = 0;
        while (col < cols) {
            if (!in_layer(r[col], layer)) {
                ++col;
                continue;
            }
            std::size_t end = col + 1;
            while (end < cols && (r[end].spacer || in_layer(r[end], layer))) ++end;
            fill(window, g.x_of(col), g.y_of(row), g.cell_width * float(end - col), g.line_height, tint);
            col = end;
        }
    }
}

void paint_special_underlines(lorv::ui::Window& window, const GridGeometry& g, std::span<const RenderCell> cells,
                              float scale) {
    // The scale is divided by below, so it is kept at 0.1 or more, and a NaN or infinite one
    // becomes 1.
    const float d = std::isfinite(scale) ? std::max(scale, 0.1f) : 1.f;
    const float p = 1 / d;
    const std::size_t cols = g.columns;
    for (std::size_t row = 0; row < g.rows && (row + 1) * cols <= cells.size(); ++row) {
        const RenderCell* r = cells.data() + row * cols;
        const float bottom = snap(g.y_of(row) + g.line_height, d);
        std::size_t col = 0;
        while (col < cols) {
            const std::uint8_t kind = r[col].underline;
            if (r[col].spacer || !special_underline(kind)) {
                ++col;
                continue;
            }
            const Hsla colour = underline_colour(r[col]);
            std::size_t end = col + 1;
            while (end < cols &&
                   (r[end].spacer || (r[end].underline == kind && underline_colour(r[end]) == colour)))
                ++end;
            const float x0 = snap(g.x_of(col), d);
            const float x1 = snap(g.x_of(col) + g.cell_width * float(end - col), d);
            if (kind == kUnderlineDouble) {
                // Two lines one device pixel thick, with one pixel free between them and one
                // below.
                fill(window, x0, bottom - 4 * p, std::max(x1 - x0, 0.f), p, colour);
                fill(window, x0, bottom - 2 * p, std::max(x1 - x0, 0.f), p, colour);
            } else {
                // Dash and gap are in layout units, not device pixels. A dashed run from 0 to 7
                // gives 0 to 3 and 5 to 7, the last dash being cut at the end of the run.
                const float dash = kind == kUnderlineDotted ? 1 : 3;
                const float gap = kind == kUnderlineDotted ? 1 : 2;
                for (float x = x0; x < x1; x += dash + gap)
                    fill(window, x, bottom - 2 * p, std::max(std::min(x + dash, x1) - x, 0.f), p, colour);
            }
            col = end;
        }
    }
}

}  // namespace lorv_app::terminal::grid
