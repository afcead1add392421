#pragma once
// The colours and fonts the tab area draws with, taken from the theme and
// the surface palette once per frame, and text measuring in those fonts.

#include <string>

#include "lorv_text/layout.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::tab_strip {

struct AreaLook {
    lorv::ui::Hsla background, foreground, muted, border, accent, accent_foreground;
    lorv::ui::Hsla active_text, secondary_surface, list_hover, title_border;
    lorv::ui::Hsla active_fill;   // the active chip and the active row
    lorv::ui::Hsla hover_fill;    // a hovered chip or row, the search box
    lorv::ui::Hsla resting_fill;  // a sidebar row at rest
    lorv::ui::Hsla added, removed;
    lorv::ui::Hsla sidebar_surface;
    std::string family;
};
AreaLook area_look(lorv::ui::App& app);

// Widths of texts in the interface font at `weight` and `size` px.
lorv::text::MeasureFn measurer(lorv::ui::App& app, const std::string& family, float weight, float size);

}  // namespace lorv_app::tab_strip
