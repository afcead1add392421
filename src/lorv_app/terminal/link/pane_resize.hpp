#pragma once
// A pane's terminal taking a new size, from the server's echo or at once.
// A shell that edits its command line draws its prompt and the typed text
// again after a resize, from where it drew them before; the terminal makes
// way for that drawing instead of keeping their reflowed rows as well.

#include "lorv_app/terminal/link/pane_state.hpp"
#include "lorv_vt/terminal.hpp"

namespace lorv_app::terminal::link {

inline void resize_terminal(lorv_vt::Terminal& term, const PaneState& state, int rows, int cols) {
    if (state.editing_command.load(std::memory_order_relaxed))
        term.resize_for_redraw(rows, cols);
    else
        term.resize(rows, cols);
}

}  // namespace lorv_app::terminal::link
