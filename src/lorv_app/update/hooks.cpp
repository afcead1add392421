#include "lorv_app/update/hooks.hpp"

#include "lorv_app/window/view/services.hpp"
#include "lorv_app/update/status.hpp"

namespace lorv_app::update {

void start(lorv::ui::App& app) {
    auto& services = lorv_app::window::view::Services::of(app);
    services.check_for_updates_now = [](lorv_app::window::view::RootView&, lorv::ui::Window&, auto& cx) {
        spawn_check_inner(cx.app(), true);
    };
    spawn_check(app);
}

}  // namespace lorv_app::update
