// The Input page: the shell prompt's history, selection and the clipboard,
// and, where Alt and Meta are two keys, the Alt key. A switch for each,
// each on one key.

#include "lorv_app/settings/pages/blocks.hpp"
#include "lorv_app/settings/pages/switches.hpp"
#include "lorv_app/settings/pages/pages.hpp"
#include "lorv_app/settings/section.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/settings/pages/msg_ids.hpp"

namespace lorv_app::settings::pages {

using namespace lorv::ui;
namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;
using lorv_core::config::Config;

AnyElement render_input_page(PageScope& scope) {
    const Config c = config_now(scope.app);
    auto page = div().id("settings-page").flex().flex_col().w_full();
    page.child(section_intro(scope, tr(msg::SettingsSectionPrompt), tr(msg::SettingsPromptIntro)));
    page.child(switch_row(scope, "term-per-pane-history"));
    page.child(rule(scope));
    page.child(section_header(scope, tr(msg::SettingsSectionSelectionClipboard)));
    page.child(switch_row(scope, "term-smart-select"));
    page.child(switch_row(scope, "term-copy-on-select"));
    page.child(switch_row(scope, "term-clip-trim"));
    if (kAltMetaChoosable) {
        page.child(rule(scope));
        page.child(section_header(scope, tr(msg::SettingsSectionKeyboard)));
        page.child(switch_row(scope, "term-option-as-alt"));
    }
    return AnyElement(std::move(page));
}

}  // namespace lorv_app::settings::pages
