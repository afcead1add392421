/*
 * Rebuilds each hunk's rows in the selection's view and maps the chosen row positions back to the
 * hunk's raw lines, which it joins.
 */
#include "lorv_app/diff/selection.hpp"

namespace lorv_app::diff {

std::string selected_text(const FileDiff& file, const DiffSelection& sel) {
    const LinePos start = sel.start(), end = sel.end();
    std::string out;
    bool any = false;
    const auto take = [&](const Hunk& hunk, std::size_t line) {
        if (line >= hunk.lines.size()) return;
        // The flag, not an empty `out`, tells the first line: a blank first line still needs its
        // newline.
        if (any) out += '\n';
        out += hunk.lines[line].text;
        any = true;
    };
    for (std::size_t h = start.first; h <= end.first && h < file.hunks.size(); ++h) {
        const Hunk& hunk = file.hunks[h];
        // From (1, 2) to (3, 0): hunk 1 from row 2 on, hunk 2 whole, hunk 3 row 0 only.
        const std::size_t from = h == start.first ? start.second : 0;
        const std::size_t last = h == end.first ? end.second : SIZE_MAX;
        if (sel.unified) {
            const auto rows = unified_rows(hunk.lines);
            for (std::size_t i = from; i < rows.size() && i <= last; ++i) take(hunk, rows[i].line);
        } else {
            const auto rows = split_hunk(hunk.lines);
            for (std::size_t i = from; i < rows.size() && i <= last; ++i) {
                const auto& cell = sel.side != kSideLeft ? rows[i].right : rows[i].left;
                // A padded row has no cell here and adds nothing.
                if (cell) take(hunk, cell->line);
            }
        }
    }
    return out;
}

}  // namespace lorv_app::diff
