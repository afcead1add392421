// Resizing the grid: rows joined across soft wraps and wrapped again at
// the new width, the cursors following their text.

#include <algorithm>
#include <utility>

#include "lorv_vt/grid.hpp"

namespace lorv_vt {

namespace {

struct Logical {
    std::vector<Cell> cells;
    std::vector<std::pair<size_t, CellExtra>> extras;
};

// Wraps one logical line into rows of `cols` cells; `marks` are offsets
// into the line whose (row, col) the caller wants back.
void rewrap(Logical& line, int cols, const Cell& blank, std::vector<PackedRow>& out,
            std::vector<std::pair<size_t, Point*>>& marks) {
    Row cur;
    cur.cells.reserve(size_t(cols));
    auto flush = [&](bool wrapped) {
        cur.wrapped = wrapped;
        cur.cells.resize(size_t(cols), blank);
        out.emplace_back().pack(cur);
        cur.cells.clear();
        cur.extras.clear();
    };
    size_t ei = 0;
    for (size_t i = 0; i < line.cells.size(); ++i) {
        Cell c = line.cells[i];
        if (c.has(SPACER)) {
            // Re-added after its wide character; a mark on a stray one stays put.
            if (i == 0 || !line.cells[i - 1].has(WIDE)) {
                for (auto& [off, p] : marks) {
                    if (off == i) *p = Point{int(out.size()), int(cur.cells.size())};
                }
            }
            continue;
        }
        bool wide = c.has(WIDE) && cols >= 2;
        if (c.has(WIDE) && cols < 2) c.set_flag(WIDE, false);
        int need = wide ? 2 : 1;
        if (int(cur.cells.size()) + need > cols) {
            if (wide && int(cur.cells.size()) == cols - 1) {
                Cell lead = blank;
                lead.set_flag(LEADING_SPACER, true);
                cur.cells.push_back(lead);
            }
            flush(true);
        }
        int col = int(cur.cells.size());
        for (auto& [off, p] : marks) {
            if (off == i || (wide && off == i + 1)) *p = Point{int(out.size()), col + int(off - i)};
        }
        while (ei < line.extras.size() && line.extras[ei].first < i) ++ei;
        if (ei < line.extras.size() && line.extras[ei].first == i) {
            CellExtra e = line.extras[ei].second;
            e.col = uint16_t(col);
            cur.extras.push_back(std::move(e));
        } else {
            c.set_flag(EXTRA, false);
        }
        cur.cells.push_back(c);
        if (wide) {
            Cell sp = blank;
            sp.bg = c.bg;
            sp.set_flag(SPACER, true);
            cur.cells.push_back(sp);
        }
    }
    // Marks past the text (a cursor after trailing blanks) keep their distance.
    size_t len = line.cells.size();
    int end_row = int(out.size());
    int end_col = int(cur.cells.size());
    for (auto& [off, p] : marks) {
        if (off >= len) {
            size_t pos = size_t(end_col) + (off - len);
            p->line = end_row + int(pos / size_t(cols));
            p->col = int(pos % size_t(cols));
        }
    }
    flush(false);
    int last_needed = end_row;
    for (auto& [off, p] : marks) last_needed = std::max(last_needed, p->line);
    while (int(out.size()) <= last_needed) {
        out.back().set_wrapped(true);
        cur.reset(cols, blank);
        out.emplace_back().pack(cur);
    }
}

}  // namespace

void Grid::resize(int lines, int cols, bool reflow, Point& cursor, bool& pending, Point& saved, const Cell& blank) {
    lines = std::max(lines, 1);
    cols = std::max(cols, 1);
    normalize_screen();
    if (!reflow) {
        // Alternate screen: no history, rows cut or padded.
        if (lines < lines_) {
            int drop = lines_ - lines;
            int below = std::min(drop, std::max(lines_ - 1 - cursor.line, 0));
            screen_.erase(screen_.end() - below, screen_.end());
            int top = drop - below;
            screen_.erase(screen_.begin(), screen_.begin() + top);
            cursor.line -= top;
            saved.line -= top;
        }
        while (int(screen_.size()) < lines) screen_.emplace_back().reset(cols, blank);
        for (auto& r : screen_) {
            r.wrapped = false;
            if (int(r.cells.size()) > cols) {
                r.clear_extras(cols, int(r.cells.size()));
                r.cells.resize(size_t(cols));
                Cell& last = r.cells.back();
                if (last.has(WIDE)) last = blank;
            } else {
                r.cells.resize(size_t(cols), blank);
            }
        }
        lines_ = lines;
        cols_ = cols;
        pending = false;
    } else {
        // Every row is packed on the way out: history rows go back as they
        // are, the last `lines` are unpacked into the new screen.
        const int hist_before = history();
        const int total = hist_before + lines_;
        Point cur_abs{cursor.line + hist_before, cursor.col};
        Point saved_abs{saved.line + hist_before, saved.col};
        Point cur_new{0, 0};
        Point saved_new{0, 0};
        std::vector<PackedRow> out;
        out.reserve(size_t(total));
        Logical line;
        std::vector<std::pair<size_t, Point*>> marks;
        Row scratch;
        for (int i = 0; i < total; ++i) {
            Row* rp = &scratch;
            if (i < hist_before) {
                // Freed as soon as it is read, so the history is not held twice.
                PackedRow old = std::move(hist_[(oldest_ + size_t(i)) % hist_.size()]);
                old.unpack(scratch, cols_);
            } else {
                rp = &row(i - hist_before);
            }
            Row& r = *rp;
            int len = int(r.cells.size());
            if (r.wrapped) {
                if (len > 0 && r.cells[size_t(len - 1)].has(LEADING_SPACER)) --len;
            } else {
                len = r.used_len();
            }
            size_t off = line.cells.size();
            if (i == cur_abs.line) marks.emplace_back(off + size_t(std::max(cur_abs.col, 0)), &cur_new);
            if (i == saved_abs.line) marks.emplace_back(off + size_t(std::max(saved_abs.col, 0)), &saved_new);
            for (auto& e : r.extras) {
                if (e.col < len) line.extras.emplace_back(off + e.col, std::move(e));
            }
            line.cells.insert(line.cells.end(), r.cells.begin(), r.cells.begin() + len);
            if (!r.wrapped || i == total - 1) {
                rewrap(line, cols, blank, out, marks);
                line = Logical{};
                marks.clear();
            }
        }
        // Blank rows below the cursor are not kept: the text sits at the top
        // of a taller screen.
        int keep = std::max({cur_new.line + 1, saved_new.line + 1, 1});
        int dropped_blank = 0;
        while (int(out.size()) > keep && !out.back().wrapped() && out.back().blank()) {
            out.pop_back();
            ++dropped_blank;
        }
        // A shorter screen gives up as many rows below the cursor as it
        // lost, the blank ones just dropped first; what it still cannot
        // hold goes into history, as long as the cursor's row stays on
        // screen.
        int give = lines_ - lines - dropped_blank;
        while (int(out.size()) > lines && give-- > 0 && int(out.size()) - 1 > std::max(cur_new.line, 0)) out.pop_back();
        while (int(out.size()) - lines > std::max(cur_new.line, 0)) out.pop_back();
        scratch.reset(cols, blank);
        while (int(out.size()) < lines) out.emplace_back().pack(scratch);
        size_t hist = out.size() - size_t(lines);
        // Rows that reflow moved off the screen count as pushed; rows it
        // joined back do not make the count go down.
        if (int(hist) > hist_before) pushed_ += std::uint64_t(int(hist) - hist_before);
        screen_.assign(size_t(lines), Row{});
        for (int i = 0; i < lines; ++i) out[hist + size_t(i)].unpack(screen_[size_t(i)], cols);
        out.resize(hist);
        if (hist > limit_) {
            size_t drop = hist - limit_;
            out.erase(out.begin(), out.begin() + ptrdiff_t(drop));
            hist = limit_;
            cur_new.line -= int(drop);
            saved_new.line -= int(drop);
        }
        out.shrink_to_fit();
        hist_ = std::move(out);
        oldest_ = 0;
        lines_ = lines;
        cols_ = cols;
        cursor = Point{cur_new.line - int(hist), cur_new.col};
        saved = Point{saved_new.line - int(hist), saved_new.col};
        // A pending wrap marked the row's last cell: the cursor goes after
        // it, and waits at the row's end when that cell ends a row again.
        if (pending && cursor.col + 1 < cols) {
            ++cursor.col;
            pending = false;
        }
    }
    cursor.line = std::clamp(cursor.line, 0, lines_ - 1);
    cursor.col = std::clamp(cursor.col, 0, cols_ - 1);
    saved.line = std::clamp(saved.line, 0, lines_ - 1);
    saved.col = std::clamp(saved.col, 0, cols_ - 1);
}

int Grid::rows_above_in_line(int line) const {
    int n = 0;
    while (line - n - 1 >= -history() && this->line(line - n - 1).wrapped()) ++n;
    return n;
}

void Grid::blank_cursor_line(Point& cursor, int above, const Cell& blank) {
    int start = std::max(cursor.line - rows_above_in_line(cursor.line), 0);
    int end = cursor.line;
    while (end + 1 < lines_ && row(end).wrapped) ++end;
    // The row the cursor goes to stays on screen; the rows that make room
    // for it are kept in history, not overwritten.
    const int overflow = std::min(start + above - (lines_ - 1), start);
    if (overflow > 0) {
        scroll_up(0, lines_ - 1, overflow, blank, true);
        start -= overflow;
        end -= overflow;
    }
    const int to = std::min(lines_ - 1, std::max(end, start + above));
    for (int i = start; i <= to; ++i) row(i).reset(cols_, blank);
    cursor = Point{std::min(start + above, lines_ - 1), 0};
}

}  // namespace lorv_vt
