/*
 * Scrolls, clears and edits the screen's rows and feeds the rows that leave it into history. A
 * full-screen scroll with history packs the top rows, blanks them where they lie and advances
 * top_; other scrolls swap row handles inside the region. The history vector is appended to until
 * it holds limit_ rows, after which oldest_ marks the slot to overwrite. A line number is
 * therefore not a vector index and must be mapped through row() or line().
 */
#include "lorv_vt/grid.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "lorv_vt/row_text.hpp"

namespace lorv_vt {

namespace {

// A row is cleared each time one scrolls off: four cells (three vectors of
// four words) at a time, which the compiler does not do for a fill of
// twelve-byte cells.
using U32x4 = uint32_t __attribute__((vector_size(16)));

// Four cells take 48 bytes, so the three vectors hold the word, fg, bg pattern at its three
// phases. With n = 10 they write cells 0 to 7 and the last loop writes 8 and 9.
void fill_cells(Cell* c, size_t n, const Cell& v) {
    const U32x4 p0 = {v.word, v.fg, v.bg, v.word}, p1 = {v.fg, v.bg, v.word, v.fg}, p2 = {v.bg, v.word, v.fg, v.bg};
    char* bytes = reinterpret_cast<char*>(c);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        std::memcpy(bytes + 12 * i, &p0, 16);
        std::memcpy(bytes + 12 * i + 16, &p1, 16);
        std::memcpy(bytes + 12 * i + 32, &p2, 16);
    }
    for (; i < n; ++i) c[i] = v;
}

}  // namespace

void Row::reset(int cols, const Cell& blank) {
    if (cells.size() == size_t(cols))
        fill_cells(cells.data(), cells.size(), blank);
    else
        cells.assign(size_t(cols), blank);
    extras.clear();
    wrapped = false;
}

void Row::reset_packed(int cols, const Cell& blank, int kept) {
    // The short path relies on pack() having found Cell{} from `kept` on, so a coloured blank or a
    // row wider than pack() examines needs the full reset. For 80 columns and kept = 5, 75 cells
    // are left alone.
    if (!(blank == Cell{}) || cells.size() != size_t(cols) || cols > PackedRow::kMaxCols || kept < 0 || kept > cols)
        return reset(cols, blank);
    fill_cells(cells.data(), size_t(kept), blank);
    extras.clear();
    wrapped = false;
}

const CellExtra* Row::extra(int col) const {
    for (const auto& e : extras) {
        if (e.col == col) return &e;
    }
    return nullptr;
}

// Inserting at the lower bound keeps the table sorted. The returned reference lasts only until the
// table next changes.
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
        // An entry pushed left of column 0 clamps to -1, which is stored as 0xffff and erased
        // below: column 2 with delta -5 goes that way.
        if (e.col >= from) e.col = uint16_t(std::clamp(int(e.col) + delta, -1, 0xffff));
    }
    std::erase_if(extras, [&](const CellExtra& e) { return e.col == 0xffff || int(e.col) >= cols; });
}

// Call this before overwriting, while the flags still show where wide characters lie. For one at
// columns 4 and 5, a range starting at 5 blanks both cells; a range ending at 5 blanks only the
// spacer, because the caller overwrites column 4 itself.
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

void Row::append_text(std::string& out, int cols) const {
    row_text::append(
        out, int(cells.size()), cols, wrapped, [&](int i) { return cells[size_t(i)].word; },
        [&](int i) { return cells[size_t(i)].has(EXTRA) ? extra(i) : nullptr; });
}

Grid::Grid(int lines, int cols, size_t history_limit)
    : lines_(std::max(lines, 1)), cols_(std::max(cols, 1)), limit_(history_limit) {
    screen_.resize(size_t(lines_));
    for (auto& r : screen_) r.reset(cols_, Cell{});
}

// Needs limit_ > 0, which scroll_up() checks: an empty ring has no slot to overwrite. pack() takes
// the row's extras but leaves its cells, so the caller must still reset it.
int Grid::push_history(Row& row) {
    ++pushed_;
    if (hist_.size() < limit_) {
        // Grows only while the ring has never wrapped, so the new row is the newest.
        if (hist_.size() == hist_.capacity()) hist_.reserve(std::min(limit_, std::max<size_t>(64, hist_.size() * 2)));
        PackedRow& packed = hist_.emplace_back();
        packed.pack(row);
        return packed.size();
    }
    PackedRow& packed = hist_[oldest_];
    packed.pack(row);
    if (++oldest_ == hist_.size()) oldest_ = 0;
    return packed.size();
}

int Grid::scroll_up(int top, int bottom, int n, const Cell& blank, bool to_history) {
    n = std::min(n, bottom - top + 1);
    if (n <= 0) return 0;
    int pushed = 0;
    if (to_history && top == 0 && limit_ > 0) {
        if (bottom == lines_ - 1) {
            // The whole screen: the ring turns and the rows that left come back blank at the bottom.
            for (int i = 0; i < n; ++i) row(i).reset_packed(cols_, blank, push_history(row(i)));
            // top_ moves only after the loop, since row(i) must name the old lines until all are
            // packed. With 24 lines, top_ = 22 and n = 3 it becomes 1.
            top_ = screen_index(n);
            return n;
        }
        for (int i = 0; i < n; ++i) push_history(row(i));
        pushed = n;
    }
    // The swaps carry the leaving rows to the end: for rows 0 to 4 and n = 2, old rows 0 and 1
    // land at 4 and 3, where they are blanked.
    for (int i = top; i + n <= bottom; ++i) std::swap(row(i), row(i + n));
    for (int i = bottom - n + 1; i <= bottom; ++i) row(i).reset(cols_, blank);
    return pushed;
}

void Grid::scroll_down(int top, int bottom, int n, const Cell& blank) {
    n = std::min(n, bottom - top + 1);
    if (n <= 0) return;
    // Runs from the bottom so that each source row is still in place when it is moved.
    for (int i = bottom; i - n >= top; --i) std::swap(row(i), row(i - n));
    for (int i = top; i < top + n; ++i) row(i).reset(cols_, blank);
}

void Grid::normalize_screen() {
    if (top_ != 0) {
        std::rotate(screen_.begin(), screen_.begin() + ptrdiff_t(top_), screen_.end());
        top_ = 0;
    }
}

void Grid::clear_history() {
    hist_.clear();
    hist_.shrink_to_fit();
    oldest_ = 0;
}

void Grid::set_history_limit(size_t limit) {
    if (limit == limit_) return;
    // Oldest first, keeping the newest `limit` rows; the ring then grows
    // from its end again.
    const size_t kept = std::min(hist_.size(), limit);
    std::vector<PackedRow> ordered;
    ordered.reserve(kept);
    // With five rows, oldest_ = 3 and a limit of 2, i takes 3 and 4, which are slots 1 and 2, the
    // two newest.
    for (size_t i = hist_.size() - kept; i < hist_.size(); ++i) ordered.push_back(std::move(hist_[(oldest_ + i) % hist_.size()]));
    hist_ = std::move(ordered);
    oldest_ = 0;
    limit_ = limit;
}

size_t Grid::memory_bytes() const {
    size_t n = screen_.capacity() * sizeof(Row) + hist_.capacity() * sizeof(PackedRow);
    for (const auto& r : screen_) {
        n += r.cells.capacity() * sizeof(Cell) + r.extras.capacity() * sizeof(CellExtra);
    }
    for (const auto& r : hist_) n += r.memory_bytes();
    return n;
}

}  // namespace lorv_vt
