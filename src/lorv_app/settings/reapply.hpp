#pragma once
// Live reapply of the configuration: after every change of the
// application-wide configuration (a settings control, another window, or
// config.json edited and read again) the theme is applied once, then every
// window brings its open panes in line: the emulator options (history
// limit, word separators, cursor shape), the fonts and the mouse
// reporting, each group only when it differs from what that window last
// applied, because this runs after every change whatever it was.

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lorv_core/config/config.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::window::model {
class LorvApp;
struct Tab;
}  // namespace lorv_app::window::model

namespace lorv_app::settings {

// What a window last handed its panes.
struct AppliedTerminal {
    lorv_core::config::CursorStyle cursor_style{};
    std::size_t scrollback_limit = 0;
    std::string word_separators;
    float font_size = 0;
    float line_height = 0;
    std::string font_family;
    std::vector<std::string> font_fallbacks;
    std::optional<lorv_core::config::FontFeatures> font_features;
    std::optional<std::string> font_family_bold;
    std::optional<std::string> font_family_italic;

    static AppliedTerminal of(const lorv_core::config::Config& config);
    bool same_emulator_options(const AppliedTerminal& o) const;
    bool same_fonts(const AppliedTerminal& o) const;
};

// Counts of what one reapply did, for the tests.
struct ReapplyCounts {
    std::size_t emulator_pushes = 0;
    std::size_t font_pushes = 0;
    std::size_t mouse_changes = 0;
};

// Hands the emulator options of `config` to every pane of `tabs`, each
// under its emulator's lock, and repaints the pane.
std::size_t apply_terminal_config_to_panes(std::span<const lorv_app::window::model::Tab> tabs, const lorv_core::config::Config& config,
                                           lorv::ui::App& app);

// Brings one window's panes in line with the configuration.
ReapplyCounts reload_from_config(lorv_app::window::model::LorvApp& window, lorv::ui::App& app);

// The layout value every reapply rewrites: the document column's ratio.
// (The tab sidebar reads its width from the configuration as it draws.)
void apply_layout_cells(lorv_app::window::model::LorvApp& window, const lorv_core::config::Config& config, lorv::ui::App& app);
// The framework hides the pointer while typing as the configuration says.
void apply_pointer_hiding(lorv::ui::App& app);

// The window's panes were just given these emulator options directly.
void record_emulator_options(lorv::ui::WindowId window, const lorv_core::config::Config& config, lorv::ui::App& app);

// Reapplies every change of the configuration in every window, from now on.
void install_reapply(lorv::ui::App& app);

}  // namespace lorv_app::settings
