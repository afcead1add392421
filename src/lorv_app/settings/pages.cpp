#include "lorv_app/settings/pages.hpp"

#include "lorv_app/settings/appearance/page.hpp"
#include "lorv_app/settings/page_hooks.hpp"
#include "lorv_app/settings/pages/pages.hpp"
#include "lorv_app/settings/ssh/ssh_page.hpp"
#include "lorv_app/settings/triggers/triggers_page.hpp"

namespace lorv_app::settings {

using namespace lorv::ui;

namespace {

using PageFn = AnyElement (*)(PageScope&);

// Each page's body, in sidebar order; a page without one is empty.
constexpr PageFn kPages[kSectionCount] = {
    appearance::render_settings_appearance,  // Appearance
    pages::render_terminal_page,             // Terminal
    pages::render_input_page,                // Input
    ssh::render_ssh_detail,                  // SSH hosts
    triggers::render_triggers_page,          // Password triggers
    nullptr,                                 // Agents
    pages::render_window_tabs_page,          // Window & Tabs
    pages::render_keybindings_page,          // Keybindings
    pages::render_about_page,                // About
};

}  // namespace

AnyElement render_page(PageScope& scope) {
    if (auto body = feature_page(scope)) return std::move(*body);
    if (PageFn page = kPages[static_cast<std::size_t>(scope.state.section)]) return page(scope);
    return AnyElement(div().id("settings-page").flex().flex_col().w_full());
}

}  // namespace lorv_app::settings
