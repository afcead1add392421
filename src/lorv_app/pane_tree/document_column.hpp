#pragma once
// The docked document column: a tab's document (its diff or its editor)
// shown beside the tab's panes instead of filling the window. Its width is
// a share of the room the panes and the column have between them, never
// under 280 pixels and always leaving the panes 360.

#include <optional>

namespace lorv_app::pane_tree {

inline constexpr float kDocMinWidth = 280;
inline constexpr float kPaneMinWidth = 360;
inline constexpr float kDockMinAvailable = 640;
inline constexpr float kDragMinRatio = 0.2f, kDragMaxRatio = 0.8f;

// What the column's width depends on.
struct DockInputs {
    bool fill = false;            // the tab's effective layout is "fill"
    bool shows_document = false;  // a diff overlay, or a showing code panel
    float window_width = 0;
    float sidebar_width = 0;      // the tab sidebar, when on the left and shown
    float right_panel_width = 0;  // the right panel, when shown
    float ratio = 0.5f;           // the window's ratio cell
};

// The room for panes and column.
float dock_available(const DockInputs& in);
// The docked column's width in pixels; none when the document is not docked.
std::optional<float> document_dock_px(const DockInputs& in);
// The ratio a drag of the column's handle to pointer x gives, with the
// available width captured when the handle was drawn and the right edge of
// the area that holds panes and column.
std::optional<float> drag_ratio(float available, float area_right, float pointer_x);
// The preset after the one nearest to `ratio`: 1/3 → 1/2 → 2/3 → 1/3.
float next_preset(float ratio);
// The tab's effective fill state: its own choice, else the configured layout.
bool effective_fill(std::optional<bool> tab_fill, bool layout_is_fill);

}  // namespace lorv_app::pane_tree
