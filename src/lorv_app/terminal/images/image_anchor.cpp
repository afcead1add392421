#include "lorv_app/terminal/images/image_anchor.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <fmt/format.h>

#include "lorv_app/terminal/images/image_decode.hpp"
#include "lorv_vt/processor.hpp"

namespace lorv_app::terminal::images {

std::uint32_t cells_for_pixels(std::uint32_t pixels, std::uint32_t device_cell) {
    return std::max<std::uint32_t>(std::uint32_t(std::lround(double(pixels) / double(std::max(device_cell, 1u)))), 1);
}

std::optional<ImageCells> image_cells(const lorv_core::server::sniff::kitty_graphics::Image& image,
                                      std::uint32_t cell_width, std::uint32_t cell_height) {
    std::uint32_t width = image.width, height = image.height;
    if (image.format == lorv_core::server::sniff::kitty_graphics::Format::Png && !image.compressed) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(image.data.data());
        if (auto size = encoded_size({data, image.data.size()})) std::tie(width, height) = *size;
    }
    // A picture the decoder will refuse takes no cells: its declared size
    // is the program's word alone, nothing that arrived backs it.
    const bool sized_by_pixels = image.columns == 0 || image.rows == 0;
    if (sized_by_pixels && (width != 0 || height != 0) && !within_image_limits(std::max(width, 1u), std::max(height, 1u)))
        return std::nullopt;
    ImageCells out{image.columns, image.rows};
    if (out.columns == 0) {
        if (width == 0 || cell_width == 0) return std::nullopt;
        out.columns = cells_for_pixels(width, cell_width);
    }
    if (out.rows == 0) {
        if (height == 0 || cell_height == 0) return std::nullopt;
        out.rows = cells_for_pixels(height, cell_height);
    }
    return out;
}

void move_cursor_past_image(lorv_vt::Terminal& term, ImageCells cells) {
    // The cursor ends on the picture's last row, right of it, so a newline
    // puts the next text straight below: index (scrolling at the bottom
    // margin) once per row after the first, then the column right of the
    // picture, or the start of the next line past the edge.
    // Rows past what the screen and the scrollback hold would only push
    // lines that are dropped again, so the moves stop there: the work done
    // under the terminal's lock follows what can be shown, not the rows a
    // program declared.
    const std::uint64_t reach = std::uint64_t(std::max(term.screen_lines(), 1)) + term.grid().history_limit();
    const std::uint64_t downs = std::min<std::uint64_t>(cells.rows > 0 ? cells.rows - 1 : 0, reach);
    std::string moves;
    moves.reserve(std::size_t(downs) * 2 + 16);
    for (std::uint64_t i = 0; i < downs; ++i) moves += "\033D";
    const std::int64_t column = std::int64_t(term.cursor().col) + cells.columns;
    if (column < term.columns())
        moves += fmt::format("\x1b[{}G", column + 1);
    else
        moves += "\r\033D";
    lorv_vt::Processor parser;
    parser.advance(term, moves);
}

ImageAnchor image_anchor(const lorv_vt::Terminal& term) {
    auto cursor = term.cursor();
    return ImageAnchor{std::int64_t(term.grid().lines_pushed()) + cursor.line, std::uint64_t(cursor.col)};
}

std::optional<int> anchor_grid_line(const lorv_vt::Terminal& term, std::int64_t anchor_line) {
    std::int64_t line = anchor_line - std::int64_t(term.grid().lines_pushed());
    if (line < -std::int64_t(term.history_size())) return std::nullopt;
    return int(line);
}

}  // namespace lorv_app::terminal::images
