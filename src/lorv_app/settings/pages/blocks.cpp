#include "lorv_app/settings/pages/blocks.hpp"

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_kit/toggles.hpp"

namespace lorv_app::settings::pages {

using namespace lorv::ui;
using lorv::kit::Slot;
using lorv_app::window::view::RootView;
namespace cfg = lorv_core::config;

cfg::Config config_now(App& app) {
    const auto* c = app.try_global<lorv_app::config::Config>();
    return c ? cfg::Config(*c) : cfg::Config{};
}

void write_config(const WeakEntity<RootView>& root, App& app, const std::function<void(cfg::Config&)>& f) {
    if (!root.upgrade() || !app.try_global<lorv_app::config::Config>()) return;
    lorv_app::config::change(app, [&](cfg::Config& c) { f(c); });
    root.update(app, [](RootView&, Context<RootView>& cx) { cx.notify(); });
}

AnyElement rule(PageScope& scope) {
    const auto& t = lorv::kit::Theme::of(scope.app);
    return AnyElement(div().w_full().h(px(1)).m_y(rems(1.75f)).bg(t.color(Slot::Border)));
}

AnyElement switch_row(PageScope& scope, std::string label, std::string description, std::string id, bool value,
                      void (*store)(cfg::Config&, bool), SwitchAfter after) {
    auto root = scope.root;
    auto toggle = lorv::kit::Toggle::switch_(ElementId(id)).checked(value).on_change(
        [root, store, after = std::move(after)](bool on, Window& w, App& a) {
            if (!root.upgrade()) return;
            write_config(root, a, [&](cfg::Config& c) { store(c, on); });
            if (after) after(on, w, a);
        });
    return settings_row(scope, std::move(label), std::move(description), AnyElement(std::move(toggle)));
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
    if (Window* w = app.window(window)) lorv::kit::push_notification(*w, app, std::move(text));
}

}  // namespace lorv_app::settings::pages
