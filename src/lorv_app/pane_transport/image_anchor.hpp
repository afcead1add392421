#pragma once
// Where an inline image sits. Its line is counted on the pane's running
// total of lines ever pushed into the scrollback, which only grows, plus
// the screen line: neither scrolling the view back nor a full scrollback
// (whose size stops growing while lines still leave the screen) moves an
// image off its text.

#include <cstdint>
#include <optional>

#include "lorv_vt/terminal.hpp"

namespace lorv_app::pane_transport {

struct ImageAnchor {
    std::int64_t line = 0;
    std::uint64_t column = 0;
};

// The cursor's cell as an anchor.
ImageAnchor image_anchor(const lorv_vt::Terminal& term);
// The grid line (0 the top screen row, negative in the scrollback) an
// anchor line is at now; none once it has left the scrollback.
std::optional<int> anchor_grid_line(const lorv_vt::Terminal& term, std::int64_t anchor_line);

}  // namespace lorv_app::pane_transport
