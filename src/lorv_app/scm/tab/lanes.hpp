#pragma once
// The commit graph's lane column: vertical lane lines, right-angled
// connectors where lanes merge or fork, one dot per commit (a disc, a
// ring for a root, a larger ring for a merge) and the lanes still open
// below the last row, faded. Only the rows the clip reaches are painted,
// and only as axis-aligned rounded boxes.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "lorv_app/scm/tab/state.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::scm::tab {

using Rgb = std::uint32_t;

struct LaneCanvas {
    std::optional<std::size_t> selected_row;
    SharedPage page;
    unsigned columns = 3;
    lorv::ui::Hsla row_fill;
    lorv::ui::Hsla selected_fill;
    std::array<Rgb, 6> lane_colours{};
    Rgb overflow_colour = 0;
    bool overflow = false;
    bool continues = false;
};

// Everything the painter draws, in order.
struct LaneQuad {
    lorv::ui::Bounds bounds;
    lorv::ui::Hsla fill;
    float radius = 0;
    float border = 0;
    lorv::ui::Hsla border_colour;
    bool operator==(const LaneQuad&) const = default;
};

// The quads of the rows `clip` (top and bottom, window coordinates)
// reaches, for a canvas whose top left is `origin`, at `scale` device
// pixels per logical pixel.
std::vector<LaneQuad> lane_quads(const LaneCanvas& c, lorv::ui::Point origin, float clip_top, float clip_bottom,
                                 float scale);

// Paints into the window, timed under "scm.graph.paint" when measured.
void paint_lanes(const LaneCanvas& c, lorv::ui::Bounds bounds, lorv::ui::Window& window);

}  // namespace lorv_app::scm::tab
