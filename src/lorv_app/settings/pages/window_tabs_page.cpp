// The Window & Tabs page: how a window opens, where tabs go and how the
// tab sidebar behaves, and when a finished command notifies. Each key is
// read where it is used; the page only writes it.

#include "lorv_app/settings/choices.hpp"
#include "lorv_app/settings/pages/blocks.hpp"
#include "lorv_app/settings/pages/switches.hpp"
#include "lorv_app/settings/pages/pages.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/settings/pages/msg_ids.hpp"

namespace lorv_app::settings::pages {

using namespace lorv::ui;
namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;
using lorv_core::config::Config;

AnyElement render_window_tabs_page(PageScope& scope) {
    const Config c = config_now(scope.app);
    auto page = div().id("settings-page").flex().flex_col().w_full();
    page.child(section_header(scope, tr(msg::SettingsSectionWindow)));
    page.child(choice(scope, "wt-startup"));
    page.child(switch_row(scope, "wt-remember-window"));
    page.child(switch_row(scope, "wt-tray-icon"));
    page.child(rule(scope));
    page.child(section_header(scope, tr(msg::SettingsSectionTabs)));
    page.child(choice(scope, "wt-new-tab-pos"));
    page.child(choice(scope, "wt-tab-bar-pos"));
    page.child(choice(scope, "wt-sidebar-grouping"));
    page.child(switch_row(scope, "wt-sidebar-diff-preview"));
    page.child(rule(scope));
    page.child(section_header(scope, tr(msg::SettingsSectionNotifications)));
    page.child(choice(scope, "wt-notify"));
    page.child(choice(scope, "wt-notify-threshold"));
    return AnyElement(std::move(page));
}

}  // namespace lorv_app::settings::pages
