#pragma once
// Where an inline image sits. Its line is counted on the pane's running
// total of lines ever pushed into the scrollback, which only grows, plus
// the screen line: neither scrolling the view back nor a full scrollback
// (whose size stops growing while lines still leave the screen) moves an
// image off its text.

#include <cstdint>
#include <optional>

#include "lorv_core/server/sniff/kitty_graphics.hpp"
#include "lorv_vt/terminal.hpp"

namespace lorv_app::terminal::images {

struct ImageAnchor {
    std::int64_t line = 0;
    std::uint64_t column = 0;
};

// The cells an image covers: the ones the program asked for, else its
// pixel size over the cell size in device pixels, rounded, at least one
// (as the grid paints it). None when neither is known, or when the
// pixel size it would come from is beyond what the decoder takes.
struct ImageCells {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    bool operator==(const ImageCells&) const = default;
};
std::uint32_t cells_for_pixels(std::uint32_t pixels, std::uint32_t device_cell);
std::optional<ImageCells> image_cells(const lorv_core::server::sniff::kitty_graphics::Image& image,
                                      std::uint32_t cell_width, std::uint32_t cell_height);

// After an image is placed at the cursor, the cursor moves right by the
// image's columns and down to its last row, scrolling the screen when it
// runs past the bottom; past the right edge it goes to the start of the next
// line. Text after a newline starts right below the picture. The rows
// moved are at most what the screen and the scrollback hold.
void move_cursor_past_image(lorv_vt::Terminal& term, ImageCells cells);

// The cursor's cell as an anchor.
ImageAnchor image_anchor(const lorv_vt::Terminal& term);
// The grid line (0 the top screen row, negative in the scrollback) an
// anchor line is at now; none once it has left the scrollback.
std::optional<int> anchor_grid_line(const lorv_vt::Terminal& term, std::int64_t anchor_line);

}  // namespace lorv_app::terminal::images
