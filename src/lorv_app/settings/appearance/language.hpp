#pragma once
// The interface language: the drop-down of the Appearance page (each
// language under its own name), what choosing one does (the configuration,
// the catalogue and the menus switched together), and bringing a window's
// already made fields into the new language: the placeholders its open
// settings hold and the drop-down's own items. Every other text is looked
// up as it is drawn, so a repaint shows it.

#include <string>
#include <string_view>
#include <vector>

#include "lorv_app/settings/rows.hpp"

namespace lorv_app::settings::appearance {

// The codes in the catalogue's order, and the row of a code (English for
// any text that is none of them).
std::string_view language_code(std::size_t row);
std::size_t language_row(std::string_view code);
// The languages' names in the catalogue's order.
std::vector<std::string> language_names();

// The drop-down's item at `item` chosen in a window.
void choose_language(lorv::ui::App& app, lorv::ui::WindowId window, std::size_t item);
// Re-applies a window's stored texts in the language of the moment.
void refresh_locale_state(lorv::ui::App& app, lorv::ui::WindowId window);
// In every window with open settings but `skip`.
void refresh_every_locale(lorv::ui::App& app, std::optional<lorv::ui::WindowId> skip);

lorv::ui::AnyElement language_section(PageScope& scope);

}  // namespace lorv_app::settings::appearance
