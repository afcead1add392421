/*
 * Writes the id to the Config field that configured_preset_id would read, so both must choose by
 * the same rule; without a Config global nothing is stored.
 */
#include "lorv_app/theme/preset_choice.hpp"

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/theme/background.hpp"

namespace lorv_app::theme {

void write_preset(lorv::ui::App& app, std::string_view id) {
    auto* c = app.try_global<lorv_app::config::Config>();
    if (!c) return;
    const auto* sys = app.try_global<SystemAppearance>();
    if (!c->theme_follow_system)
        c->theme_preset = std::string(id);
    else
        (sys && sys->dark ? c->theme_preset_dark : c->theme_preset_light) = std::string(id);
}

}  // namespace lorv_app::theme
