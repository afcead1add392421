#include "lorv_app/theme/follow_system.hpp"

#include "lorv_app/theme/apply.hpp"
#include "lorv_app/theme/background.hpp"
#include "lorv_core/config/config.hpp"

namespace lorv_app::ui::theme {

void follow_system_appearance(lorv::ui::App& app) {
    app.set_global(SystemAppearance{app.appearance() == lorv::ui::Appearance::Dark});
    std::weak_ptr<lorv::ui::App*> token = app.token();
    app.platform().on_appearance_changed([token](lorv::ui::Appearance appearance) {
        auto alive = token.lock();
        if (!alive) return;
        lorv::ui::App& app = **alive;
        app.set_global(SystemAppearance{appearance == lorv::ui::Appearance::Dark});
        const auto* config = app.try_global<lorv_core::config::Config>();
        if (!config || !config->theme_follow_system) return;
        auto ids = app.window_ids();
        if (ids.empty()) apply_theme(nullptr, app);
        for (lorv::ui::WindowId id : ids)
            if (lorv::ui::Window* w = app.window(id)) apply_theme(w, app);
    });
}

}  // namespace lorv_app::ui::theme
