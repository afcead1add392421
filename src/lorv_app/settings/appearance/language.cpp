/*
 * Switches the interface language and draws the drop-down that does so. A choice travels from the
 * drop-down's row to a name, then to a language code, which goes into the configuration and the
 * catalogue before the menus and windows are refreshed. Names and codes both follow the order of
 * SUPPORTED_LANGUAGES, and the conversions between row, name and code depend on that.
 */
#include "lorv_app/settings/appearance/language.hpp"

#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/config/app_config.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/settings/appearance/msg_ids.hpp"
#include "lorv_app/settings/appearance/state.hpp"
#include "lorv_app/settings/appearance/window_ops.hpp"
#include "lorv_app/settings/overlay.hpp"
#include "lorv_app/settings/placeholders.hpp"
#include "lorv_kit/select.hpp"

namespace lorv_app::settings::appearance {

using namespace lorv::ui;
namespace cfg = lorv_core::config;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
using lorv::kit::TextInput;

namespace {

constexpr float kLanguageSelectWidth = 220;

}  // namespace

std::string_view language_code(std::size_t row) {
    // A row past the end yields the first language's code instead of reading outside the table.
    return row < i18n::SUPPORTED_LANGUAGES.size() ? i18n::SUPPORTED_LANGUAGES[row].code : i18n::SUPPORTED_LANGUAGES[0].code;
}

std::size_t language_row(std::string_view code) { return i18n::language_for_code(code); }

std::vector<std::string> language_names() {
    std::vector<std::string> names;
    for (const auto& l : i18n::SUPPORTED_LANGUAGES) names.emplace_back(i18n::t(l.name_id));
    return names;
}

void choose_language(App& app, WindowId window, std::size_t item) {
    const AppearanceState* st = appearance_of(app, window);
    // Without open settings, or with a row beyond the stored list, the choice is ignored and
    // nothing is saved.
    if (!st || item >= st->languages.size()) return;
    // The chosen text among the names as they read now.
    const std::vector<std::string> names = language_names();
    // The search compares text, so if two languages had the same name the earlier one would be
    // taken.
    auto it = std::ranges::find(names, st->languages[item]);
    if (it == names.end()) return;
    // The position in names is also the row in the catalogue. The code is copied into a string for
    // use in the change below.
    const std::string code(language_code(std::size_t(it - names.begin())));
    lorv_app::config::change(app, [&](cfg::Config& c) { c.gui_language = code; });
    // Must come before the menus and the refreshes, which look their texts up in the catalogue;
    // done later, they would show the former language.
    i18n::set_language_from_code(code);
    if (auto& set_menus = lorv_app::hooks::Seams::of(app).looks.set_menus) set_menus(app);
    refresh_locale_state(app, window);
    // This window was refreshed just above, so it is skipped.
    refresh_every_locale(app, window);
}

void refresh_locale_state(App& app, WindowId window) {
    if (SettingsState* s = settings_of(app, window)) {
        if (s->appearance) s->appearance->languages = language_names();
        reword_placeholders(*s, app);
    }
    // Runs even when the window has no open settings, as its other texts need redrawing too.
    repaint(app, window);
}

void refresh_every_locale(App& app, std::optional<WindowId> skip) {
    // An empty skip differs from any id, so all windows are refreshed.
    for (WindowId id : app.window_ids())
        if (id != skip) refresh_locale_state(app, id);
}

AnyElement language_section(PageScope& scope) {
    const cfg::Config* c = scope.app.try_global<lorv_app::config::Config>();
    const WindowId window = scope.window.id();
    const AppearanceState* st = scope.state.appearance.get();
    auto section = div().flex().flex_col();
    section.child(section_header(scope, std::string(i18n::t(msg::SettingsLanguage))));
    // The stored names are preferred because choose_language reads the chosen row against that
    // same list.
    auto select = lorv::kit::Select("language-select", st ? st->languages : language_names())
                      .selected(language_row(c ? std::string_view(c->gui_language) : std::string_view()))
                      .size(lorv::kit::ComponentSize::Small)
                      .width(kLanguageSelectWidth)
                      .on_change([window](std::size_t item, Window&, App& a) { choose_language(a, window, item); });
    section.child(settings_row(scope, std::string(i18n::t(msg::SettingsLanguage)), std::string(i18n::t(msg::AppearanceLanguageDescription)),
                               AnyElement(std::move(select)), "language"));
    return AnyElement(std::move(section));
}

}  // namespace lorv_app::settings::appearance
