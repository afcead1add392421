#pragma once
// The text around a grid point as one line: the rows that soft wraps join,
// and the run of cells an OSC 8 hyperlink covers. The caller holds the
// emulator's lock; nothing here changes the grid.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "lorv_vt/grid.hpp"
#include "lorv_vt/terminal.hpp"

namespace lorv_app::terminal::text {

// At most this many rows are joined above and below the clicked row, and a
// hyperlink run steps at most this many rows each way.
inline constexpr int kMaxJoinedRows = 32;

struct LogicalLine {
    // One character per cell that draws one: the base character only, a
    // wide character once (at its left cell).
    std::u32string text;
    std::vector<lorv_vt::Point> cells;  // the cell of each character
    std::size_t clicked = 0;            // index of the character under the point
};

// The logical line through (col, line). With `join_urls` a row also runs
// into the next screen row when an address seems to go on there (both
// sides URL characters, the next not "@"). None outside the grid or when
// the point draws no character.
std::optional<LogicalLine> logical_line_at(const lorv_vt::Terminal& term, int col, int line, bool join_urls);

struct HyperlinkRun {
    lorv_vt::Point start;  // inclusive
    lorv_vt::Point end;    // inclusive
    std::string uri;
};

// The cells around (col, line) that carry a hyperlink to the same address
// (whatever its id). None when the cell carries none.
std::optional<HyperlinkRun> hyperlink_run(const lorv_vt::Terminal& term, int col, int line);

}  // namespace lorv_app::terminal::text
