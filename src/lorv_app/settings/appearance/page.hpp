#pragma once
// The Appearance page of the settings: Theme, Transparency, Language,
// Typography, Cursor and Tabs, top to bottom, each after a rule; its
// state is made when the settings open (the font list once then) and the
// theme panel beside it is drawn by the settings frame.

#include "lorv_app/settings/rows.hpp"

namespace lorv_app::settings::appearance {

// The settings of a window opened: the fonts, the language names and the
// editor of the theme in force.
void on_settings_opened(SettingsState& state, lorv::ui::Window& window, lorv::ui::App& app);

lorv::ui::AnyElement render_settings_appearance(PageScope& scope);

// A reload of config.json brings every window's fields into its language.
void install_appearance(lorv::ui::App& app);

}  // namespace lorv_app::settings::appearance
