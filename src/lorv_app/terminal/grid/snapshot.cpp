/*
 * Copies the terminal's visible grid into a SnapshotCache as cells with resolved colours and
 * returns a GridSnapshot describing them. A frame starts with take_snapshot, which rebuilds under
 * the terminal's lock or falls back to the last record when the lock is busy; lay_marks then draws
 * search matches and the hovered link into the same cells without touching the terminal. The
 * cache's key, source cells and row flags let a rebuild keep rows whose input has not changed.
 * Anything that alters the cells afterwards must therefore mark the row, or the change would
 * survive into later frames.
 */
#include "lorv_app/terminal/grid/snapshot.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "lorv_vt/utf8.hpp"

namespace lorv_app::terminal::grid {

void push_cell(std::string& text, const RenderCell& cell) {
    lorv_vt::append_utf8(text, cell.ch);
    for (char32_t z : cell.zerowidth) lorv_vt::append_utf8(text, z);
}

namespace {

void dim_cell(RenderCell& cell, const SnapshotInputs& in) {
    // A dim of 1 or more leaves the colours alone; below that, each is blended toward dim_target.
    // Both values are in the snapshot key, so changing them rebuilds every row.
    if (in.dim >= 1) return;
    cell.fg = blend_toward(cell.fg, in.dim_target, in.dim);
    cell.bg = blend_toward(cell.bg, in.dim_target, in.dim);
    if (cell.underline_color) cell.underline_color = blend_toward(*cell.underline_color, in.dim_target, in.dim);
}

// Inverse cells on the cursor's line while the program hides the cursor:
// (start column, length), contiguous ones merged.
struct InverseRuns {
    std::pair<int, int> first{0, 0};
    std::size_t count = 0;
    // Columns must arrive in ascending order. Adding 4, 5 and 9 gives a count of 2 with first at
    // (4, 2).
    void add(int column) {
        if (count > 0 && last_.first + last_.second == column) {
            ++last_.second;
        } else {
            last_ = {column, 1};
            ++count;
        }
        // first follows the run while it is the only one and stays fixed once a second begins.
        if (count == 1) first = last_;
    }

private:
    std::pair<int, int> last_{0, 0};
};

// Whether a row's grid cells are those it was built from.
bool same_cells(const lorv_vt::LineRef& ref, const lorv_vt::Cell* was, int count) {
    // With no padding bits in a Cell, equal bytes mean equal cells, which is what makes the memcmp
    // below valid.
    static_assert(std::has_unique_object_representations_v<lorv_vt::Cell>);
    const auto cells = ref.unpacked_cells();
    if (cells.size() >= std::size_t(count))
        return std::memcmp(cells.data(), was, std::size_t(count) * sizeof(lorv_vt::Cell)) == 0;
    // When the line does not offer enough unpacked cells, they are read one at a time.
    for (int col = 0; col < count; ++col)
        if (!(ref.cell(col) == was[col])) return false;
    return true;
}

// The column range [first, last] a multi-line range covers on `line`.
bool columns_on(lorv_vt::Point start, lorv_vt::Point end, int line, std::size_t columns, std::size_t& first,
                std::size_t& last) {
    const long f = line == start.line ? start.col : 0;
    const long l = line == end.line ? end.col : long(columns) - 1;
    if (l < f || f < 0 || std::size_t(f) >= columns) return false;
    first = std::size_t(f);
    last = std::min(std::size_t(l), columns - 1);
    return true;
}

}  // namespace

// Both callers in take_snapshot hold the terminal's lock for the whole call, so the grid cannot
// change between rows.
GridSnapshot rebuild_snapshot(const lorv_vt::Terminal& term, const SnapshotInputs& in, SnapshotCache& cache) {
    const std::size_t columns = std::max<std::size_t>(in.columns, 1), rows = std::max<std::size_t>(in.rows, 1);
    std::vector<RenderCell>& cells = cache.cells;

    GridSnapshot snap;
    const lorv_vt::Grid& grid = term.grid();
    const lorv_vt::CursorStyle style = term.cursor_style();
    const bool hidden = style.shape == lorv_vt::CursorShape::Hidden;
    const lorv_vt::Point cursor = term.cursor();
    const auto selection = term.selection_range();
    const int offset = term.display_offset();
    const int screen = grid.lines();
    const int grid_cols = grid.cols();
    const int visible_cols = std::min(grid_cols, int(columns));
    InverseRuns inverse;

    // Rows are kept only while nothing but their own grid cells feeds them;
    // a selection is drawn into the cells, so with one every row is built.
    SnapshotKey key{columns, rows, screen, grid_cols, *in.table, *in.colours, in.dim, in.dim_target};
    // The key holds the size, so kept buffers are of the size asked for.
    const bool keep_rows = !selection && cache.key == key;
    // Resetting everything also covers rows and columns beyond the terminal's own size: the loop
    // never writes them, so they stay blank and their rows quiet.
    if (!keep_rows) {
        cells.clear();
        cells.resize(columns * rows);
        cache.source.assign(columns * rows, lorv_vt::Cell{});
        cache.row_flags.assign(rows, 0);
        cache.row_quiet.assign(rows, 1);
    }
    // No key is kept for a frame with a selection, so the first frame after it is cleared rebuilds
    // every row and drops the highlight.
    cache.key = selection ? std::nullopt : std::optional<SnapshotKey>(key);
    const int cursor_row = cursor.line + offset;
    // The row noted here is built again even if its grid cells match, because a change made only
    // to the drawn cells is invisible to same_cells. The exchange makes the note count once.
    const int recoloured_row = std::exchange(cache.cursor_row, -1);

    // With an offset of 3 and 24 screen lines, this visits lines -3 to 20, which land on rows 0 to
    // 23.
    for (int line = -offset; line < screen - offset; ++line) {
        const int row = line + offset;
        if (row < 0 || std::size_t(row) >= rows) continue;
        const lorv_vt::LineRef ref = grid.line(line);
        RenderCell* out = cells.data() + std::size_t(row) * columns;
        lorv_vt::Cell* was = cache.source.data() + std::size_t(row) * columns;
        std::uint8_t& flags = cache.row_flags[std::size_t(row)];
        // The cursor's row is always rebuilt, since the inverse runs are collected while reading
        // it. Skipping rows cannot lose any_selected, because rows are kept only when there is no
        // selection.
        if (keep_rows && row != cursor_row && row != recoloured_row && flags == 0 &&
            same_cells(ref, was, visible_cols))
            continue;
        flags = 0;
        for (int col = 0; col < visible_cols; ++col) {
            const lorv_vt::Cell cell = ref.cell(col);
            was[col] = cell;
            // Extra data lies outside the Cell, so comparing cells would miss a change in it; the
            // flag forces this row to be rebuilt next time.
            if (cell.has(lorv_vt::EXTRA)) flags |= kRowHasExtra;
            // Spacers are left out, so a wide inverse character adds a single column.
            if (hidden && line == cursor.line && cell.has(lorv_vt::INVERSE) && !cell.has(lorv_vt::SPACER) &&
                !cell.has(lorv_vt::LEADING_SPACER))
                inverse.add(col);
            const lorv_vt::CellExtra* extra = cell.has(lorv_vt::EXTRA) ? ref.extra(col) : nullptr;
            out[col] = snapshot_cell(cell, extra, col, line, *in.table, *in.colours, selection);
            dim_cell(out[col], in);
            snap.any_selected |= out[col].selected;
        }
        cache.row_quiet[std::size_t(row)] = std::all_of(out, out + columns, draws_nothing) ? 1 : 0;
    }

    const std::size_t history = std::size_t(std::max(grid.total_lines() - screen, 0));
    // Needs a history line above the top one. With an offset of 3 that is line -4, so the history
    // must hold at least four lines.
    if (in.scroll_fraction > 0 && history > std::size_t(offset)) {
        std::vector<RenderCell> above(columns);
        const int line = -(offset + 1);
        const lorv_vt::LineRef ref = grid.line(line);
        for (int col = 0; col < visible_cols; ++col) {
            const lorv_vt::Cell cell = ref.cell(col);
            const lorv_vt::CellExtra* extra = cell.has(lorv_vt::EXTRA) ? ref.extra(col) : nullptr;
            above[std::size_t(col)] = snapshot_cell(cell, extra, col, line, *in.table, *in.colours, selection);
            dim_cell(above[std::size_t(col)], in);
            snap.any_selected |= above[std::size_t(col)].selected;
        }
        snap.row_above = std::move(above);
    }

    // A cursor on the right half of a wide character moves to its left half. The range tests come
    // first because the grid is read at that position.
    int column = cursor.col;
    if (cursor.line >= -grid.history() && cursor.line < screen && column > 0 && column < grid_cols &&
        grid.line(cursor.line).cell(column).has(lorv_vt::SPACER))
        --column;
    const int row = cursor.line + offset;
    if (row >= 0 && std::size_t(row) < rows && column >= 0 && std::size_t(column) < columns) {
        CursorRecord c;
        c.line = row;
        c.column = column;
        c.ime_column = column;
        // A program that hides the cursor may draw its own as an inverse cell. One single run of
        // one or two columns is taken as that, and composed text goes there; with several runs or
        // a longer one, the terminal's column stands.
        if (hidden && inverse.count == 1 && (inverse.first.second == 1 || inverse.first.second == 2))
            c.ime_column = inverse.first.first;
        c.hidden = hidden;
        // A hidden cursor gets the block style here, and the hidden flag tells the two apart.
        c.style = style.shape == lorv_vt::CursorShape::Underline ? kCursorUnderline
                  : style.shape == lorv_vt::CursorShape::Beam    ? kCursorBeam
                                                                 : kCursorBlock;
        snap.cursor = c;
    }
    snap.history_size = history;
    snap.display_offset = offset;
    snap.lines_pushed = grid.lines_pushed();
    return snap;
}

// A blank with its own background still paints a rectangle, so it does not count as empty. Marks
// laid later leave row_quiet as it was; their rows carry kRowMarked instead.
bool draws_nothing(const RenderCell& c) {
    return c.is_blank_char() && c.zerowidth.empty() && !c.own_bg && !c.selected && !c.search_match &&
           !c.current_match && c.underline == kUnderlineNone && !c.strikeout;
}

GridSnapshot take_snapshot(lorv_vt::Fair<lorv_vt::Terminal>& term, const SnapshotInputs& in, SnapshotCache& cache,
                           SnapshotSource* source) {
    const std::size_t wanted = std::max<std::size_t>(in.columns, 1) * std::max<std::size_t>(in.rows, 1);
    // The last record can stand in only if there is one and the cell buffer has the size asked
    // for.
    const bool usable = cache.last.has_value() && cache.cells.size() == wanted;
    {
        // Does not wait, so a thread busy with the terminal does not hold up the frame while an
        // earlier picture can be shown.
        auto guard = term.try_lock();
        if (guard) {
            if (source) *source = SnapshotSource::Rebuilt;
            return rebuild_snapshot(*guard, in, cache);
        }
    }
    if (usable) {
        if (source) *source = SnapshotSource::Cached;
        return *cache.last;
    }
    // The frame has nothing to show without the grid: queue fairly.
    auto guard = term.lock();
    if (source) *source = SnapshotSource::Rebuilt;
    return rebuild_snapshot(*guard, in, cache);
}

// columns and rows must be those the cached cells were built with, since they index straight into
// that buffer.
void lay_marks(GridSnapshot& snap, SnapshotCache& cache, std::size_t columns, std::size_t rows,
               const std::vector<lorv_vt::Match>* matches, std::optional<std::size_t> focused,
               const std::optional<LinkHover>& hover) {
    std::vector<RenderCell>& cells = cache.cells;
    const int offset = snap.display_offset;
    auto visible_rows = [&](lorv_vt::Point start, lorv_vt::Point end, auto&& mark) {
        // Starts no higher than the top visible line: with an offset of 2, a range from line -5
        // begins at line -2, which is row 0.
        for (int line = std::max(start.line, -offset); line <= end.line; ++line) {
            const int row = line + offset;
            if (row < 0) continue;
            if (std::size_t(row) >= rows) break;
            std::size_t first = 0, last = 0;
            if (!columns_on(start, end, line, columns, first, last)) continue;
            RenderCell* at = cells.data() + std::size_t(row) * columns;
            for (std::size_t c = first; c <= last; ++c) mark(at[c]);
            // The flag makes the next rebuild write the row afresh, which removes these marks.
            cache.row_flags[std::size_t(row)] |= kRowMarked;
        }
    };
    // The binary search and the early stop both rely on the matches being in grid order; those
    // above the screen are skipped without being visited.
    if (matches && !matches->empty()) {
        // The first match that ends on or below the screen's top row.
        auto it = std::partition_point(matches->begin(), matches->end(),
                                       [&](const lorv_vt::Match& m) { return m.end.line + offset < 0; });
        for (; it != matches->end() && it->start.line + offset < int(rows); ++it) {
            // focused is an index into the whole list, so the distance is taken from its beginning
            // and not from the first visible match.
            const bool current = focused && std::size_t(it - matches->begin()) == *focused;
            if (current)
                snap.current_match_visible = true;
            else
                snap.any_match = true;
            visible_rows(it->start, it->end, [current](RenderCell& c) {
                if (current)
                    c.current_match = true;
                else
                    c.search_match = true;
            });
        }
    }
    if (hover) {
        visible_rows(hover->start, hover->end, [&](RenderCell& c) {
            // Without the modifier, a cell that has neither an underline nor an underline colour
            // gets its text colour at 45% of its alpha, a fainter line. With the modifier the
            // colour is left as it was.
            c.link_underline = true;
            if (!hover->modifier && c.underline == kUnderlineNone && !c.underline_color)
                c.underline_color = c.fg.with_alpha(0.45f * c.fg.a);
        });
    }
}

}  // namespace lorv_app::terminal::grid
