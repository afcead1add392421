#include "lorv_app/pane_transport/image_anchor.hpp"

namespace lorv_app::pane_transport {

ImageAnchor image_anchor(const lorv_vt::Terminal& term) {
    auto cursor = term.cursor();
    return ImageAnchor{std::int64_t(term.grid().lines_pushed()) + cursor.line, std::uint64_t(cursor.col)};
}

std::optional<int> anchor_grid_line(const lorv_vt::Terminal& term, std::int64_t anchor_line) {
    std::int64_t line = anchor_line - std::int64_t(term.grid().lines_pushed());
    if (line < -std::int64_t(term.history_size())) return std::nullopt;
    return int(line);
}

}  // namespace lorv_app::pane_transport
