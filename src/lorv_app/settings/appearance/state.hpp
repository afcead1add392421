#pragma once
// What the Appearance page keeps while the settings of a window are open:
// the font lists of its four drop-downs (built once, when the settings
// open), the items of the language drop-down, and the theme editor of the
// theme in force when that theme can be edited. Everything else the page
// shows is read from the configuration and the theme registry as it draws.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lorv_app/theme/colour.hpp"
#include "lorv_ui/color.hpp"

namespace lorv_app::settings::appearance {

// What one colour picker of the editor changes.
struct ThemeEdit {
    enum class Kind : std::uint8_t { Background,
                                     Foreground,
                                     Accent,
                                     Cursor,
                                     Selection,
                                     Ansi };
    Kind kind = Kind::Background;
    std::uint8_t index = 0;  // of the ANSI colour
    bool operator==(const ThemeEdit&) const = default;
};

struct Picker {
    ThemeEdit edit;
    lorv::ui::Hsla color;
};

// The editor of one theme: built for the theme's id and file, and never
// writing anywhere else.
struct ThemeEditor {
    std::string theme_id;
    std::filesystem::path file;
    std::array<Picker, 5> colors;
    std::array<Picker, 16> ansi;
    // Present while the theme had a background image at the last build.
    std::optional<float> image_opacity;
};

struct AppearanceState {
    // The installed monospace families with the configured ones added,
    // sorted; the bold, italic and interface drop-downs show a Default
    // entry at index 0 before them, worded as each frame is drawn.
    std::vector<std::string> fonts;
    // The language names, in the catalogue's order.
    std::vector<std::string> languages;
    std::optional<ThemeEditor> editor;
};

}  // namespace lorv_app::settings::appearance
