// Opening the settings' SSH page with a host in its form: a saved profile,
// or a new one made from what the user typed.

#include <algorithm>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/window/view/services.hpp"
#include "lorv_core/config/ssh_profile.hpp"

namespace lorv_app::window::view {

namespace {

namespace sp = lorv_core::config::ssh_profile;

// Opens the page before filling the form, and tests each hook on its own: without the loader the
// page opens and the profile is dropped. A null `profile` opens the page alone.
void show_ssh_page(RootView& r, Window& w, Context<RootView>& cx, const sp::SshProfile* profile) {
    Services& s = Services::of(cx.app());
    if (s.open_settings_section) s.open_settings_section(r, w, cx, SettingsPage::Ssh);
    if (profile && s.load_ssh_form) s.load_ssh_form(r, w, cx, *profile);
}

}  // namespace

void RootView::open_ssh_profile_in_settings(const lorv_core::base::Uuid& id, Window& window, Context<RootView>& cx) {
    const auto* config = config_of(cx.app());
    // A copy, so the profile handed on stays valid whatever the hooks do to the configuration's
    // list.
    std::optional<sp::SshProfile> saved;
    if (config) {
        const auto& all = config->ssh_profiles;
        if (auto it = std::find_if(all.begin(), all.end(), [&](const sp::SshProfile& p) { return p.id == id; }); it != all.end())
            saved = *it;
    }
    // An unknown id, or an application without a configuration, still opens the page; only the
    // form is not filled.
    show_ssh_page(*this, window, cx, saved ? &*saved : nullptr);
}

void RootView::open_ssh_profile_new_from_target(std::string_view target, Window& window, Context<RootView>& cx) {
    sp::SshProfile fresh;
    // Text that does not parse leaves `fresh` at its defaults, and the form is still loaded with
    // it.
    if (auto qc = sp::parse_quick_connect(target)) {
        fresh.host = qc->host;
        // 22 is SSH's standard port, used when the text names none.
        fresh.port = qc->port.value_or(22);
        if (qc->user) fresh.user = *qc->user;
        fresh.name = fresh.host;
    }
    show_ssh_page(*this, window, cx, &fresh);
}

}  // namespace lorv_app::window::view
