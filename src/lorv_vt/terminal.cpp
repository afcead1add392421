#include "lorv_vt/terminal.hpp"

#include <algorithm>
#include <utf8proc.h>

#include "lorv_vt/utf8.hpp"

namespace lorv_vt {

namespace {

static_assert(Terminal::kMaxSize <= PackedRow::kMaxCols, "history rows hold a whole row");

}  // namespace

// Members are initialised in the order they are declared, which matters here: primary_ reads the
// limit from config_, as the parameter has been moved from by then, and damage_ takes its size
// from the clamped primary_.
Terminal::Terminal(int lines, int cols, Config config, std::shared_ptr<EventListener> listener)
    : config_(std::move(config)),
      listener_(std::move(listener)),
      primary_(std::clamp(lines, 1, kMaxSize), std::clamp(cols, 1, kMaxSize), config_.scrollback),
      alt_(std::clamp(lines, 1, kMaxSize), std::clamp(cols, 1, kMaxSize), 0),
      damage_(primary_.lines()) {
    bottom_ = primary_.lines() - 1;
    reset_tabs();
}

void Terminal::emit(Event ev) {
    if (listener_) listener_->send_event(std::move(ev));
}

void Terminal::reply(std::string text) { emit(event::PtyWrite{std::move(text)}); }

Cell Terminal::blank() const {
    Cell c;
    // Erased cells take over the pen's background, cut to its low 25 bits, and nothing else of the
    // pen: the rest is a default cell.
    c.bg = cursor_.pen.bg & 0x1ffffff;
    return c;
}

void Terminal::reset_tabs() {
    tabs_.assign(size_t(columns()), false);
    for (int i = 8; i < columns(); i += 8) tabs_[size_t(i)] = true;
}

CursorStyle Terminal::cursor_style() const {
    if (!(mode_ & SHOW_CURSOR)) return CursorStyle{CursorShape::Hidden, false};
    CursorStyle s = cursor_style_.value_or(config_.default_cursor);
    // The override can only turn blinking on; when it is false, the style's own setting stands.
    if (blinking_override_) s.blinking = true;
    return s;
}

const Hyperlink* Terminal::hyperlink(uint32_t id) const {
    // Ids count from 1, so that 0 can mean a cell without a link; id 1 is links_[0].
    if (id == 0 || id > links_.size()) return nullptr;
    return &links_[id - 1];
}

uint8_t Terminal::keyboard_flags() const {
    // Each screen has its own stack of flags, and the top entry is in force; an empty stack means
    // no flags.
    const auto& st = alt_active_ ? kitty_alt_ : kitty_primary_;
    return st.empty() ? 0 : st.back();
}

// ---------------------------------------------------------------- movement

void Terminal::linefeed() {
    cursor_.wrap_pending = false;
    // Only the region's last line scrolls. A cursor below the region moves down to the last screen
    // row and then stays there without scrolling anything.
    if (cursor_.pos.line == bottom_) {
        scroll_up(top_, bottom_, 1);
    } else if (cursor_.pos.line < screen_lines() - 1) {
        ++cursor_.pos.line;
    }
}

void Terminal::reverse_index() {
    cursor_.wrap_pending = false;
    if (cursor_.pos.line == top_) {
        scroll_down(top_, bottom_, 1);
    } else if (cursor_.pos.line > 0) {
        --cursor_.pos.line;
    }
}

void Terminal::goto_pos(int line, int col) {
    if (mode_ & ORIGIN) {
        line = std::clamp(line + top_, top_, bottom_);
    } else {
        line = std::clamp(line, 0, screen_lines() - 1);
    }
    cursor_.pos = Point{line, std::clamp(col, 0, columns() - 1)};
    cursor_.wrap_pending = false;
}

void Terminal::goto_col(int col) {
    cursor_.pos.col = std::clamp(col, 0, columns() - 1);
    cursor_.wrap_pending = false;
}

void Terminal::move_up(int n, bool cr) {
    // The region's top stops a cursor that starts in or below the region; one that starts above it
    // may go up to row 0. move_down mirrors this with the region's bottom.
    int limit = cursor_.pos.line >= top_ ? top_ : 0;
    cursor_.pos.line = std::max(cursor_.pos.line - n, limit);
    cursor_.wrap_pending = false;
    if (cr) cursor_.pos.col = 0;
}

void Terminal::move_down(int n, bool cr) {
    int limit = cursor_.pos.line <= bottom_ ? bottom_ : screen_lines() - 1;
    cursor_.pos.line = std::min(cursor_.pos.line + n, limit);
    cursor_.wrap_pending = false;
    if (cr) cursor_.pos.col = 0;
}

void Terminal::scroll_up(int top, int bottom, int n) {
    n = std::clamp(n, 0, bottom - top + 1);
    if (n == 0) return;
    // Text leaving the top row moves up with the grid's line numbers: into
    // history, or off the screen when there is none.
    const bool rotates =
        top == 0 && (bottom == screen_lines() - 1 || (!alt_active_ && grid().history_limit() > 0));
    // Blank rows come in at the bottom. The result is the number of lines that went into history,
    // which the scrolled-back view needs further down; the history size read after this call
    // already includes them.
    int pushed = grid().scroll_up(top, bottom, n, blank(), !alt_active_);
    if (selection) {
        if (rotates) {
            // Rows below the region stay where they are.
            int lo = std::min(selection->start.point.line, selection->end.point.line);
            int hi = std::max(selection->start.point.line, selection->end.point.line);
            if (hi <= bottom) {
                if (!selection->rotate(n, -grid().history())) selection.reset();
            } else if (lo <= bottom) {
                selection.reset();
            }
        } else {
            // Here the text moves while the rest of the screen keeps its line numbers, so anchors
            // cannot follow by a common shift, and a selection touching the region is dropped.
            selection_on_scroll(top, bottom, n);
        }
    }
    if (pushed > 0 && display_offset_ > 0) {
        // A view scrolled back follows its text while the history lets it.
        int want = display_offset_ + pushed;
        display_offset_ = std::min(want, history_size());
        // Once the history is full the offset cannot grow with the text, so every row of the view
        // shows something else. With 10000 lines held and an offset of 10000, one more line wants
        // 10001 and is cut back.
        if (display_offset_ != want) damage_.mark_all();
    }
    damage_lines(top, bottom);
}

void Terminal::scroll_down(int top, int bottom, int n) {
    n = std::clamp(n, 0, bottom - top + 1);
    if (n == 0) return;
    grid().scroll_down(top, bottom, n, blank());
    if (selection) selection_on_scroll(top, bottom, n);
    damage_lines(top, bottom);
}

void Terminal::selection_on_scroll(int top, int bottom, int) {
    int lo = std::min(selection->start.point.line, selection->end.point.line);
    int hi = std::max(selection->start.point.line, selection->end.point.line);
    // Selections wholly above or wholly below the region survive, as their rows did not move.
    if (hi >= top && lo <= bottom) selection.reset();
}

void Terminal::insert_blank(int n) {
    const int cols = columns();
    int col = cursor_.pos.col;
    n = std::clamp(n, 0, cols - col);
    if (n == 0) return;
    Row& row = cur_row();
    // Half a wide character is never left behind: not at the cursor, not
    // where the shifted cells fall off the right edge.
    row.fix_wide(col, col, blank());
    // The cell at cols - n - 1 is the last to stay on the row. With 80 columns and n = 2, column
    // 77 lands on 79, and a wide character there would lose its right half from 78, so it is
    // blanked first.
    if (cols - n - 1 >= col && row.cells[size_t(cols - n - 1)].has(WIDE)) row.fill(cols - n - 1, cols - n, blank());
    // The ranges overlap and the cells go right, so copying has to run from the end; delete_chars
    // moves them left and copies forward.
    std::move_backward(row.cells.begin() + col, row.cells.end() - n, row.cells.end());
    row.shift_extras(col, n, cols);
    std::fill(row.cells.begin() + col, row.cells.begin() + col + n, blank());
    cursor_.wrap_pending = false;
    damage_line(cursor_.pos.line);
}

void Terminal::delete_chars(int n) {
    const int cols = columns();
    int col = cursor_.pos.col;
    n = std::clamp(n, 0, cols - col);
    if (n == 0) return;
    Row& row = cur_row();
    row.fix_wide(col, col + n, blank());
    // The extras of the deleted cells go first, before those from the right are shifted onto the
    // same columns.
    row.clear_extras(col, col + n);
    std::move(row.cells.begin() + col + n, row.cells.end(), row.cells.begin() + col);
    row.shift_extras(col + n, -n, cols);
    std::fill(row.cells.end() - n, row.cells.end(), blank());
    cursor_.wrap_pending = false;
    damage_line(cursor_.pos.line);
}

void Terminal::erase_chars(int n) {
    int col = cursor_.pos.col;
    // A count of 0 or less erases one cell.
    cur_row().fill(col, col + std::max(n, 1), blank());
    damage_line(cursor_.pos.line);
}

void Terminal::clear_line(int mode) {
    Row& row = cur_row();
    int col = cursor_.pos.col;
    switch (mode) {
        case 0: row.fill(col, columns(), blank()); break;
        // The cell under the cursor is erased in modes 0 and 1 alike; an unknown mode changes
        // nothing and marks no damage.
        case 1: row.fill(0, col + 1, blank()); break;
        case 2: row.fill(0, columns(), blank()); break;
        default: return;
    }
    damage_line(cursor_.pos.line);
}

void Terminal::clear_screen(ClearMode mode) {
    const Cell b = blank();
    Grid& g = grid();
    switch (mode) {
        case ClearMode::Below:
            clear_line(0);
            for (int l = cursor_.pos.line + 1; l < g.lines(); ++l) g.row(l).reset(g.cols(), b);
            damage_lines(cursor_.pos.line, g.lines() - 1);
            break;
        case ClearMode::Above:
            for (int l = 0; l < cursor_.pos.line; ++l) g.row(l).reset(g.cols(), b);
            clear_line(1);
            damage_lines(0, cursor_.pos.line);
            break;
        case ClearMode::All:
            for (int l = 0; l < g.lines(); ++l) g.row(l).reset(g.cols(), b);
            damage_lines(0, g.lines() - 1);
            if (selection) {
                auto r = selection->to_range(*this);
                // A selection that lies wholly in history keeps its text and stays. The resolved
                // range is tested rather than the anchors, because word and line selections can
                // reach further than they do.
                if (!r || r->end.line >= 0) selection.reset();
            }
            break;
        case ClearMode::Saved:
            // The history belongs to the primary screen and is dropped even while the alternate
            // one is shown; the view only needs to move when the primary one is visible.
            primary_.clear_history();
            if (!alt_active_ && display_offset_ != 0) {
                display_offset_ = 0;
                damage_.mark_all();
            }
            if (selection && std::min(selection->start.point.line, selection->end.point.line) < 0) selection.reset();
            break;
    }
}

void Terminal::tab(int n) {
    // On a full row waiting to wrap there is no tab stop to the right: the
    // cursor stays, and so does the pending wrap.
    if (cursor_.wrap_pending) return;
    const int cols = columns();
    while (cursor_.pos.col < cols && n-- > 0) {
        Cell& cell = cur_row().cells[size_t(cursor_.pos.col)];
        // A blank cell is turned into a tab mark where the jump starts, so that bounds_to_string
        // can give back one tab instead of the blanks. A cell that already holds a character is
        // left alone.
        if (cell.ch() == U' ' && !cell.has(SPACER | LEADING_SPACER)) cell.set_ch(U'\t');
        // Without a further stop the cursor ends in the last column. In 80 columns with the
        // default stops, a tab from column 3 goes to 8, and one from 75 goes to 79.
        while (cursor_.pos.col + 1 < cols) {
            ++cursor_.pos.col;
            if (tabs_[size_t(cursor_.pos.col)]) break;
        }
        if (cursor_.pos.col + 1 >= cols) break;
    }
}

void Terminal::backtab(int n) {
    while (n-- > 0 && cursor_.pos.col > 0) {
        do {
            --cursor_.pos.col;
        } while (cursor_.pos.col > 0 && !tabs_[size_t(cursor_.pos.col)]);
    }
    cursor_.wrap_pending = false;
}

void Terminal::save_cursor() {
    CursorState& s = alt_active_ ? saved_alt_ : saved_primary_;
    s = cursor_;
    // Origin mode lives in mode_ and not in the cursor, so it is copied in here for restore_cursor
    // to put back.
    s.origin = (mode_ & ORIGIN) != 0;
}

void Terminal::restore_cursor() {
    const CursorState& s = alt_active_ ? saved_alt_ : saved_primary_;
    cursor_ = s;
    mode_ = s.origin ? (mode_ | ORIGIN) : (mode_ & ~ORIGIN);
    cursor_.pos.line = std::clamp(cursor_.pos.line, 0, screen_lines() - 1);
    cursor_.pos.col = std::clamp(cursor_.pos.col, 0, columns() - 1);
}

// ---------------------------------------------------------------- whole-terminal operations

void Terminal::resize(int lines, int cols) {
    lines = std::clamp(lines, 1, kMaxSize);
    cols = std::clamp(cols, 1, kMaxSize);
    // An unchanged size leaves everything as it is, the selection and the scroll region included;
    // any real change drops the selection and widens the region to the whole screen.
    if (lines == screen_lines() && cols == columns()) return;
    selection.reset();
    const Cell b{};
    // The cursor of the screen not shown is the saved one.
    Point dummy{};
    if (alt_active_) {
        primary_.resize(lines, cols, true, saved_primary_.pos, saved_primary_.wrap_pending, dummy, b);
        alt_.resize(lines, cols, false, cursor_.pos, cursor_.wrap_pending, saved_alt_.pos, b);
    } else {
        primary_.resize(lines, cols, true, cursor_.pos, cursor_.wrap_pending, saved_primary_.pos, b);
        alt_.resize(lines, cols, false, saved_alt_.pos, saved_alt_.wrap_pending, dummy, b);
    }
    top_ = 0;
    bottom_ = lines - 1;
    std::vector<bool> old = tabs_;
    reset_tabs();
    // Stops set by the program survive in the columns that remain, and new columns keep the
    // default ones: going from 80 to 100 columns adds stops at 80, 88 and 96.
    for (size_t i = 0; i < std::min(old.size(), tabs_.size()); ++i) tabs_[i] = old[i];
    display_offset_ = std::min(display_offset_, history_size());
    damage_.resize(lines);
}

void Terminal::resize_for_redraw(int lines, int cols) {
    if (alt_active_) return resize(lines, cols);
    const int before_lines = screen_lines(), before_cols = columns();
    // This has to be counted before the resize, since reflowing can change how many rows the line
    // takes.
    const int above = primary_.rows_above_in_line(cursor_.pos.line);
    resize(lines, cols);
    // The clamped size can turn out the same, in which case resize did nothing and the prompt must
    // not be blanked.
    if (screen_lines() == before_lines && columns() == before_cols) return;
    primary_.blank_cursor_line(cursor_.pos, above, Cell{});
    cursor_.wrap_pending = false;
    damage_.mark_all();
}

void Terminal::set_config(Config config) {
    config_ = std::move(config);
    primary_.set_history_limit(config_.scrollback);
    // A lower limit may have removed the lines the view stood on, so the offset is brought back
    // within the history that is left.
    display_offset_ = std::min(display_offset_, history_size());
    damage_.mark_all();
}

void Terminal::reset() {
    const int lines = screen_lines();
    const int cols = columns();
    primary_ = Grid(lines, cols, config_.scrollback);
    alt_ = Grid(lines, cols, 0);
    alt_active_ = false;
    mode_ = SHOW_CURSOR | LINE_WRAP | ALTERNATE_SCROLL;
    cursor_ = CursorState{};
    saved_primary_ = saved_alt_ = CursorState{};
    top_ = 0;
    bottom_ = lines - 1;
    reset_tabs();
    display_offset_ = 0;
    cursor_style_.reset();
    blinking_override_ = false;
    last_char_ = 0;
    kitty_primary_.clear();
    kitty_alt_.clear();
    // The table may be emptied because both grids were replaced above, so no cell is left that
    // refers to a link by its id.
    links_.clear();
    link_index_.clear();
    selection.reset();
    damage_.mark_all();
    emit(event::ResetTitle{});
}

void Terminal::exit() { emit(event::Exit{}); }

Damage Terminal::take_damage() {
    // The cursor and the selection are painted over the cells: when either
    // moved, the rows it left and the rows it reached are repainted.
    const Point at{cursor_.pos.line + display_offset_, cursor_.pos.col};
    const CursorStyle style = cursor_style();
    if (at != painted_.cursor || style != painted_.style) {
        damage_.mark(painted_.cursor.line);
        damage_.mark(at.line);
        painted_.cursor = at;
        painted_.style = style;
    }
    const auto range = selection_range();
    // The resolved ranges are compared, so moving an anchor without changing the selected cells
    // repaints nothing. Otherwise both the old and the new range are marked, either of which may
    // be absent.
    if (range != painted_.selection) {
        for (const auto& r : {painted_.selection, range}) {
            if (r) damage_.mark(r->start.line + display_offset_, r->end.line + display_offset_);
        }
        painted_.selection = range;
    }
    return damage_.take();
}

void Terminal::scroll_display(int delta) { scroll_to(display_offset_ + delta); }

void Terminal::scroll_to(int offset) {
    offset = std::clamp(offset, 0, history_size());
    if (offset == display_offset_) return;
    display_offset_ = offset;
    damage_.mark_all();
    // What lies under the pointer changed.
    emit(event::MouseCursorDirty{});
}

// ---------------------------------------------------------------- text

bool Terminal::is_word_separator(char32_t c) const {
    // tab() stores tab marks in blank cells, and these have to part words just as the blanks did.
    if (c == U'\t') c = U' ';
    std::string_view s = config_.word_separators;
    size_t i = 0;
    while (i < s.size()) {
        int32_t cp = 0;
        auto n = utf8proc_iterate(reinterpret_cast<const uint8_t*>(s.data() + i), utf8proc_ssize_t(s.size() - i), &cp);
        // Decoding stops at the first invalid byte in the list; the separators before it still
        // count.
        if (n <= 0) break;
        if (char32_t(cp) == c) return true;
        i += size_t(n);
    }
    return false;
}

namespace {

void append_cell(std::string& out, const LineRef& row, int col) {
    const Cell c = row.cell(col);
    append_utf8(out, c.ch());
    // Zero-width characters that join a cell are kept outside it, and the EXTRA flag tells when to
    // look them up; they follow the base character in the output.
    if (c.has(EXTRA)) {
        if (const CellExtra* e = row.extra(col)) {
            for (char32_t z : e->zerowidth) append_utf8(out, z);
        }
    }
}

}  // namespace

std::string Terminal::bounds_to_string(Point start, Point end, bool block) const {
    const Grid& g = grid();
    std::string out;
    start.line = std::max(start.line, -g.history());
    end.line = std::min(end.line, g.lines() - 1);
    for (int line = start.line; line <= end.line; ++line) {
        const LineRef row = g.line(line);
        int c0 = (block || line == start.line) ? start.col : 0;
        int c1 = (block || line == end.line) ? end.col : g.cols() - 1;
        c0 = std::clamp(c0, 0, g.cols() - 1);
        c1 = std::clamp(c1, 0, g.cols() - 1);
        // In a block each row stands alone, so a soft wrap is ignored there and the row ends with
        // a newline.
        const bool wrapped = row.wrapped() && !block;
        int last = c1;
        if (!wrapped) {
            // Trailing blanks are dropped.
            while (last >= c0) {
                const Cell c = row.cell(last);
                // A blank that carries zero-width characters counts as text and ends the trimming.
                // On a wrapped row blanks are kept, since they may stand between two words of one
                // line.
                if ((c.ch() == U' ' || c.has(SPACER | LEADING_SPACER)) && !c.has(EXTRA))
                    --last;
                else
                    break;
            }
        }
        bool tab_mode = false;
        for (int col = c0; col <= last; ++col) {
            const Cell c = row.cell(col);
            if (c.has(SPACER | LEADING_SPACER)) continue;
            if (tab_mode) {
                // After a tab mark, blanks are skipped up to the next stop or character. With "a"
                // in column 0, a mark in 1 and "b" in 8, columns 2 to 7 give nothing and the
                // result is a, tab, b.
                if (tabs_[size_t(col)] || c.ch() != U' ')
                    tab_mode = false;
                else
                    continue;
            }
            if (c.ch() == U'\t') tab_mode = true;
            append_cell(out, row, col);
        }
        if (line != end.line && (!wrapped || c1 < g.cols() - 1)) out.push_back('\n');
    }
    return out;
}

std::string Terminal::full_text() const {
    return bounds_to_string(Point{-history_size(), 0}, Point{screen_lines() - 1, columns() - 1});
}

std::optional<SelectionRange> Terminal::selection_range() const {
    if (!selection) return std::nullopt;
    return selection->to_range(*this);
}

std::string Terminal::selection_to_string() const {
    auto r = selection_range();
    if (!r) return {};
    // What is copied ends where the text does: no blanks at a line's end
    // (a wrapped row's included) and no empty rows after the last line.
    std::string text = bounds_to_string(r->start, r->end, r->is_block);
    std::string out;
    out.reserve(text.size());
    std::size_t blanks = 0;
    // Going byte by byte is sound in UTF-8, where a space or newline byte never occurs inside a
    // longer character. Spaces are held back until something other than a newline follows: "ab  ",
    // newline, "cd " gives "ab", newline, "cd".
    for (char c : text) {
        if (c == ' ') {
            ++blanks;
            continue;
        }
        if (c != '\n') out.append(blanks, ' ');
        blanks = 0;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace lorv_vt
