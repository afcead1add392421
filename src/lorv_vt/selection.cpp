/*
 * Turns two anchors, each a cell plus a side of it, into an inclusive range of cells, and keeps
 * the anchors on their text while output scrolls. to_range clamps and orders the anchors, then
 * resolves them by selection type; words and whole lines grow outward over soft-wrapped rows,
 * words with the help of Walker, which steps cell by cell. The range is worked out afresh on every
 * call, so it reflects the grid as it stands then. Anchors hold line numbers, not text, so rotate
 * has to run when lines move up.
 */
#include "lorv_vt/selection.hpp"

#include <algorithm>

#include "lorv_vt/terminal.hpp"

namespace lorv_vt {

bool SelectionRange::contains(Point p) const {
    if (p.line < start.line || p.line > end.line) return false;
    if (is_block) return p.col >= start.col && p.col <= end.col;
    if (p.line == start.line && p.col < start.col) return false;
    if (p.line == end.line && p.col > end.col) return false;
    return true;
}

bool Selection::rotate(int n, int oldest) {
    start.point.line -= n;
    end.point.line -= n;
    Anchor& lo = start.point < end.point ? start : end;
    Anchor& hi = start.point < end.point ? end : start;
    if (hi.point.line < oldest) return false;
    // Only the older end has left the history, so it is cut to the first cell still held. With
    // oldest at -100, an anchor on line -99 rotated by 3 lands on -102 and becomes line -100,
    // column 0.
    if (lo.point.line < oldest) lo = Anchor{Point{oldest, 0}, Side::Left};
    return true;
}

namespace {

struct Walker {
    const Grid& g;
    bool prev(Point& p) const {
        if (p.col > 0) {
            --p.col;
            return true;
        }
        // The wrapped flag sits on the row that continues, so going back asks the row above, while
        // next() asks the row being left.
        if (p.line - 1 < -g.history() || !g.line(p.line - 1).wrapped()) return false;
        --p.line;
        p.col = g.cols() - 1;
        return true;
    }
    bool next(Point& p) const {
        if (p.col < g.cols() - 1) {
            ++p.col;
            return true;
        }
        if (p.line + 1 >= g.lines() || !g.line(p.line).wrapped()) return false;
        ++p.line;
        p.col = 0;
        return true;
    }
    Cell at(Point p) const { return g.line(p.line).cell(p.col); }
};

bool is_sep(const Terminal& t, Cell c) { return t.is_word_separator(c.ch()); }

Point word_start(const Terminal& t, const Walker& w, Point p) {
    if (w.at(p).has(SPACER) && p.col > 0) --p.col;
    // A separator is a selection of its own: word_start and word_end both stop on it at once
    // instead of joining neighbouring ones.
    if (is_sep(t, w.at(p))) return p;
    Point q = p;
    while (w.prev(q)) {
        Cell c = w.at(q);
        // Spacers are passed over without moving p, so the start stays on a cell that holds a
        // character. word_end does move p over them, to take in the right half of a wide
        // character.
        if (c.has(LEADING_SPACER)) continue;
        if (c.has(SPACER)) continue;
        if (is_sep(t, c)) break;
        p = q;
    }
    return p;
}

Point word_end(const Terminal& t, const Walker& w, Point p) {
    if (w.at(p).has(SPACER) && p.col > 0) --p.col;
    if (is_sep(t, w.at(p))) {
        if (w.at(p).has(WIDE)) ++p.col;
        return p;
    }
    Point q = p;
    while (w.next(q)) {
        Cell c = w.at(q);
        if (c.has(SPACER | LEADING_SPACER)) {
            p = q;
            continue;
        }
        if (is_sep(t, c)) break;
        p = q;
    }
    if (w.at(p).has(WIDE)) ++p.col;
    return p;
}

}  // namespace

std::optional<SelectionRange> Selection::to_range(const Terminal& term) const {
    const Grid& g = term.grid();
    const int cols = g.cols();
    auto clamp = [&](Anchor a) {
        a.point.line = std::clamp(a.point.line, -g.history(), g.lines() - 1);
        a.point.col = std::clamp(a.point.col, 0, cols - 1);
        return a;
    };
    Anchor s = clamp(start), e = clamp(end);
    // On the same cell the left side comes before the right one, so a drag leftward inside one
    // cell is swapped too.
    if (e.point < s.point || (e.point == s.point && e.side == Side::Left && s.side == Side::Right)) std::swap(s, e);
    Walker w{g};
    switch (type) {
        case SelectionType::Simple: {
            if (s.point == e.point && s.side == e.side) return std::nullopt;
            Point a = s.point, b = e.point;
            if (s.side == Side::Right) {
                if (a.col + 1 < cols)
                    ++a.col;
                else {
                    ++a.line;
                    a.col = 0;
                }
            }
            if (e.side == Side::Left) {
                if (b.col > 0)
                    --b.col;
                else {
                    --b.line;
                    b.col = cols - 1;
                }
            }
            // Nothing lies between the anchors when they meet at one cell border: column 3 right
            // and column 4 left give a = 4 and b = 3. Column 3 left to column 3 right gives 3 and
            // 3, one cell.
            if (b < a) return std::nullopt;
            if (w.at(a).has(SPACER) && a.col > 0) --a.col;
            if (w.at(b).has(WIDE) && b.col + 1 < cols) ++b.col;
            return SelectionRange{a, b, false};
        }
        case SelectionType::Block: {
            const Anchor& l = s.point.col < e.point.col || (s.point.col == e.point.col && s.side <= e.side) ? s : e;
            const Anchor& r = &l == &s ? e : s;
            int c0 = l.point.col + (l.side == Side::Right ? 1 : 0);
            int c1 = r.point.col - (r.side == Side::Left ? 1 : 0);
            if (c0 > c1) return std::nullopt;
            return SelectionRange{Point{s.point.line, c0}, Point{e.point.line, c1}, true};
        }
        case SelectionType::Semantic:
            return SelectionRange{word_start(term, w, s.point), word_end(term, w, e.point), false};
        case SelectionType::Lines: {
            int l0 = s.point.line;
            while (l0 - 1 >= -g.history() && g.line(l0 - 1).wrapped()) --l0;
            int l1 = e.point.line;
            while (l1 + 1 < g.lines() && g.line(l1).wrapped()) ++l1;
            return SelectionRange{Point{l0, 0}, Point{l1, cols - 1}, false};
        }
    }
    return std::nullopt;
}

}  // namespace lorv_vt
