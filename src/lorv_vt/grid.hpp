#pragma once
// The screen and its history: rows kept in a ring so that scrolling moves
// row handles, never cell data.

#include <compare>
#include <cstddef>
#include <vector>

#include "lorv_vt/cell.hpp"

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
    const CellExtra* extra(int col) const;
    CellExtra& extra_mut(int col);
    void clear_extras(int from, int to);  // [from, to)
    void shift_extras(int from, int delta, int cols);
    // Writing or erasing [from, to) must not leave half a wide character.
    void fix_wide(int from, int to, const Cell& blank);
    void fill(int from, int to, const Cell& blank);
    // Cells that hold something: trailing blanks with the default background dropped.
    int used_len() const;
};

class Grid {
public:
    Grid(int lines, int cols, size_t history_limit);

    int lines() const { return lines_; }
    int cols() const { return cols_; }
    int history() const { return int(history_); }
    size_t history_limit() const { return limit_; }
    int total_lines() const { return lines_ + int(history_); }

    Row& row(int line) { return ring_[phys(line)]; }
    const Row& row(int line) const { return ring_[phys(line)]; }

    // Scroll [top, bottom] up by n rows; with to_history and a region that
    // starts at the top row the rows that leave go into history. Returns
    // rows pushed.
    int scroll_up(int top, int bottom, int n, const Cell& blank, bool to_history);
    void scroll_down(int top, int bottom, int n, const Cell& blank);
    void clear_history();

    // Resize; with reflow soft-wrapped rows are joined and wrapped again at
    // the new width. The cursor (and the saved cursor) follow their text;
    // `pending` is the cursor's pending wrap, kept while its row stays full.
    void resize(int lines, int cols, bool reflow, Point& cursor, bool& pending, Point& saved, const Cell& blank);

    size_t memory_bytes() const;

private:
    size_t phys(int line) const {
        return (base_ + history_ + size_t(ptrdiff_t(line))) % ring_.size();
    }
    void normalize();

    int lines_;
    int cols_;
    size_t limit_;
    size_t history_ = 0;
    size_t base_ = 0;  // physical index of the oldest history row
    std::vector<Row> ring_;
};

}  // namespace lorv_vt
