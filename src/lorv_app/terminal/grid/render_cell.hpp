#pragma once
// The painter's copy of a pane's visible grid: one `RenderCell` per cell,
// colours already resolved, and the `GridSnapshot` record around them
// (cursor, scroll position, the row just above the screen, and which
// highlight layers have anything to draw). The geometry every pass paints
// with is `GridGeometry`.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lorv_ui/color.hpp"
#include "lorv_ui/window.hpp"

namespace lorv_app::terminal::grid {

using lorv::ui::Hsla;

enum UnderlineKind : std::uint8_t {
    kUnderlineNone = 0,
    kUnderlineSingle = 1,
    kUnderlineDouble = 2,
    kUnderlineCurly = 3,
    kUnderlineDotted = 4,
    kUnderlineDashed = 5,
};

struct RenderCell {
    // Combining characters stored with the cell, in order (no allocation
    // for the few a cell usually carries).
    std::u32string zerowidth;
    Hsla fg;
    Hsla bg;
    char32_t ch = U' ';
    std::optional<Hsla> underline_color;
    std::uint8_t underline = kUnderlineNone;
    // The program set the background, or the cell is inverse: only such
    // cells get a rectangle.
    bool own_bg = false;
    bool bold = false;
    bool italic = false;
    bool strikeout = false;
    // The right half of a wide character (or the blank before one that
    // wrapped): never drawn by itself.
    bool spacer = false;
    bool selected = false;
    bool search_match = false;
    bool current_match = false;
    bool link_underline = false;

    static RenderCell blank() { return RenderCell{}; }
    bool is_blank_char() const { return ch == U' ' || ch == 0; }
};

enum CursorStyleCode : std::uint8_t { kCursorBlock = 0,
                                      kCursorBeam = 1,
                                      kCursorUnderline = 2 };

struct CursorRecord {
    int line = 0;
    int column = 0;
    // Where composed text and the candidate window go.
    int ime_column = 0;
    std::uint8_t style = kCursorBlock;
    bool hidden = false;
    bool operator==(const CursorRecord&) const = default;
};

struct GridSnapshot {
    // The grid line just above the screen, `columns` long, while the view
    // is scrolled by a fraction of a line.
    std::optional<std::vector<RenderCell>> row_above;
    std::optional<CursorRecord> cursor;
    std::size_t history_size = 0;
    std::int32_t display_offset = 0;
    // Lines the grid ever pushed into its scrollback (inline images are
    // anchored on this count).
    std::uint64_t lines_pushed = 0;
    bool any_selected = false;
    bool any_match = false;
    bool current_match_visible = false;
};

// What prepaint hands to paint.
struct TermLayout {
    std::size_t columns = 1;
    std::size_t rows = 1;
    lorv::ui::HitboxId hitbox = 0;
    float cell_width = 1;
    float line_height = 1;
    bool operator==(const TermLayout&) const = default;
};

// Where one paint puts the grid.
struct GridGeometry {
    float origin_x = 0;
    float origin_y = 0;
    std::size_t columns = 1;
    std::size_t rows = 1;
    float cell_width = 1;
    float line_height = 1;

    float x_of(std::size_t column) const { return origin_x + cell_width * float(column); }
    float y_of(std::size_t row) const { return origin_y + line_height * float(row); }
};

// Appends the cell's character and then its zero-width characters as UTF-8.
void push_cell(std::string& text, const RenderCell& cell);

}  // namespace lorv_app::terminal::grid
