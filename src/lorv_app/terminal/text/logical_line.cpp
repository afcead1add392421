/*
 * Rebuilds, from grid rows, the unwrapped text around a point and the extent of the hyperlink
 * under it. One walk joins rows up and down from the point, then copies their characters with a
 * parallel list of cells, so an index into the text leads back to the grid. The other steps cell
 * by cell in both directions while the address stays the same, crossing rows at soft wraps.
 */
#include "lorv_app/terminal/text/logical_line.hpp"

#include "lorv_app/terminal/text/url.hpp"

namespace lorv_app::terminal::text {

namespace {

using lorv_vt::Cell;
using lorv_vt::Grid;
using lorv_vt::Point;

bool in_grid(const Grid& g, int col, int line) {
    return col >= 0 && col < g.cols() && line >= -g.history() && line < g.lines();
}

// Whether row `r` runs on into row r + 1.
bool continues(const Grid& g, int r, bool join_urls) {
    if (g.line(r).wrapped()) return true;
    if (!join_urls || r + 1 < 0 || r + 1 >= g.lines()) return false;
    const char32_t last = g.line(r).cell(g.cols() - 1).ch();
    const char32_t first = g.line(r + 1).cell(0).ch();
    return is_url_char(last) && is_url_char(first) && first != U'@';
}

const std::string* link_uri(const lorv_vt::Terminal& term, Point p) {
    const auto row = term.grid().line(p.line);
    if (!row.cell(p.col).has(lorv_vt::EXTRA)) return nullptr;
    const lorv_vt::CellExtra* e = row.extra(p.col);
    if (!e || e->link == 0) return nullptr;
    const lorv_vt::Hyperlink* h = term.hyperlink(e->link);
    return h ? &h->uri : nullptr;
}

}  // namespace

std::optional<LogicalLine> logical_line_at(const lorv_vt::Terminal& term, int col, int line, bool join_urls) {
    const Grid& g = term.grid();
    if (!in_grid(g, col, line)) return std::nullopt;
    int top = line;
    // The bounds test comes first because `continues` reads the row above.
    for (int i = 0; i < kMaxJoinedRows && top - 1 >= -g.history() && continues(g, top - 1, join_urls); ++i) --top;
    int bottom = line;
    for (int i = 0; i < kMaxJoinedRows && bottom + 1 < g.lines() && continues(g, bottom, join_urls); ++i) ++bottom;

    LogicalLine out;
    std::optional<std::size_t> clicked;
    bool want_next = false;  // the click fell on the blank a wide character left
    for (int r = top; r <= bottom; ++r) {
        const auto row = g.line(r);
        for (int c = 0; c < g.cols(); ++c) {
            const Cell cell = row.cell(c);
            const bool here = r == line && c == col;
            if (cell.has(lorv_vt::SPACER)) {
                // A click on the right half of a wide character counts for the character just
                // stored.
                if (here && !out.text.empty()) clicked = out.text.size() - 1;
                continue;
            }
            // A wide character that did not fit at the row's end leaves this blank; a click on it
            // passes to the next character stored.
            if (cell.has(lorv_vt::LEADING_SPACER)) {
                if (here) want_next = true;
                continue;
            }
            if (here || want_next) {
                clicked = out.text.size();
                want_next = false;
            }
            out.text.push_back(cell.ch());
            out.cells.push_back(Point{r, c});
        }
    }
    if (!clicked) return std::nullopt;
    out.clicked = *clicked;
    return out;
}

std::optional<HyperlinkRun> hyperlink_run(const lorv_vt::Terminal& term, int col, int line) {
    const Grid& g = term.grid();
    if (!in_grid(g, col, line)) return std::nullopt;
    const std::string* uri = link_uri(term, {line, col});
    if (!uri) return std::nullopt;
    auto same = [&](Point p) {
        const std::string* u = link_uri(term, p);
        return u && *u == *uri;
    };
    Point start{line, col};
    for (int steps = 0;;) {
        Point p = start;
        if (p.col > 0) {
            --p.col;
        } else {
            // The wrap flag sits on the upper row, so going up tests the row above and going down
            // the current one. `steps` counts row changes, not cells.
            if (steps == kMaxJoinedRows || p.line - 1 < -g.history() || !g.line(p.line - 1).wrapped()) break;
            ++steps;
            --p.line;
            p.col = g.cols() - 1;
        }
        if (!same(p)) break;
        start = p;
    }
    Point end{line, col};
    for (int steps = 0;;) {
        Point p = end;
        if (p.col + 1 < g.cols()) {
            ++p.col;
        } else {
            if (steps == kMaxJoinedRows || p.line + 1 >= g.lines() || !g.line(p.line).wrapped()) break;
            ++steps;
            ++p.line;
            p.col = 0;
        }
        if (!same(p)) break;
        end = p;
    }
    // `uri` points into the terminal's data; the run takes a copy and so stays valid after the
    // lock is released.
    return HyperlinkRun{start, end, *uri};
}

}  // namespace lorv_app::terminal::text
