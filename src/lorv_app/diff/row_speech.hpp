#pragma once
// The diff's rows as a screen reader reads them: a line of text a row,
// saying in words what the gutters and colours show (added or removed,
// the old and new line numbers), so that reading the diff line by line
// tells what looking at it does.

#include "lorv_app/diff/rows.hpp"
#include "lorv_ui/accessibility.hpp"

#include <memory>
#include <string>
#include <vector>

namespace lorv_app::diff {

// What row `row` reads as: none for a row that shows nothing (a gap);
// a side-by-side row whose two sides differ reads as two lines. The
// summary of a diff too large to list is `snapshot`'s.
std::string spoken_row(const DiffRow& row, const DiffSnapshot* snapshot = nullptr);

// The rows as one text, a line each (rows that show nothing left out),
// read only when a client asks for it; it stays the same text while the
// same rows are shown.
std::shared_ptr<const lorv::ui::AccessText> spoken_rows(std::shared_ptr<const std::vector<DiffRow>> rows,
                                                        std::shared_ptr<const DiffSnapshot> snapshot);

}  // namespace lorv_app::diff
