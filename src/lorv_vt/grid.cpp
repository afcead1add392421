#include "lorv_vt/grid.hpp"

#include <algorithm>
#include <utility>

namespace lorv_vt {

void Row::reset(int cols, const Cell& blank) {
    cells.assign(size_t(cols), blank);
    extras.clear();
    wrapped = false;
}

const CellExtra* Row::extra(int col) const {
    for (const auto& e : extras) {
        if (e.col == col) return &e;
    }
    return nullptr;
}

CellExtra& Row::extra_mut(int col) {
    auto it = std::lower_bound(extras.begin(), extras.end(), col,
                               [](const CellExtra& e, int c) { return e.col < c; });
    if (it == extras.end() || it->col != col) {
        CellExtra e;
        e.col = uint16_t(col);
        it = extras.insert(it, std::move(e));
    }
    cells[size_t(col)].word |= EXTRA;
    return *it;
}

void Row::clear_extras(int from, int to) {
    if (extras.empty()) return;
    std::erase_if(extras, [&](const CellExtra& e) { return e.col >= from && e.col < to; });
}

void Row::shift_extras(int from, int delta, int cols) {
    if (extras.empty()) return;
    for (auto& e : extras) {
        if (e.col >= from) e.col = uint16_t(std::clamp(int(e.col) + delta, -1, 0xffff));
    }
    std::erase_if(extras, [&](const CellExtra& e) { return e.col == 0xffff || int(e.col) >= cols; });
}

void Row::fix_wide(int from, int to, const Cell& blank) {
    int n = int(cells.size());
    if (from > 0 && from < n && cells[size_t(from)].has(SPACER)) {
        // Both halves go: the spacer must not outlive its character.
        for (int c = from - 1; c <= from; ++c) {
            Cell b = blank;
            b.bg = cells[size_t(c)].bg;
            cells[size_t(c)] = b;
        }
        clear_extras(from - 1, from);
    }
    if (to > 0 && to < n && cells[size_t(to - 1)].has(WIDE) && cells[size_t(to)].has(SPACER)) {
        Cell b = blank;
        b.bg = cells[size_t(to)].bg;
        cells[size_t(to)] = b;
    }
}

void Row::fill(int from, int to, const Cell& blank) {
    from = std::max(from, 0);
    to = std::min(to, int(cells.size()));
    if (from >= to) return;
    fix_wide(from, to, blank);
    std::fill(cells.begin() + from, cells.begin() + to, blank);
    clear_extras(from, to);
}

int Row::used_len() const {
    int n = int(cells.size());
    while (n > 0) {
        const Cell& c = cells[size_t(n - 1)];
        if (!(c.is_blank() && c.bg_color() == Color::background() && !c.has(EXTRA))) break;
        --n;
    }
    return n;
}

Grid::Grid(int lines, int cols, size_t history_limit)
    : lines_(std::max(lines, 1)), cols_(std::max(cols, 1)), limit_(history_limit) {
    ring_.resize(size_t(lines_));
    for (auto& r : ring_) r.reset(cols_, Cell{});
}

int Grid::scroll_up(int top, int bottom, int n, const Cell& blank, bool to_history) {
    n = std::min(n, bottom - top + 1);
    if (n <= 0) return 0;
    if (to_history && top == 0 && limit_ > 0) {
        int pushed = 0;
        for (int i = 0; i < n; ++i) {
            if (history_ < limit_) {
                // Grow the ring by one row: only while it has never wrapped,
                // so the new row lands at the physical end.
                Row fresh;
                fresh.reset(cols_, blank);
                ring_.push_back(std::move(fresh));
                ++history_;
                ++pushed;
            } else {
                base_ = (base_ + 1) % ring_.size();
                row(lines_ - 1).reset(cols_, blank);
                ++pushed;
            }
            // Rows below the region stay where they are.
            for (int l = lines_ - 1; l > bottom; --l) std::swap(row(l), row(l - 1));
        }
        return pushed;
    }
    for (int i = top; i + n <= bottom; ++i) std::swap(row(i), row(i + n));
    for (int i = bottom - n + 1; i <= bottom; ++i) row(i).reset(cols_, blank);
    return 0;
}

void Grid::scroll_down(int top, int bottom, int n, const Cell& blank) {
    n = std::min(n, bottom - top + 1);
    if (n <= 0) return;
    for (int i = bottom; i - n >= top; --i) std::swap(row(i), row(i - n));
    for (int i = top; i < top + n; ++i) row(i).reset(cols_, blank);
}

void Grid::normalize() {
    if (base_ != 0) {
        std::rotate(ring_.begin(), ring_.begin() + ptrdiff_t(base_), ring_.end());
        base_ = 0;
    }
}

void Grid::clear_history() {
    normalize();
    ring_.erase(ring_.begin(), ring_.begin() + ptrdiff_t(history_));
    ring_.shrink_to_fit();
    history_ = 0;
}

namespace {

struct Logical {
    std::vector<Cell> cells;
    std::vector<std::pair<size_t, CellExtra>> extras;
};

// Wraps one logical line into rows of `cols` cells; `marks` are offsets
// into the line whose (row, col) the caller wants back.
void rewrap(Logical& line, int cols, const Cell& blank, std::vector<Row>& out,
            std::vector<std::pair<size_t, Point*>>& marks) {
    Row cur;
    cur.cells.reserve(size_t(cols));
    auto flush = [&](bool wrapped) {
        cur.wrapped = wrapped;
        cur.cells.resize(size_t(cols), blank);
        out.push_back(std::move(cur));
        cur = Row{};
        cur.cells.reserve(size_t(cols));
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
        out.back().wrapped = true;
        Row r;
        r.reset(cols, blank);
        out.push_back(std::move(r));
    }
}

}  // namespace

void Grid::resize(int lines, int cols, bool reflow, Point& cursor, bool& pending, Point& saved, const Cell& blank) {
    lines = std::max(lines, 1);
    cols = std::max(cols, 1);
    normalize();
    if (!reflow) {
        // Alternate screen: no history, rows cut or padded.
        if (lines < lines_) {
            int drop = lines_ - lines;
            int below = std::min(drop, std::max(lines_ - 1 - cursor.line, 0));
            ring_.erase(ring_.end() - below, ring_.end());
            int top = drop - below;
            ring_.erase(ring_.begin(), ring_.begin() + top);
            cursor.line -= top;
            saved.line -= top;
        }
        while (int(ring_.size()) < lines) {
            Row r;
            r.reset(cols, blank);
            ring_.push_back(std::move(r));
        }
        for (auto& r : ring_) {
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
        history_ = 0;
        pending = false;
    } else {
        int total = int(ring_.size());
        Point cur_abs{cursor.line + int(history_), cursor.col};
        Point saved_abs{saved.line + int(history_), saved.col};
        Point cur_new{0, 0};
        Point saved_new{0, 0};
        std::vector<Row> out;
        out.reserve(ring_.size());
        Logical line;
        std::vector<std::pair<size_t, Point*>> marks;
        for (int i = 0; i < total; ++i) {
            Row& r = ring_[size_t(i)];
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
        // of a taller screen and a shorter one keeps the cursor's rows.
        int keep = std::max({cur_new.line + 1, saved_new.line + 1, 1});
        while (int(out.size()) > keep) {
            const Row& r = out.back();
            if (r.wrapped || r.used_len() > 0 || !r.extras.empty()) break;
            out.pop_back();
        }
        // A shorter screen gives up as many rows below the cursor as it
        // lost; what it still cannot hold goes into history, as long as the
        // cursor's row stays on screen.
        int give = lines_ - lines;
        while (int(out.size()) > lines && give-- > 0 && int(out.size()) - 1 > std::max(cur_new.line, 0)) out.pop_back();
        while (int(out.size()) - lines > std::max(cur_new.line, 0)) out.pop_back();
        while (int(out.size()) < lines) {
            Row r;
            r.reset(cols, blank);
            out.push_back(std::move(r));
        }
        size_t hist = out.size() - size_t(lines);
        if (hist > limit_) {
            size_t drop = hist - limit_;
            out.erase(out.begin(), out.begin() + ptrdiff_t(drop));
            hist = limit_;
            cur_new.line -= int(drop);
            saved_new.line -= int(drop);
        }
        ring_ = std::move(out);
        history_ = hist;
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
    base_ = 0;
    cursor.line = std::clamp(cursor.line, 0, lines_ - 1);
    cursor.col = std::clamp(cursor.col, 0, cols_ - 1);
    saved.line = std::clamp(saved.line, 0, lines_ - 1);
    saved.col = std::clamp(saved.col, 0, cols_ - 1);
}

size_t Grid::memory_bytes() const {
    size_t n = ring_.capacity() * sizeof(Row);
    for (const auto& r : ring_) {
        n += r.cells.capacity() * sizeof(Cell) + r.extras.capacity() * sizeof(CellExtra);
    }
    return n;
}

}  // namespace lorv_vt
