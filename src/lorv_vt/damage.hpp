#pragma once
// Which rows of the view changed since the renderer last asked, so that it
// repaints only those.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lorv_vt {

// Rows as the view shows them: 0 is the top row on screen, whatever the
// scroll position.
struct Damage {
    bool full = false;      // everything moved: a resize, a screen switch, the view scrolled
    std::vector<int> rows;  // the rows to repaint, top to bottom (every row when full)
    bool empty() const { return rows.empty(); }
};

class RowDamage {
public:
    explicit RowDamage(int rows) { resize(rows); }

    // A new row count; everything is to be repainted.
    void resize(int rows) {
        rows_.assign(size_t(rows), 0);
        all_ = true;
    }
    void mark(int row) {
        if (row >= 0 && row < int(rows_.size())) rows_[size_t(row)] = 1;
    }
    // Every line a full screen scrolls marks them all: one fill, not a
    // bounds check per row.
    void mark(int first, int last) {
        first = std::max(first, 0);
        last = std::min(last, int(rows_.size()) - 1);
        if (first <= last) std::fill(rows_.begin() + first, rows_.begin() + last + 1, uint8_t(1));
    }
    void mark_all() { all_ = true; }

    // What changed since the last call; the record starts afresh.
    Damage take() {
        Damage d;
        d.full = all_;
        for (size_t r = 0; r < rows_.size(); ++r) {
            if (all_ || rows_[r]) d.rows.push_back(int(r));
            rows_[r] = 0;
        }
        all_ = false;
        return d;
    }

private:
    std::vector<uint8_t> rows_;
    bool all_ = true;
};

}  // namespace lorv_vt
