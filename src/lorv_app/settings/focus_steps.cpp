/*
 * Works out the target from whichever row holds the focus and tells the caller through FocusStep
 * what is left for it to do.
 */
#include "lorv_app/settings/focus_steps.hpp"

#include <algorithm>

namespace lorv_app::settings {

using namespace lorv::ui;

FocusStep step_focus(const std::vector<FocusHandle>& rows, int by, Window& window, App& app) {
    if (rows.empty()) return FocusStep::None;
    const auto at = std::ranges::find_if(rows, [&](const FocusHandle& h) { return h.is_focused(window); });
    std::ptrdiff_t to = 0;
    if (at == rows.end()) {
        if (by < 0) return FocusStep::None;
    } else {
        // Signed, so that Up from row 0 gives -1, which is caught below before the index is cast.
        to = (at - rows.begin()) + by;
        if (to >= static_cast<std::ptrdiff_t>(rows.size())) return FocusStep::None;
    }
    app.stop_propagation();
    if (to < 0) return FocusStep::BeforeFirst;
    window.focus(rows[static_cast<std::size_t>(to)]);
    window.scroll_focus_into_view();
    return FocusStep::Moved;
}

}  // namespace lorv_app::settings
