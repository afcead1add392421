#pragma once
// The screen and its history. Screen rows are kept whole in a ring, so that
// scrolling moves row handles, never cell data; rows leave the screen into a
// ring of packed history rows.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lorv_vt/cell.hpp"
#include "lorv_vt/packed_row.hpp"

namespace lorv_vt {

// A grid point: line 0 is the top screen row, negative lines are history
// (the oldest is -history), the bottom screen row is lines - 1.
struct Point {
    int line = 0;
    int col = 0;
    auto operator<=>(const Point&) const = default;
};

struct Row {
    std::vector<Cell> cells;
    std::vector<CellExtra> extras;  // sorted by column; usually empty
    bool wrapped = false;           // soft wrap: the text goes on in the next row

    void reset(int cols, const Cell& blank);
    // The same for a row just packed into the history, whose cells from
    // `kept` on are blank (Cell{}) already: only the kept ones are cleared
    // when `blank` is Cell{} too (a flood of short lines scrolls a row out
    // every few bytes).
    void reset_packed(int cols, const Cell& blank, int kept);
    const CellExtra* extra(int col) const;
    CellExtra& extra_mut(int col);
    void clear_extras(int from, int to);  // [from, to)
    void shift_extras(int from, int delta, int cols);
    // Writing or erasing [from, to) must not leave half a wide character.
    void fix_wide(int from, int to, const Cell& blank);
    void fill(int from, int to, const Cell& blank);
    // Cells that hold something: trailing blanks with the default background dropped.
    int used_len() const;
    // The row's text as search reads it, see LineRef::append_text.
    void append_text(std::string& out, int cols) const;
};

// Any grid line, on screen or in history, for reading.
class LineRef {
public:
    explicit LineRef(const Row& row) : row_(&row) {}
    explicit LineRef(const PackedRow& row) : packed_(&row) {}
    Cell cell(int col) const { return row_ ? row_->cells[size_t(col)] : packed_->cell(col); }
    // A screen row's cells where they lie; empty for a history row, which
    // is kept packed (read it with cell()).
    std::span<const Cell> unpacked_cells() const {
        return row_ ? std::span<const Cell>(row_->cells) : std::span<const Cell>();
    }
    const CellExtra* extra(int col) const { return row_ ? row_->extra(col) : packed_->extra(col); }
    bool wrapped() const { return row_ ? row_->wrapped : packed_->wrapped(); }
    // Appends the row's text at `cols` columns as search reads it: each
    // cell's character followed by its zero-width characters, the right
    // half of a wide character and the blank a moved wide character left
    // skipped, and, unless the row is soft-wrapped, trailing spaces dropped.
    void append_text(std::string& out, int cols) const {
        row_ ? row_->append_text(out, cols) : packed_->append_text(out, cols);
    }

private:
    const Row* row_ = nullptr;
    const PackedRow* packed_ = nullptr;
};

class Grid {
public:
    Grid(int lines, int cols, size_t history_limit);

    int lines() const { return lines_; }
    int cols() const { return cols_; }
    int history() const { return int(hist_.size()); }
    size_t history_limit() const { return limit_; }
    int total_lines() const { return lines_ + history(); }
    // Lines ever pushed into the history: only grows, also once the history
    // is full or cleared, so "pushed + screen line" names a line for good.
    std::uint64_t lines_pushed() const { return pushed_; }

    // A screen row, 0 to lines() - 1.
    Row& row(int line) { return screen_[screen_index(line)]; }
    const Row& row(int line) const { return screen_[screen_index(line)]; }
    // Any line, -history() to lines() - 1.
    LineRef line(int line) const {
        return line >= 0 ? LineRef(row(line)) : LineRef(hist_[history_index(line)]);
    }

    // Scroll [top, bottom] up by n rows; with to_history and a region that
    // starts at the top row the rows that leave go into history. Returns
    // rows pushed.
    int scroll_up(int top, int bottom, int n, const Cell& blank, bool to_history);
    void scroll_down(int top, int bottom, int n, const Cell& blank);
    void clear_history();
    // A new history limit: the oldest lines beyond it are dropped.
    void set_history_limit(size_t limit);

    // Resize; with reflow soft-wrapped rows are joined and wrapped again at
    // the new width. The cursor (and the saved cursor) follow their text;
    // `pending` is the cursor's pending wrap, kept while its row stays full.
    void resize(int lines, int cols, bool reflow, Point& cursor, bool& pending, Point& saved, const Cell& blank);
    // Rows of the soft-wrapped line through `line` that lie above it.
    int rows_above_in_line(int line) const;
    // Blanks the screen rows of the line through the cursor and puts the
    // cursor at column 0, `above` rows below the line's first row; the
    // screen scrolls (into history) when that row would be below it.
    void blank_cursor_line(Point& cursor, int above, const Cell& blank);

    size_t memory_bytes() const;

private:
    size_t screen_index(int line) const {
        size_t i = top_ + size_t(line);
        return i >= screen_.size() ? i - screen_.size() : i;
    }
    size_t history_index(int line) const { return (oldest_ + hist_.size() + size_t(ptrdiff_t(line))) % hist_.size(); }
    // Packs the row into the history; the cells it kept (PackedRow::size).
    int push_history(Row& row);
    // Puts screen row 0 first in memory.
    void normalize_screen();

    int lines_;
    int cols_;
    size_t limit_;
    std::vector<Row> screen_;  // a ring: screen line 0 is at top_
    size_t top_ = 0;
    std::vector<PackedRow> hist_;  // a ring once full: the oldest row is at oldest_
    size_t oldest_ = 0;
    std::uint64_t pushed_ = 0;
};

}  // namespace lorv_vt
