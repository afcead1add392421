#pragma once
// Every on/off row of the general pages: its element id, its page, its
// texts, the key it shows and writes, and what it does beyond the write.
// A flip takes the configuration for writing (every window reapplies it),
// schedules the save and repaints the window.

#include <span>
#include <string_view>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/rows.hpp"
#include "lorv_core/config/config.hpp"

namespace lorv_app::settings::pages {

struct Switch {
    std::string_view id;
    SettingsSection section;
    lorv_app::i18n::L10nKey label;
    lorv_app::i18n::L10nKey description;
    bool (*value)(const lorv_core::config::Config&);
    void (*store)(lorv_core::config::Config&, bool);
    // After the write, in the window of the click; may be null.
    void (*after)(bool value, const lorv::ui::WeakEntity<lorv_app::window::view::RootView>& root, lorv::ui::App& app);
};

std::span<const Switch> switches();
const Switch* find_switch(std::string_view id);

// The user turned `sw` to `value` in the window of `root`; nothing once
// that window has gone.
void flip(const Switch& sw, bool value, const lorv::ui::WeakEntity<lorv_app::window::view::RootView>& root, lorv::ui::App& app);

// The switch's row on its page.
lorv::ui::AnyElement switch_row(PageScope& scope, std::string_view id);

}  // namespace lorv_app::settings::pages
