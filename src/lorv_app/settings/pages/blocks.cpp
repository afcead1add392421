/*
 * Helpers the settings pages build on: reading and changing the configuration, and making the
 * rows, texts and inputs they show. Pages read through config_now, which hands out a copy, and
 * change values through write_config, which runs the caller's edit and then asks the root view to
 * repaint. The element builders look up theme colours at each call, so a page built again picks up
 * the current theme.
 */
#include "lorv_app/settings/pages/blocks.hpp"

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/settings/choices.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::settings::pages {

using namespace lorv::ui;
using lorv::kit::Slot;
using lorv_app::window::view::RootView;
namespace cfg = lorv_core::config;

// The result is a snapshot by value: a later write_config does not alter it, so a caller that
// needs the new value must call again.
cfg::Config config_now(App& app) {
    const auto* c = app.try_global<lorv_app::config::Config>();
    return c ? cfg::Config(*c) : cfg::Config{};
}

void write_config(const WeakEntity<RootView>& root, App& app, const std::function<void(cfg::Config&)>& f) {
    // Both checks come before the write: with the root view gone or no configuration installed, f
    // does not run, so a caller cannot assume its change took place.
    if (!root.upgrade() || !app.try_global<lorv_app::config::Config>()) return;
    lorv_app::config::change(app, [&](cfg::Config& c) { f(c); });
    root.update(app, [](RootView&, Context<RootView>& cx) { cx.notify(); });
}

std::string tr(lorv_app::i18n::L10nKey key) { return std::string(lorv_app::i18n::t(key)); }

AnyElement choice(PageScope& scope, std::string_view id) {
    // An id missing from the table gives an empty div, so the page lacks that row but still
    // renders.
    if (const Choice* c = find_choice(id)) return choice_row(scope, *c);
    return AnyElement(div());
}

Entity<lorv::kit::TextInput> make_input(App& app, std::string placeholder, std::string initial) {
    lorv::kit::TextInputOptions options;
    options.placeholder = std::move(placeholder);
    options.size = lorv::kit::ComponentSize::Small;
    auto input = app.new_entity<lorv::kit::TextInput>([&](Context<lorv::kit::TextInput>& icx) { return lorv::kit::TextInput(icx, options); });
    // Setting a value needs the input's own context, hence an update after creation.
    if (!initial.empty())
        input.update(app, [&](lorv::kit::TextInput& t, Context<lorv::kit::TextInput>& icx) { t.set_value(std::move(initial), icx); });
    return input;
}

AnyElement rule(PageScope& scope) {
    const auto& t = lorv::kit::Theme::of(scope.app);
    return AnyElement(div().w_full().h(px(1)).m_y(rems(1.75f)).bg(t.color(Slot::Border)));
}

AnyElement field_error(PageScope& scope, std::string text) {
    const auto& t = lorv::kit::Theme::of(scope.app);
    return AnyElement(styled_text(std::move(text), rems(0.75f), 400, t.color(Slot::DangerBackground)).mt(rems(0.25f)));
}

AnyElement note(PageScope& scope, std::string text) {
    const auto& t = lorv::kit::Theme::of(scope.app);
    return AnyElement(styled_text(std::move(text), rems(0.75f), 400, t.color(Slot::MutedForeground)));
}

void notify_window(App& app, WindowId window, std::string text) {
    // The window is looked up by id at the time of the call; if it has closed, the text is
    // dropped.
    if (Window* w = app.window(window)) lorv::kit::push_notification(*w, app, std::move(text));
}

}  // namespace lorv_app::settings::pages
