/*
 * Prepares the state of the page when the settings open, draws its sections from that state, and
 * ties it to configuration reloads. Opening collects the fonts, the language names and possibly a
 * theme editor; drawing then reads them without building them again. The reload hook refreshes the
 * stored texts of the windows.
 */
#include "lorv_app/settings/appearance/page.hpp"

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/settings/appearance/blocks.hpp"
#include "lorv_app/settings/appearance/language.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/appearance/msg_ids.hpp"
#include "lorv_app/settings/appearance/sections.hpp"
#include "lorv_app/settings/appearance/state.hpp"
#include "lorv_app/settings/appearance/theme_cards.hpp"
#include "lorv_app/settings/appearance/theme_editor.hpp"
#include "lorv_app/settings/appearance/typography.hpp"
#include "lorv_app/settings/appearance/values.hpp"
#include "lorv_app/theme/background.hpp"
#include "lorv_app/theme/registry.hpp"
#include "lorv_text/text_system.hpp"

namespace lorv_app::settings::appearance {

using namespace lorv::ui;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;

void on_settings_opened(SettingsState& state, Window& window, App& app) {
    auto st = std::make_shared<AppearanceState>();
    const auto* c = app.try_global<lorv_app::config::Config>();
    // A copy of the configuration, or the defaults when no configuration global is set, so the
    // font list can be built either way.
    const lorv_core::config::Config config = c ? static_cast<const lorv_core::config::Config&>(*c) : lorv_core::config::Config{};
    st->fonts = font_list(app.text_system().monospace_families(), config.font_family, config.ui_font_family);
    st->languages = language_names();
    const auto theme = lorv_app::theme::by_id(app, lorv_app::theme::effective_preset_id(app));
    // A theme that cannot be edited leaves the editor empty, which makes the custom themes block
    // show its invitation instead.
    if (theme.editable()) st->editor = build_editor(theme);
    state.appearance = std::move(st);
    (void)window;
}

AnyElement render_settings_appearance(PageScope& scope) {
    auto page = div().id("settings-page").flex().flex_col().w_full();
    // Drawn before the state exists, the page is an empty container.
    if (!scope.state.appearance) return AnyElement(std::move(page));
    page.child(render_theme_selection(scope));
    // The array's order is the order on the page. The loop puts a rule before each entry, so the
    // theme selection above has none over it.
    AnyElement (*const sections[])(PageScope&) = {render_window_section, language_section, typography_section, cursor_section, tabs_section};
    for (auto section : sections) {
        page.child(section_rule(scope.app));
        page.child(section(scope));
    }
    return AnyElement(std::move(page));
}

void install_appearance(App& app) {
    auto& windows = lorv_app::hooks::Seams::of(app).windows;
    // The hook already installed is kept and called first, so assigning the new one does not lose
    // it. A second call of this function would wrap the first and refresh the windows twice per
    // reload.
    auto before = windows.refresh_after_reload;
    windows.refresh_after_reload = [before](App& a) {
        if (before) before(a);
        refresh_every_locale(a, std::nullopt);
    };
}

}  // namespace lorv_app::settings::appearance
