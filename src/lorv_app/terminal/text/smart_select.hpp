#pragma once
// What a double click in a pane selects: an OSC 8 hyperlink's text, a
// bracketed or quoted expression, a CJK word, an address, an e-mail address,
// a number with an exponent, a path, or a dotted or dashed name, before the
// plain run between separators. The caller holds the emulator's lock.

#include <cstddef>
#include <optional>
#include <string_view>

#include "lorv_vt/selection.hpp"
#include "lorv_vt/terminal.hpp"

namespace lorv_app::terminal::text {

struct SmartRange {
    lorv_vt::Point start;  // selected from the left edge of its cell
    lorv_vt::Point end;    // to the right edge of its cell
    // Simple (exact characters) or Semantic (grows by words when dragged).
    lorv_vt::SelectionType kind = lorv_vt::SelectionType::Simple;
    bool operator==(const SmartRange&) const = default;
};

// The apostrophe at `i` stands inside a word (don't).
bool is_contraction(std::u32string_view line, std::size_t i);

// The range a double click at `clicked` selects; none means the emulator's
// own word selection gives the same. `separators`: the word_separators
// setting.
std::optional<SmartRange> grid_smart_range(const lorv_vt::Terminal& term, lorv_vt::Point clicked,
                                           std::string_view separators);

// A double click at `clicked` (on the given side of its cell): the smart
// range when `smart_select` is on and there is one, else the emulator's
// word selection. Sets the terminal's selection.
void select_on_double_click(lorv_vt::Terminal& term, lorv_vt::Point clicked, lorv_vt::Side side,
                            std::string_view separators, bool smart_select);

}  // namespace lorv_app::terminal::text
