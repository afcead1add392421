#include "lorv_app/settings/ssh/ssh_page.hpp"

#include "lorv_app/settings/ssh/ssh_actions.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/window/view/services.hpp"

namespace lorv_app::settings::ssh {

void install_ssh_page(lorv::ui::App& app) {
    auto& services = lorv_app::window::view::Services::of(app);
    services.load_ssh_form = [](RootView& r, lorv::ui::Window& w, RootCx& cx, const SshProfile& profile) {
        load_host_form(r, w, cx, profile);
    };
}

}  // namespace lorv_app::settings::ssh
