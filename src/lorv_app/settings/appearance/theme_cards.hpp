#pragma once
// The Theme section: its intro, the Sync with system and Legible bright
// colors switches, a card for each configured theme (one, or the light
// above the dark one while the theme follows the desktop; a click opens
// or closes the theme panel for that slot), the custom themes block below,
// and the miniature terminal a card and every row of the theme panel show.

#include <string>

#include "lorv_app/settings/rows.hpp"
#include "lorv_app/theme/theme.hpp"

namespace lorv_app::settings::appearance {

// "Built-in · Dark", "Light mode · Custom · Active".
std::string card_caption(ThemeSlot slot, const lorv_app::theme::Theme& theme, bool system_dark);
// The card shows its preview from 500 px of page width at a 16 px
// interface font (scaled with it).
bool card_is_wide(float page_width, float ui_font_size);

lorv::ui::AnyElement theme_preview(const lorv_app::theme::Theme& theme, float radius);
lorv::ui::AnyElement render_theme_selection(PageScope& scope);

}  // namespace lorv_app::settings::appearance
