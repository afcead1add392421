#pragma once
// Choosing the theme: which configuration key a choice goes to (the one
// theme, or the light or dark one while the theme follows the desktop),
// the theme shown for the moment without being stored (an override held
// outside the configuration, shared with the palette's preview, so a save
// made meanwhile keeps the user's theme), the two theme switches, and the
// theme panel's open state and slot. After each write the theme is applied
// again in every window, the menus rebuilt, the editor rebuilt and the
// window repainted.

#include <string>
#include <string_view>

#include "lorv_app/settings/state.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::settings::appearance {

// The desktop is dark (never told: light).
bool system_dark(lorv::ui::App& app);

// The key of a slot.
std::string& slot_key(lorv_core::config::Config& config, ThemeSlot slot);
const std::string& slot_key(const lorv_core::config::Config& config, ThemeSlot slot);
// The slot the panel assigns to: the one theme while the theme does not
// follow the desktop, else the panel's slot, or the desktop's when the
// panel was opened for the one theme.
ThemeSlot effective_slot(bool follow_system, ThemeSlot panel_slot, bool system_dark);

// Writes the id into the key in force, in memory only.
void write_preset(lorv::ui::App& app, std::string_view id);
// Applies the theme in force again; `save` also takes the configuration
// for writing (every window reapplies it) and saves it.
void reapply_theme(lorv::ui::App& app, lorv::ui::WindowId window, bool save);
// Ends a preview, writes the id and reapplies with saving.
void set_preset(lorv::ui::App& app, lorv::ui::WindowId window, std::string_view id);
// Shows the theme for the moment; nothing is written.
void preview_preset(lorv::ui::App& app, lorv::ui::WindowId window, std::string_view id);
// Ends a preview; nothing when none runs.
void cancel_preset_preview(lorv::ui::App& app, lorv::ui::WindowId window);

void set_follow_system(lorv::ui::App& app, lorv::ui::WindowId window, bool on);
void set_legible_palette(lorv::ui::App& app, lorv::ui::WindowId window, bool on);
// A theme of the panel chosen for a slot.
void assign_theme(lorv::ui::App& app, lorv::ui::WindowId window, ThemeSlot slot, const std::string& id);

// A card's click: opens the panel for the slot, or closes it when it is
// open for that slot already. The keyboard goes to the panel's search
// field, or back to the settings search when it closes.
void toggle_panel(lorv::ui::App& app, lorv::ui::WindowId window, ThemeSlot slot);
void close_panel(lorv::ui::App& app, lorv::ui::WindowId window);

}  // namespace lorv_app::settings::appearance
