/*
 * Records the desktop's appearance, then subscribes to changes; the callback updates the global
 * before applying, because configured_preset_id reads it to choose the theme.
 */
#include "lorv_app/theme/follow_system.hpp"

#include "lorv_app/theme/apply.hpp"
#include "lorv_app/theme/background.hpp"
#include "lorv_app/config/app_config.hpp"

namespace lorv_app::theme {

void follow_system_appearance(lorv::ui::App& app) {
    app.set_global(SystemAppearance{app.appearance() == lorv::ui::Appearance::Dark});
    std::weak_ptr<lorv::ui::App*> token = app.token();
    app.platform().on_appearance_changed([token](lorv::ui::Appearance appearance) {
        // The callback holds a weak token, so a change arriving after the token has expired is
        // dropped.
        auto alive = token.lock();
        if (!alive) return;
        lorv::ui::App& app = **alive;
        app.set_global(SystemAppearance{appearance == lorv::ui::Appearance::Dark});
        const auto* config = app.try_global<lorv_app::config::Config>();
        if (!config || !config->theme_follow_system) return;
        apply_theme_to_all(app);
    });
}

}  // namespace lorv_app::theme
