/*
 * Converts between byte offsets and x positions by scanning the glyphs of every run, so neither
 * direction relies on glyph indices rising from left to right.
 */
#include "lorv_text/shaped_line.hpp"

#include <cmath>
#include <limits>

namespace lorv::text {

std::size_t ShapedLine::glyph_count() const {
    std::size_t n = 0;
    for (const auto& r : runs) n += r.glyphs.size();
    return n;
}

float ShapedLine::x_for_index(std::size_t index) const {
    // Also covers an empty line, whose width is returned for any index.
    if (index >= len) return width;
    // The glyph whose byte index is the largest not past `index`.
    float best_x = 0;
    std::size_t best = 0;
    bool found = false;
    for (const auto& r : runs)
        for (const auto& g : r.glyphs)
            if (g.index <= index && (!found || g.index >= best)) {
                if (found && g.index == best) continue;  // first glyph of a cluster
                best = g.index;
                best_x = g.x;
                found = true;
            }
    return best_x;
}

std::size_t ShapedLine::index_for_x(float x) const {
    std::size_t best = 0;
    float best_d = std::numeric_limits<float>::infinity();
    for (const auto& r : runs)
        for (const auto& g : r.glyphs) {
            const float d = std::fabs(g.x - x);
            if (d < best_d) best_d = d, best = g.index;
        }
    // The comparison is strict, so a tie keeps the glyph: with glyphs at 0 and 10 and width 20, x
    // 15 gives the second glyph's index and 16 gives len.
    if (std::fabs(width - x) < best_d) best = len;
    return best;
}

}  // namespace lorv::text
