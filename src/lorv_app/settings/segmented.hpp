#pragma once
// The segmented choice of the settings pages: one strip in a rounded
// outline, a segment per option, the current one filled. It keeps no state:
// the page passes the selection it reads from the configuration, and a
// click hands the segment's value to the page's callback.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::settings {

struct SegmentOption {
    std::string label;
    // None: shown only (a current value outside the offered ones), never
    // clickable; it is the selected one exactly when `selected` is none.
    std::optional<std::size_t> value;
};

using SegmentCallback = std::function<void(std::size_t value, lorv::ui::Window&, lorv::ui::App&)>;

// The strip carries `id`, segment p the id (`id`, p). It is a tab stop:
// Left and Right choose the clickable option beside the selected one.
lorv::ui::AnyElement segmented_full(std::string id, std::vector<SegmentOption> options,
                                    std::optional<std::size_t> selected, SegmentCallback callback,
                                    lorv::ui::App& app);

}  // namespace lorv_app::settings
