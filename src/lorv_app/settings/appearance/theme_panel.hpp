#pragma once
// The theme panel: every theme of the registry as a miniature, narrowed by
// its search field; a click assigns the theme to the panel's slot. It
// stands at the right of the settings (docked beside the page from a
// window 716 px wide, laid over the page's right edge below that), with
// the theme files that could not be read listed above the themes.

#include <string_view>
#include <vector>

#include "lorv_app/settings/rows.hpp"
#include "lorv_app/theme/theme.hpp"

namespace lorv_app::settings::appearance {

// The panel floats over the page in a window narrower than this.
inline constexpr float kPanelDockWidth = 716;

// The panel's width in a window `window_width` wide.
float theme_panel_width(float window_width);
// The themes whose name holds the query (trimmed, lower-cased); all for an
// empty one.
std::vector<lorv_app::theme::Theme> filter_themes(std::vector<lorv_app::theme::Theme> themes, std::string_view query);

lorv::ui::AnyElement render_theme_panel(PageScope& scope, float width);

}  // namespace lorv_app::settings::appearance
