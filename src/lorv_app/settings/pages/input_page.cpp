// The Input page: the shell prompt's history, selection and the clipboard,
// and the Alt key. Five switches, each on one key.

#include "lorv_app/settings/pages/blocks.hpp"
#include "lorv_app/settings/pages/pages.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/settings/pages/msg_ids.hpp"

namespace lorv_app::settings::pages {

using namespace lorv::ui;
namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;
using lorv_core::config::Config;

namespace {

std::string tr(i18n::L10nKey k) { return std::string(i18n::t(k)); }

}  // namespace

AnyElement render_input_page(PageScope& scope) {
    const Config c = config_now(scope.app);
    auto page = div().id("settings-page").flex().flex_col().w_full();
    page.child(section_intro(scope, tr(msg::SettingsSectionPrompt), tr(msg::SettingsPromptIntro)));
    page.child(switch_row(scope, tr(msg::SettingsPerPaneHistory), tr(msg::SettingsPerPaneHistoryDescription),
                          "term-per-pane-history", c.per_pane_history, [](Config& x, bool v) { x.per_pane_history = v; }));
    page.child(rule(scope));
    page.child(section_header(scope, tr(msg::SettingsSectionSelectionClipboard)));
    page.child(switch_row(scope, tr(msg::SettingsSmartSelection), tr(msg::SettingsSmartSelectionDescription),
                          "term-smart-select", c.smart_select, [](Config& x, bool v) { x.smart_select = v; }));
    page.child(switch_row(scope, tr(msg::SettingsCopyOnSelect), tr(msg::SettingsCopyOnSelectDescription),
                          "term-copy-on-select", c.copy_on_select, [](Config& x, bool v) { x.copy_on_select = v; }));
    page.child(switch_row(scope, tr(msg::SettingsTrimTrailingSpacesOnCopy), tr(msg::SettingsTrimDescription), "term-clip-trim",
                          c.clipboard_trim_trailing_spaces, [](Config& x, bool v) { x.clipboard_trim_trailing_spaces = v; }));
    page.child(rule(scope));
    page.child(section_header(scope, tr(msg::SettingsSectionKeyboard)));
    page.child(switch_row(scope, tr(msg::SettingsAltActsAsMeta), tr(msg::SettingsAltActsAsMetaDescription), "term-option-as-alt",
                          c.macos_option_as_alt, [](Config& x, bool v) { x.macos_option_as_alt = v; }));
    return AnyElement(std::move(page));
}

}  // namespace lorv_app::settings::pages
