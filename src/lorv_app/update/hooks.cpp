#include "lorv_app/update/hooks.hpp"

#include "lorv_app/root_view/services.hpp"
#include "lorv_app/update/status.hpp"

namespace lorv_app::update {

void start(lorv::ui::App& app) {
    auto& services = root_view::Services::of(app);
    services.check_for_updates_now = [](root_view::RootView&, lorv::ui::Window&, auto& cx) {
        spawn_check_inner(cx.app(), true);
    };
    spawn_check(app);
}

}  // namespace lorv_app::update
