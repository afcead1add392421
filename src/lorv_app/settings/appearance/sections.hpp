#pragma once
// The Appearance page's smaller sections: Transparency (opacity, blur, a
// way back to the theme's own values, dimming of unfocused panes), Cursor
// and Tabs, with their handlers.

#include "lorv_app/settings/rows.hpp"

namespace lorv_app::settings::appearance {

// The blur in force: the configured flag, else the theme's.
bool effective_window_blur(lorv::ui::App& app);

void set_window_opacity(lorv::ui::App& app, lorv::ui::WindowId window, float opacity);
void set_window_blur(lorv::ui::App& app, lorv::ui::WindowId window, bool on);
void follow_theme_transparency(lorv::ui::App& app, lorv::ui::WindowId window);
void set_cursor_style(lorv::ui::App& app, lorv::ui::WindowId window, std::size_t value);
void set_cursor_blink(lorv::ui::App& app, lorv::ui::WindowId window, bool on);
// A step of the blink interval, or back to the default (none).
void step_blink_interval(lorv::ui::App& app, lorv::ui::WindowId window, std::optional<double> delta);

lorv::ui::AnyElement render_window_section(PageScope& scope);
lorv::ui::AnyElement cursor_section(PageScope& scope);
lorv::ui::AnyElement tabs_section(PageScope& scope);

}  // namespace lorv_app::settings::appearance
