/*
 * Connects the window's update actions to the status and state code, then runs the start-up check
 * with those actions in place.
 */
#include "lorv_app/update/hooks.hpp"

#include "lorv_app/window/view/services.hpp"
#include "lorv_app/update/about_block.hpp"
#include "lorv_app/update/download.hpp"
#include "lorv_app/update/status.hpp"
#include "lorv_app/update/update_state.hpp"

namespace lorv_app::update {

void install_hooks(lorv::ui::App& app) {
    install_about_block(app);
    auto& services = lorv_app::window::view::Services::of(app);
    services.check_for_updates_now = [](lorv_app::window::view::RootView&, lorv::ui::Window&, auto& cx) {
        spawn_check_inner(cx.app(), true);
    };
    services.forget_channel_updates = [](lorv_app::window::view::RootView&, lorv::ui::Window&, auto& cx) {
        // Only a staging folder of ours is removed, as for any discard.
        discard_pending(cx.app());
        // Loaded after the discard, so that this save builds on the state the discard left.
        auto state = UpdateState::load();
        // With these cleared, should_ask and plan_after_check treat a version postponed or held
        // back earlier as new.
        state.last_prompted.reset();
        state.remind_after.reset();
        state.last_failure.reset();
        state.held_back.reset();
        state.save();
    };
}

void start(lorv::ui::App& app) {
    install_hooks(app);
    spawn_check(app);
}

}  // namespace lorv_app::update
