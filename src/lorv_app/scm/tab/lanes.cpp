/*
 * Turns a page of commit rows into an ordered list of rectangles and paints them. lane_quads works
 * out which rows the clip touches, lets Painter append the lines, connectors and dot of each, then
 * adds the tails of lanes still open after the last row. paint_lanes calls it with the window's
 * clip and scale and paints the result one by one. Later quads cover earlier ones, so their order
 * is part of the picture.
 */
#include "lorv_app/scm/tab/lanes.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "lorv_app/diagnostics/perf.hpp"
#include "lorv_app/theme/colour.hpp"

namespace lorv_app::scm::tab {

namespace {

using lorv::ui::Bounds;
using lorv::ui::Hsla;
using lorv::ui::Point;
using lorv::ui::Size;

// The pairs belong together: kHalf is half of kRow and kHalfLine half of kLine. kHalf is also the
// distance between neighbouring lane centres.
constexpr float kRow = 24;
constexpr float kHalf = 12;
constexpr float kLine = 1.5f;
constexpr float kHalfLine = 0.75f;
constexpr std::size_t kColumns = 6;

// Rounds to a whole device pixel so that thin lines stay crisp. At scale 1.1, 12 becomes 13.2,
// rounds to 13 and returns as about 11.82. The negated test also catches NaN, and v then comes
// back unchanged.
float snap(float v, float s) {
    if (!(s > 0) || !std::isfinite(s)) return v;
    return std::round(v * s) / s;
}

struct Painter {
    const LaneCanvas& c;
    std::array<float, kColumns> centre{};
    std::vector<LaneQuad> out;

    // Lanes past the last column share it: with 3 columns, lane 7 lands in column 2. A count of 0
    // would wrap around here, which is why lane_quads returns early for it; the count must also
    // stay within kColumns, the size of centre.
    unsigned column(std::uint16_t lane) const { return std::min<unsigned>(lane, c.columns - 1); }
    Rgb colour_rgb(std::uint16_t lane, std::uint16_t colour_lane) const {
        // On overflow the last column stands for several lanes, so it takes a neutral colour of
        // its own instead of that of one lane.
        if (c.overflow && column(lane) == c.columns - 1) return c.overflow_colour;
        return c.lane_colours[std::min<std::size_t>(colour_lane, 5)];
    }
    Hsla colour(std::uint16_t lane, std::uint16_t colour_lane, float alpha = 1) const {
        return lorv_app::theme::to_hsla(colour_rgb(lane, colour_lane), alpha);
    }
    void line(float x, float y, float h, Hsla fill) {
        out.push_back({Bounds{{x - kHalfLine, y}, Size{kLine, h}}, fill, 0, 0, {}});
    }

