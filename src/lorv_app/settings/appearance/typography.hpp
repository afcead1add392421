#pragma once
// Fonts and text sizes: the terminal font size and line height of the
// window (its panes follow at once; every other window through the
// configuration), the interface font size, the four font drop-downs, the
// ligatures switch and the bold-font switch, and the Typography section
// that shows them.

#include <cstddef>
#include <optional>

#include "lorv_app/settings/rows.hpp"

namespace lorv_app::settings::appearance {

void set_line_height(lorv::ui::App& app, lorv::ui::WindowId window, float height);
// A step of the interface font size, or back to the default (none).
void step_ui_font_size(lorv::ui::App& app, lorv::ui::WindowId window, std::optional<float> delta);
// Rows of the drop-downs: the primary one lists the fonts; the bold,
// italic and interface ones have their Default entry at row 0.
void choose_primary_family(lorv::ui::App& app, lorv::ui::WindowId window, std::size_t row);
void commit_font_family_emphasis(lorv::ui::App& app, lorv::ui::WindowId window, bool bold, std::size_t row);
void choose_ui_family(lorv::ui::App& app, lorv::ui::WindowId window, std::size_t row);
void set_ligatures(lorv::ui::App& app, lorv::ui::WindowId window, bool on);
void set_draw_bold(lorv::ui::App& app, lorv::ui::WindowId window, bool on);

lorv::ui::AnyElement typography_section(PageScope& scope);

}  // namespace lorv_app::settings::appearance
