#include "lorv_app/pane_transport/image_anchor.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <fmt/format.h>

#include "lorv_app/pane_transport/image_decode.hpp"
#include "lorv_vt/processor.hpp"

namespace lorv_app::pane_transport {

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
    std::string moves;
    for (std::uint32_t i = 1; i < cells.rows; ++i) moves += "\033D";
    const std::int64_t column = std::int64_t(term.cursor().col) + cells.columns;
    if (column < term.columns()) moves += fmt::format("\x1b[{}G", column + 1);
    else moves += "\r\033D";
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

}  // namespace lorv_app::pane_transport
