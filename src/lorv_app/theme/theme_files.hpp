#pragma once
// Theme files: the program's own YAML theme format (read and written) and
// colour-preset property lists (read only), the colour texts they hold, and
// the id and display name a file's name gives its theme. A reader gives a
// theme or the message the themes list shows for the rejected file.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "lorv_app/theme/theme.hpp"
#include "lorv_core/base/error.hpp"

namespace lorv_app::theme {

// "#1a2b3c", "1A2B3C", "##1a2b3c" with white space around; the message
// quotes the text as given.
std::expected<Rgb, std::string> parse_hex(std::string_view text);

// The extension of a file name as themes see it: after the last dot, none
// when there is no dot or the only dot is the first character.
std::optional<std::string> theme_extension(const std::filesystem::path& path);
// (id, display name): the stem ("theme" when not UTF-8) and the stem split
// at spaces, "-" and "_" with each piece capitalised ("Theme" when empty).
std::pair<std::string, std::string> id_and_name(const std::filesystem::path& path);

std::expected<Theme, std::string> load_yaml_theme(const std::filesystem::path& path);
std::expected<Theme, std::string> load_colour_preset(const std::filesystem::path& path);

// The theme in the YAML format; reading it back gives the same colours,
// name and resolved image path.
std::string to_yaml(const Theme& theme);
// Writes `to_yaml` atomically to the theme's file; a theme without one
// fails with "theme is not file-backed".
lorv_core::base::Result<void> write_theme_file(const Theme& theme);

// Where relative image paths of theme files resolve: the configuration
// directory's "themes" folder.
std::optional<std::filesystem::path> themes_dir();

}  // namespace lorv_app::theme
