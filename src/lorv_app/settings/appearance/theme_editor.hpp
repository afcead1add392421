#pragma once
// The editor of a custom theme: a picker for each interface colour and
// each of the sixteen ANSI colours, a background image and its opacity.
// It is built for the theme in force when that theme is a YAML file of the
// themes folder, and remembers the theme's id and file: an edit that
// arrives once another theme is in force (another window, the palette, a
// reload) is dropped and the editor rebuilt, so no picker ever writes into
// another theme's file. An edit shows at once in every window; the file is
// written (atomically) 300 ms after the last edit of a burst, and a write
// still waiting when the application ends is made then.
//
// "Duplicate to edit" copies a theme that cannot be edited into the
// themes folder as `{id}-custom.yaml` (then `-custom-2`, `-custom-3`, ...)
// and makes the copy the theme in force.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "lorv_app/settings/appearance/state.hpp"
#include "lorv_app/theme/theme.hpp"
#include "lorv_core/base/error.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::settings::appearance {

inline constexpr auto kThemeWriteDelay = std::chrono::milliseconds(300);
// The image opacity a theme gets with its first image.
inline constexpr float kDefaultImageOpacity = 0.3f;

// The colour a picker starts with, and a picked colour stored in a theme.
lorv::ui::Hsla initial_color(const lorv_app::theme::Theme& theme, ThemeEdit edit);
void store_color(lorv_app::theme::Theme& theme, ThemeEdit edit, lorv_app::theme::Rgb color);
ThemeEditor build_editor(const lorv_app::theme::Theme& theme);

// Whether the editor was built for this theme (same id and file, and the
// theme can be edited).
bool editor_matches(const ThemeEditor& editor, const lorv_app::theme::Theme& theme);

// The copy's id and name: trailing "-custom" (" (custom)") dropped and one
// added; a file of that id taken in `dir` gives "-2", "-3", ...
std::string duplicate_id(std::string_view id, const std::filesystem::path& dir);
std::string duplicate_name(std::string_view name);

// Builds, replaces or drops the window's editor for the theme in force;
// nothing while its settings are closed.
void rebuild_theme_editor(lorv::ui::App& app, lorv::ui::WindowId window);
// Rebuilds only when the theme in force is no longer the editor's.
void reconcile_theme_editor(lorv::ui::App& app, lorv::ui::WindowId window);

void change_color(lorv::ui::App& app, lorv::ui::WindowId window, ThemeEdit edit, lorv::ui::Hsla color);
void change_image_opacity(lorv::ui::App& app, lorv::ui::WindowId window, float opacity);
void pick_theme_image(lorv::ui::App& app, lorv::ui::WindowId window);
void choose_theme_image(lorv::ui::App& app, lorv::ui::WindowId window, const std::filesystem::path& path);
void remove_theme_image(lorv::ui::App& app, lorv::ui::WindowId window);

// Writes the copy and makes it the theme in force; the new id.
lorv_core::base::Result<std::string> duplicate_theme(lorv::ui::App& app, lorv::ui::WindowId window);
void open_themes_folder(lorv::ui::App& app, lorv::ui::WindowId window);

// Writes every theme edit still waiting now.
void flush_theme_writes(lorv::ui::App& app);

}  // namespace lorv_app::settings::appearance