    void row(std::size_t i, float top) {
        const auto& r = c.page->rows[i];
        // One slot per column, so edges that share a column give one line, in the colour of the
        // last edge.
        std::array<std::optional<Hsla>, kColumns> upper{}, lower{};
        struct Connector {
            unsigned low, high;
            Hsla fill;
        };
        std::vector<Connector> connectors;
        const unsigned f = column(r.lane);
        for (const auto& e : r.edges) {
            const unsigned g = column(e.lane);
            const Hsla fill = colour(e.lane, e.color);
            // Kind 0 passes through the whole row, kind 1 fills the upper half and any other kind
            // the lower half.
            if (e.kind == 0) {
                upper[g] = fill;
                lower[g] = fill;
                continue;
            }
            (e.kind == 1 ? upper : lower)[g] = fill;
            if (g == f) continue;
            const unsigned low = std::min(f, g), high = std::max(f, g);
            // Edges folded into one column would ask for the same connector twice. With 3 columns
            // and the dot in column 1, lanes 4 and 5 both give the pair 1 and 2; one connector is
            // kept, in the later colour.
            auto same = std::find_if(connectors.begin(), connectors.end(),
                                     [&](const Connector& k) { return k.low == low && k.high == high; });
            if (same != connectors.end())
                same->fill = fill;
            else
                connectors.push_back({low, high, fill});
        }
        for (std::size_t k = 0; k < kColumns; ++k)
            if (upper[k]) line(centre[k], top, kHalf, *upper[k]);
        for (std::size_t k = 0; k < kColumns; ++k)
            if (lower[k]) line(centre[k], top + kHalf, kHalf, *lower[k]);
        const float mid = top + kHalf;
        // Reaches the outer edges of both lines so that the corners are filled: centres 12 and 36
        // give a start of 11.25 and a width of 25.5.
        for (const auto& k : connectors)
            out.push_back({Bounds{{centre[k.low] - kHalfLine, mid - kHalfLine},
                                  Size{centre[k.high] - centre[k.low] + kLine, kLine}},
                           k.fill,
                           0,
                           0,
                           {}});
        const Hsla dot = colour(r.lane, r.color);
        const float x = centre[f];
        if (r.parent_count == 1) {
            out.push_back({Bounds{{x - 3, mid - 3}, Size{6, 6}}, dot, 3, 0, {}});
            return;
        }
        const float d = r.parent_count == 0 ? 6.f : 8.f;
        // The ring is filled with its row's background to hide the lines beneath, so it has to be
        // added after them.
        const Hsla inside = c.selected_row == i ? c.selected_fill : c.row_fill;
        out.push_back({Bounds{{x - d / 2, mid - d / 2}, Size{d, d}}, inside, d / 2, kLine, dot});
    }
};

}  // namespace

std::vector<LaneQuad> lane_quads(const LaneCanvas& c, Point origin, float clip_top, float clip_bottom, float scale) {
    Painter p{c, {}, {}};
    if (!c.page || c.columns == 0) return {};
    for (std::size_t k = 0; k < kColumns; ++k) p.centre[k] = origin.x + snap(kHalf * float(k + 1), scale);
    const std::size_t rows = c.page->rows.size();
    // Clamped before the cast, since turning a negative float into an unsigned value is undefined.
    // With the origin at -100 and a clip from 0 to 200, first is 4 and end is 13, so rows 4 to 12
    // are drawn.
    const auto first = std::size_t(std::max(0.f, std::floor((clip_top - origin.y) / kRow)));
    const float end_f = std::ceil((clip_bottom - origin.y) / kRow);
    const std::size_t end = end_f < 0 ? 0 : std::size_t(end_f);
    for (std::size_t i = first; i < std::min(end, rows); ++i) p.row(i, origin.y + kRow * float(i));
    // The tails take one more row's place below the last, so they are needed only when the clip
    // reaches past it.
    if (rows < end && !c.page->open_lanes.empty()) {
        const float y = origin.y + kRow * float(rows);
        for (std::uint16_t lane : c.page->open_lanes) {
            const float x = p.centre[p.column(lane)];
            // When the graph continues, a faint line fills the whole row; otherwise three short
            // pieces fade out over 9 pixels.
            if (c.continues) {
                p.line(x, y, kRow, p.colour(lane, lane, 0.3f));
                continue;
            }
            p.line(x, y, 3, p.colour(lane, lane, 0.5f));
            p.line(x, y + 3, 3, p.colour(lane, lane, 0.3f));
            p.line(x, y + 6, 3, p.colour(lane, lane, 0.15f));
        }
    }
    // A member of a local is not moved implicitly on return, so without the move the vector would
    // be copied.
    return std::move(p.out);
}

void paint_lanes(const LaneCanvas& c, Bounds bounds, lorv::ui::Window& window) {
    const bool metered = lorv_app::diagnostics::perf_enabled();
    const auto started = std::chrono::steady_clock::now();
    const Bounds clip = window.content_mask();
    for (const LaneQuad& q : lane_quads(c, bounds.origin, clip.origin.y, clip.origin.y + clip.size.height,
                                        window.scale_factor())) {
        lorv::ui::Quad quad;
        quad.bounds = q.bounds;
        quad.background = lorv::ui::Fill(q.fill);
        quad.corner_radii = lorv::ui::CornerRadii::all(q.radius);
        quad.border_widths = lorv::ui::EdgeWidths::all(q.border);
        quad.border_color = q.border_colour;
        window.paint_quad(quad);
    }
    if (metered) lorv_app::diagnostics::record("scm.graph.paint", std::chrono::steady_clock::now() - started);
}

}  // namespace lorv_app::scm::tab
