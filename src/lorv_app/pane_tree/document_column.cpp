#include "lorv_app/pane_tree/document_column.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace lorv_app::pane_tree {

float dock_available(const DockInputs& in) { return in.window_width - in.sidebar_width - in.right_panel_width; }

std::optional<float> document_dock_px(const DockInputs& in) {
    if (in.fill || !in.shows_document) return std::nullopt;
    const float a = dock_available(in);
    if (!std::isfinite(a) || a < kDockMinAvailable) return std::nullopt;
    const float r = std::isfinite(in.ratio) ? in.ratio : 0.5f;
    return std::min(std::max(a * r, kDocMinWidth), a - kPaneMinWidth);
}

std::optional<float> drag_ratio(float available, float area_right, float pointer_x) {
    if (!(available > 0)) return std::nullopt;
    const float width = std::min(std::max(available - kPaneMinWidth, kDocMinWidth),
                                 std::max(area_right - pointer_x, kDocMinWidth));
    return std::clamp(width / available, kDragMinRatio, kDragMaxRatio);
}

float next_preset(float ratio) {
    constexpr std::array<float, 3> presets{1.0f / 3, 1.0f / 2, 2.0f / 3};
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < presets.size(); ++i)
        if (std::abs(presets[i] - ratio) < std::abs(presets[nearest] - ratio)) nearest = i;
    return presets[(nearest + 1) % presets.size()];
}

bool effective_fill(std::optional<bool> tab_fill, bool layout_is_fill) { return tab_fill.value_or(layout_is_fill); }

}  // namespace lorv_app::pane_tree
