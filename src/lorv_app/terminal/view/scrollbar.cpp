// The pane's scroll bar: a strip along the right edge, as tall as the
// screen's rows, over the emulator's scrollback.

#include "lorv_app/terminal/view/view.hpp"

namespace lorv_app::terminal::view {

using namespace lorv::ui;

// Takes the bar's request first and publishes the metrics last, so the bar gets the position the
// emulator really ended up at.
void TerminalView::sync_scroll_handle() {
    const auto requested = scroll_handle->take_requested_offset();
    if (requested) stop_animation();
    ScrollMetrics m;
    {
        auto term = terminal.term->lock();
        if (requested) {
            // The history may have changed since the bar asked: 500 lines back with only 300 held
            // becomes 300.
            const int wanted = std::clamp(*requested, 0, term->history_size());
            if (wanted != term->display_offset()) term->scroll_to(wanted);
            scroll_fraction = 0;
        }
        m = {term->history_size(), term->display_offset(), term->screen_lines(), cell_height};
    }
    // The emulator's lock is already released here, so it is not held while the handle's mutex is
    // taken.
    scroll_handle->set_metrics(m);
}

AnyElement TerminalView::render_scrollbar() {
    // A line height below one counts as one pixel, so 24 rows still give a strip 24 pixels tall.
    const auto m = scroll_handle->metrics();
    return AnyElement(div()
                          .position_absolute()
                          .top(px(0))
                          .right(px(0))
                          .w(px(kScrollbarWidth))
                          .h(px(float(m.screen_lines) * std::max(m.line_height, 1.0f)))
                          .flex()
                          .child(lorv::kit::Scrollbar("terminal-scrollbar", scroll_handle)));
}

}  // namespace lorv_app::terminal::view
