/*
 * Converts between the emulator's line counts and a scroll bar's pixel positions, in both
 * directions. The view publishes metrics and takes the pending request; the bar reads positions
 * and sets new ones. One mutex guards metrics and request alike, so each call sees a consistent
 * pair.
 */
#include "lorv_app/terminal/view/scroll_handle.hpp"

#include <algorithm>
#include <cmath>

namespace lorv_app::terminal::view {

lorv::ui::Point TerminalScrollHandle::offset() const {
    std::lock_guard lock(mu_);
    const int above = std::max(metrics_.history - metrics_.display_offset, 0);
    return {0, -float(above) * line_height()};
}

lorv::ui::Size TerminalScrollHandle::content_size() const {
    std::lock_guard lock(mu_);
    return {0, float(metrics_.history + metrics_.screen_lines) * line_height()};
}

void TerminalScrollHandle::set_offset(lorv::ui::Point offset) {
    std::lock_guard lock(mu_);
    // With 100 history lines of 20 pixels, y = -1400 means 70 lines above, hence a display offset
    // of 30.
    const int lines = std::clamp(int(std::lround(-float(offset.y) / line_height())), 0, std::max(metrics_.history, 0));
    const int wanted = metrics_.history - lines;
    if (wanted == metrics_.display_offset) return;
    // Stored at once, so the bar reads its new position before the view has applied it.
    metrics_.display_offset = wanted;
    requested_ = wanted;
}

ScrollMetrics TerminalScrollHandle::metrics() const {
    std::lock_guard lock(mu_);
    return metrics_;
}

bool TerminalScrollHandle::set_metrics(const ScrollMetrics& m) {
    std::lock_guard lock(mu_);
    if (m == metrics_) return false;
    metrics_ = m;
    return true;
}

std::optional<int> TerminalScrollHandle::take_requested_offset() {
    std::lock_guard lock(mu_);
    return std::exchange(requested_, std::nullopt);
}

}  // namespace lorv_app::terminal::view
